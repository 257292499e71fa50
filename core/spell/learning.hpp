#pragma once
// Spell learning in the Learn phase (and at any time in practice): a player learns a spell (at
// most four), upgrades one a level at a time, or resets the spellbook for all its points back.
// Every request of a known player is answered to its client alone.

#include "core/common/spellbook.hpp"
#include "core/network/events.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/events.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::spell {

inline constexpr std::size_t kMaxSpells = 4;

// One request on one player's spellbook and points: the reply, with the spellbook and points as
// they stand afterwards. A refusal changes nothing.
SpellLearnResponse learn_spell(const SpellLearnRequest& request, common::Spellbook& spellbook, uint32_t& points,
                               const SpellDefinitions& definitions);

void handle_spell_learn_requests(engine::EventReader<network::FromClient<SpellLearnRequest>> requests,
                                 engine::Query<const player::Player&, common::Spellbook&, player::SkillPoints&> players,
                                 engine::Res<SpellDefinitions> definitions,
                                 network::ServerEventWriter<SpellLearnResponse> clients);

// Logs a spell's numbers at level 1 next to those of `level`, and the effects an upgrade added.
void debug_spell_upgrade(const SpellDefinition& definition, uint32_t level);

}  // namespace mechanics_core::spell
