/*
 * Runs the detection, resolution and map boundary systems on a bare world, without an app or
 * plugin. A fixture spawns bodies and walls, steps the stage once, and collects that step's
 * events, so tests can compare who met whom with where everyone ended up. Besides single steps,
 * one test walks a capsule into a wall for many steps to see that repeated resolution holds.
 */
#include "core/collisions/systems.hpp"

#include "core/collisions/detect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <vector>

namespace {

using engine::Entity;
using engine::Transform;
using engine::World;
using mechanics_core::collisions::Collider;
using mechanics_core::collisions::ColliderShape;
using mechanics_core::collisions::CollisionEvent;
using mechanics_core::collisions::Static;

// Two colliders meet when the mask of either holds the other's layer. The player's 0x1B lacks the
// portal's 0x20, yet the portal's 0x81 holds the player's 0x01, so this pair is reported.
const Collider kPlayer{ColliderShape::Capsule{20, 15}, 0x01, 0x1B, false};
const Collider kPortal{ColliderShape::Rectangle{{30, 30}}, 0x20, 0x81, true};
const Collider kWall{ColliderShape::Rectangle{{50, 50}}, 0x10, 0x07, false};
const Collider kSpell{ColliderShape::Circle{10}, 0x04, 0x1B, true};

// A world with the collision stage's systems in their fixed-step order.
class CollisionStage : public testing::Test {
 protected:
  CollisionStage() : stage_("FixedUpdate"), events_("events") {
    engine::add_event<CollisionEvent>(world_);
    using namespace mechanics_core::collisions;
    // Detection has to finish first, because the resolving system works from the events it sends.
    // In another order, pushes would answer the overlaps of the step before.
    stage_.add(engine::chain(detect_collisions, engine::group(resolve_collisions, map_boundary_collisions)));
    // Kept in a schedule of its own that runs after the stage, so the reader sees all of the
    // step's events and cannot disturb the order under test.
    events_.add(engine::SystemConfigs([this](engine::EventReader<CollisionEvent> reader) {
      for (const CollisionEvent& e : reader.read()) seen_.push_back(e);
    }));
  }

  Entity body(const Collider& collider, float x, float y) {
    return world_.spawn(collider, Transform::from_xyz(x, y, 10.0f));
  }
  Entity wall(const Collider& collider, float x, float y) {
    return world_.spawn(collider, Transform::from_xyz(x, y, 10.0f), Static{});
  }
  engine::Vec3 at(Entity e) const { return world_.get<Transform>(e)->translation; }

  void step() {
    // Cleared first, so that seen_ holds the events of the latest step alone.
    seen_.clear();
    stage_.run(world_);
    events_.run(world_);
  }

  World world_;
  engine::Schedule stage_;
  engine::Schedule events_;
  std::vector<CollisionEvent> seen_;
};

TEST_F(CollisionStage, EitherMaskMeetingTheOtherLayerIsEnough) {
  Entity player = body(kPlayer, 0, 0);
  Entity portal = body(kPortal, 10, 0);
  step();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].entity_a, player);  // in spawn order
  EXPECT_EQ(seen_[0].entity_b, portal);
  EXPECT_EQ(at(player), (engine::Vec3{0, 0, 10}));  // a sensor pair is never pushed apart
}

TEST_F(CollisionStage, WallsMeetAttacksButNotEachOther) {
  wall(kWall, 0, 0);
  wall(kWall, 20, 0);
  // Circle radius 10, 5 from the right face of the second wall at x = 70, and clear of the first
  // wall's at 50. The walls overlap each other, but 0x07 lacks their own 0x10, so one event is
  // expected.
  Entity spell = body(kSpell, 75, 0);
  step();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].entity_b, spell);
  EXPECT_EQ(at(spell), (engine::Vec3{75, 0, 10}));
}

TEST_F(CollisionStage, MoversShareTheDepthAndWallsStay) {
  Entity left = body(kPlayer, 0, 0);
  Entity right = body(kPlayer, 36, 0);  // overlapping by 4
  Entity w = wall(kWall, 500, 0);
  // The wall's left face is at x = 450 and the capsule reaches 454. The wall is static, so the
  // mover takes all 4 and ends at 430.
  Entity mover = body(kPlayer, 430 + 4, 0);  // 4 into the wall's left side
  step();
  EXPECT_EQ(seen_.size(), 2u);
  EXPECT_FLOAT_EQ(at(left).x, -2);
  EXPECT_FLOAT_EQ(at(right).x, 38);
  EXPECT_FLOAT_EQ(at(mover).x, 430);
  EXPECT_EQ(at(w), (engine::Vec3{500, 0, 10}));
  EXPECT_EQ(at(mover).z, 10);
}

TEST_F(CollisionStage, RoundWallsPushOut) {
  const Collider pillar{ColliderShape::Circle{30}, 0x10, 0x07, false};
  wall(pillar, 0, 0);
  Entity mover = body(kPlayer, 45, 0);  // 5 into the pillar
  step();
  EXPECT_FLOAT_EQ(at(mover).x, 50);
  step();
  // Pushed to exactly 30 + 20 = 50, the mover only touches the pillar. Touching is no collision,
  // so a settled body stops raising events.
  EXPECT_TRUE(seen_.empty());
}

TEST_F(CollisionStage, VanishedEntitiesAreSkipped) {
  Entity a = body(kPlayer, 0, 0);
  Entity b = body(kPlayer, 30, 0);
  // An event can outlive its entities. This one names an entity that does not exist and a depth of
  // 5, and the one that does exist must not be moved by half a pair.
  world_.send_event(CollisionEvent{a, Entity{999, 1}, {0, 0}, {1, 0}, 5});
  world_.despawn(b);
  step();
  EXPECT_EQ(at(a), (engine::Vec3{0, 0, 10}));
}

// A capsule walking into a 70×200 wall one unit a step, into each face near each of its ends, with
// the wall first or the mover first in the pair: each step's resolution leaves less overlap than one
// step's movement, and the mover is never dragged along the face.
TEST_F(CollisionStage, WallsHoldNearTheirCorners) {
  using mechanics_core::collisions::detect_collision;
  const Collider wall_collider{ColliderShape::Rectangle{{35, 100}}, 0x10, 0x07, false};
  struct Approach {
    const char* name;
    engine::Vec2 start;  // outside the face, a few units inside the face's span from one end
    engine::Vec2 step;   // towards the face
  };
  // The capsule reaches 15 + 20 from its centre up and down, 20 sideways.
  const Approach approaches[] = {
      {"left face, near its lower end", {-35 - 21, -100 + 15 + 3}, {1, 0}},
      {"left face, near its upper end", {-35 - 21, 100 - 15 - 3}, {1, 0}},
      {"left face, its lower end beside the capsule", {-35 - 21, -100 - 15 + 3}, {1, 0}},
      {"right face, near its lower end", {35 + 21, -100 + 15 + 3}, {-1, 0}},
      {"right face, near its upper end", {35 + 21, 100 - 15 - 3}, {-1, 0}},
      {"right face, its upper end beside the capsule", {35 + 21, 100 + 15 - 3}, {-1, 0}},
      {"bottom face, near its left end", {-35 + 3, -100 - 35 - 1}, {0, 1}},
      {"bottom face, near its right end", {35 - 3, -100 - 35 - 1}, {0, 1}},
      {"top face, near its left end", {-35 + 3, 100 + 35 + 1}, {0, -1}},
      {"top face, near its right end", {35 - 3, 100 + 35 + 1}, {0, -1}},
  };
  for (const Approach& approach : approaches) {
    for (bool wall_first : {true, false}) {
      SCOPED_TRACE(std::string(approach.name) + (wall_first ? ", wall first" : ", mover first"));
      Entity w{}, mover{};
      // Spawn order decides which of the two is A in the pair, and with it the direction of the
      // normal that resolution has to read.
      if (wall_first) w = wall(wall_collider, 0, 0);
      mover = body(kPlayer, approach.start.x, approach.start.y);
      if (!wall_first) w = wall(wall_collider, 0, 0);
      // The walk starts 1 unit short of the face. The first step ends in touch, and after that
      // each step pushes 1 unit in and must be pushed back out, so a small error per step would
      // add up over 80.
      for (int n = 0; n < 80; ++n) {
        world_.get_mut<Transform>(mover)->translation += engine::Vec3{approach.step.x, approach.step.y, 0};
        step();
        const engine::Vec3 p = at(mover);
        // Detects again on the resolved positions, as the events collected in this step describe
        // the overlap before the push.
        const auto left = detect_collision(kPlayer.shape, wall_collider.shape, {p.x, p.y}, {0, 0});
        ASSERT_LT(left.penetration, 1.0f) << "step " << n;
        // Along the face the mover stays where it walked.
        const float along = approach.step.x != 0 ? p.y - approach.start.y : p.x - approach.start.x;
        // A push out through the nearby corner instead of the face would show up here as sideways
        // drift.
        ASSERT_LT(std::fabs(along), 0.01f) << "step " << n;
      }
      EXPECT_EQ(at(w), (engine::Vec3{0, 0, 10}));
      // The world is shared by all approaches, so both bodies go before the next pair is spawned.
      world_.despawn(w);
      world_.despawn(mover);
    }
  }
}

mechanics_core::map::Map square_map(float min, float size) {
  mechanics_core::map::Map map;
  map.min_x = map.min_y = min;
  map.width = map.height = size;
  return map;
}

TEST_F(CollisionStage, OneMapClampsBoundaryBoundColliders) {
  world_.spawn(square_map(-100, 200));
  Entity player = body(kPlayer, 500, -500);
  // The same body as the player except for its mask, so staying at 500 is due to the mask. The two
  // are 500 apart and do not push each other.
  Entity ghost = body(Collider{ColliderShape::Capsule{20, 15}, 0x01, 0x01, false}, 500, 0);  // no boundary bit
  step();
  // Limits are 100 - 20 = 80 across and 100 - 35 = 65 up and down. Clamping leaves z alone.
  EXPECT_EQ(at(player), (engine::Vec3{80, -65, 10}));
  EXPECT_EQ(at(ghost).x, 500);
}

// With two maps there is no single boundary to apply, so a player outside both, at x = 1000, stays
// where it is.
TEST_F(CollisionStage, SeveralMapsClampNothing) {
  world_.spawn(square_map(-100, 200));
  world_.spawn(square_map(300, 200));
  Entity player = body(kPlayer, 1000, 0);
  step();
  EXPECT_EQ(at(player).x, 1000);
}

}  // namespace
