#pragma once
// The server's wall clock, as the game reads it: whole milliseconds since the Unix epoch, taken once
// per frame. The chat relay stamps each relayed line with it.
//
//   app.init_resource<SystemTime>();                       // 0 until the first update
//   app.add_systems(engine::Update, update_system_time);

#include <chrono>

#include "engine/ecs/resource.hpp"
#include "engine/math/u128.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::network {

// Resource: milliseconds since the Unix epoch; 0 for a clock that reads earlier than the epoch.
using SystemTime = engine::reflect::Newtype<"SystemTime", engine::u128>;

// Seconds × 1000 + nanoseconds / 1,000,000 of the time since the epoch; 0 before the epoch.
engine::u128 millis_since_epoch(std::chrono::system_clock::time_point now);

// Per frame: reads the system clock into SystemTime.
void update_system_time(engine::ResMut<SystemTime> time);

}  // namespace mechanics_core::network
