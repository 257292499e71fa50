#pragma once
// The monster events the match uses: the spawn request of a round and the kill notice.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/monster/definition.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::monster {

// Local: asks for one monster built from `definition` (used as given: any round scaling is
// already applied) at `position` in the map `map_name`.
struct SpawnMonsterEvent {
  MonsterDefinition definition;
  std::string map_name;
  uint64_t monster_id = 0;
  engine::Vec2 position;

  bool operator==(const SpawnMonsterEvent&) const = default;

  static constexpr std::string_view type_name = "SpawnMonsterEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("definition", &SpawnMonsterEvent::definition),
                      r::field("map_name", &SpawnMonsterEvent::map_name),
                      r::field("monster_id", &SpawnMonsterEvent::monster_id),
                      r::field("position", &SpawnMonsterEvent::position)};
  }
};

// Server event: a monster died, at `pos` facing `angle`.
struct MonsterKillEvent {
  engine::Transform pos;
  float angle = 0.0f;
  std::string name;

  bool operator==(const MonsterKillEvent&) const = default;

  static constexpr std::string_view type_name = "MonsterKillEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("pos", &MonsterKillEvent::pos), r::field("angle", &MonsterKillEvent::angle),
                      r::field("name", &MonsterKillEvent::name)};
  }
};

}  // namespace mechanics_core::monster
