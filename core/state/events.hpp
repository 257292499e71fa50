#pragma once
// The server events of the match: state announcements, the round clock and the respawn countdown.

#include <string_view>
#include <tuple>

#include "core/state/game_state.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::state {

struct GameStateEvent {
  GameState state;

  bool operator==(const GameStateEvent&) const = default;

  static constexpr std::string_view type_name = "GameStateEvent";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("state", &GameStateEvent::state)}; }
};

struct RoundStateEvent {
  RoundState state;

  bool operator==(const RoundStateEvent&) const = default;

  static constexpr std::string_view type_name = "RoundStateEvent";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("state", &RoundStateEvent::state)}; }
};

// The clock of the current phase, in seconds.
struct RoundTimeUpdate {
  float time_remaining = 0.0f;
  float total_time = 0.0f;
  TimerPhase phase = TimerPhase::Ready;

  bool operator==(const RoundTimeUpdate&) const = default;

  static constexpr std::string_view type_name = "RoundTimeUpdate";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("time_remaining", &RoundTimeUpdate::time_remaining),
                      r::field("total_time", &RoundTimeUpdate::total_time),
                      r::field("phase", &RoundTimeUpdate::phase)};
  }
};

// Seconds left until a dead player respawns; sent to that player's client only.
struct RespawnTimerUpdate {
  float seconds_left = 0.0f;

  bool operator==(const RespawnTimerUpdate&) const = default;

  static constexpr std::string_view type_name = "RespawnTimerUpdate";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("seconds_left", &RespawnTimerUpdate::seconds_left)};
  }
};

}  // namespace mechanics_core::state
