#pragma once
// Extraction: what the GPU is to draw this frame, worked out on the CPU into a draw list that
// tests inspect without a GPU.
//
// The lowest-order active 2D camera with a known viewport draws. Its view is snapped to whole
// physical pixels. The list holds:
//   - materials: meshes drawn with a material's own shader (material.hpp), under everything else;
//   - background: every visible tile chunk, back to front (tilemap z, then spawn order), drawn
//     under every sprite whatever their z;
//   - items: sprites and painted shapes, back to front: a greater z in front; at equal z a sprite
//     lower on the screen (smaller world y) in front, shapes behind the sprites of their z, and
//     remaining ties in spawn (or painting) order;
//   - the world lines, over everything;
//   - batches: consecutive items of one picture drawn together.
// Sprites whose picture, atlas layout or frame is not there yet, and everything outside the view,
// are left out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/asset/handle.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/color.hpp"
#include "engine/render/transform.hpp"

namespace engine::render {

// A 2D affine map: (x, y) → (a·x + c·y + tx, b·x + d·y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine2 then(const Affine2& next) const;  // this first, then next
  static Affine2 from(const GlobalTransform& g) { return {g.x_axis.x, g.x_axis.y, g.y_axis.x, g.y_axis.y, g.translation.x, g.translation.y}; }
  // Column-major 4 × 4 for the shaders.
  std::array<float, 16> to_mat4() const;
  bool operator==(const Affine2&) const = default;
};

struct DrawVertex {
  float x = 0, y = 0;  // world units
  float u = 0, v = 0;  // over the picture, v down
  std::array<uint8_t, 4> color{255, 255, 255, 255};  // sRGB, straight alpha
  bool operator==(const DrawVertex&) const = default;
};

struct DrawItem {
  enum class Kind : uint8_t { Sprite, Shape, Line };
  Kind kind = Kind::Sprite;
  Entity entity;            // the sprite's entity (null for shapes and lines)
  asset::AssetId image;     // the default id: no picture (plain colour)
  float z = 0.0f;
  float y = 0.0f;           // the sprite's position on screen, for ties
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
};

struct DrawBatch {
  asset::AssetId image;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  bool operator==(const DrawBatch&) const = default;
};

struct TileChunkDraw {
  Entity tilemap;
  std::pair<uint32_t, uint32_t> chunk;
  asset::AssetId image;
  Affine2 model;  // the tilemap's space to the world
  float z = 0.0f;
  uint64_t version = 0;
  uint32_t vertex_count = 0;
  bool operator==(const TileChunkDraw&) const = default;
};

// A uniform value of a material: a float or four floats, by name.
struct UniformValue {
  std::string name;
  uint8_t count = 1;  // 1 or 4
  std::array<float, 4> value{};
  bool operator==(const UniformValue&) const = default;
};

// A mesh drawn with a material's fragment shader (material.hpp), in the world.
struct MaterialDraw {
  Entity entity;
  asset::AssetId shader;
  float z = 0.0f;
  std::vector<DrawVertex> vertices;  // world units, texture coordinates
  std::vector<uint32_t> indices;
  std::vector<UniformValue> uniforms;
  bool operator==(const MaterialDraw&) const = default;
};

// Resource: this frame's draw list (rebuilt in PostUpdate).
struct DrawList {
  std::optional<Entity> camera;  // none: nothing is drawn (not even the clear colour)
  Color clear_color = Color::black();
  Affine2 view_projection;       // the world to the viewport's -1..1 square
  Rect view_rect;                // the world the view shows (an upright box around it)
  float pixel_size = 1.0f;       // world units per physical pixel across
  std::array<uint32_t, 2> viewport{0, 0};  // physical pixels
  // The picture the frame is drawn into, in pixels: the viewport, or for a camera with a render
  // scale below 1 a smaller one (at least 1 × 1) that is then stretched over the viewport.
  std::array<uint32_t, 2> target{0, 0};
  std::vector<MaterialDraw> materials;  // drawn first, under everything (material.hpp)
  std::vector<TileChunkDraw> background;
  std::vector<DrawItem> items;   // back to front; the world lines come last
  std::vector<DrawVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawBatch> batches;
  uint64_t build_ns = 0;  // how long building this list took (wall clock), for benchmarks

  // Draw calls and vertices a frame of this list takes.
  std::size_t draw_calls() const { return materials.size() + background.size() + batches.size(); }
  std::size_t vertex_count() const;
};

// Whether two lists draw the same picture, given the same pictures and shaders: the same camera,
// clear colour, view and sizes, and the same materials, tile chunks, vertices and batches.
bool draws_the_same(const DrawList& a, const DrawList& b);

// PostUpdate, last: builds the draw list.
void extract_draw_list(World& world);

// The rule for ties at equal z: whether a is drawn before (behind) b.
bool draws_before(const DrawItem& a, uint64_t a_order, const DrawItem& b, uint64_t b_order);

}  // namespace engine::render
