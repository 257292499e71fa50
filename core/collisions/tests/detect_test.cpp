/*
 * Checks shape-pair detection in three ways: a table of pairs worked out by hand, a sweep that
 * swaps the two shapes, and inputs that are not a number. Small builders make the shapes,
 * detect_collision gets two of them with their centres, and expect_hit or expect_miss compares the
 * result with what the row wants. Capsules stand upright, and their second number is half the
 * length of the inner segment, so they reach that number plus the radius up and down. In the
 * table, touching without overlap is a miss.
 */
#include "core/collisions/detect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Vec2;
using mechanics_core::collisions::CollisionInfo;
using mechanics_core::collisions::ColliderShape;
using mechanics_core::collisions::detect_collision;
using mechanics_core::collisions::detect_rectangle_capsule;

ColliderShape capsule(float radius, float half_length) { return ColliderShape::Capsule{radius, half_length}; }
ColliderShape rect(float hx, float hy) { return ColliderShape::Rectangle{{hx, hy}}; }
ColliderShape circle(float radius) { return ColliderShape::Circle{radius}; }

struct Hit {
  // For two circles this is the point of B's surface that faces A: B at x = 19.9 with radius 10
  // gives 9.9. When a circle's centre lies inside a rectangle, it is that centre.
  Vec2 contact;
  // Points from B towards A, except between a rectangle and a capsule, where it points from A
  // towards B. Code that uses it as a push direction has to know which of the two it got.
  Vec2 normal;
  float penetration;
};

// A failed ASSERT leaves just this helper, not the calling test, so the table goes on with its
// next row. The two asserts come first because the lines below dereference the optionals.
void expect_hit(const CollisionInfo& info, const Hit& want) {
  ASSERT_TRUE(info.colliding);
  ASSERT_TRUE(info.contact_point && info.normal);
  EXPECT_FLOAT_EQ(info.contact_point->x, want.contact.x);
  EXPECT_FLOAT_EQ(info.contact_point->y, want.contact.y);
  EXPECT_FLOAT_EQ(info.normal->x, want.normal.x);
  EXPECT_FLOAT_EQ(info.normal->y, want.normal.y);
  // Depths are differences of larger numbers, such as 20 - 19.9f, so rounding can exceed the few
  // units in the last place that EXPECT_FLOAT_EQ allows.
  EXPECT_NEAR(info.penetration, want.penetration, 1e-4f);
}

// Compares the whole result with a default-built one, so a miss that still carries a contact, a
// normal or a depth fails too.
void expect_miss(const CollisionInfo& info) { EXPECT_EQ(info, CollisionInfo{}); }

struct Case {
  std::string name;
  ColliderShape a, b;
  Vec2 pa, pb;
  std::optional<Hit> want;  // none: no collision
};

TEST(PairTests, ExamplesAndCases) {
  // One component of the unit diagonal. In the corner case the capsule's centre is 3 beyond the
  // corner on both axes, at distance sqrt(18), and 3 / sqrt(18) = sqrt(0.5).
  const float s = std::sqrt(0.5f);
  // A capsule whose inner segment enters a rectangle leaves by the shortest way, plus its radius.
  // In the thin wall row the segment runs from y = -14 to 16 and the wall from -2 to 2: up costs
  // 14 + 2 + 5 = 21 and down 16 + 2 + 5 = 23, so the normal is (0, 1). Ties are fixed as well:
  // rectangles 5 apart on both axes overlap by 15 on each, and y is taken.
  const std::vector<Case> cases = {
      {"circles exactly touching", circle(10), circle(10), {0, 0}, {20, 0}, std::nullopt},
      {"circles 19.9 apart", circle(10), circle(10), {0, 0}, {19.9f, 0}, Hit{{9.9f, 0}, {-1, 0}, 0.1f}},
      {"coincident circles", circle(3), circle(2), {5, 5}, {5, 5}, Hit{{7, 5}, {1, 0}, 5}},
      {"rectangles overlapping alike on both axes", rect(10, 10), rect(10, 10), {0, 0}, {5, 5}, Hit{{0, -10}, {0, -1}, 15}},
      {"rectangles with equal centres", rect(10, 10), rect(10, 10), {0, 0}, {0, 0}, Hit{{0, 10}, {0, 1}, 20}},
      {"rectangle B to the right", rect(10, 10), rect(10, 10), {0, 0}, {15, 0}, Hit{{-10, 0}, {-1, 0}, 5}},
      {"rectangles side by side", rect(10, 10), rect(10, 10), {0, 0}, {20, 0}, std::nullopt},
      {"circle centre inside rectangle", circle(7), rect(10, 10), {1, 2}, {0, 0}, Hit{{1, 2}, {1, 0}, 7}},
      {"rectangle over circle centre", rect(10, 10), circle(7), {0, 0}, {1, 2}, Hit{{1, 2}, {-1, 0}, 7}},
      {"circle above rectangle", circle(5), rect(10, 10), {0, 13}, {0, 0}, Hit{{0, 10}, {0, 1}, 2}},
      {"rectangle below circle", rect(10, 10), circle(5), {0, 0}, {0, 13}, Hit{{0, 10}, {0, -1}, 2}},
      {"capsule under circle", capsule(10, 20), circle(10), {0, 0}, {0, 35}, Hit{{0, 30}, {0, -1}, 5}},
      {"circle over capsule", circle(10), capsule(10, 20), {0, 35}, {0, 0}, Hit{{0, 30}, {0, 1}, 5}},
      {"circle beside capsule", circle(10), capsule(10, 20), {15, 5}, {0, 0}, Hit{{10, 5}, {1, 0}, 5}},
      {"capsule and circle touching", capsule(10, 20), circle(10), {0, 0}, {0, 40}, std::nullopt},
      {"capsules stacked, lower first", capsule(20, 15), capsule(20, 15), {0, 0}, {0, 60}, Hit{{0, 25}, {0, -1}, 10}},
      {"capsules stacked, upper first", capsule(20, 15), capsule(20, 15), {0, 60}, {0, 0}, Hit{{0, 35}, {0, 1}, 10}},
      {"capsules side by side", capsule(20, 15), capsule(20, 15), {30, 10}, {0, 0}, Hit{{20, 5}, {1, 0}, 10}},
      {"capsule over a point-like capsule", capsule(20, 15), capsule(5, 0), {0, 0}, {0, 30}, Hit{{0, 25}, {0, -1}, 10}},
      {"capsules far apart", capsule(20, 15), capsule(20, 15), {0, 0}, {0, 71}, std::nullopt},
      {"capsule top end inside rectangle's left edge", rect(10, 10), capsule(20, 15), {0, 0}, {-9, -20},
       Hit{{-9, -5}, {-1, 0}, 21}},
      {"same, capsule first", capsule(20, 15), rect(10, 10), {-9, -20}, {0, 0}, Hit{{-9, -5}, {1, 0}, 21}},
      {"capsule crossing a post", rect(10, 10), capsule(5, 30), {0, 0}, {2, 0}, Hit{{2, 0}, {1, 0}, 13}},
      {"same, capsule first", capsule(5, 30), rect(10, 10), {2, 0}, {0, 0}, Hit{{2, 0}, {-1, 0}, 13}},
      {"capsule crossing a thin wall", rect(50, 2), capsule(5, 15), {0, 0}, {0, 1}, Hit{{0, 0}, {0, 1}, 21}},
      {"capsule near a corner", rect(10, 10), capsule(5, 0), {0, 0}, {13, 13}, Hit{{10, 10}, {s, s}, 5 - std::sqrt(18.0f)}},
      {"capsule end above rectangle", rect(10, 10), capsule(5, 15), {0, 0}, {0, 28}, Hit{{0, 10}, {0, 1}, 2}},
      {"capsule end below rectangle", rect(10, 10), capsule(5, 15), {0, 0}, {0, -28}, Hit{{0, -10}, {0, -1}, 2}},
      {"capsule beside a rectangle", rect(10, 10), capsule(5, 15), {0, 0}, {16, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionInfo info = detect_collision(c.a, c.b, c.pa, c.pb);
    if (c.want) {
      expect_hit(info, *c.want);
    } else {
      expect_miss(info);
    }
  }
}

// Swapping A and B finds the same overlap with the same depth and the opposite normal, for every
// pair of shape kinds.
TEST(PairTests, SwappingTheOrderNegatesTheNormal) {
  // Five shapes paired with each other at eight offsets make 200 layouts. The capsule with half
  // length 0 is a circle in all but its kind, which tests a segment without length.
  const std::vector<ColliderShape> shapes = {capsule(20, 15), capsule(8, 0), rect(30, 12), rect(6, 40), circle(11)};
  const std::vector<Vec2> offsets = {{-17.5f, -40}, {-3.25f, -12.5f}, {4.5f, 0.5f}, {12.75f, 9}, {30.5f, 33},
                                     {-41, 20},     {1.5f, 60},       {-2, -55}};
  int overlaps = 0;
  for (const auto& a : shapes) {
    for (const auto& b : shapes) {
      for (Vec2 offset : offsets) {
        Vec2 pa{100, -50};
        Vec2 pb = pa + offset;
        CollisionInfo ab = detect_collision(a, b, pa, pb);
        // Shapes and positions are swapped together, so the layout in space stays the same and
        // just the order of the arguments differs.
        CollisionInfo ba = detect_collision(b, a, pb, pa);
        SCOPED_TRACE(testing::Message() << a.variant_name() << " / " << b.variant_name() << " at " << offset.x << ", "
                                        << offset.y);
        ASSERT_EQ(ab.colliding, ba.colliding);
        // A miss has no normal, and the checks below dereference it.
        if (!ab.colliding) continue;
        ++overlaps;
        EXPECT_FLOAT_EQ(ab.penetration, ba.penetration);
        EXPECT_FLOAT_EQ(ab.normal->x, -ba.normal->x);
        EXPECT_FLOAT_EQ(ab.normal->y, -ba.normal->y);
        EXPECT_NEAR(ab.normal->length(), 1.0f, 1e-6f);
        EXPECT_GT(ab.penetration, 0.0f);
      }
    }
  }
  EXPECT_GT(overlaps, 50);  // the table exercises real overlaps, not only misses
}

// Comparisons with NaN are false, so a test written as "far enough apart, therefore a miss" would
// fall through to a hit. Each call puts the NaN in a different place: a centre, a radius, half
// extents or a half length.
TEST(PairTests, NotANumberNeverCollides) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  expect_miss(detect_collision(circle(10), circle(10), {nan, 0}, {0, 0}));
  expect_miss(detect_collision(circle(nan), circle(10), {0, 0}, {0, 0}));
  expect_miss(detect_collision(circle(10), rect(nan, nan), {0, 0}, {0, 0}));
  expect_miss(detect_collision(capsule(20, nan), capsule(20, 15), {0, 0}, {0, 0}));
  expect_miss(detect_collision(capsule(20, 15), rect(10, 10), {0, nan}, {0, 0}));
  expect_miss(detect_rectangle_capsule({0, 0}, {nan, 10}, {0, 0}, 5, 5));
}

}  // namespace
