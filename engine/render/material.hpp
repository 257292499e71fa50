#pragma once
// Meshes with a material of their own: an entity with a Mesh2d and a MeshMaterial2d<M> is drawn
// with the material's fragment shader, fed the material's uniforms, in a pass of its own under the
// tiles and sprites (and so under the GUI).
//
//   struct Backdrop {
//     float time = 0.0f;
//     static std::string_view fragment_shader() { return "shaders/backdrop.frag"; }
//     void write_uniforms(MaterialUniforms& out) const { out.set("time", time); }
//   };
//   app.add_plugins(Material2dPlugin<Backdrop>{});
//   auto& server = world.resource<asset::AssetServer>();
//   commands.spawn(spatial(), Mesh2d{server.add(meshes, Mesh::rectangle(2000, 2000))},
//                  MeshMaterial2d<Backdrop>{server.add(backdrops, Backdrop{})});
//
// A fragment shader is a GLSL 3.30 file (".frag") that reads
//     in vec2 v_uv;      // over the mesh, 0..1, v down
//     in vec2 v_world;   // the fragment's place in the world
// and the material's uniforms by name, and writes `out vec4 o_color` as premultiplied colour. The
// vertex stage is the engine's own (the mesh's corners through the camera). A shader that does not
// compile is logged once and its meshes are not drawn.
//
// Materials are drawn after the chosen camera's view (see extract.hpp), in z order (ties in spawn
// order), each once a frame with its current uniform values.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/transform.hpp"

namespace engine::render {

// A fragment shader's source text.
struct Shader {
  std::string source;
};

// Triangles in the mesh's own space, with texture coordinates (v down).
struct Mesh {
  std::vector<Vec2> positions;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;

  // A width × height rectangle centred on the origin, (0, 0) at its top-left corner.
  static Mesh rectangle(float width, float height);
};

// Component: the mesh an entity shows.
struct Mesh2d {
  asset::Handle<Mesh> mesh;
};

// Component: the material an entity's mesh is drawn with.
template <class M>
struct MeshMaterial2d {
  asset::Handle<M> material;
};

// A material's uniform values by name: a float or four floats.
class MaterialUniforms {
 public:
  using Value = UniformValue;
  void set(std::string_view name, float value) { values_.push_back({std::string(name), 1, {value, 0, 0, 0}}); }
  void set(std::string_view name, const std::array<float, 4>& value) { values_.push_back({std::string(name), 4, value}); }
  const std::vector<Value>& values() const { return values_; }
  std::vector<Value> take() && { return std::move(values_); }

 private:
  std::vector<Value> values_;
};

template <class M>
concept Material2d = requires(const M& m, MaterialUniforms& out) {
  { M::fragment_shader() } -> std::convertible_to<std::string_view>;
  m.write_uniforms(out);
};

// Registers Shader and Mesh with the loader of ".frag" files (once, whoever asks first).
void register_material_assets(App& app);

namespace detail {
// One material mesh for the draw list: its triangles in the world.
void push_material_draw(DrawList& list, Entity entity, asset::AssetId shader, const Mesh& mesh,
                        const GlobalTransform& transform, MaterialUniforms uniforms);
// Puts the frame's material draws in z order (stable).
void sort_material_draws(DrawList& list);
}  // namespace detail

// Resource: the shader of material type M, loaded when its plugin is built.
template <class M>
struct MaterialShader {
  asset::Handle<Shader> shader;
};

// PostUpdate, after the draw list is built: every visible mesh with material M.
template <Material2d M>
void extract_materials(World& world) {
  auto* list = world.resource_ptr<DrawList>();
  const auto* shader = world.get_resource<MaterialShader<M>>();
  const auto* meshes = world.get_resource<asset::Assets<Mesh>>();
  const auto* materials = world.get_resource<asset::Assets<M>>();
  if (!list || !list->camera || !shader || !meshes || !materials) return;
  Query<Entity, const Mesh2d&, const MeshMaterial2d<M>&, const GlobalTransform&, const InheritedVisibility*> drawn(world);
  for (auto [entity, mesh2d, material2d, transform, visibility] : drawn) {
    if (visibility && !visibility->visible) continue;
    const Mesh* mesh = meshes->get(mesh2d.mesh);
    const M* material = materials->get(material2d.material);
    if (!mesh || !material) continue;
    MaterialUniforms uniforms;
    material->write_uniforms(uniforms);
    detail::push_material_draw(*list, entity, shader->shader.id(), *mesh, transform, std::move(uniforms));
  }
  detail::sort_material_draws(*list);
}

template <Material2d M>
struct Material2dPlugin {
  void build(App& app) {
    register_material_assets(app);
    asset::init_asset<M>(app);
    app.insert_resource(MaterialShader<M>{
        app.world().resource<asset::AssetServer>().load<Shader>(std::string_view(M::fragment_shader()))});
    app.add_systems(PostUpdate, system(extract_materials<M>).after(extract_draw_list));
  }
};

}  // namespace engine::render
