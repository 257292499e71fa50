#pragma once
// The effects of a used item on the player who used it. The inventory feature takes the unit out
// of the slot and writes the ItemUseEvent; this applies the effects: Heal restores a pool (up to its
// maximum); Buff, Constant and Antidote change nothing yet and only say so.

#include <cstdint>

#include "core/common/pool.hpp"
#include "core/item/definition.hpp"
#include "core/item/events.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::item {

// What a Heal effect of `value` restores: the value truncated toward zero, negative and NaN
// values giving 0, values beyond the u32 range its largest value.
uint32_t heal_amount(float value);

}  // namespace mechanics_core::item

namespace mechanics_core::item::plugin {

// Every fixed step where the simulation runs: applies the effects of each used consumable, in
// event order. Dead players are healed too: the unit was taken while they lived.
void handle_item_use(engine::EventReader<ItemUseEvent> uses, engine::Res<ItemDefinitions> definitions,
                     engine::Query<const player::Player&, common::Health&, common::Mana&, common::Stamina&> players);

}  // namespace mechanics_core::item::plugin
