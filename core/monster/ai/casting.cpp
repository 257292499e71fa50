/*
 * Runs a monster's spell cast from the AI's request to its end. cast_spell_action steps each
 * CastSpell action through its states and, once all checks pass, pays the mana, starts the
 * cooldown and hands the spell over as an event. From then on MonsterState::Casting and the
 * CastingTimer component mark the cast: update_casting_monster_aim turns the monster while they
 * last, and handle_completed_casting clears both. LastSpellAttempt spaces out cast starts and is
 * advanced separately by tick_spell_attempt_timers.
 */
#include "core/monster/ai/casting.hpp"

#include <vector>

#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::monster::ai {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster::ai"};

using engine::ai::ActionState;

// The lengths here are positive and finite (a spell's cooldown is at least 0.1 s once upgraded,
// its cast time as the content gate checked it); a zero-length timer stands in for anything else.
engine::Timer once(float seconds) {
  return engine::Timer::from_seconds(seconds, engine::TimerMode::Once)
      .value_or(engine::Timer{engine::Duration{}, engine::TimerMode::Once});
}

}  // namespace

float monster_spell_cooldown(float cooldown, uint32_t cooldown_reduction) {
  // The stat is a percentage: 30 turns 10 s into 7 s, while 80 is capped at one half and gives 5
  // s.
  return cooldown * (1.0f - engine::min(engine::to_f32(cooldown_reduction) / 100.0f, kMaxCooldownReduction));
}

float monster_cast_seconds(float cast_time, uint32_t cast_time_stat) {
  // A stat of 100 leaves the time unchanged and 50 halves it. 10 is raised to the floor of 0.2, so
  // 2 s become 0.4 s; there is no upper bound, and 150 lengthens the cast by half.
  return cast_time * engine::max(engine::to_f32(cast_time_stat) / 100.0f, kMinCastTimeFactor);
}

// An action moves at most one state per call: Requested becomes Executing, and the attempt itself
// follows in a later call. The checks for a running cast and for the pause come before the switch,
// so they override whatever state the action is in.
void cast_spell_action(
    engine::Commands commands, RoundStateRes round, engine::Res<spell::SpellDefinitions> definitions,
    LivingPlayers players,
    engine::Query<engine::Entity, const Monster&, const engine::Transform&, common::Angle&, common::Mana&,
                  MonsterState&, common::Spellbook&, const map::MapMarker&, const common::Stats&,
                  const common::Casting*, const common::CastingTimer*, LastSpellAttempt*, const MonsterTarget*,
                  engine::Without<player::Player>>
        monsters,
    engine::Res<WallsByMap> walls, engine::Query<const engine::ai::Actor&, ActionState&, const CastSpell&> actions,
    engine::EventWriter<spell::CastSpellEvent> casts) {
  if (in_learn(round)) {
    for (auto [actor, action, cast] : actions) action.set_if_neq(ActionState::Cancelled);
    return;
  }
  // Holds positions in the spellbook, not spells. It lives outside the loop to reuse its storage
  // and is cleared for each attempt.
  std::vector<std::size_t> ready;
  for (auto [actor, action, cast] : actions) {
    // 1.
    auto found = monsters.get(actor.value);
    // Also the case when the actor lacks one of the required components or is a player. The action
    // keeps its state and the other monsters go on.
    if (!found) {
      logger.error("Failed to get monster data for entity {:?} in cast_spell_action", actor.value);
      continue;
    }
    auto [entity, monster, transform, angle, mana, state, spellbook, marker, stats, casting, casting_timer,
          last_attempt, target] = *found;
    const uint64_t id = monster.value;

    // 2. A cast is on: the action has done its part.
    if (casting || casting_timer || state.get() == MonsterState::Casting) {
      action.set_if_neq(ActionState::Success);
      continue;
    }
    // 3. Too soon after the last cast start.
    if (last_attempt && !last_attempt.get().value.finished()) {
      action.set_if_neq(ActionState::Cancelled);
      continue;
    }
    // 4.
    switch (action.get()) {
      // Only acknowledges the request; mana, target and sight are checked when the action is next
      // seen as Executing.
      case ActionState::Requested:
        *action = ActionState::Executing;
        continue;
      case ActionState::Cancelled:
        state.set_if_neq(MonsterState::Idle);
        *action = ActionState::Failure;
        continue;
      case ActionState::Success:
        *action = ActionState::Init;
        continue;
      case ActionState::Executing:
        break;
      // The remaining states call for no work here and are left alone.
      default:
        continue;
    }

    // 5. A cast attempt; every failure leaves mana, cooldowns and timers as they are.
    ready.clear();
    const std::vector<common::Spell>& list = spellbook.get().list;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].incd) ready.push_back(i);
    }
    if (ready.empty()) {
      *action = ActionState::Failure;
      continue;
    }
    // The list is not empty at this point, so there is something to draw. With spells 0 and 2
    // ready, ready is {0, 2}, and drawing position 1 selects spellbook entry 2.
    const std::size_t index = ready[engine::random::index(ready.size())];
    const common::Spell& entry = list[index];
    const spell::SpellDefinition* definition = definitions->at(entry.id);
    if (!definition) {
      logger.warn("Trying to attack with out of bounds spell");
      *action = ActionState::Failure;
      continue;
    }
    const spell::CalculatedSpell spell = definition->calculate_for_level(entry.lvl);
    // Mana equal to the cost is enough, and the subtraction further down can't go below zero.
    if (mana.get().current < spell.cost) {
      *action = ActionState::Failure;
      continue;
    }
    // Stays empty without a target or when the target isn't among the living players; the monster
    // then goes idle. A target on another map fails the action but leaves the monster's state
    // alone.
    std::optional<engine::Vec3> at;
    if (target) {
      if (auto player = players.get(target->value)) {
        auto [player_entity, player_id, player_transform, player_marker] = *player;
        if (player_marker.value != marker.value) {
          *action = ActionState::Failure;
          continue;
        }
        at = player_transform.translation;
      }
    }
    if (!at) {
      state.set_if_neq(MonsterState::Idle);
      *action = ActionState::Failure;
      continue;
    }
    const engine::Vec3 here = transform.translation;
    // The distance includes z and the limit itself is still in range; the sight check below uses
    // only x and y.
    if ((*at - here).length() > spell.range) {
      *action = ActionState::Failure;
      continue;
    }
    if (!walls->clear(here.truncate(), at->truncate(), marker.value)) {
      logger.info("Monster {} can't cast spell: no line of sight", id);
      *action = ActionState::Failure;
      continue;
    }

    logger.info("Monster {} starting to cast spell {} (lvl {}) - LOS clear", id, definition->name, entry.lvl);
    // All checks are behind, so nothing from here on can fail after the mana is spent.
    mana->current -= spell.cost;
    common::Spell& cooling = spellbook->list[index];
    cooling.cd = once(monster_spell_cooldown(spell.cooldown, stats.cooldown_reduction));
    cooling.incd = true;
    angle->value = engine::f32::atan2(at->y - here.y, at->x - here.x);
    const float seconds = monster_cast_seconds(spell.cast_time, stats.cast_time);
    commands.entity(entity).insert(common::CastingTimer{once(seconds)});
    // The event carries the position in the spellbook, not the spell's id.
    casts.send(spell::CastSpellEvent{entity, id, index, spell::SpellCasterType::Monster});
    *state = MonsterState::Casting;
    // The pause starts together with the cast and runs alongside it, so it delays the next cast
    // only when this one is shorter.
    const engine::Timer pause = once(kSpellAttemptPause);
    if (last_attempt) {
      last_attempt->value = pause;
    } else {
      // The component is added at the first cast and stays; later casts just overwrite its timer.
      commands.entity(entity).insert(LastSpellAttempt{pause});
    }
    *action = ActionState::Success;
    logger.info("Monster {} began casting {} at angle {:.2} (cast time: {:.1}s -> {:.1}s)", id, definition->name,
                engine::display(angle.get().value), engine::display(spell.cast_time), engine::display(seconds));
  }
}

void update_casting_monster_aim(
    engine::Res<engine::Time<engine::Fixed>> time, LivingPlayers players,
    engine::Query<const Monster&, const engine::Transform&, common::Angle&, const MonsterState&, const map::MapMarker&,
                  common::CastingTimer&, const MonsterTarget*>
        monsters,
    engine::Res<WallsByMap> walls) {
  for (auto [monster, transform, angle, state, marker, timer, target] : monsters) {
    if (state != MonsterState::Casting) continue;
    timer->value.tick(time->delta());
    // Without a target, a position for it or a free line of sight, the monster keeps the angle it
    // last had and the cast goes on.
    if (!target) continue;
    const std::optional<engine::Vec3> at = living_player_in(players, target->value, marker.value);
    if (!at) continue;
    const engine::Vec3 here = transform.translation;
    if (!walls->clear(here.truncate(), at->truncate(), marker.value)) continue;
    const float aim = engine::f32::atan2(at->y - here.y, at->x - here.x);
    // Covers 15 percent of the remaining difference per run: from 0 towards 1 the angle goes to
    // 0.15 and then 0.2775, slowing as it closes in.
    angle->value = angle.get().value + (aim - angle.get().value) * kAimSmoothing;
    logger.debug("Monster {} updating aim to angle {:.2} while casting", monster.value,
                 engine::display(angle.get().value));
  }
}

void handle_completed_casting(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                              engine::Query<engine::Entity, const Monster&, MonsterState&, common::CastingTimer&,
                                            const MonsterTarget*, const common::Casting*>
                                  monsters) {
  for (auto [entity, monster, state, timer, target, casting] : monsters) {
    if (state.get() != MonsterState::Casting) continue;
    if (!timer->value.tick(time->delta()).finished()) continue;
    // While the Casting component is present the monster stays in its casting state, and the check
    // repeats on the next run.
    if (casting) {
      logger.debug("Monster {} waiting for spell spawn to complete", monster.value);
      continue;
    }
    *state = target ? MonsterState::Chasing : MonsterState::Idle;
    // cast_spell_action takes this component as a sign of a running cast; if it stayed, each later
    // action would report success without casting.
    commands.entity(entity).remove<common::CastingTimer>();
    logger.info("Monster {} completed casting spell", monster.value);
  }
}

void tick_spell_attempt_timers(engine::Res<engine::Time<engine::Fixed>> time, engine::Query<LastSpellAttempt&> timers) {
  // The loop variable is a handle to the component, so ticking the copy advances the stored timer.
  // A finished timer stays finished until the next cast replaces it.
  for (engine::Mut<LastSpellAttempt> timer : timers) timer->value.tick(time->delta());
}

}  // namespace mechanics_core::monster::ai
