/*
 * Checks the position look-ups on plain vectors of Map, which needs no app or world file because
 * the look-ups are templates over the range they search.
 */
#include "core/map/membership.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using engine::Vec2;
using mechanics_core::map::get_map_at_position;
using mechanics_core::map::get_map_name_at_position;
using mechanics_core::map::Map;

Map map(std::string name, float min_x, float min_y, float width, float height) {
  Map m;
  m.name = std::move(name);
  // Only the name and the rectangle are filled in, since the look-ups under test depend on nothing
  // else.
  m.min_x = min_x;
  m.min_y = min_y;
  m.width = width;
  m.height = height;
  return m;
}

TEST(MapMembership, BoundsAreInclusiveAndTheFirstMapWins) {
  // The first map ends at x = 100 where the second begins.
  const std::vector<Map> maps = {map("west.tmx", 0, 0, 100, 100), map("east.tmx", 100, 0, 100, 100)};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec2 position;
    std::optional<std::string> want;
  };
  // x = 100 lies on the edge of both maps and goes to the one listed first; 100.01 is past it, so
  // only the second holds it. NaN compares false with every number, so it must land in no map.
  const std::vector<Case> cases = {
      {{50, 50}, "west.tmx"},   {{100, 50}, "west.tmx"},  {{100.01f, 50}, "east.tmx"}, {{200, 100}, "east.tmx"},
      {{0, 0}, "west.tmx"},     {{-0.01f, 50}, std::nullopt}, {{200.01f, 50}, std::nullopt},
      {{150, 100.01f}, std::nullopt}, {{nan, 50}, std::nullopt}, {{50, nan}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y);
    EXPECT_EQ(get_map_name_at_position(c.position, maps), c.want);
    auto found = get_map_at_position(c.position, maps);
    EXPECT_EQ(found ? std::optional<std::string>{found->name} : std::nullopt, c.want);
  }
}

TEST(MapMembership, NoMapsNoAnswer) {
  const std::vector<Map> none;
  EXPECT_EQ(get_map_at_position({0, 0}, none), std::nullopt);
  EXPECT_EQ(get_map_name_at_position({0, 0}, none), std::nullopt);
}

}  // namespace
