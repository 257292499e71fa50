#pragma once
// The vector-shape painter: immediate-mode shapes drawn anew in every frame (circles, rings,
// arcs, rectangles with rounded corners, lines with caps, triangles, regular polygons), and world
// lines (thin coloured segments).
//
//   void draw_marker(ShapePainter painter) {
//     painter.transform = Transform::from_xyz(x, y, 10.0f);
//     painter.color = Color::srgb(1, 0.2f, 0.2f);
//     painter.thickness = 3.0f;
//     painter.line({-6, 6, 0}, {6, -6, 0});
//     painter.circle(2.0f);
//   }
//
// Each system that takes a ShapePainter has its own settings (transform, colour, outline or fill,
// thickness, line cap, corner radii). They start every run from the app's ShapeDefaults and keep
// what is set until it is set again in the same run. Shapes lie in the plane of the painter's
// transform (positions relative to it) and are drawn at its z; lengths are world units (scaled by
// the transform). Angles are radians, 0 along +x, growing counter-clockwise.

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/color.hpp"

namespace engine::render {

enum class Cap : uint8_t {
  None,    // the line ends flat at its end points
  Square,  // a square end reaching half the thickness beyond them
  Round,   // a half circle around each end point
};

struct ShapeConfig {
  Transform transform = Transform::identity();
  Color color = Color::white();
  bool hollow = false;    // outline instead of fill (lines are always strokes)
  float thickness = 0.1f;  // of outlines and lines
  Cap cap = Cap::Round;   // of lines and outlined arcs
  // Rectangles' corner radii: bottom-left, top-left, top-right, bottom-right.
  std::array<float, 4> corner_radii{0.0f, 0.0f, 0.0f, 0.0f};
};

// Resource: the settings every painter starts its system's run with.
struct ShapeDefaults {
  ShapeConfig config;
};

// Resource: this frame's shapes as triangles in world space, in the order they were painted;
// emptied at the start of every frame.
struct ShapeBuffer {
  struct Shape {
    uint32_t first_vertex = 0;
    uint32_t vertex_count = 0;  // a triangle list
    float z = 0.0f;
    Color color;
  };
  std::vector<Vec2> vertices;
  std::vector<Shape> shapes;
  void clear() {
    vertices.clear();
    shapes.clear();
  }
};

class ShapePainter {
 public:
  ShapePainter(ShapeConfig& config, ShapeBuffer& buffer)
      : transform(config.transform),
        color(config.color),
        hollow(config.hollow),
        thickness(config.thickness),
        cap(config.cap),
        corner_radii(config.corner_radii),
        buffer_(&buffer) {}

  // The settings; each keeps its value for the following shapes of this run.
  Transform& transform;
  Color& color;
  bool& hollow;
  float& thickness;
  Cap& cap;
  std::array<float, 4>& corner_radii;

  void set_translation(Vec3 translation) { transform.translation = translation; }

  // A disc, or with hollow a ring centred on the radius.
  void circle(float radius);
  // An arc of the circle from one angle to another (either way round): a stroke with hollow (with
  // the cap at both ends), else a pie slice.
  void arc(float radius, float start_angle, float end_angle);
  // A rectangle centred on the painter, width × height, with the corner radii; negative sizes
  // count as their size.
  void rect(Vec2 size);
  // A stroke from one point to another with the line cap.
  void line(Vec3 start, Vec3 end);
  void triangle(Vec2 a, Vec2 b, Vec2 c);
  // A regular polygon with a corner straight up; `sides` is rounded down, at least 3.
  void ngon(float sides, float radius);
  // A convex polygon through the points in order.
  void polygon(std::span<const Vec2> points);

 private:
  void fill(std::span<const Vec2> outline);
  void outline_closed(std::span<const Vec2> outline);
  void stroke_open(std::span<const Vec2> path, bool caps);
  void emit(std::span<const Vec2> triangles);
  ShapeBuffer* buffer_;
};

}  // namespace engine::render

template <>
struct engine::SystemParam<engine::render::ShapePainter> {
  using ShapeConfig = render::ShapeConfig;
  using ShapeBuffer = render::ShapeBuffer;
  using ShapeDefaults = render::ShapeDefaults;
  using ShapePainter = render::ShapePainter;
  using State = std::unique_ptr<ShapeConfig>;
  static constexpr bool read_only = false;
  static State init(World&, SystemInit&) { return std::make_unique<ShapeConfig>(); }
  static std::optional<std::string_view> missing(State&, World& world) {
    return world.has_resource<ShapeBuffer>() ? std::nullopt : std::optional<std::string_view>("ShapeBuffer");
  }
  static ShapePainter fetch(State& config, World& world, const SystemTicks&, const RunContext&) {
    const ShapeDefaults* defaults = world.get_resource<ShapeDefaults>();
    *config = defaults ? defaults->config : ShapeConfig{};
    return ShapePainter(*config, *world.resource_ptr<ShapeBuffer>());
  }
};

namespace engine::render {

// Resource: this frame's world lines (one screen pixel wide, drawn over the world); emptied at the
// start of every frame.
struct WorldLines {
  struct Line {
    Vec3 start;
    Vec3 end;
    Color color;
  };
  std::vector<Line> lines;

  void line(Vec3 start, Vec3 end, Color color) { lines.push_back({start, end, color}); }
  void line_2d(Vec2 start, Vec2 end, Color color) { lines.push_back({Vec3::from(start, 0.0f), Vec3::from(end, 0.0f), color}); }
};

// First: empties the shape buffer and the world lines.
void clear_shapes(ResMut<ShapeBuffer> shapes, ResMut<WorldLines> lines);

// The painter: the buffers, the defaults (the given base settings) and their clearing.
struct ShapePlugin {
  ShapeConfig base;
  void build(App& app);
};

}  // namespace engine::render
