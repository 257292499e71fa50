/*
 * Turns client directions into changes of position, facing and state. Walking input passes through
 * a queue per client, so that requests arriving in a burst are spread over several steps, one
 * direction per client and step. A dash is carried by a component instead: apply_dash takes the
 * stamina and inserts Dashing, and update_dash moves the player until the time is up and removes
 * it. The Moving state ends through MovementTimer, which walking sets to zero and
 * detect_idle_players advances.
 */
#include "core/player/movement.hpp"

#include <algorithm>
#include <cmath>

namespace mechanics_core::player {

using engine::Vec2;

namespace {

// Positions are built up by adding to them, so a single NaN or infinite direction would spoil a
// player's position for good.
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

namespace {

// Divides by the larger magnitude when it exceeds 1, so that squaring a huge (finite) direction
// cannot overflow; the direction is kept.
Vec2 tamed(Vec2 v) {
  const float largest = std::max(std::fabs(v.x), std::fabs(v.y));
  return largest > 1.0f ? v / largest : v;
}

}  // namespace

std::optional<Vec2> clamp_move_direction(Vec2 direction) {
  if (!finite(direction)) return std::nullopt;
  const Vec2 v = tamed(direction);
  // A direction no longer than 1 comes back as sent, which allows walking below full speed: (0.3,
  // 0.4) stays as it is. The inner test covers a long vector that tamed has already brought to
  // length 1, as (5, 0) becomes (1, 0). Anything else is divided by its length: (3, 4) becomes
  // (0.75, 1), then (0.6, 0.8).
  if (!(v.length_squared() > 1.0f)) return direction.length_squared() > 1.0f ? v : direction;
  return v / v.length();
}

std::optional<Vec2> unit_direction(Vec2 direction) {
  if (!finite(direction)) return std::nullopt;
  const Vec2 v = tamed(direction);
  const float length = v.length();
  // A zero vector, or one so small that its squares underflow to 0, has no direction, and dividing
  // by its length would not give a finite result.
  if (!(length > 0.0f)) return std::nullopt;
  return v / length;
}

void apply_movement(engine::Res<engine::Time<engine::Fixed>> time,
                    engine::EventReader<network::FromClient<MoveDirection>> moves, engine::Local<MoveQueues> queues,
                    engine::Query<const Player&, engine::Transform&, PlayerState&, MovementTimer&, const common::Stats&>
                        players) {
  MoveQueues& q = *queues;
  // Directions that waited through steps in which nobody walked are stale.
  const engine::Duration now = time->elapsed();
  if (q.last_step && now - *q.last_step > time->delta()) q.clients.clear();
  // Recorded ahead of the early return below, so that a step without input still counts as run and
  // does not make later directions look stale.
  q.last_step = now;

  for (const auto& move : moves.read()) {
    const auto direction = clamp_move_direction(move.event.value);
    // The limit applies to the squared length, so input shorter than about 0.032 is not queued and
    // does not hold off the idle state.
    if (!direction || !(direction->length_squared() > 0.001f)) continue;
    auto it = std::find_if(q.clients.begin(), q.clients.end(), [&](const auto& c) { return c.first == move.client_id; });
    if (it == q.clients.end()) {
      q.clients.emplace_back(move.client_id, std::deque<Vec2>{});
      // Appending can reallocate the vector and invalidate iterators, so the position is taken
      // anew.
      it = q.clients.end() - 1;
    }
    // Dropping the oldest direction keeps the newest input and limits how many steps a client's
    // movement can lag behind.
    if (it->second.size() == kMoveQueue) it->second.pop_front();
    it->second.push_back(*direction);
  }
  if (q.clients.empty()) return;

  // One direction of each client for this step.
  q.this_step.clear();
  for (auto& [client, queue] : q.clients) {
    // No queue is empty here: a new one receives a direction at once, and drained ones are erased
    // right after this loop.
    q.this_step.emplace_back(client, queue.front());
    queue.pop_front();
  }
  std::erase_if(q.clients, [](const auto& c) { return c.second.empty(); });

  const float dt = time->delta_secs();
  for (auto [player, transform, state, timer, stats] : players) {
    auto it = std::find_if(q.this_step.begin(), q.this_step.end(), [&](const auto& w) { return w.first == player.value; });
    if (it == q.this_step.end()) continue;
    const Vec2 direction = it->second;
    const float speed = static_cast<float>(stats.speed);
    transform->translation.x += direction.x * dt * speed;
    transform->translation.y += direction.y * dt * speed;
    // Walking ends Idle and Meditating. In the other states the position still changes but the
    // state stays, so walking does not cut an attack or a cast short.
    if (state.get() == PlayerState::Idle || state.get() == PlayerState::Meditating) *state = PlayerState::Moving;
    timer.set_if_neq(MovementTimer{0.0f});
  }
}

void apply_dash(engine::Commands commands, engine::EventReader<network::FromClient<DashDirection>> dashes,
                engine::Query<engine::Entity, const Player&, PlayerState&, common::Stamina&, engine::Without<Dead>>
                    players) {
  for (const auto& dash : dashes.read()) {
    const auto direction = unit_direction(dash.event.value);
    if (!direction) continue;
    for (auto [entity, player, state, stamina] : players) {
      if (player.value != dash.client_id) continue;
      // The state is written at once while the Dashing component is only queued, so the state is
      // what stops a second request in the same step from paying again.
      if (state.get() == PlayerState::Dashing || stamina.get().current < kDashCost) continue;
      *state = PlayerState::Dashing;
      stamina->current -= kDashCost;
      commands.entity(entity).insert(Dashing{*direction, kDashSecs, kDashSpeed});
    }
  }
}

void update_dash(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                 engine::Query<engine::Entity, Dashing&, PlayerState&, engine::Transform&, const common::Stats&> dashing) {
  const float dt = time->delta_secs();
  for (auto [entity, dash, state, transform, stats] : dashing) {
    dash->time_left -= dt;
    // The step in which the time runs out makes no move. The player is left Moving, and
    // detect_idle_players turns that into Idle if no walking input follows.
    if (dash.get().time_left <= 0.0f) {
      *state = PlayerState::Moving;
      commands.entity(entity).remove<Dashing>();
      continue;
    }
    // The dash slows evenly but not below the speed stat; a stat higher than the dash speed raises
    // it to that value.
    dash->speed = std::max(dash.get().speed - kDashDeceleration * dt, static_cast<float>(stats.speed));
    transform->translation.x += dash.get().direction.x * dash.get().speed * dt;
    transform->translation.y += dash.get().direction.y * dash.get().speed * dt;
  }
}

void detect_idle_players(engine::Res<engine::Time<engine::Fixed>> time,
                         engine::Query<PlayerState&, MovementTimer&> players) {
  const float dt = time->delta_secs();
  for (auto [state, timer] : players) {
    if (state.get() != PlayerState::Moving) {
      // Held at zero outside Moving, so that the idle count starts afresh when the player next
      // moves.
      timer.set_if_neq(MovementTimer{0.0f});
      continue;
    }
    timer->value += dt;
    if (timer.get().value >= kIdleAfterSecs) {
      *state = PlayerState::Idle;
      timer->value = 0.0f;
    }
  }
}

void apply_angle(engine::EventReader<network::FromClient<LookDirection>> looks,
                 engine::Query<const Player&, common::Angle&> players) {
  for (const auto& look : looks.read()) {
    const auto direction = unit_direction(look.event.value);
    if (!direction) continue;
    // Radians counterclockwise from the x axis, so (0, 1) gives about 1.57.
    const float angle = std::atan2(direction->y, direction->x);
    for (auto [player, facing] : players) {
      if (player.value == look.client_id) facing->value = angle;
    }
  }
}

}  // namespace mechanics_core::player
