#pragma once
// The app's three task pools. They are the only threads the game has besides the main thread:
//   io      — file reads and asset loading
//   async   — waiting work such as HTTP requests
//   compute — work that keeps a processor busy

#include <memory>

#include "engine/task/pool_sizes.hpp"
#include "engine/task/task_pool.hpp"

namespace engine::task {

class TaskPools {
 public:
  // Threaded pools sized by the budget for this many processors.
  static TaskPools threaded(const ThreadBudget& budget, uint32_t processors = available_processors());
  // Pools without threads, for tests: every task runs inline, or waits for run_pending().
  static TaskPools without_threads(TaskPool::Mode mode);

  TaskPool& io() const { return *io_; }
  TaskPool& async() const { return *async_; }
  TaskPool& compute() const { return *compute_; }

  // Shared with long-lived users such as the asset server, so a pool outlives its last user.
  const std::shared_ptr<TaskPool>& io_shared() const { return io_; }

  // Manual mode: runs every queued task of every pool, until none is left. Returns how many ran.
  std::size_t run_pending() const;

 private:
  TaskPools(std::shared_ptr<TaskPool> io, std::shared_ptr<TaskPool> async, std::shared_ptr<TaskPool> compute)
      : io_(std::move(io)), async_(std::move(async)), compute_(std::move(compute)) {}

  std::shared_ptr<TaskPool> io_;
  std::shared_ptr<TaskPool> async_;
  std::shared_ptr<TaskPool> compute_;
};

}  // namespace engine::task
