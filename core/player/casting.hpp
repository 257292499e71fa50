#pragma once
// Between the player and its spells: the slot selected for casting, and the end of the Casting
// state when the cast timer has run out. The timer runs only while the player is Casting or
// Meditating; any other state pauses it.

#include "core/common/spellbook.hpp"
#include "core/common/timers.hpp"
#include "core/network/events.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::player {

// First every SpellSelect (the slot, unchecked), then every SpellSelectByOne (one slot on or
// back, stopping at either end), for the players (dead or alive) of the sending clients.
void update_selected_spell(engine::EventReader<network::FromClient<SpellSelect>> selects,
                           engine::EventReader<network::FromClient<SpellSelectByOne>> steps,
                           engine::Query<const Player&, common::Spellbook&> players);

// A finished cast timer ends Casting (Meditating stays) and goes away.
void handle_spell_casting_state(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                                engine::Query<engine::Entity, PlayerState&, common::CastingTimer&> casters);

}  // namespace mechanics_core::player
