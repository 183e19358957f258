#include "platform/worker.h"

#include <utility>

#include "platform/unsignalled_start.h"

namespace platform {
namespace {

// About 50 microseconds of looking before a wait sleeps.
constexpr int kSpins = 2000;

template <class Done>
void SpinUntil(Done done) {
  for (int k = 0; k < kSpins && !done(); ++k) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

}  // namespace

Worker::Worker() {
  // No thread: Run does its jobs itself.
  StartUnsignalled([this] { thread_ = std::thread([this] { Serve(); }); });
}

Worker::~Worker() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Worker::Run(std::function<void()> job) {
  if (!thread_.joinable()) {
    job();
    return;
  }
  Wait();
  {
    std::unique_lock lock(mutex_);
    job_ = std::move(job);
    busy_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
}

void Worker::Wait() {
  SpinUntil([this] { return !busy_.load(std::memory_order_acquire); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !job_; });
}

void Worker::Serve() {
  for (;;) {
    // No looking before sleeping here: jobs come a chunk's read and conversion apart, far longer
    // than a wake-up takes.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return job_ || stopping_; });
    if (!job_) return;  // stopping, nothing left
    lock.unlock();
    job_();
    lock.lock();
    job_ = nullptr;
    busy_.store(false, std::memory_order_release);
    lock.unlock();
    changed_.notify_all();
  }
}

}  // namespace platform
