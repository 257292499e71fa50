/*
 * Turns the world's active 2D camera, tile chunks, sprites, painted shapes and world lines into
 * one DrawList that a renderer can submit without looking at sprites again. The camera comes
 * first, because its snapped view gives the depth range and the view rectangle that later steps
 * cull with. Sprites and shapes are staged, sorted with draws_before, and only then copied into
 * the shared vertex and index lists, where neighbours with the same image merge into batches.
 * World lines are appended after the sort, so they end up on top. Two finished lists can be
 * compared to tell whether a frame would look different.
 */
#include "engine/render/extract.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/asset/assets.hpp"
#include "engine/math/float.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/image.hpp"
#include "engine/render/painter.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/tilemap.hpp"
#include "engine/window/window.hpp"

namespace engine::render {

namespace {

// How far inside a frame's pixel rectangle texture coordinates stay, in pixels, so that nearest
// sampling at a sprite's edge never picks the neighbouring frame of the sheet.
constexpr float kUvInset = 0.01f;

// Sorting moves these small records while the vertices stay put in the staging lists. The offsets
// find them again once the final order is known.
struct Pending {
  DrawItem item;
  uint64_t order = 0;
  uint32_t staged_vertex = 0;  // where its vertices are in the staging list
  uint32_t staged_index = 0;   // where its indices (relative to its vertices) are
};

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The picture a camera with that render scale draws into; a scale that is not in (0, 1) draws at
// the viewport's own size.
std::array<uint32_t, 2> scaled_target(std::array<uint32_t, 2> viewport, float scale) {
  // Written as a negated range test so that NaN, which fails every comparison, also falls back to
  // the full viewport.
  if (!(scale > 0.0f && scale < 1.0f)) return viewport;
  auto side = [scale](uint32_t pixels) {
    // Rounds to the nearest pixel but keeps at least one: 1080 at 0.5 gives 540, while 1 at 0.3
    // would round to 0 and leave a target with no pixels.
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(static_cast<double>(pixels) * scale)));
  };
  return {side(viewport[0]), side(viewport[1])};
}

}  // namespace

Affine2 Affine2::then(const Affine2& n) const {
  // This is the matrix product next × this, found by putting this map's result into next. Scaling
  // by 2 and then moving by 3 in x gives a = 2, tx = 3, so x = 1 lands on 5; in the other order it
  // would land on 8.
  return {n.a * a + n.c * b, n.b * a + n.d * b, n.a * c + n.c * d, n.b * c + n.d * d, n.a * tx + n.c * ty + n.tx,
          n.b * tx + n.d * ty + n.ty};
}

std::array<float, 16> Affine2::to_mat4() const {
  // Each row written here is one column of the matrix, so the translation sits in the last four
  // values.
  return {a, b, 0, 0,  //
          c, d, 0, 0,  //
          0, 0, 1, 0,  //
          tx, ty, 0, 1};
}

std::size_t DrawList::vertex_count() const {
  // Sprites, shapes and lines share this list; materials and chunks keep their vertices elsewhere
  // and are added below.
  std::size_t n = vertices.size();
  for (const auto& material : materials) n += material.vertices.size();
  for (const auto& chunk : background) n += chunk.vertex_count;
  return n;
}

bool draws_before(const DrawItem& a, uint64_t a_order, const DrawItem& b, uint64_t b_order) {
  // The comparisons only give a consistent sort order while z and y are not NaN, which
  // extract_draw_list ensures before it sorts.
  if (a.z != b.z) return a.z < b.z;
  if (a.y != b.y) return a.y > b.y;  // higher on screen behind
  return a_order < b_order;
}

void extract_draw_list(World& world) {
  const auto started = std::chrono::steady_clock::now();
  DrawList& list = world.init_resource<DrawList>();
  // A destructor records the time, so the early return for a missing camera is measured too.
  struct Timing {
    DrawList& list;
    std::chrono::steady_clock::time_point started;
    ~Timing() {
      list.build_ns = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    }
  } timing{list, started};
  // Everything is emptied before a camera is sought, so returning early leaves a list that draws
  // nothing. Clearing keeps the vectors' capacity for the next frame. Material draws put in before
  // this call are lost, so they have to be added after it.
  list.camera.reset();
  list.materials.clear();
  list.background.clear();
  list.items.clear();
  list.vertices.clear();
  list.indices.clear();
  list.batches.clear();

  // The camera.
  struct Chosen {
    Entity entity;
    const Camera* camera;
    const GlobalTransform* transform;
    const OrthographicProjection* projection;
  };
  std::optional<Chosen> chosen;
  Query<Entity, const Camera&, const GlobalTransform&, const OrthographicProjection&, With<Camera2d>> cameras(world);
  for (auto [entity, camera, transform, projection] : cameras) {
    if (!camera.is_active || !camera.physical_viewport_size) continue;
    // An empty area would make the projection below divide by zero.
    if (camera.area.width() <= 0.0f || camera.area.height() <= 0.0f) continue;
    // The strict comparison keeps the first camera met when several share the lowest order.
    if (!chosen || camera.order < chosen->camera->order) chosen = Chosen{entity, &camera, &transform, &projection};
  }
  if (!chosen) return;
  const Camera& camera = *chosen->camera;
  const auto [pw, ph] = *camera.physical_viewport_size;
  list.camera = chosen->entity;
  list.viewport = {pw, ph};
  list.target = scaled_target(list.viewport, camera.render_scale);
  if (const auto* clear = world.get_resource<ClearColor>()) list.clear_color = clear->color;

  // The view, its translation snapped to whole physical pixels.
  GlobalTransform view = *chosen->transform;
  // World units per physical pixel of the viewport, not of the possibly smaller target. An area
  // 320 wide on 640 pixels gives 0.5, so a camera at x = 10.3 snaps to 21 pixels, which is 10.5.
  const float pixel_x = camera.area.width() / static_cast<float>(pw);
  const float pixel_y = camera.area.height() / static_cast<float>(ph);
  list.pixel_size = pixel_x;
  // The guard skips a pixel size that is zero or infinite, as with a viewport zero pixels wide,
  // since dividing by it would spoil the translation.
  if (pixel_x > 0.0f && std::isfinite(pixel_x)) view.translation.x = f32::round(view.translation.x / pixel_x) * pixel_x;
  if (pixel_y > 0.0f && std::isfinite(pixel_y)) view.translation.y = f32::round(view.translation.y / pixel_y) * pixel_y;
  const Affine2 to_camera = Affine2::from(view.inverse());
  const Rect& area = camera.area;
  // Maps area.min to -1 and area.max to 1 on each axis. For x from 0 to 320 the scale is 2/320 and
  // the offset -1, so 320 becomes 1.
  const Affine2 ortho{2.0f / area.width(), 0, 0, 2.0f / area.height(), -1.0f - 2.0f * area.min.x / area.width(),
                      -1.0f - 2.0f * area.min.y / area.height()};
  list.view_projection = to_camera.then(ortho);
  {
    const Affine2 from_camera = Affine2::from(view);
    const Vec2 corners[4] = {from_camera.apply(area.min), from_camera.apply({area.max.x, area.min.y}),
                             from_camera.apply(area.max), from_camera.apply({area.min.x, area.max.y})};
    // A rotated camera sees a tilted rectangle, so the box grows to hold all four corners. Culling
    // against it may keep a sprite just out of sight but does not drop a visible one.
    Rect r{corners[0], corners[0]};
    for (Vec2 c : corners) {
      r.min = {std::min(r.min.x, c.x), std::min(r.min.y, c.y)};
      r.max = {std::max(r.max.x, c.x), std::max(r.max.y, c.y)};
    }
    list.view_rect = r;
  }
  const float camera_z = view.translation.z;
  const float near = chosen->projection->near, far = chosen->projection->far;
  auto in_depth = [&](float z) {
    // The camera looks towards smaller z. With near 0, far 1000 and the camera at z = 999, z from
    // -1 to 999 is kept, both ends included.
    const float depth = z - camera_z;
    return std::isfinite(z) && -far <= depth && depth <= -near;
  };

  // The background: tile chunks.
  {
    Query<Entity, const TilemapChunks&, const TilemapTexture&, const GlobalTransform&, const InheritedVisibility*> maps(world);
    for (auto [entity, chunks, texture, global, visible] : maps) {
      // An entity without InheritedVisibility counts as visible.
      if (visible && !visible->visible) continue;
      if (!in_depth(global.translation.z)) continue;
      for (const auto& [key, chunk] : chunks.chunks) {
        if (chunk.vertices.empty()) continue;
        // Only the chunk's key, version and vertex count are copied; the vertices stay in the
        // tilemap. The version is what lets draws_the_same notice an edited chunk.
        list.background.push_back(TileChunkDraw{entity, key, texture.image.id(), Affine2::from(global), global.translation.z,
                                                chunk.version, static_cast<uint32_t>(chunk.vertices.size())});
      }
    }
    // Stability keeps tilemaps of equal z in the order the query gave them.
    std::stable_sort(list.background.begin(), list.background.end(),
                     [](const TileChunkDraw& a, const TileChunkDraw& b) { return a.z < b.z; });
  }

  // Sprites and shapes, staged, then sorted.
  std::vector<Pending> pending;
  std::vector<DrawVertex> staged;
  std::vector<uint32_t> staged_indices;
  // One counter runs through sprites and then shapes, so each staged item has its own number and
  // no two compare as equal in the sort.
  uint64_t order = 0;
  const auto* images = world.get_resource<asset::Assets<Image>>();
  const auto* layouts = world.get_resource<asset::Assets<TextureAtlasLayout>>();
  Query<Entity, const Sprite&, const GlobalTransform&, const InheritedVisibility*> sprites(world);
  for (auto [entity, sprite, global, visible] : sprites) {
    ++order;
    if (visible && !visible->visible) continue;
    if (!in_depth(global.translation.z)) continue;
    const Image* picture = images ? images->get(sprite.image) : nullptr;
    // A picture with a zero side would also make the texture coordinates below divide by zero.
    if (!picture || picture->width == 0 || picture->height == 0) continue;
    URect rect{0, 0, picture->width, picture->height};
    if (sprite.atlas) {
      const TextureAtlasLayout* layout = layouts ? layouts->get(sprite.atlas->layout) : nullptr;
      if (!layout || sprite.atlas->index >= layout->textures.size()) continue;
      rect = layout->textures[sprite.atlas->index];
    }
    const Vec2 size = sprite.custom_size.value_or(Vec2{static_cast<float>(rect.width()), static_cast<float>(rect.height())});
    // The anchor offset is a fraction of the size, measured from the centre. A 32 × 48 sprite with
    // offset (0, -0.5) spans y from 0 to 48, so its position is at the middle of its bottom edge.
    const Vec2 lo{-0.5f * size.x - sprite.anchor.offset.x * size.x, -0.5f * size.y - sprite.anchor.offset.y * size.y};
    const Vec2 hi{lo.x + size.x, lo.y + size.y};
    const Affine2 model = Affine2::from(global);
    const Vec2 corners[4] = {model.apply(lo), model.apply({hi.x, lo.y}), model.apply(hi), model.apply({lo.x, hi.y})};
    bool ok = true;
    Rect bounds{corners[0], corners[0]};
    for (Vec2 c : corners) {
      // Checked separately because std::min and std::max can silently pass over a NaN, leaving
      // bounds that look valid.
      ok = ok && finite(c);
      bounds.min = {std::min(bounds.min.x, c.x), std::min(bounds.min.y, c.y)};
      bounds.max = {std::max(bounds.max.x, c.x), std::max(bounds.max.y, c.y)};
    }
    if (!ok || !bounds.intersects(list.view_rect)) continue;
    const float W = static_cast<float>(picture->width), H = static_cast<float>(picture->height);
    // For a frame from pixel 16 to 32 in a picture 64 wide, u runs from 16.01/64 to 31.99/64.
    // Flipping swaps the ends afterwards, so the inset still points inwards.
    float u0 = (static_cast<float>(rect.min_x) + kUvInset) / W, u1 = (static_cast<float>(rect.max_x) - kUvInset) / W;
    float v0 = (static_cast<float>(rect.min_y) + kUvInset) / H, v1 = (static_cast<float>(rect.max_y) - kUvInset) / H;
    if (sprite.flip_x) std::swap(u0, u1);
    if (sprite.flip_y) std::swap(v0, v1);
    const std::array<uint8_t, 4> rgba = sprite.color.to_srgba_bytes();
    Pending p;
    p.item.kind = DrawItem::Kind::Sprite;
    p.item.entity = entity;
    p.item.image = sprite.image.id();
    p.item.z = global.translation.z;
    p.item.y = std::isfinite(global.translation.y) ? global.translation.y : 0.0f;
    p.item.vertex_count = 4;
    p.item.index_count = 6;
    p.order = order;
    p.staged_vertex = static_cast<uint32_t>(staged.size());
    p.staged_index = static_cast<uint32_t>(staged_indices.size());
    // World y grows upwards but v grows downwards, so the two lower corners take v1.
    staged.push_back({corners[0].x, corners[0].y, u0, v1, rgba});
    staged.push_back({corners[1].x, corners[1].y, u1, v1, rgba});
    staged.push_back({corners[2].x, corners[2].y, u1, v0, rgba});
    staged.push_back({corners[3].x, corners[3].y, u0, v0, rgba});
    // These count from the sprite's own first vertex; append shifts them to their final place.
    staged_indices.insert(staged_indices.end(), {0, 1, 2, 0, 2, 3});
    pending.push_back(p);
  }
  if (const auto* shapes = world.get_resource<ShapeBuffer>()) {
    for (const ShapeBuffer::Shape& shape : shapes->shapes) {
      ++order;
      // A shape without vertices has nothing to point at in the staging lists when append is given
      // its addresses.
      if (!in_depth(shape.z) || shape.vertex_count == 0) continue;
      const std::array<uint8_t, 4> rgba = shape.color.to_srgba_bytes();
      Pending p;
      p.item.kind = DrawItem::Kind::Shape;
      p.item.z = shape.z;
      // Infinity sorts before any finite y, which puts shapes behind the sprites of their z. Two
      // shapes have equal y and fall through to painting order.
      p.item.y = std::numeric_limits<float>::infinity();
      p.item.vertex_count = shape.vertex_count;
      // Shape vertices are already a plain triangle list, so each is used once and the indices
      // simply count up.
      p.item.index_count = shape.vertex_count;
      p.order = order;
      p.staged_vertex = static_cast<uint32_t>(staged.size());
      p.staged_index = static_cast<uint32_t>(staged_indices.size());
      for (uint32_t i = 0; i < shape.vertex_count; ++i) {
        const Vec2 v = shapes->vertices[shape.first_vertex + i];
        staged.push_back({v.x, v.y, 0.0f, 0.0f, rgba});
        staged_indices.push_back(i);
      }
      pending.push_back(p);
    }
  }
  std::sort(pending.begin(), pending.end(),
            [](const Pending& a, const Pending& b) { return draws_before(a.item, a.order, b.item, b.order); });

  // Fills in the item's final position and shifts its indices to match: with 8 vertices already in
  // the list, 0, 1, 2, 0, 2, 3 becomes 8, 9, 10, 8, 10, 11. Items must arrive in drawing order,
  // since nothing is sorted afterwards.
  auto append = [&](DrawItem item, const DrawVertex* vertices, const uint32_t* indices) {
    item.first_vertex = static_cast<uint32_t>(list.vertices.size());
    item.first_index = static_cast<uint32_t>(list.indices.size());
    list.vertices.insert(list.vertices.end(), vertices, vertices + item.vertex_count);
    for (uint32_t i = 0; i < item.index_count; ++i) list.indices.push_back(item.first_vertex + indices[i]);
    // Only the latest batch may grow, because joining an earlier one would change what covers
    // what. Four sprites with pictures A, A, B, A give three batches of 12, 6 and 6 indices.
    if (!list.batches.empty() && list.batches.back().image == item.image) {
      list.batches.back().index_count += item.index_count;
    } else {
      list.batches.push_back(DrawBatch{item.image, item.first_index, item.index_count});
    }
    list.items.push_back(item);
  };
  list.vertices.reserve(staged.size());
  list.indices.reserve(staged_indices.size());
  for (const Pending& p : pending) append(p.item, &staged[p.staged_vertex], &staged_indices[p.staged_index]);

  // World lines, one physical pixel wide, over everything.
  if (const auto* lines = world.get_resource<WorldLines>()) {
    const float half = list.pixel_size * 0.5f;
    for (const WorldLines::Line& line : lines->lines) {
      const Vec2 a = line.start.truncate(), b = line.end.truncate();
      // A line of no length on screen, including one that runs only along z, has no direction to
      // widen.
      if (!finite(a) || !finite(b) || a == b) continue;
      const Vec2 d = (b - a).normalize_or_zero();
      // The direction turned by a quarter and scaled to half a pixel. A horizontal line with pixel
      // size 0.5 gets n = (0, 0.25), so the quad is 0.5 units high.
      const Vec2 n{-d.y * half, d.x * half};
      const std::array<uint8_t, 4> rgba = line.color.to_srgba_bytes();
      const DrawVertex quad[4] = {{a.x - n.x, a.y - n.y, 0, 0, rgba}, {b.x - n.x, b.y - n.y, 0, 0, rgba},
                                  {b.x + n.x, b.y + n.y, 0, 0, rgba}, {a.x + n.x, a.y + n.y, 0, 0, rgba}};
      const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
      DrawItem item;
      item.kind = DrawItem::Kind::Line;
      // Recorded for the item only; a line's z neither hides nor orders it.
      item.z = line.start.z;
      item.y = a.y;
      item.vertex_count = 4;
      item.index_count = 6;
      append(item, quad, idx);
    }
  }
}

bool draws_the_same(const DrawList& a, const DrawList& b) {
  // Items are left out because their effect is already in the vertices, indices and batches, and
  // build_ns because it varies between otherwise equal frames. Images are compared by id alone, so
  // a caller has to track changed picture contents itself, as render_frame does with its forgotten
  // counter.
  return a.camera == b.camera && a.clear_color == b.clear_color && a.view_projection == b.view_projection &&
         a.viewport == b.viewport && a.target == b.target && a.materials == b.materials && a.background == b.background &&
         a.vertices == b.vertices && a.indices == b.indices && a.batches == b.batches;
}

}  // namespace engine::render
