// Material meshes in the draw list: their triangles in the world, their uniforms, z order, what
// is left out; the shader files and meshes made by the program.

#include <gtest/gtest.h>

#include "engine/render/tests/fixture.hpp"

namespace engine::render {
namespace {

using fixture::AssetFolder;

// Defines a small material and checks how meshes wearing it reach the draw list, without a GPU.
// The fixture writes the shader file that the material names, adds the material's plugin and
// spawns a camera; spawn_glow() then puts meshes into the world, and frame() runs one update and
// hands back the list built from them. Tests change the world between frames and look at the next
// list.
struct Glow {
  float time = 0.0f;
  std::array<float, 4> tint{1.0f, 0.5f, 0.25f, 1.0f};
  static std::string_view fragment_shader() { return "shaders/glow.frag"; }
  void write_uniforms(MaterialUniforms& out) const {
    out.set("time", time);
    out.set("tint", tint);
  }
};

class MaterialTest : public ::testing::Test {
 protected:
  MaterialTest() {
    folder_.write("shaders/glow.frag", "#version 330 core\nout vec4 o_color;\nvoid main() { o_color = vec4(1.0); }\n");
    fixture::build_headless(app_, folder_.root());
    app_.add_plugins(Material2dPlugin<Glow>{});
    app_.world().spawn(camera_2d());
  }

  // Each call adds its own mesh and material, so changing one entity's material leaves the others
  // alone.
  Entity spawn_glow(Transform t, float time, Visibility visibility = Visibility::Inherited) {
    auto& server = app_.world().resource<asset::AssetServer>();
    auto mesh = server.add(*app_.world().resource_ptr<asset::Assets<Mesh>>(), Mesh::rectangle(40.0f, 20.0f));
    auto material = server.add(*app_.world().resource_ptr<asset::Assets<Glow>>(), Glow{time});
    return app_.world().spawn(spatial(t, visibility), Mesh2d{mesh}, MeshMaterial2d<Glow>{material});
  }

  // The reference is to the world's own list, which is built anew each frame: finish reading it
  // before calling frame() again.
  const DrawList& frame() {
    app_.update();
    return app_.world().resource<DrawList>();
  }

  AssetFolder folder_;
  App app_;
};

TEST_F(MaterialTest, MeshesAreDrawnInTheWorldWithTheirUniformsInZOrder) {
  // The front mesh is spawned first, so a list left in spawn order would fail the checks below.
  Entity front = spawn_glow(Transform::from_xyz(10.0f, 5.0f, 2.0f), 1.5f);
  Entity back = spawn_glow(Transform::from_xyz(0.0f, 0.0f, -1.0f).with_scale({2.0f, 2.0f, 1.0f}), 3.0f);
  spawn_glow(Transform::identity(), 0.0f, Visibility::Hidden);
  const DrawList& list = frame();
  ASSERT_EQ(list.materials.size(), 2u);
  EXPECT_EQ(list.materials[0].entity, back);
  EXPECT_EQ(list.materials[1].entity, front);

  const MaterialDraw& scaled = list.materials[0];
  EXPECT_EQ(scaled.shader, app_.world().resource<MaterialShader<Glow>>().shader.id());
  ASSERT_EQ(scaled.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(scaled.vertices[0].x, -40.0f);  // top-left, twice the mesh's size
  EXPECT_FLOAT_EQ(scaled.vertices[0].y, 20.0f);
  // The mesh reaches 20 to each side of its centre and 10 up and down; the scale of 2 makes that
  // 40 and 20.
  EXPECT_FLOAT_EQ(scaled.vertices[2].x, 40.0f);
  EXPECT_FLOAT_EQ(scaled.vertices[2].y, -20.0f);
  // World y points up while v grows downwards, so the bottom-right corner has the lowest y and v =
  // 1.
  EXPECT_FLOAT_EQ(scaled.vertices[2].u, 1.0f);
  EXPECT_FLOAT_EQ(scaled.vertices[2].v, 1.0f);
  EXPECT_EQ(scaled.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  // Compared in the order write_uniforms sets them. The number is the count of components used; a
  // single float leaves the other three at 0.
  EXPECT_EQ(scaled.uniforms, (std::vector<UniformValue>{{"time", 1, {3.0f, 0, 0, 0}}, {"tint", 4, {1.0f, 0.5f, 0.25f, 1.0f}}}));
  EXPECT_FLOAT_EQ(list.materials[1].vertices[0].x, -10.0f);
  EXPECT_EQ(list.draw_calls(), 2u);

  // A change of the material shows in the next frame; a mesh whose material went is not drawn.
  auto& glows = *app_.world().resource_ptr<asset::Assets<Glow>>();
  glows.get_mut(app_.world().get<MeshMaterial2d<Glow>>(front)->material)->time = 9.0f;
  // The entity and its mesh stay; only the material handle is emptied, so the front mesh moves up
  // to index 0.
  app_.world().get_mut<MeshMaterial2d<Glow>>(back)->material = {};
  const DrawList& next = frame();
  ASSERT_EQ(next.materials.size(), 1u);
  EXPECT_EQ(next.materials[0].uniforms[0].value[0], 9.0f);

  // Without a camera nothing is drawn.
  std::vector<Entity> cameras;
  // Gathered first, because despawning would change the entities the query is still walking over.
  for (Entity camera : Query<Entity, With<Camera>>(app_.world())) cameras.push_back(camera);
  for (Entity camera : cameras) app_.world().despawn(camera);
  EXPECT_TRUE(frame().materials.empty());
}

TEST_F(MaterialTest, TheShaderIsAFileAsset) {
  // The test requests no shader itself: the handle comes from the resource the material's plugin
  // set up.
  app_.update();
  const auto& shader = app_.world().resource<MaterialShader<Glow>>().shader;
  const Shader* loaded = app_.world().resource<asset::Assets<Shader>>().get(shader);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded->source.find("o_color = vec4(1.0)"), std::string::npos);
}

}  // namespace
}  // namespace engine::render
