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
  explicit EncodePool(unsigned threads);
  ~EncodePool();
  EncodePool(const EncodePool&) = delete;
  EncodePool& operator=(const EncodePool&) = delete;

  std::future<void> Post(std::function<void()> job);

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace files
