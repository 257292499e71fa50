/*
 * Converts a time point to whole milliseconds and stores the current clock reading in the
 * resource.
 */
#include "core/network/system_time.hpp"

namespace mechanics_core::network {

engine::u128 millis_since_epoch(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  if (since.count() < 0) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  // Both divisions drop the remainder: 1.234567 s gives 1 × 1000 + 234,567,000 / 1,000,000 = 1234.
  return static_cast<engine::u128>(seconds.count()) * 1000u + static_cast<engine::u128>(nanos.count() / 1'000'000);
}

void update_system_time(engine::ResMut<SystemTime> time) {
  time->value = millis_since_epoch(std::chrono::system_clock::now());
}

}  // namespace mechanics_core::network
