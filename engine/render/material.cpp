/*
 * Turns a mesh into one draw of the frame's list, with its corners moved into the world, its
 * triangles checked and its uniforms moved in. Draws are pushed in the order they are found and
 * put in z order afterwards, so the sort has to follow the pushes. The shader travels as an id and
 * is not looked up here.
 */
#include "engine/render/material.hpp"

#include <algorithm>

namespace engine::render {

Mesh Mesh::rectangle(float width, float height) {
  const float x = width * 0.5f, y = height * 0.5f;
  Mesh mesh;
  mesh.positions = {{-x, y}, {x, y}, {x, -y}, {-x, -y}};
  mesh.uvs = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

void register_material_assets(App& app) {
  // The Shader assets stand for the whole setup, so a second material plugin returns here.
  if (app.world().has_resource<asset::Assets<Shader>>()) return;
  asset::register_loader<Shader>(app, {"frag"}, [](std::string_view bytes, asset::LoadContext&) -> asset::LoadResult<Shader> {
    return Shader{std::string(bytes)};
  });
  asset::init_asset<Mesh>(app);
}

namespace detail {

void push_material_draw(DrawList& list, Entity entity, asset::AssetId shader, const Mesh& mesh,
                        const GlobalTransform& transform, MaterialUniforms uniforms) {
  MaterialDraw draw;
  draw.entity = entity;
  draw.shader = shader;
  draw.z = transform.translation.z;
  draw.vertices.reserve(mesh.positions.size());
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3 p = transform.transform_point(Vec3{mesh.positions[i].x, mesh.positions[i].y, 0.0f});
    const Vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2{};
    draw.vertices.push_back(DrawVertex{p.x, p.y, uv.x, uv.y, {255, 255, 255, 255}});
  }
  // Whole triangles whose corners exist.
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    // A bad index drops its own triangle only: with 4 corners, {0, 1, 4} is skipped and the
    // triangles after it still count.
    if (a >= draw.vertices.size() || b >= draw.vertices.size() || c >= draw.vertices.size()) continue;
    draw.indices.insert(draw.indices.end(), {a, b, c});
  }
  draw.uniforms = std::move(uniforms).take();
  list.materials.push_back(std::move(draw));
}

void sort_material_draws(DrawList& list) {
  // Equal z keeps the order of pushing, also when another material type adds draws and the list is
  // sorted again.
  std::stable_sort(list.materials.begin(), list.materials.end(),
                   [](const MaterialDraw& a, const MaterialDraw& b) { return a.z < b.z; });
}

}  // namespace detail

}  // namespace engine::render
