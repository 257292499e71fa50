#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/task/pool_sizes.hpp"
#include "engine/task/task_pools.hpp"

namespace engine::task {
namespace {

// Polls until the task finishes; threaded tests only.
template <class T>
auto wait_for(Task<T>& task) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!task.is_finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return task.poll();
}

TEST(PoolSizes, ServerBudgetPerProcessorCount) {
  struct Case {
    uint32_t processors;
    PoolSizes expected;
  };
  const Case cases[] = {
      {0, {1, 1, 1}},  // a system that reports nothing counts as one processor
      {1, {1, 1, 1}},  {2, {1, 1, 1}}, {3, {1, 1, 1}}, {4, {1, 1, 2}}, {16, {1, 1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(size_pools(ThreadBudget{}, c.processors), c.expected) << c.processors << " processors";
  }
}

TEST(PoolSizes, HalfRoundsUpAndEarlierPoolsTakeFirst) {
  // 5 threads × 10 % = 0.5 → 1; 15 × 10 % = 1.5 → 2, capped by the I/O maximum of 2.
  ThreadBudget wide;
  wide.max_total = 64;
  EXPECT_EQ(size_pools(wide, 5), (PoolSizes{1, 1, 3}));
  EXPECT_EQ(size_pools(wide, 15), (PoolSizes{2, 1, 12}));

  // A pool asking for more than is left gets what is left, then its minimum.
  ThreadBudget greedy;
  greedy.max_total = 8;
  greedy.io = {1, 8, 100};
  EXPECT_EQ(size_pools(greedy, 8), (PoolSizes{8, 1, 1}));
}

// Counts the pools' own workers, not the process's threads, which the sanitizers and the test
// framework may start at any time.
TEST(TaskPool, ThreadedPoolsStartExactlyTheirBudget) {
  const auto running = [](const TaskPools& pools) {
    return pools.io().running_workers() + pools.async().running_workers() + pools.compute().running_workers();
  };
  const auto all_started = [&](const TaskPools& pools, std::size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (running(pools) < expected && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return running(pools);
  };
  {
    const auto pools = TaskPools::threaded(ThreadBudget{}, 16);
    EXPECT_EQ(pools.io().thread_count() + pools.async().thread_count() + pools.compute().thread_count(), 4u);
    EXPECT_EQ(all_started(pools, 4), 4u);
  }
  {
    const auto pools = TaskPools::threaded(ThreadBudget{}, 1);
    // One thread per pool even on one processor.
    EXPECT_EQ(pools.io().thread_count(), 1u);
    EXPECT_EQ(pools.async().thread_count(), 1u);
    EXPECT_EQ(pools.compute().thread_count(), 1u);
    EXPECT_EQ(all_started(pools, 3), 3u);
  }
  {
    const auto pools = TaskPools::without_threads(TaskPool::Mode::Manual);
    EXPECT_EQ(pools.io().thread_count() + pools.async().thread_count() + pools.compute().thread_count(), 0u);
    EXPECT_EQ(running(pools), 0u);
  }
}

TEST(TaskPool, ThreadedTaskResultIsPolledWithoutBlocking) {
  TaskPool pool(TaskPool::Mode::Threads, 1, "test");
  std::atomic<bool> release{false};
  Task<std::string> task = pool.spawn([&] {
    while (!release.load()) std::this_thread::yield();
    return std::string("reply");
  });
  EXPECT_FALSE(task.poll().has_value());  // still waiting: poll returns at once
  release = true;
  EXPECT_EQ(wait_for(task), std::optional<std::string>("reply"));
  EXPECT_FALSE(task.valid());  // handed over once
  EXPECT_FALSE(task.poll().has_value());
}

TEST(TaskPool, InlineRunsInsideSpawn) {
  TaskPool pool(TaskPool::Mode::Inline, 4, "inline");
  EXPECT_EQ(pool.thread_count(), 0u);
  const auto caller = std::this_thread::get_id();
  auto task = pool.spawn([] { return std::this_thread::get_id(); });
  EXPECT_EQ(task.poll(), std::optional(caller));
}

TEST(TaskPool, ManualHoldsTasksUntilReleased) {
  TaskPool pool(TaskPool::Mode::Manual, 4, "manual");
  int runs = 0;
  auto first = pool.spawn([&] { return ++runs; });
  auto second = pool.spawn([&] {
    ++runs;
    pool.spawn([&] { ++runs; });  // spawned by a task: released in the same call
  });
  EXPECT_FALSE(first.is_finished());
  EXPECT_FALSE(second.poll());
  EXPECT_EQ(runs, 0);

  EXPECT_EQ(pool.run_pending(), 3u);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(first.poll(), std::optional(1));  // tasks run in spawn order
  EXPECT_TRUE(second.poll());
  EXPECT_FALSE(second.poll());  // reported once
  EXPECT_EQ(pool.run_pending(), 0u);
}

TEST(TaskPool, TaskExceptionReachesThePoller) {
  TaskPool pool(TaskPool::Mode::Inline, 0, "inline");
  auto task = pool.spawn([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(task.poll(), std::runtime_error);
}

TEST(TaskPool, DroppingAPoolWithQueuedTasksIsSafe) {
  Task<int> orphan;
  {
    TaskPool pool(TaskPool::Mode::Manual, 0, "manual");
    orphan = pool.spawn([] { return 1; });
  }
  // The task never ran; its handle reports the broken promise instead of hanging or crashing.
  EXPECT_TRUE(orphan.is_finished());
  EXPECT_THROW(orphan.poll(), std::future_error);
}

TEST(TaskPools, RunPendingDrainsEveryPool) {
  const auto pools = TaskPools::without_threads(TaskPool::Mode::Manual);
  int order = 0;
  int io_at = 0, compute_at = 0;
  auto io = pools.io().spawn([&] {
    io_at = ++order;
    pools.compute().spawn([&] { compute_at = ++order; });
  });
  EXPECT_EQ(pools.run_pending(), 2u);
  EXPECT_EQ(io_at, 1);
  EXPECT_EQ(compute_at, 2);
}

}  // namespace
}  // namespace engine::task
