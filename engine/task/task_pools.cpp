/*
 * Builds the three pools, with threads sized by the budget or with none, and drains them together
 * for Manual mode.
 */
#include "engine/task/task_pools.hpp"

namespace engine::task {

TaskPools TaskPools::threaded(const ThreadBudget& budget, uint32_t processors) {
  const PoolSizes sizes = size_pools(budget, processors);
  using Mode = TaskPool::Mode;
  return TaskPools(std::make_shared<TaskPool>(Mode::Threads, sizes.io, "io"),
                   std::make_shared<TaskPool>(Mode::Threads, sizes.async, "async"),
                   std::make_shared<TaskPool>(Mode::Threads, sizes.compute, "compute"));
}

TaskPools TaskPools::without_threads(TaskPool::Mode mode) {
  return TaskPools(std::make_shared<TaskPool>(mode, 0, "io"), std::make_shared<TaskPool>(mode, 0, "async"),
                   std::make_shared<TaskPool>(mode, 0, "compute"));
}

std::size_t TaskPools::run_pending() const {
  std::size_t total = 0;
  for (;;) {
    // A job may spawn into a pool already drained in this pass, so passes repeat until one runs
    // nothing: passes of 1, 1 and 0 return 2.
    const std::size_t ran = io_->run_pending() + async_->run_pending() + compute_->run_pending();
    if (ran == 0) return total;
    total += ran;
  }
}

}  // namespace engine::task
