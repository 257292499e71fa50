#pragma once
// The components that make an entity a player.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/team/team_id.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::player {

// The network client id of the player's connection (0 for the local player in practice). Client
// events find their player by comparing their sender's id with this value.
using Player = engine::reflect::Newtype<"Player", uint64_t>;

using PlayerName = engine::reflect::Newtype<"PlayerName", std::string>;

// The player's identity string ("<SteamID>@steam"): the key of team membership and of the store.
using PlayerEmail = engine::reflect::Newtype<"PlayerEmail", std::string>;

using PlayerTeam = engine::reflect::Newtype<"PlayerTeam", team::TeamId>;

// Experience collected towards the next level.
using PlayerXP = engine::reflect::Newtype<"PlayerXP", uint32_t>;

// Unspent points for learning and upgrading spells.
using SkillPoints = engine::reflect::Newtype<"SkillPoints", uint32_t>;

// Unspent attribute points.
using AttributePoints = engine::reflect::Newtype<"AttributePoints", uint32_t>;

// What the player is doing; drives the client's animation and sounds.
enum class PlayerState : uint8_t { Idle, Moving, Dashing, Attacking, Casting, Paralized, Meditating };

constexpr auto describe(PlayerState) {
  using enum PlayerState;
  return engine::reflect::enumeration<PlayerState>("PlayerState", {{"Idle", Idle},
                                                                   {"Moving", Moving},
                                                                   {"Dashing", Dashing},
                                                                   {"Attacking", Attacking},
                                                                   {"Casting", Casting},
                                                                   {"Paralized", Paralized},
                                                                   {"Meditating", Meditating}});
}

// Present while the player is dead.
using Dead = engine::reflect::Unit<"Dead">;

// While Moving, the seconds since the last accepted movement input; 0 otherwise.
using MovementTimer = engine::reflect::Newtype<"MovementTimer", float>;

// An active dash.
struct Dashing {
  engine::Vec2 direction;  // unit length
  float time_left = 0.3f;  // seconds
  float speed = 400.0f;    // world units per second

  bool operator==(const Dashing&) const = default;

  static constexpr std::string_view type_name = "Dashing";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("direction", &Dashing::direction), r::field("time_left", &Dashing::time_left),
                      r::field("speed", &Dashing::speed)};
  }
};

// Counts a dead player down to the respawn (one-shot).
using RespawnTimer = engine::reflect::Newtype<"RespawnTimer", engine::Timer>;

}  // namespace mechanics_core::player
