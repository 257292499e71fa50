#include "core/collisions/plugin.hpp"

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
  engine::Entity b = app.world().spawn(player, engine::Transform::from_xyz(36, 0, 0));
  app.update(3);
  EXPECT_EQ(app.world().get<engine::Transform>(a)->translation.x, 0.0f);

  app.world().resource_mut<engine::NextState<ServerState>>()->set(ServerState::Connected);
  app.update();
  EXPECT_EQ(app.world().get<engine::Transform>(a)->translation.x, -2.0f);
  EXPECT_EQ(app.world().get<engine::Transform>(b)->translation.x, 38.0f);
}

}  // namespace
