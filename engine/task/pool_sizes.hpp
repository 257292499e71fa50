#pragma once
// How many threads each task pool gets. The budget is applied once, when the pools are made:
//
//   total = processors reported, clamped to [min_total, max_total]
//   for each pool, in the order I/O, async, compute:
//     wanted = total × percent / 100, rounded to nearest (.5 rounds up)
//     count  = clamp(min(wanted, threads not yet given), min_threads, max_threads)
//     threads not yet given -= count (not below zero)
//
// The defaults are the dedicated server's budget: at most four threads, one I/O thread, exactly one
// async thread, the rest for compute. So 1–3 processors give 1/1/1 and 4 or more give 1/1/2.

#include <cstdint>
#include <limits>

namespace engine::task {

struct PoolShare {
  uint32_t min_threads = 1;
  uint32_t max_threads = std::numeric_limits<uint32_t>::max();
  uint32_t percent = 0;
};

struct ThreadBudget {
  uint32_t min_total = 1;
  uint32_t max_total = 4;
  PoolShare io{1, 2, 10};
  PoolShare async{1, 1, 0};
  PoolShare compute{1, std::numeric_limits<uint32_t>::max(), 100};
};

struct PoolSizes {
  uint32_t io = 0;
  uint32_t async = 0;
  uint32_t compute = 0;

  constexpr uint32_t threads() const { return io + async + compute; }
  friend constexpr bool operator==(const PoolSizes&, const PoolSizes&) = default;
};

constexpr PoolSizes size_pools(const ThreadBudget& budget, uint32_t processors) {
  uint32_t total = processors < budget.min_total ? budget.min_total : processors;
  if (total > budget.max_total) total = budget.max_total;
  uint32_t left = total;

  auto take = [&](const PoolShare& share) {
    const uint64_t wanted = (uint64_t{total} * share.percent + 50) / 100;
    uint64_t count = wanted < left ? wanted : left;
    if (count < share.min_threads) count = share.min_threads;
    if (count > share.max_threads) count = share.max_threads;
    left = count >= left ? 0 : left - static_cast<uint32_t>(count);
    return static_cast<uint32_t>(count);
  };
  PoolSizes sizes;
  sizes.io = take(budget.io);
  sizes.async = take(budget.async);
  sizes.compute = take(budget.compute);
  return sizes;
}

// Processors the system reports, at least 1.
uint32_t available_processors();

}  // namespace engine::task
