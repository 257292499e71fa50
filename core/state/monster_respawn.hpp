#pragma once
// The monsters of a new round (member 9 of the round reset chain, see round_reset.hpp): after the
// last round's monsters are gone, one spawn request per monster point of every map, made stronger
// by 0.15 per round. A practice game ignores the maps and places one sturdy practice monster.

#include <cstdint>

#include "core/map/map.hpp"
#include "core/monster/components.hpp"
#include "core/monster/definition.hpp"
#include "core/monster/events.hpp"
#include "core/state/resources.hpp"
#include "core/state/settings.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"

namespace mechanics_core::state {

// Where the practice monster stands, and in which map.
inline constexpr engine::Vec2 kPracticeMonsterPosition{-94.0f, -65.0f};
inline constexpr std::string_view kPracticeMonsterMap = "bo_grass.tmx";

// A copy of the definition with its pools (current, regen, max), physical attack, physical defense,
// evasion and experience multiplied by `factor` in f32 and rounded; everything else unchanged.
monster::MonsterDefinition scale_for_round(monster::MonsterDefinition definition, float factor);

void respawn_monsters_for_round(engine::Commands commands, engine::Query<const map::Map&> maps,
                                engine::Res<monster::MonsterDefinitions> definitions,
                                engine::ResMut<monster::NextMonsterId> next_id,
                                engine::EventWriter<monster::SpawnMonsterEvent> spawns,
                                engine::Res<RoundCounter> round, engine::Res<GameMode> mode);

}  // namespace mechanics_core::state
