/*
 * Jobs pass through one mutex-guarded queue, first in, first out. Worker threads or a
 * run_pending() caller take them from the front and run them outside the lock. The destructor
 * raises a flag, wakes the workers and joins them.
 */
#include "engine/task/task_pool.hpp"

#include <pthread.h>

#include <thread>

#include "engine/task/pool_sizes.hpp"

namespace engine::task {

uint32_t available_processors() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

TaskPool::TaskPool(Mode mode, std::size_t threads, std::string_view name) : mode_(mode), name_(name) {
  if (mode_ != Mode::Threads) return;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, i] { work(i); });
  }
}

TaskPool::~TaskPool() {
  {
    // Set under the mutex, so a worker about to sleep cannot miss the wake-up and block the join.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::push(std::unique_ptr<JobBase> job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  if (mode_ == Mode::Threads) wake_.notify_one();
}

std::unique_ptr<TaskPool::JobBase> TaskPool::pop_for_worker() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
  // Checked before the queue, so jobs still waiting are dropped at shutdown.
  if (stopping_) return nullptr;
  auto job = std::move(queue_.front());
  queue_.pop_front();
  return job;
}

void TaskPool::work(std::size_t index) {
  // The system keeps at most 15 bytes of a thread name.
  const std::string thread_name = name_ + "-" + std::to_string(index);
  pthread_setname_np(pthread_self(), thread_name.substr(0, 15).c_str());
  ++running_;
  while (auto job = pop_for_worker()) job->run();
  --running_;
}

std::size_t TaskPool::run_pending() {
  if (mode_ != Mode::Manual) return 0;
  std::size_t ran = 0;
  for (;;) {
    std::unique_ptr<JobBase> job;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked because the job may spawn into this pool, and push() takes the same mutex. The
    // next pass picks up and counts that new job.
    job->run();
    ++ran;
  }
}

}  // namespace engine::task
