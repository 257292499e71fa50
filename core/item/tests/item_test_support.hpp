#pragma once
// Small worlds for the item systems: a handful of definitions, events registered, one schedule run
// at a time.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/collisions/event.hpp"
#include "core/item/definition.hpp"
#include "core/item/events.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::item::testing {

inline ItemDefinition definition(uint32_t id, std::string name, ItemKind kind, bool stackable, uint32_t max_stack,
                                 float drop_chance = 100.0f, std::vector<ItemEffect> effects = {}) {
  ItemDefinition d;
  d.id = id;
  d.name = std::move(name);
  d.kind = kind;
  d.stackable = stackable;
  d.max_stack = max_stack;
  d.drop_chance = drop_chance;
  d.effects = std::move(effects);
  d.radius = 10.0f + static_cast<float>(id);
  return d;
}

inline ItemEffect heal(common::PoolKind pool, float value) {
  return ItemEffect{ItemEffectKind{item_effect_kind::Heal{pool}}, value, std::nullopt};
}

enum : uint32_t { kCoin = 0, kPotion = 1, kRing = 2, kFeather = 3, kSunstone = 4, kUnknown = 9 };

// Coin, a stackable potion (5 a slot), a ring that never stacks, a feather that is stackable with
// room for one, and the treasure.
inline ItemDefinitions definitions() {
  ItemDefinitions list;
  list.list = {definition(kCoin, "Gold Coin", ItemKind::Resource, true, 9999),
               definition(kPotion, "Health Potion", ItemKind::Consumable, true, 5, 35.0f,
                          {heal(common::PoolKind::Health, 50.0f)}),
               definition(kRing, "Iron Ring", ItemKind::Equipment, false, 1, 10.0f),
               definition(kFeather, "Feather", ItemKind::Resource, true, 1, 0.0f),
               definition(kSunstone, "Sunstone", ItemKind::Treasure, false, 1, 40.0f)};
  return list;
}

// Every event of the queue still held, oldest first.
template <class T>
std::vector<T> events_in(const engine::World& world) {
  const auto& events = world.resource<engine::Events<T>>();
  std::vector<T> out;
  for (uint64_t id = events.first_id(); id < events.end_id(); ++id) out.push_back(events.at(id));
  return out;
}

// One schedule run of the systems, in the given order, each one's commands applied before the next.
template <class... S>
void run(engine::World& world, S&&... systems) {
  engine::Schedule schedule("items");
  schedule.add(engine::chain(std::forward<S>(systems)...));
  schedule.run(world);
}

}  // namespace mechanics_core::item::testing
