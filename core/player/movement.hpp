#pragma once
// Walking, dashing, turning and falling back to Idle: the readers of the client's MoveDirection,
// DashDirection and LookDirection. Fixed step; Δ is the step's length in seconds.
//
// The directions come from the network, so none is trusted: a direction with a component that is
// not a finite number is dropped, a walking direction longer than 1 counts as length 1, and a zero
// dash or look direction changes nothing. A player walks at most one direction a step, so that
// sending many cannot make it faster; directions that arrive bunched (two in one step, as network
// jitter delivers them) wait in a short queue per client and are walked in the next steps, so
// that no ground is lost. At most kMoveQueue wait, the newest kept; a queue left over when
// walking stops for a while (the Learn phase) is dropped.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "core/common/character.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/network/events.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::player {

inline constexpr float kIdleAfterSecs = 0.3f;
// The most walking directions of one client that wait for their step: 1/16 s of input.
inline constexpr std::size_t kMoveQueue = 8;
inline constexpr uint32_t kDashCost = 10;
inline constexpr float kDashSecs = 0.3f;
inline constexpr float kDashSpeed = 400.0f;
inline constexpr float kDashDeceleration = 800.0f;  // world units per second, every second

// The walking direction a client asked for, made safe: nullopt when a component is not finite;
// scaled down to length 1 when longer.
std::optional<engine::Vec2> clamp_move_direction(engine::Vec2 direction);

// The unit vector of a dash or look direction; nullopt for a zero or non-finite one.
std::optional<engine::Vec2> unit_direction(engine::Vec2 direction);

// The walking directions each client sent that are still to be walked, oldest first.
struct MoveQueues {
  std::vector<std::pair<uint64_t, std::deque<engine::Vec2>>> clients;
  std::vector<std::pair<uint64_t, engine::Vec2>> this_step;
  std::optional<engine::Duration> last_step;  // the fixed clock when walking last ran
};

// Moves every player (dead or alive) by the next walking direction its client sent, at its speed
// stat; an Idle or Meditating player becomes Moving, and its MovementTimer restarts.
void apply_movement(engine::Res<engine::Time<engine::Fixed>> time,
                    engine::EventReader<network::FromClient<MoveDirection>> moves, engine::Local<MoveQueues> queues,
                    engine::Query<const Player&, engine::Transform&, PlayerState&, MovementTimer&, const common::Stats&>
                        players);

// Starts a dash for a living player that is not dashing and has 10 stamina: pays it, turns
// Dashing and, from the next step on, carries the Dashing component.
void apply_dash(engine::Commands commands, engine::EventReader<network::FromClient<DashDirection>> dashes,
                engine::Query<engine::Entity, const Player&, PlayerState&, common::Stamina&, engine::Without<Dead>>
                    players);

// Moves each dash on, slowing it by 800 u/s² down to the walking speed; at its end the player is
// Moving and the dash is removed.
void update_dash(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                 engine::Query<engine::Entity, Dashing&, PlayerState&, engine::Transform&, const common::Stats&> dashing);

// A Moving player without movement input for 0.3 s becomes Idle.
void detect_idle_players(engine::Res<engine::Time<engine::Fixed>> time,
                         engine::Query<PlayerState&, MovementTimer&> players);

// Turns every player (dead or alive) to the direction its client looks at.
void apply_angle(engine::EventReader<network::FromClient<LookDirection>> looks,
                 engine::Query<const Player&, common::Angle&> players);

}  // namespace mechanics_core::player
