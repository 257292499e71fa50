/*
 * Checks how an overlap is turned into movement and how a position is held inside a map. The first
 * tests hand separate a normal and a depth directly to fix its signs and shares. The wall test
 * feeds it real results from detect_collision and detects again after the move, so that both
 * functions must agree on what the normal means. The last test covers clamp_into_map alone.
 */
#include "core/collisions/resolve.hpp"

#include "core/collisions/detect.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Vec2;
using mechanics_core::collisions::clamp_into_map;
using mechanics_core::collisions::Collider;
using mechanics_core::collisions::ColliderShape;
using mechanics_core::collisions::detect_collision;
using mechanics_core::collisions::separate;
using mechanics_core::collisions::Separation;

// A collider is its shape, the bit of its own layer, the mask of layers it meets, and whether it
// is a sensor.
const Collider kPlayer{ColliderShape::Capsule{20, 15}, 0x01, 0x1B, false};
const Collider kMonster{ColliderShape::Capsule{18, 14}, 0x02, 0x1B, false};
const Collider kPortal{ColliderShape::Rectangle{{30, 20}}, 0x20, 0x81, true};
// Layer 0x10 marks a wall, but not a static one: being static is passed to separate on its own.
Collider wall(ColliderShape shape) { return {shape, 0x10, 0x07, false}; }

// With the normal pointing from B to A, A moves along it and B against it, half the depth each: 4
// becomes 2 and -2.
TEST(Resolution, MoversShareTheDepth) {
  auto moves = separate(kPlayer, false, kPlayer, false, {1, 0}, 4);
  EXPECT_EQ(moves, (Separation{{2, 0}, {-2, 0}}));
  // Against a static collider that is not a wall the mover takes all of it.
  EXPECT_EQ(separate(kMonster, false, kPlayer, true, {0, 1}, 4), (Separation{{0, 4}, {0, 0}}));
}

// No value is returned here rather than a pair of zero moves. One sensor is enough, on either
// side, and two static bodies have nobody to move.
TEST(Resolution, SensorsAndStaticPairsAreLeftAlone) {
  EXPECT_EQ(separate(kPlayer, false, kPortal, false, {1, 0}, 4), std::nullopt);
  EXPECT_EQ(separate(kPortal, false, kPlayer, false, {1, 0}, 4), std::nullopt);
  const Collider block = wall(ColliderShape::Rectangle{{10, 10}});
  EXPECT_EQ(separate(block, true, block, true, {1, 0}, 4), std::nullopt);
}

TEST(Resolution, RectangleWallTakesNothingAndTheMoverAll) {
  const Collider block = wall(ColliderShape::Rectangle{{50, 50}});
  // The rectangle-with-capsule normal points from A to B, so the wall rule's signs apply.
  EXPECT_EQ(separate(block, true, kPlayer, false, {0, 1}, 4), (Separation{{0, 0}, {0, 4}}));
  // With the mover first, the normal (0, -1) points down at the wall, so the mover goes against
  // it. In the call above the mover is B and goes along it. Both end in the same push upwards.
  EXPECT_EQ(separate(kPlayer, false, block, true, {0, -1}, 4), (Separation{{0, 4}, {0, 0}}));
}

// Whatever the wall's shape and whichever of the pair comes first, one resolution step leaves the
// mover outside the wall and the wall where it was.
TEST(Resolution, EveryWallShapePushesTheMoverOut) {
  struct Case {
    std::string name;
    ColliderShape shape;
  };
  // Round walls get a normal from B to A and the rectangle one from A to B, so a single sign rule
  // for all walls would pull the mover into some of them.
  const std::vector<Case> walls = {{"rectangle", ColliderShape::Rectangle{{40, 25}}},
                                   {"circle", ColliderShape::Circle{30}},
                                   {"capsule", ColliderShape::Capsule{25, 30}}};
  // For example the circle wall at offset (40, 5): the capsule's segment passes 40 from the
  // centre, the radii add up to 50, and the mover is pushed 10 along x to 50.
  const std::vector<Vec2> offsets = {{40, 5}, {-40, -10}, {10, 55}, {-5, -55}, {30, 40}};
  for (const Case& c : walls) {
    const Collider w = wall(c.shape);
    for (Vec2 offset : offsets) {
      for (bool wall_first : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << offset.x << ", " << offset.y
                                        << (wall_first ? " wall first" : " mover first"));
        Vec2 wall_at{100, 100};
        Vec2 mover_at = wall_at + offset;
        const Collider& a = wall_first ? w : kPlayer;
        const Collider& b = wall_first ? kPlayer : w;
        Vec2 pa = wall_first ? wall_at : mover_at;
        Vec2 pb = wall_first ? mover_at : wall_at;
        auto hit = detect_collision(a.shape, b.shape, pa, pb);
        ASSERT_TRUE(hit.colliding);
        // The static flags follow the order of the pair, so the wall is the static one in both
        // orders.
        auto moves = separate(a, wall_first, b, !wall_first, *hit.normal, hit.penetration);
        ASSERT_TRUE(moves);
        Vec2 wall_move = wall_first ? moves->a : moves->b;
        Vec2 mover_move = wall_first ? moves->b : moves->a;
        EXPECT_EQ(wall_move, Vec2::zero());
        EXPECT_NEAR(mover_move.length(), hit.penetration, 1e-3f);
        Vec2 after = mover_at + mover_move;
        auto again = wall_first ? detect_collision(w.shape, kPlayer.shape, wall_at, after)
                                : detect_collision(kPlayer.shape, w.shape, after, wall_at);
        // Rounding may leave a sliver of overlap, hence a small limit instead of a demand for a
        // miss.
        EXPECT_LT(again.penetration, 1e-3f);
        EXPECT_GT(after.distance(wall_at), mover_at.distance(wall_at));  // out, never further in
      }
    }
  }
}

// A shape's reach is taken off each edge of the map. The capsule reaches 20 sideways and 15 + 20 =
// 35 up and down, so in a map from -100 to 100 its centre stays within 80 and 65. A rectangle
// reaching 150 would get the crossed limits 50 and -50, so that axis falls back to the map's
// middle, 0.
TEST(MapBounds, ClampsTheShapeInside) {
  mechanics_core::map::Map map;
  map.min_x = -100;
  map.min_y = -100;
  map.width = 200;
  map.height = 200;
  const ColliderShape capsule = ColliderShape::Capsule{20, 15};
  EXPECT_EQ(clamp_into_map(map, capsule, {500, -500}), (Vec2{80, -65}));
  EXPECT_EQ(clamp_into_map(map, capsule, {-500, 500}), (Vec2{-80, 65}));
  EXPECT_EQ(clamp_into_map(map, capsule, {10, 20}), (Vec2{10, 20}));
  EXPECT_EQ(clamp_into_map(map, ColliderShape::Rectangle{{50, 10}}, {99, 99}), (Vec2{50, 90}));
  EXPECT_EQ(clamp_into_map(map, ColliderShape::Circle{5}, {-99, 0}), (Vec2{-95, 0}));
  // Larger than the map along x: centred on that axis, clamped on the other.
  EXPECT_EQ(clamp_into_map(map, ColliderShape::Rectangle{{150, 10}}, {70, 99}), (Vec2{0, 90}));
  // A coordinate that is not a number ends on the upper bound.
  EXPECT_EQ(clamp_into_map(map, capsule, {std::numeric_limits<float>::quiet_NaN(), 0}), (Vec2{80, 0}));
}

}  // namespace
