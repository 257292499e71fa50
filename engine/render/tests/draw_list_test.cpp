// The draw list: sprite corners and texture coordinates, the back-to-front order with its tie
// rule, batches, what is left out, and the view.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/render/tests/fixture.hpp"

namespace engine::render {
namespace {

using fixture::AssetFolder;

// In pixels: how far the expected texture coordinates lie inside the frame's edges. Across the 8
// pixel wide picture that is 0.01 / 8 = 0.00125, well above the 1e-4 tolerance of expect_near, so
// a lost inset makes the tests fail.
constexpr float kInset = 0.01f;

// Gives each test a fresh headless app with two pictures, a sheet of two 4 x 4 frames and one 2D
// camera. A test spawns sprites or adds painting systems, calls frame() to run one update, and
// inspects the draw list that update built.
class DrawListTest : public ::testing::Test {
 protected:
  // The files are written before the app is built on their folder and asked to load them. The
  // tests expect sprites in the list after the very first update, so the pictures must be ready by
  // then.
  DrawListTest() {
    folder_.png("a.png", 8, 4);
    folder_.png("b.png", 2, 2);
    folder_.write("s.sheet.ron", R"((image: "a.png", tile_size: (4, 4), columns: 2, rows: 1))");
    fixture::build_headless(app_, folder_.root());
    auto& server = app_.world().resource<asset::AssetServer>();
    a_ = server.load<Image>("a.png");
    b_ = server.load<Image>("b.png");
    sheet_picture_ = server.load<Image>("s.sheet.ron#texture");
    layout_ = server.load<TextureAtlasLayout>("s.sheet.ron#layout");
    camera_ = app_.world().spawn(camera_2d());
  }

  Entity sprite(Transform t, Sprite s) { return app_.world().spawn(spatial(t), std::move(s)); }
  Sprite plain(const asset::Handle<Image>& image) { return Sprite::from_image(image); }

  // Every call runs a whole update. The reference is to the app's own list, so finish checking one
  // frame before asking for the next.
  const DrawList& frame() {
    app_.update();
    return app_.world().resource<DrawList>();
  }
  // All items share one vertex array; an item owns the range of vertex_count entries starting at
  // first_vertex. The order is kept, since the tests compare corner by corner.
  static std::vector<Vec2> corners(const DrawList& list, const DrawItem& item) {
    std::vector<Vec2> out;
    for (uint32_t i = 0; i < item.vertex_count; ++i) out.push_back({list.vertices[item.first_vertex + i].x, list.vertices[item.first_vertex + i].y});
    return out;
  }
  static std::vector<Vec2> uvs(const DrawList& list, const DrawItem& item) {
    std::vector<Vec2> out;
    for (uint32_t i = 0; i < item.vertex_count; ++i) out.push_back({list.vertices[item.first_vertex + i].u, list.vertices[item.first_vertex + i].v});
    return out;
  }

  // Members are destroyed in reverse order: the handles go before the app, and the app before the
  // folder it loads from.
  AssetFolder folder_;
  App app_;
  asset::Handle<Image> a_, b_, sheet_picture_;
  asset::Handle<TextureAtlasLayout> layout_;
  Entity camera_;
};

// The size check returns from this helper only, which keeps the loop within both vectors; the
// calling test carries on.
void expect_near(const std::vector<Vec2>& got, const std::vector<Vec2>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << "corner " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << "corner " << i;
  }
}

TEST_F(DrawListTest, CornersFollowScaleAnchorRotationAndParent) {
  // Corners in the order bottom-left, bottom-right, top-right, top-left; the picture is 8 × 4.
  struct Case {
    const char* name;
    Transform transform;
    Anchor anchor;
    std::optional<Vec2> custom_size;
    std::vector<Vec2> corners;
  };
  // The scaled case: 8 x 4 times (2, 3) is 16 x 12, so the corners lie 8 and 6 away from (10, 20),
  // from (2, 14) to (18, 26). In the quarter turn the bottom-left corner (-4, -2) turns to (2, -4)
  // and lands on (12, 16), so the list starts with what is now the lower right corner.
  const Case cases[] = {
      {"plain", Transform::from_xyz(10, 20, 0), Anchor::center(), std::nullopt, {{6, 18}, {14, 18}, {14, 22}, {6, 22}}},
      {"scaled", Transform::from_xyz(10, 20, 0).with_scale({2, 3, 1}), Anchor::center(), std::nullopt,
       {{2, 14}, {18, 14}, {18, 26}, {2, 26}}},
      {"anchored bottom-left", Transform::from_xyz(10, 20, 0), Anchor::bottom_left(), std::nullopt,
       {{10, 20}, {18, 20}, {18, 24}, {10, 24}}},
      {"a quarter turn", Transform::from_xyz(10, 20, 0).with_rotation(Quat::from_rotation_z(std::numbers::pi_v<float> / 2)),
       Anchor::center(), std::nullopt, {{12, 16}, {12, 24}, {8, 24}, {8, 16}}},
      {"custom size", Transform::from_xyz(0, 0, 0), Anchor::center(), Vec2{10, 6}, {{-5, -3}, {5, -3}, {5, 3}, {-5, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sprite s = plain(a_);
    s.anchor = c.anchor;
    s.custom_size = c.custom_size;
    Entity e = sprite(c.transform, s);
    const DrawList& list = frame();
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].entity, e);
    expect_near(corners(list, list.items[0]), c.corners);
    // Without this the next case would find two sprites and fail the count of one.
    app_.world().despawn(e);
  }
}

TEST_F(DrawListTest, AChildIsPlacedByItsParent) {
  Entity parent = app_.world().spawn(spatial(Transform::from_xyz(50, 0, 0).with_scale({2, 2, 1})));
  Entity child = sprite(Transform::from_xyz(5, 0, 1), plain(b_));
  app_.world().add_child(parent, child);
  const DrawList& list = frame();
  // The parent's scale applies to the child's offset as well as its size: 50 + 2 * 5 = 60 is the
  // centre, and the 2 x 2 picture becomes 4 x 4, reaching from 58 to 62.
  expect_near(corners(list, list.items.at(0)), {{58, -2}, {62, -2}, {62, 2}, {58, 2}});
  EXPECT_FLOAT_EQ(app_.world().get<GlobalTransform>(child)->translation.z, 1.0f);
  // The parent moves: the child follows in the same frame.
  app_.world().get_mut<Transform>(parent)->translation.x = 0;
  const DrawList& moved = frame();
  expect_near(corners(moved, moved.items.at(0)), {{8, -2}, {12, -2}, {12, 2}, {8, 2}});
}

TEST_F(DrawListTest, TextureCoordinatesAreInsetAndFlipped) {
  // v grows down the picture while y grows up, so the bottom corners, which come first, carry v1.
  // A flip swaps the two u or the two v values between corners.
  const float u0 = kInset / 8, u1 = (8 - kInset) / 8, v0 = kInset / 4, v1 = (4 - kInset) / 4;
  struct Case {
    bool flip_x, flip_y;
    std::vector<Vec2> uvs;
  };
  const Case cases[] = {{false, false, {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}}},
                        {true, false, {{u1, v1}, {u0, v1}, {u0, v0}, {u1, v0}}},
                        {false, true, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}},
                        {true, true, {{u1, v0}, {u0, v0}, {u0, v1}, {u1, v1}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flip_x << c.flip_y);
    Sprite s = plain(a_);
    s.flip_x = c.flip_x;
    s.flip_y = c.flip_y;
    Entity e = sprite(Transform::identity(), s);
    const DrawList& list = frame();
    expect_near(uvs(list, list.items.at(0)), c.uvs);
    app_.world().despawn(e);
  }
}

TEST_F(DrawListTest, AnAtlasFrameShowsOnlyItsRectangle) {
  // Frame 1 is the right half of the 8 x 4 picture, so u runs from pixel 4 to 8, and the sprite
  // takes the frame's size of 4 x 4 rather than the picture's.
  Entity e = sprite(Transform::identity(), Sprite::from_atlas(sheet_picture_, TextureAtlas{layout_, 1}));
  const DrawList& list = frame();
  ASSERT_EQ(list.items.size(), 1u);
  expect_near(corners(list, list.items[0]), {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}});
  expect_near(uvs(list, list.items[0]), {{(4 + kInset) / 8, (4 - kInset) / 4},
                                          {(8 - kInset) / 8, (4 - kInset) / 4},
                                          {(8 - kInset) / 8, kInset / 4},
                                          {(4 + kInset) / 8, kInset / 4}});
  // A frame past the layout's end is not drawn.
  app_.world().get_mut<Sprite>(e)->atlas->index = 2;
  // The layout has frames 0 and 1, so 2 is the first index past its end.
  EXPECT_TRUE(frame().items.empty());
}

// The positions set the rules against each other: the back sprite is lowest on screen yet drawn
// first because depth counts before height, and the twins share depth and height, so only their
// spawn order separates them, not their x.
TEST_F(DrawListTest, BackToFrontByDepthThenLowerOnScreenInFrontThenSpawnOrder) {
  const Entity front = sprite(Transform::from_xyz(0, 0, 1), plain(a_));
  const Entity low = sprite(Transform::from_xyz(0, -5, 0), plain(a_));
  const Entity high = sprite(Transform::from_xyz(0, 5, 0), plain(a_));
  const Entity first_twin = sprite(Transform::from_xyz(20, 0, 0), plain(a_));
  const Entity second_twin = sprite(Transform::from_xyz(-20, 0, 0), plain(a_));
  const Entity back = sprite(Transform::from_xyz(0, -40, -1), plain(a_));
  app_.add_systems(Update, [](ShapePainter painter) {
    painter.transform = Transform::from_xyz(0, 0, 0);
    painter.circle(3);
    painter.rect({2, 2});
  });
  const DrawList& list = frame();
  std::vector<std::pair<DrawItem::Kind, Entity>> order;
  for (const DrawItem& item : list.items) order.push_back({item.kind, item.entity});
  using K = DrawItem::Kind;
  EXPECT_EQ(order, (std::vector<std::pair<K, Entity>>{{K::Sprite, back},
                                                      {K::Shape, Entity{}},  // shapes behind the sprites of their depth,
                                                      {K::Shape, Entity{}},  // in painting order
                                                      {K::Sprite, high},
                                                      {K::Sprite, first_twin},
                                                      {K::Sprite, second_twin},
                                                      {K::Sprite, low},
                                                      {K::Sprite, front}}));
}

// Only neighbours in drawing order may merge. The picture at depth 3 is the same as at depths 0
// and 1, but the other picture lies between them, so joining all three would break the order.
TEST_F(DrawListTest, ConsecutiveItemsOfOnePictureShareADrawCall) {
  sprite(Transform::from_xyz(0, 0, 0), plain(a_));
  sprite(Transform::from_xyz(0, 0, 1), plain(a_));
  sprite(Transform::from_xyz(0, 0, 2), plain(b_));
  sprite(Transform::from_xyz(0, 0, 3), plain(a_));
  app_.add_systems(Update, [](ShapePainter painter) {
    painter.transform = Transform::from_xyz(0, 0, 4);
    painter.circle(3);
    painter.line({0, 0, 0}, {5, 5, 0});
  });
  const DrawList& list = frame();
  ASSERT_EQ(list.batches.size(), 4u);
  EXPECT_EQ(list.batches[0].image, a_.id());
  // Two sprites of two triangles each: 2 * 6 indices.
  EXPECT_EQ(list.batches[0].index_count, 12u);
  EXPECT_EQ(list.batches[1].image, b_.id());
  EXPECT_EQ(list.batches[2].image, a_.id());
  EXPECT_EQ(list.batches[3].image, asset::AssetId{});  // both shapes, plain colour
  EXPECT_EQ(list.batches[3].index_count, list.items[4].index_count + list.items[5].index_count);
  EXPECT_EQ(list.draw_calls(), 4u);
}

TEST_F(DrawListTest, HiddenOffScreenAndUnreadySpritesAreLeftOut) {
  const Entity parent = app_.world().spawn(spatial(Transform::identity(), Visibility::Hidden));
  const Entity hidden_child = sprite(Transform::identity(), plain(a_));
  // A child that is explicitly Visible shows even under a hidden parent, whereas its sibling with
  // the default setting inherits the hiding.
  const Entity shown_child = app_.world().spawn(spatial(Transform::from_xyz(1, 0, 0), Visibility::Visible), plain(a_));
  app_.world().add_child(parent, hidden_child);
  app_.world().add_child(parent, shown_child);
  sprite(Transform::from_xyz(0, 0, 0), Sprite{});                // no picture
  sprite(Transform::from_xyz(105, 0, 0), plain(a_));              // its left edge at 101, the view ends at 100
  sprite(Transform::from_xyz(0, 0, 1001), plain(a_));             // beyond the far plane
  sprite(Transform::from_xyz(0, 0, std::nanf("")), plain(a_));    // no depth at all
  Sprite no_layout = plain(a_);
  no_layout.atlas = TextureAtlas{};
  sprite(Transform::identity(), no_layout);
  // The picture is 8 wide, so its left edge is at 103.5 - 4 = 99.5, just inside the view's end at
  // 100.
  const Entity edge = sprite(Transform::from_xyz(103.5f, 0, 0), plain(a_));  // overlaps the view by half a unit
  const DrawList& list = frame();
  std::vector<Entity> drawn;
  for (const DrawItem& item : list.items) drawn.push_back(item.entity);
  EXPECT_EQ(drawn, (std::vector<Entity>{shown_child, edge}));
  EXPECT_FALSE(app_.world().get<InheritedVisibility>(hidden_child)->visible);
}

TEST_F(DrawListTest, TheViewIsSnappedToWholePixels) {
  // 200 × 100 logical pixels showing 100 × 50 world units: a physical pixel is half a unit.
  app_.world().get_mut<OrthographicProjection>(camera_)->scaling_mode = ScalingMode::fixed(100, 50);
  // In half-unit steps 10.3 snaps to 10.5 and -4.1 to -4.0. The view rectangle then reaches 50 and
  // 25 units to either side of that point, which gives the bounds checked below.
  app_.world().get_mut<Transform>(camera_)->translation = {10.3f, -4.1f, 0};
  const DrawList& list = frame();
  EXPECT_FLOAT_EQ(list.pixel_size, 0.5f);
  // The world point at the view's centre is the snapped camera position.
  const Vec2 centre = list.view_projection.apply({10.5f, -4.0f});
  EXPECT_FLOAT_EQ(centre.x, 0.0f);
  EXPECT_FLOAT_EQ(centre.y, 0.0f);
  EXPECT_EQ(list.view_rect, (Rect{{-39.5f, -29.0f}, {60.5f, 21.0f}}));
}

// The window is 200 × 100 pixels; a camera drawing at a fraction of that draws into a picture
// rounded to whole pixels, never empty; a scale that is not a fraction draws at full size.
TEST_F(DrawListTest, ARenderScaleMakesTheTargetSmaller) {
  struct Case {
    float scale;
    std::array<uint32_t, 2> target;
  };
  // 0.001 would round to 0 x 0 pixels and is raised to 1 x 1. Zero, negative, NaN and above-1
  // scales give the full size.
  const Case cases[] = {{1.0f, {200, 100}},   {0.5f, {100, 50}},    {0.25f, {50, 25}},
                        {0.33f, {66, 33}},    {0.001f, {1, 1}},     {0.0f, {200, 100}},
                        {-0.5f, {200, 100}},  {2.0f, {200, 100}},   {std::nanf(""), {200, 100}}};
  for (const Case& c : cases) {
    app_.world().get_mut<Camera>(camera_)->render_scale = c.scale;
    const DrawList& list = frame();
    // The viewport stays at the window's size whatever the scale; only the target shrinks.
    EXPECT_EQ(list.viewport, (std::array<uint32_t, 2>{200, 100})) << c.scale;
    EXPECT_EQ(list.target, c.target) << c.scale;
  }
}

TEST_F(DrawListTest, NothingIsDrawnWithoutAnActiveCamera) {
  sprite(Transform::identity(), plain(a_));
  // Shows that the sprite is drawn while the camera is active, so the empty list below is due to
  // the camera alone.
  EXPECT_EQ(frame().items.size(), 1u);
  app_.world().get_mut<Camera>(camera_)->is_active = false;
  EXPECT_FALSE(frame().camera.has_value());
  EXPECT_TRUE(frame().items.empty());
}

TEST_F(DrawListTest, WorldLinesAreOnePixelWideAndOnTop) {
  // The lines are emptied at the start of every frame, so a system adds this one during the
  // update; one added before frame() would be gone by drawing time.
  app_.add_systems(Update, [](ResMut<WorldLines> lines) { lines->line_2d({0, 0}, {10, 0}, Color::srgb(1, 0, 0)); });
  sprite(Transform::from_xyz(0, 0, 500), plain(a_));
  const DrawList& list = frame();
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items.back().kind, DrawItem::Kind::Line);
  // The view shows 200 units across 200 pixels, so one pixel is one unit and the line reaches half
  // a unit to each side. It comes last although its z is 0 and the sprite's is 500.
  expect_near(corners(list, list.items.back()), {{0, -0.5f}, {10, -0.5f}, {10, 0.5f}, {0, 0.5f}});
  EXPECT_EQ(list.vertices[list.items.back().first_vertex].color, (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace engine::render
