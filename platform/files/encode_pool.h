// A few threads that take jobs in the order they are posted, for a FLAC copy's pieces encoded
// side by side. Post gives a future that is ready once the job has run; the pool's end waits for
// the jobs posted. The threads take no signals (they stay the main thread's). Where no thread
// can be started, Post runs the job at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace files {

class EncodePool {
 public:
  // Starts up to `threads` threads (fewer, or none, where the system refuses more).
  explicit EncodePool(unsigned threads);
  // Runs every job posted, then joins the threads.
  ~EncodePool();
  EncodePool(const EncodePool&) = delete;
  EncodePool& operator=(const EncodePool&) = delete;

  // Queues `job` behind those posted before it; the future holds what it throws.
  std::future<void> Post(std::function<void()> job);

 private:
  void Serve();  // one thread's loop: the oldest job, until stopping with none left

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace files
