/*
 * Runs posted jobs on threads that share one queue under mutex_. Post wraps a job in a packaged
 * task and wakes one thread; Serve takes the oldest task and runs it. The destructor sets
 * stopping_, but a thread leaves only once the queue is empty too.
 */
#include "platform/files/encode_pool.h"

#include "platform/unsignalled_start.h"

namespace files {

EncodePool::EncodePool(unsigned threads) {
  // Fewer threads, or none: Post then runs its jobs itself.
  platform::StartUnsignalled([this, threads] {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
  });
}

EncodePool::~EncodePool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::future<void> EncodePool::Post(std::function<void()> job) {
  std::packaged_task<void()> task(std::move(job));
  std::future<void> done = task.get_future();
  if (threads_.empty()) {
    task();
    return done;
  }
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(task));
  }
  posted_.notify_one();
  return done;
}

void EncodePool::Serve() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, every job run
      task = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run with the lock released, so that other jobs can be queued and taken meanwhile.
    task();
  }
}

}  // namespace files
