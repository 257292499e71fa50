#pragma once
// Combat components and events shared by players and monsters: the sensor of a swing, the swing
// notice, the last attacker and the kill notices.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/common/character.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::common {

// The sensor entity of one melee swing.
struct MeleeAttack {
  engine::Entity attacker;
  uint32_t damage = 0;
  bool critical = false;

  bool operator==(const MeleeAttack&) const = default;

  static constexpr std::string_view type_name = "MeleeAttack";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("attacker", &MeleeAttack::attacker), r::field("damage", &MeleeAttack::damage),
                      r::field("critical", &MeleeAttack::critical)};
  }
};

// Server event: a player swung; `pos` is the player's position at the swing.
struct MeleeSwingEvent {
  uint64_t id = 0;
  engine::Vec2 pos;

  bool operator==(const MeleeSwingEvent&) const = default;

  static constexpr std::string_view type_name = "MeleeSwingEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &MeleeSwingEvent::id), r::field("pos", &MeleeSwingEvent::pos)};
  }
};

// The entity that damaged this one last; absent until a melee hit lands.
using LastAttacker = engine::reflect::Newtype<"LastAttacker", engine::Entity>;

// Local event: `target` died; `killer` is its last attacker.
struct KillEvent {
  engine::Entity killer;
  engine::Entity target;

  bool operator==(const KillEvent&) const = default;

  static constexpr std::string_view type_name = "KillEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("killer", &KillEvent::killer), r::field("target", &KillEvent::target)};
  }
};

// Server event for the kill feed and the corpse: names, and where and how the player fell.
struct PlayerKillEvent {
  std::string killer;
  std::string target;
  engine::Transform pos;
  Angle angle;

  bool operator==(const PlayerKillEvent&) const = default;

  static constexpr std::string_view type_name = "PlayerKillEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("killer", &PlayerKillEvent::killer), r::field("target", &PlayerKillEvent::target),
                      r::field("pos", &PlayerKillEvent::pos), r::field("angle", &PlayerKillEvent::angle)};
  }
};

}  // namespace mechanics_core::common
