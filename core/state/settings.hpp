/*
 * Turns a game mode into the numbers a match runs on. for_mode builds a complete GameSettings for
 * a mode, the defaulted equality lets a caller see whether a mode change altered anything, and the
 * reflection descriptions give the modes and fields their names.
 */
#pragma once
// The game mode and the match settings that follow from it.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::state {

enum class GameMode : uint8_t { Competitive, Practice };

constexpr auto describe(GameMode) {
  return engine::reflect::enumeration<GameMode>(
      "GameMode", {{"Competitive", GameMode::Competitive}, {"Practice", GameMode::Practice}});
}

// Phase lengths and periods are seconds.
struct GameSettings {
  uint64_t min_players = 0;  // players needed to leave Waiting when no teams are configured
  float respawn_delay = 0.0f;
  float ready_duration = 0.0f;
  float learn_duration = 0.0f;
  float hunt_duration = 0.0f;
  float hold_duration = 0.0f;
  float winner_duration = 0.0f;  // the Winner and the Tie display
  float finished_duration = 0.0f;
  float network_update_interval = 0.0f;  // period of the state broadcast
  // announce_deciding_round holds this against the sum of both scores, so a tied round, which adds
  // no point, does not count towards it.
  uint32_t max_rounds = 0;

  static constexpr GameSettings for_mode(GameMode mode) {
    switch (mode) {
      case GameMode::Practice:
        // Only the hunt has a length here, 3000 seconds or 50 minutes; the other phases get zero.
        // The initializers must keep the order of the fields, and one left out would silently stay
        // 0.
        return {.min_players = 1,
                .respawn_delay = 0.0f,
                .ready_duration = 0.0f,
                .learn_duration = 0.0f,
                .hunt_duration = 3000.0f,
                .hold_duration = 0.0f,
                .winner_duration = 0.0f,
                .finished_duration = 0.0f,
                .network_update_interval = 0.1f,
                .max_rounds = 999};
      case GameMode::Competitive:
        // Leaves the switch for the return below, which thus also serves a value that matches no
        // enumerator.
        break;
    }
    // A round lasts at most about 15 + 120 + 40 + 7 = 182 seconds, when the treasure is picked up
    // at the very end of the hunt.
    return {.min_players = 2,
            .respawn_delay = 5.0f,
            .ready_duration = 15.0f,
            .learn_duration = 15.0f,
            .hunt_duration = 120.0f,
            .hold_duration = 40.0f,
            .winner_duration = 7.0f,
            .finished_duration = 20.0f,
            .network_update_interval = 0.1f,
            .max_rounds = 6};
  }

  // Integers by equality, floats by value.
  bool operator==(const GameSettings&) const = default;

  static constexpr std::string_view type_name = "GameSettings";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    // This list is kept by hand: a new field needs an entry here as well as a value in both modes,
    // or reflection will not show it.
    return std::tuple{r::field("min_players", &GameSettings::min_players),
                      r::field("respawn_delay", &GameSettings::respawn_delay),
                      r::field("ready_duration", &GameSettings::ready_duration),
                      r::field("learn_duration", &GameSettings::learn_duration),
                      r::field("hunt_duration", &GameSettings::hunt_duration),
                      r::field("hold_duration", &GameSettings::hold_duration),
                      r::field("winner_duration", &GameSettings::winner_duration),
                      r::field("finished_duration", &GameSettings::finished_duration),
                      r::field("network_update_interval", &GameSettings::network_update_interval),
                      r::field("max_rounds", &GameSettings::max_rounds)};
  }
};

}  // namespace mechanics_core::state
