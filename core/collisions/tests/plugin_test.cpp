/*
 * Runs the collision plugin inside a whole app to check when its systems run, not how they
 * compute. One test shows that overlapping players stay put until the server state becomes
 * Connected. The other adds the player plugin and shows that detection follows movement within a
 * fixed step. Both advance time by 1/128 of a second per update, so that an update is one step.
 */
#include "core/collisions/plugin.hpp"

#include <vector>

#include "core/collisions/systems.hpp"
#include "core/common/stats.hpp"
#include "core/network/events.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/player/plugin.hpp"

#include "core/collisions/event.hpp"
#include "core/collisions/collider.hpp"
#include "core/state/app_state.hpp"
#include "engine/math/transform.hpp"

#include <gtest/gtest.h>

namespace {

using mechanics_core::collisions::Collider;
using mechanics_core::collisions::ColliderShape;
using mechanics_core::state::ServerState;

TEST(CollisionPlugin, RunsOnlyWhileTheServerServes) {
  engine::App app;
  app.add_plugins(engine::StatesPlugin{}, mechanics_core::collisions::CollisionPlugin{});
  app.insert_state(ServerState::Loading);
  app.world().insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
  const Collider player{ColliderShape::Capsule{20, 15}, 0x01, 0x1B, false};
  engine::Entity a = app.world().spawn(player, engine::Transform::from_xyz(0, 0, 0));
  // The capsules overlap by 20 + 20 - 36 = 4, which a running stage would share out at once, 2 to
  // each side.
  engine::Entity b = app.world().spawn(player, engine::Transform::from_xyz(36, 0, 0));
  app.update(3);
  EXPECT_EQ(app.world().get<engine::Transform>(a)->translation.x, 0.0f);

  // The change is only queued here. The next update applies it before its fixed step, which is why
  // one update is enough to see the push.
  app.world().resource_mut<engine::NextState<ServerState>>()->set(ServerState::Connected);
  app.update();
  EXPECT_EQ(app.world().get<engine::Transform>(a)->translation.x, -2.0f);
  EXPECT_EQ(app.world().get<engine::Transform>(b)->translation.x, 38.0f);
}

}  // namespace

namespace {

// Detection sees where movement put a player in the same step, not one step late.
TEST(CollisionPlugin, DetectsWhereMovementPutPlayersInTheSameStep) {
  using namespace mechanics_core;
  engine::App app;
  app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
  app.add_plugins(engine::StatesPlugin{}, player::plugin::Plugin{}, collisions::CollisionPlugin{});
  app.insert_state(ServerState::Connected);
  int step = 0;
  std::vector<int> seen_at;
  // Ordered after detection, so events are read in the step that sent them. Without that order the
  // reader could run first and count them one step late, hiding what is being tested.
  app.add_systems(engine::FixedUpdate,
                  engine::system([&](engine::EventReader<collisions::CollisionEvent> events) {
                    ++step;
                    for (const auto& e : events.read()) {
                      (void)e;
                      seen_at.push_back(step);
                    }
                  }).after(collisions::detect_collisions));
  const Collider body{ColliderShape::Capsule{20, 15}, 0x01, 0x1B, false};
  common::Stats stats;
  stats.speed = 128;  // one unit a step
  app.world().spawn(body, engine::Transform::from_xyz(0, 0, 0), player::Player{7}, player::PlayerState::Idle,
                    player::MovementTimer{0.0f}, stats);
  // Leaves a gap of 0.5 to the walker's capsule: no contact at rest, and an overlap of 0.5 after a
  // single step of one unit.
  app.world().spawn(body, engine::Transform::from_xyz(40.5f, 0, 0));
  app.update(3);
  EXPECT_TRUE(seen_at.empty());
  app.world().send_event(network::FromClient<player::MoveDirection>{7, player::MoveDirection{{1.0f, 0.0f}}});
  app.update();
  // One event, in the latest step. Detection running before movement would still have seen the
  // gap, and the list would be empty.
  EXPECT_EQ(seen_at, (std::vector<int>{step}));
}

}  // namespace
