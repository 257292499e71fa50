#pragma once
// Monster spell casting, through the players' spell pipeline: the cast action draws a ready spell
// at random, checks mana, target, range and sight, pays, starts the spell's cooldown, faces the
// target, starts its cast timer and asks for the spell (CastSpellEvent). While it casts the
// monster keeps turning towards its target; the cast ends with its timer once the spell has left;
// a new cast waits 0.5 s after the last one began.

#include <cstdint>

#include "core/common/character.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/monster/ai/components.hpp"
#include "core/monster/ai/sight.hpp"
#include "core/monster/ai/targets.hpp"
#include "core/monster/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/events.hpp"
#include "engine/ai/ai.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::monster::ai {

inline constexpr float kSpellAttemptPause = 0.5f;    // seconds between cast starts
inline constexpr float kMaxCooldownReduction = 0.5f;  // of a spell's cooldown
inline constexpr float kMinCastTimeFactor = 0.2f;     // of a spell's cast time
inline constexpr float kAimSmoothing = 0.15f;         // of the angle left to turn, per fixed step

// The cooldown a monster's stats leave of a spell's: cooldown_reduction percent, at most half.
float monster_spell_cooldown(float cooldown, uint32_t cooldown_reduction);
// The cast time a monster's stats make of a spell's: cast_time percent, at least a fifth.
float monster_cast_seconds(float cast_time, uint32_t cast_time_stat);

// Before each frame's update: runs every CastSpell action (cancelled in Learn).
void cast_spell_action(
    engine::Commands commands, RoundStateRes round, engine::Res<spell::SpellDefinitions> definitions,
    LivingPlayers players,
    engine::Query<engine::Entity, const Monster&, const engine::Transform&, common::Angle&, common::Mana&,
                  MonsterState&, common::Spellbook&, const map::MapMarker&, const common::Stats&,
                  const common::Casting*, const common::CastingTimer*, LastSpellAttempt*, const MonsterTarget*,
                  engine::Without<player::Player>>
        monsters,
    engine::Res<WallsByMap> walls, engine::Query<const engine::ai::Actor&, engine::ai::ActionState&, const CastSpell&> actions,
    engine::EventWriter<spell::CastSpellEvent> casts);

// Fixed step: a casting monster's cast timer runs, and it turns a little towards its target while
// it sees it.
void update_casting_monster_aim(
    engine::Res<engine::Time<engine::Fixed>> time, LivingPlayers players,
    engine::Query<const Monster&, const engine::Transform&, common::Angle&, const MonsterState&, const map::MapMarker&,
                  common::CastingTimer&, const MonsterTarget*>
        monsters,
    engine::Res<WallsByMap> walls);

// Fixed step: a cast whose timer has run out ends once the spell has left (no Casting): the
// monster chases again (or idles without target) and the timer goes.
void handle_completed_casting(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                              engine::Query<engine::Entity, const Monster&, MonsterState&, common::CastingTimer&,
                                            const MonsterTarget*, const common::Casting*>
                                  monsters);

// Fixed step: the pauses between cast attempts run.
void tick_spell_attempt_timers(engine::Res<engine::Time<engine::Fixed>> time, engine::Query<LastSpellAttempt&> timers);

}  // namespace mechanics_core::monster::ai
