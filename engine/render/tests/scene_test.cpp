// Transforms and visibility through the hierarchy, cameras' views and the painter's settings.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/render/tests/fixture.hpp"

namespace engine::render {
namespace {

using fixture::AssetFolder;

// Drives an app from the fixture's headless setup and checks what updates leave behind: transforms
// and visibility passed down parent links, camera conversions between viewport and world, and the
// vertices that shape painters write. Tests spawn entities or add systems, call update, and then
// read components or resources. The asset folder is declared before the app because its root goes
// into building the app, and so it also outlives the app. The animation clip test at the end needs
// no app.
class SceneTest : public ::testing::Test {
 protected:
  SceneTest() { fixture::build_headless(app_, folder_.root()); }
  // Hands the window out past change detection, so a size written through it does not mark the
  // window as changed.
  window::Window& window() {
    Query<window::Window&, With<window::PrimaryWindow>> windows(app_.world());
    return (*windows.single()).bypass_change_detection();
  }
  AssetFolder folder_;
  App app_;
};

TEST_F(SceneTest, GlobalTransformsComposeDownTheHierarchy) {
  const float quarter = std::numbers::pi_v<float> / 2;
  Entity root = app_.world().spawn(spatial(Transform::from_xyz(10, 0, 1).with_rotation(Quat::from_rotation_z(quarter))));
  Entity child = app_.world().spawn(spatial(Transform::from_xyz(5, 0, 2).with_scale({2, 2, 1})));
  Entity grandchild = app_.world().spawn(spatial(Transform::from_xyz(1, 0, 0)));
  Entity no_transform = app_.world().spawn(Visibility::Inherited);
  Entity orphan_child = app_.world().spawn(spatial(Transform::from_xyz(3, 4, 0)));
  app_.world().add_child(root, child);
  app_.world().add_child(child, grandchild);
  app_.world().add_child(no_transform, orphan_child);
  app_.update();
  auto at = [&](Entity e) { return app_.world().get<GlobalTransform>(e)->translation; };
  // A quarter turn in floats does not land exactly on the axes, so positions are compared by
  // distance.
  auto near = [](Vec3 a, Vec3 b) { return (a - b).length() < 1e-4f; };
  // The root's quarter turn takes (5, 0, 2) to (0, 5, 2), and adding (10, 0, 1) gives (10, 5, 3).
  EXPECT_TRUE(near(at(child), {10, 5, 3}));
  // The child's scale makes (1, 0, 0) into (2, 0, 0), the root's turn makes that (0, 2, 0), and
  // the child's place adds (10, 5, 3).
  EXPECT_TRUE(near(at(grandchild), {10, 7, 3})) << at(grandchild).x << " " << at(grandchild).y;  // scaled by 2, turned
  EXPECT_TRUE(near(at(orphan_child), {3, 4, 0}));  // a parent without a transform places nothing
}

TEST_F(SceneTest, VisibilityIsInheritedUnlessAChildSaysOtherwise) {
  Entity root = app_.world().spawn(spatial(Transform::identity(), Visibility::Hidden));
  Entity inherits = app_.world().spawn(spatial());
  Entity forced = app_.world().spawn(spatial(Transform::identity(), Visibility::Visible));
  Entity below_forced = app_.world().spawn(spatial());
  app_.world().add_child(root, inherits);
  app_.world().add_child(root, forced);
  app_.world().add_child(forced, below_forced);
  app_.update();
  auto shown = [&](Entity e) { return app_.world().get<InheritedVisibility>(e)->visible; };
  EXPECT_FALSE(shown(root));
  EXPECT_FALSE(shown(inherits));
  EXPECT_TRUE(shown(forced));
  // Inheriting goes by the direct parent, which is forced visible, and not by the hidden root
  // above it.
  EXPECT_TRUE(shown(below_forced));
  *app_.world().get_mut<Visibility>(root) = Visibility::Inherited;
  *app_.world().get_mut<Visibility>(forced) = Visibility::Hidden;
  app_.update();
  // A root set to Inherited has no parent to hide it, so it counts as visible and its child
  // follows.
  EXPECT_TRUE(shown(inherits));
  EXPECT_FALSE(shown(below_forced));
}

TEST_F(SceneTest, ViewportPositionsBecomeWorldPositions) {
  OrthographicProjection fixed;
  fixed.scaling_mode = ScalingMode::fixed(100, 50);
  Entity pixels = app_.world().spawn(camera_2d(Transform::from_xyz(10, 20, 0)));
  Entity stretched = app_.world().spawn(camera_2d(Transform::from_xyz(0, 0, 0), fixed));
  EXPECT_FALSE(app_.world().get<Camera>(pixels)->viewport_to_world_2d({}, {0, 0}).has_value()) << "no view yet";
  app_.update();
  struct Case {
    Entity camera;
    Vec2 viewport;
    Vec2 world;
  };
  // The viewport is 200 by 100 with y down, the world has y up, and a camera sits at the
  // viewport's centre. At one unit per pixel, (0, 0) seen from (10, 20) is 10 - 100 = -90 and 20 +
  // 50 = 70. The fixed 100 by 50 area makes a pixel half a unit, so (150, 75), 50 right of and 25
  // below the centre, becomes (25, -12.5).
  const Case cases[] = {{pixels, {0, 0}, {-90, 70}},      {pixels, {200, 100}, {110, -30}}, {pixels, {100, 50}, {10, 20}},
                        {stretched, {0, 0}, {-50, 25}},   {stretched, {150, 75}, {25, -12.5f}}};
  for (const Case& c : cases) {
    const Camera& camera = *app_.world().get<Camera>(c.camera);
    const GlobalTransform& transform = *app_.world().get<GlobalTransform>(c.camera);
    auto world = camera.viewport_to_world_2d(transform, c.viewport);
    ASSERT_TRUE(world.has_value());
    EXPECT_FLOAT_EQ(world->x, c.world.x);
    EXPECT_FLOAT_EQ(world->y, c.world.y);
    // The way back starts from the expected point, not the computed one, so two opposite errors
    // cannot cancel out.
    auto back = camera.world_to_viewport(transform, Vec3::from(c.world, 0));
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(back->x, c.viewport.x, 1e-3f);
    EXPECT_NEAR(back->y, c.viewport.y, 1e-3f);
  }
}

TEST_F(SceneTest, AWindowOfZeroSizeLeavesTheViewAsItWas) {
  Entity camera = app_.world().spawn(camera_2d());
  app_.update();
  const Rect before = app_.world().get<Camera>(camera)->area;
  // The sizes follow one another in the same app, so the view from the first good update has to
  // survive all of them in a row.
  for (Vec2 size : {Vec2{0, 0}, Vec2{0, 100}, Vec2{std::nanf(""), 100}, Vec2{-5, 100}}) {
    window().resolution.set(size.x, size.y);
    app_.update();
    const Camera& c = *app_.world().get<Camera>(camera);
    EXPECT_EQ(c.area, before);
    EXPECT_EQ(*c.logical_viewport_size, (Vec2{200, 100}));
    // The view is still valid here; it is the NaN in the position that must give no result.
    auto world = c.viewport_to_world_2d(*app_.world().get<GlobalTransform>(camera), {std::nanf(""), 0});
    EXPECT_FALSE(world.has_value());
  }
}

// A system painting one shape, then changing its colour and thickness for the next ones.
void paint_twice(ShapePainter painter) {
  // Drawn before any setting is touched, so this circle shows the base settings.
  painter.circle(1);
  painter.color = Color::srgb(1, 0, 0);
  painter.thickness = 4;
  painter.hollow = true;
  painter.circle(2);
}
// Changes no setting itself, so anything left over from the painter before it would show in this
// line.
void paint_once(ShapePainter painter) { painter.line({0, 0, 0}, {1, 0, 0}); }

TEST_F(SceneTest, EveryPainterStartsEachRunFromTheBaseSettings) {
  app_.insert_resource(ShapeDefaults{ShapeConfig{Transform::from_xyz(0, 0, 3), Color::srgb(0, 1, 0), false, 0.5f, Cap::Round, {}}});
  // The chain fixes the order of the buffer: shapes 0 and 1 are the circles, shape 2 is the line.
  app_.add_systems(Update, chain(paint_twice, paint_once));
  // The second frame would show shapes that were not cleared (six instead of three) or settings
  // kept from the first.
  for (int frame = 0; frame < 2; ++frame) {
    app_.update();
    const ShapeBuffer& shapes = app_.world().resource<ShapeBuffer>();
    ASSERT_EQ(shapes.shapes.size(), 3u) << "the buffer holds this frame's shapes only";
    EXPECT_EQ(shapes.shapes[0].color, Color::srgb(0, 1, 0));
    EXPECT_FLOAT_EQ(shapes.shapes[0].z, 3.0f);
    EXPECT_EQ(shapes.shapes[1].color, Color::srgb(1, 0, 0));
    EXPECT_EQ(shapes.shapes[2].color, Color::srgb(0, 1, 0)) << "another system's painter starts afresh";
    // The line is 0.5 thick (the base), not 4.
    float top = -1e9f;
    // The line lies on y = 0, so its highest vertex is half the thickness: 0.25 for 0.5, where a
    // leaked 4 would give 2.
    for (uint32_t i = 0; i < shapes.shapes[2].vertex_count; ++i) top = std::max(top, shapes.vertices[shapes.shapes[2].first_vertex + i].y);
    EXPECT_FLOAT_EQ(top, 0.25f);
  }
}

TEST_F(SceneTest, ShapesHaveTheSizesTheyAreGiven) {
  app_.add_systems(Update, [](ShapePainter painter) {
    painter.transform = Transform::from_xyz(100, 0, 0);
    painter.rect({20, 10});  // filled
    painter.hollow = true;
    painter.thickness = 2;
    painter.circle(10);  // a ring from 9 to 11
    painter.cap = Cap::None;
    painter.line({0, 0, 0}, {10, 0, 0});
    painter.cap = Cap::Square;
    painter.line({0, 0, 0}, {10, 0, 0});
    painter.corner_radii = {5, 5, 5, 5};
    painter.hollow = false;
    painter.rect({-20, 10});  // negative sizes count as their size
  });
  app_.update();
  const ShapeBuffer& shapes = app_.world().resource<ShapeBuffer>();
  ASSERT_EQ(shapes.shapes.size(), 5u);
  auto bounds = [&](std::size_t i) {
    // Starts inside out so that the first vertex sets both corners; a shape without vertices stays
    // that way and fails the comparison.
    Rect r{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (uint32_t k = 0; k < shapes.shapes[i].vertex_count; ++k) {
      const Vec2 v = shapes.vertices[shapes.shapes[i].first_vertex + k];
      r.min = {std::min(r.min.x, v.x), std::min(r.min.y, v.y)};
      r.max = {std::max(r.max.x, v.x), std::max(r.max.y, v.y)};
    }
    return r;
  };
  auto near = [](const Rect& a, const Rect& b) {
    return std::abs(a.min.x - b.min.x) < 0.05f && std::abs(a.min.y - b.min.y) < 0.05f &&
           std::abs(a.max.x - b.max.x) < 0.05f && std::abs(a.max.y - b.max.y) < 0.05f;
  };
  EXPECT_TRUE(near(bounds(0), {{90, -5}, {110, 5}}));
  EXPECT_TRUE(near(bounds(1), {{89, -11}, {111, 11}}));
  // Without caps the line is exactly 10 long and reaches half its thickness, 1, to either side.
  EXPECT_TRUE(near(bounds(2), {{100, -1}, {110, 1}}));
  // Square caps add half the thickness at both ends: 100 - 1 to 110 + 1.
  EXPECT_TRUE(near(bounds(3), {{99, -1}, {111, 1}}));
  // Rounding the corners by 5 still leaves the outline touching all four sides, so the bounds
  // equal those of the plain rectangle.
  EXPECT_TRUE(near(bounds(4), {{90, -5}, {110, 5}}));
  float inner = 1e9f;  // the ring leaves its middle empty
  for (uint32_t k = 0; k < shapes.shapes[1].vertex_count; ++k) inner = std::min(inner, (shapes.vertices[shapes.shapes[1].first_vertex + k] - Vec2{100, 0}).length());
  EXPECT_NEAR(inner, 9.0f, 0.05f);
}

}  // namespace
}  // namespace engine::render

namespace engine::render {
namespace {

TEST(AnimationClipTest, TheFrameAtATimeStaysInsideTheClip) {
  const AnimationClip clip{{7, 8, 9}, 0.1f};
  struct Case {
    float seconds;
    uint32_t frame;
  };
  // At 0.1 s a frame, 0.15 s falls in the second and 0.25 s in the third. The clip ends at 0.3 s
  // and holds its last frame instead of starting over, as it does for huge and infinite times;
  // negative times and NaN give the first frame.
  const Case cases[] = {{0.0f, 7},          {0.15f, 8},       {0.25f, 9},         {0.3f, 9},  {1e30f, 9},
                        {-1.0f, 7},         {std::nanf(""), 7}, {std::numeric_limits<float>::infinity(), 9}};
  for (const Case& c : cases) EXPECT_EQ(clip.frame_at(c.seconds), c.frame) << c.seconds;
  // A clip without frames has nothing to hold on to and answers 0.
  EXPECT_EQ(AnimationClip{}.frame_at(1.0f), 0u);
}

}  // namespace
}  // namespace engine::render
