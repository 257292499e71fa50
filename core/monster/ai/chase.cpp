/*
 * Moves each chase action through its states: Requested becomes Executing, Executing moves the
 * monster, succeeds or fails, and Cancelled ends as Failure. The decision pause and a running cast
 * are checked ahead of the state switch, so either can cancel a chase in whatever state it is.
 * Success leaves the monster Attacking, the state the melee system waits for. A failure while
 * Executing leaves it Idle with a new pause.
 */
#include "core/monster/ai/chase.hpp"

#include <string>

#include "engine/log/log.hpp"
#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::monster::ai {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster::ai"};

using engine::ai::ActionState;

engine::Timer pause() { return *engine::Timer::from_seconds(kFailedChasePause, engine::TimerMode::Once); }

// One straight step towards the target: translation += (Δ / d) × speed × seconds.
void step_towards(engine::Transform& transform, engine::Vec3 delta, float d, const common::Stats& stats, float seconds) {
  // Dividing by d gives a unit direction, so d must not be 0; callers get here only with d above
  // kAttackRange. At speed 100 and 0.02 s the step is 2 units.
  transform.translation += ((delta / d) * engine::to_f32(stats.speed)) * seconds;
}

}  // namespace

void chase_player_action(
    engine::Res<engine::Time<>> time, RoundStateRes round, LivingPlayers players,
    engine::Query<const Monster&, engine::Transform&, common::Angle&, const common::Stats&, MonsterState&,
                  const MonsterPath&, MonsterAI&, const map::MapMarker&, const MonsterTarget*,
                  const common::Casting*, engine::Without<player::Player>>
        monsters,
    engine::Query<const engine::ai::Actor&, ActionState&, const ChasePlayer&> actions) {
  // Learn only marks the actions Cancelled; the switch below turns that into Failure on a later
  // run outside Learn.
  if (in_learn(round)) {
    for (auto [actor, action, chase] : actions) action.set_if_neq(ActionState::Cancelled);
    return;
  }
  const float seconds = time->delta_secs();
  for (auto [actor, action, chase] : actions) {
    // 1.
    auto found = monsters.get(actor.value);
    if (!found) {
      logger.error("Failed to get monster data for entity {:?} in chase_player_action", actor.value);
      continue;
    }
    auto [monster, transform, angle, stats, state, path, ai, marker, target, casting] = *found;
    const uint64_t id = monster.value;

    // 2. The decision pause cancels.
    if (!ai.get().decision_cooldown.finished()) {
      // A Cancelled action stays so while the pause runs, and reaches the switch that ends it only
      // afterwards.
      action.set_if_neq(ActionState::Cancelled);
      continue;
    }
    // 3. The target, if it is a living player.
    struct TargetInfo {
      engine::Vec3 position;
      std::string map;
    };
    std::optional<TargetInfo> info;
    if (target) {
      if (auto player = players.get(target->value)) {
        auto [entity, player_id, player_transform, player_marker] = *player;
        info = TargetInfo{player_transform.translation, player_marker.value};
      }
    }
    // 4. A cast cancels.
    if (casting || state.get() == MonsterState::Casting) {
      action.set_if_neq(ActionState::Cancelled);
      continue;
    }
    // 5.
    switch (action.get()) {
      case ActionState::Requested:
        *action = ActionState::Executing;
        logger.info("Monster {} starting chase", id);
        continue;
      case ActionState::Cancelled:
        logger.info("Monster {} chase cancelled, aborting aggression", id);
        state.set_if_neq(MonsterState::Idle);
        *action = ActionState::Failure;
        continue;
      case ActionState::Executing:
        break;
      default:
        continue;
    }

    // 6. Executing.
    auto fail = [&] {
      // While this pause runs the scorer rates the monster 0, so a hopeless chase is not picked
      // again at once.
      ai->decision_cooldown = pause();
      state.set_if_neq(MonsterState::Idle);
      *action = ActionState::Failure;
    };
    if (!target) {
      logger.warn("Monster {} has no target to chase, cooling down", id);
      fail();
      continue;
    }
    if (!info) {
      logger.warn("Monster {} lost target (entity invalid), cooling down", id);
      fail();
      continue;
    }
    if (info->map != marker.value) {
      logger.warn("Monster {} target on different map", id);
      fail();
      continue;
    }
    const engine::Vec3 delta = info->position - transform.get().translation;
    const float d = delta.length();
    // Set before the range check, so a monster that arrives already faces its target: the melee
    // sensor is placed along this angle. A delta of (0, 50) gives π/2.
    angle->value = engine::f32::atan2(delta.y, delta.x);
    if (d <= kAttackRange) {
      logger.info("Monster {} reached attack range of target", id);
      state.set_if_neq(MonsterState::Attacking);
      *action = ActionState::Success;
      continue;
    }
    // Along the planner's path, or straight at the target.
    if (path.path.empty() || path.current_target_idx >= path.path.size()) {
      step_towards(*transform, delta, d, stats, seconds);
      ai->last_moved_position = transform.get().translation.truncate();
    }
    // Progress since the last recorded position.
    const engine::Vec2 here = transform.get().translation.truncate();
    // Measured from the last recorded position, not the last frame, so slow movement adds up: at
    // 0.3 units a frame along a path, the fourth frame reaches 1.2 and resets the stuck time.
    if (here.distance(ai.get().last_moved_position) >= kChaseProgress) {
      ai->stuck_seconds = 0.0f;
      ai->last_moved_position = here;
    } else {
      ai->stuck_seconds += seconds;
      if (ai.get().stuck_seconds > kChaseStuckSeconds) {
        logger.info("Monster {} is stuck, using direct movement", id);
        step_towards(*transform, delta, d, stats, seconds);
        ai->stuck_seconds = 0.0f;
      }
    }
  }
}

}  // namespace mechanics_core::monster::ai
