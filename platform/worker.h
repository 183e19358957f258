// One job at a time on a thread of its own, for work that overlaps the caller's (a file's writes
// while the next part of its data is made). Run hands a job over once the job before it has
// ended; Wait returns once the job handed over last has ended. What a job did is seen by the
// caller after the Run or Wait that follows it. Where no thread can be started, Run does the job
// at once. The thread takes no signals. A caller waiting for a job looks again for a few
// microseconds before it sleeps, so that a job about to end does not cost it a wake-up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class Worker {
 public:
  Worker();
  // Waits for the job handed over last, then ends the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Run(std::function<void()> job);
  void Wait();

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;  // the job handed over and not yet ended
  std::atomic<bool> busy_ = false;  // job_ is set: what a waiting caller looks at before it sleeps
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
