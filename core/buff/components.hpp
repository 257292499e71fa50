#pragma once
// Buffs on the ground and buffs in effect on a player.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/buff/definition.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::buff {

// Marks a ground buff and holds its id (from NextBuffId).
using Buff = engine::reflect::Newtype<"Buff", uint64_t>;

using BuffDefId = engine::reflect::Newtype<"BuffDefId", uint32_t>;
using BuffName = engine::reflect::Newtype<"BuffName", std::string>;

// The ground buff's pickup radius in world units (its collider's).
struct BuffRadius {
  float radius = 10.0f;
  bool operator==(const BuffRadius&) const = default;
  static constexpr std::string_view type_name = "BuffRadius";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("radius", &BuffRadius::radius)}; }
};

// Available on the ground, or taken during the current step (despawn pending).
enum class BuffState : uint8_t { Available, PickedUp };

constexpr auto describe(BuffState) {
  return engine::reflect::enumeration<BuffState>("BuffState",
                                                 {{"Available", BuffState::Available}, {"PickedUp", BuffState::PickedUp}});
}

// One buff in effect on a player, with its own copy of the definition's effects.
struct ActiveBuff {
  uint32_t def_id = 0;
  std::vector<BuffEffect> effects;
  engine::Timer duration_timer;  // one-shot
  bool applied = false;          // the effects are in force on the player's Stats

  // A fresh, unapplied buff of the definition: its effects copied, its full duration ahead.
  static ActiveBuff create(const BuffDefinition& definition);

  bool operator==(const ActiveBuff&) const = default;

  static constexpr std::string_view type_name = "ActiveBuff";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("def_id", &ActiveBuff::def_id), r::field("effects", &ActiveBuff::effects),
                      r::field("duration_timer", &ActiveBuff::duration_timer), r::field("applied", &ActiveBuff::applied)};
  }
};

// The buffs in effect on a player, in pickup order; absent when none.
using ActiveBuffs = engine::reflect::Newtype<"ActiveBuffs", std::vector<ActiveBuff>>;

// Resource: the id of the last ground buff spawned; the first gets 1.
struct NextBuffId {
  uint64_t value = 0;
};

}  // namespace mechanics_core::buff
