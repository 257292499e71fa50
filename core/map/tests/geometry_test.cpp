#include "core/map/geometry.hpp"

#include <gtest/gtest.h>

namespace {

using engine::Vec2;
using mechanics_core::map::MapFrame;
using mechanics_core::map::world_offset;

// A map of 40 × 30 tiles of 32 × 32 pixels placed in the world file at x = 1280, y = 960.
TEST(MapGeometry, WorkedExample) {
  Vec2 offset = world_offset(1280, 960);
  EXPECT_EQ(offset, (Vec2{2368, -1776}));
  MapFrame frame = MapFrame::of_tiles(40, 30, 32, 32, offset);
  EXPECT_EQ(frame.width, 2368.0f);
  EXPECT_EQ(frame.height, 1776.0f);
  EXPECT_EQ(frame.min_x(), 1184.0f);
  EXPECT_EQ(frame.min_y(), -2664.0f);
  EXPECT_EQ(frame.point(640, 480), (Vec2{2368, -1776}));  // the map's middle

  // A wall at x = 100, y = 200 of 64 × 32 pixels.
  Vec2 size = MapFrame::size(64, 32);
  EXPECT_FLOAT_EQ(size.x / 2.0f, 59.2f);
  EXPECT_FLOAT_EQ(size.y / 2.0f, 29.6f);
  Vec2 centre = frame.centre(100, 200, 64, 32);
  EXPECT_FLOAT_EQ(centre.x, 1428.2f);
  EXPECT_FLOAT_EQ(centre.y, -1287.6f);

  // An arrival point 200 right of and 100 above the centre.
  Vec2 arrival = frame.from_centre(200, -100);
  EXPECT_FLOAT_EQ(arrival.x, 2738.0f);
  EXPECT_FLOAT_EQ(arrival.y, -1591.0f);
}

TEST(MapGeometry, WorldOffsets) {
  EXPECT_EQ(world_offset(100, 50), (Vec2{185.0f, -92.5f}));
  EXPECT_EQ(world_offset(100, 200), (Vec2{185.0f, -370.0f}));
  EXPECT_EQ(world_offset(0, 0), (Vec2{0.0f, -0.0f}));
  // The far ends of the integer range convert without overflow.
  EXPECT_EQ(world_offset(0, INT32_MIN).y, 2147483648.0f * 1.85f);
}

TEST(MapGeometry, WithoutOffsetTheMiddleIsTheOrigin) {
  MapFrame frame = MapFrame::of_tiles(40, 40, 32, 32, Vec2::zero());
  EXPECT_EQ(frame.point(640, 640), Vec2::zero());
  EXPECT_EQ(frame.min_x(), -1184.0f);
}

}  // namespace
