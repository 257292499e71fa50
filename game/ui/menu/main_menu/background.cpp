/*
 * Puts a moving backdrop behind the menu: a low-resolution camera and a rectangle whose material
 * is redrawn from the running time. Setup spawns both with marker components, and the later
 * functions find them by those markers, so no handle or entity id is kept here. Each frame the
 * clock is written into the material, write_uniforms turns it into shader values, and a separate
 * step fits the rectangle to the window. Cleanup has to run before another setup, or two backdrops
 * would be drawn.
 */
#include "game/ui/menu/main_menu/background.hpp"

#include <algorithm>
#include <cmath>

#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"

namespace game::ui::menu::main_menu {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::menu::main_menu"};

}  // namespace

void BackgroundMaterial::write_uniforms(engine::render::MaterialUniforms& out) const {
  // The clouds move on at the menu's own frame rate: frames drawn faster than that (after the
  // player's frame limiter is back) show the same picture, which the renderer then keeps.
  const float frame = static_cast<float>(kMenuFrameTime.as_secs_f64());
  // Rounds down to a whole menu frame of about 0.0667 s: times 0.10 and 0.13 both give 0.0667, and
  // 0.14 gives 0.1333.
  out.set("time", std::floor(time / frame) * frame);
  out.set("color_a", color_a);
  out.set("color_b", color_b);
}

void setup_main_menu_background(engine::Commands commands, engine::Res<engine::asset::AssetServer> server,
                                engine::ResMut<engine::asset::Assets<engine::render::Mesh>> meshes,
                                engine::ResMut<engine::asset::Assets<BackgroundMaterial>> materials,
                                std::optional<engine::ResMut<engine::frame_pace::FramePaceSettings>> pacer) {
  // Without the pacing resource the frame rate is simply left alone. The previous limiter is not
  // saved here, so it has to be set again from the settings.
  if (pacer) (*pacer)->limiter = engine::frame_pace::Limiter::manual(kMenuFrameTime);

  auto camera = engine::render::camera_2d();
  // A reference into the bundle, so the two changes below must come before the bundle is moved
  // into spawn.
  auto& view = std::get<engine::render::Camera>(camera.components);
  view.order = -1;
  view.render_scale = kBackgroundRenderScale;
  commands.spawn(std::move(camera), MainMenuCamera{});

  auto mesh = server->add(meshes.get_mut(), engine::render::Mesh::rectangle(kBackgroundSize, kBackgroundSize));
  auto material = server->add(materials.get_mut(), BackgroundMaterial{});
  commands.spawn(MainMenuBackground{}, engine::render::spatial(engine::Transform::identity()),
                 engine::render::Mesh2d{std::move(mesh)},
                 engine::render::MeshMaterial2d<BackgroundMaterial>{std::move(material)});
  logger.debug("Spawned the main menu's background");
}

void update_background_time(
    engine::Res<engine::Time<>> time, engine::ResMut<engine::asset::Assets<BackgroundMaterial>> materials,
    engine::Query<const engine::render::MeshMaterial2d<BackgroundMaterial>&, engine::With<MainMenuBackground>> backgrounds) {
  for (const auto& background : backgrounds) {
    if (BackgroundMaterial* material = materials.get_mut().get_mut(background.material)) {
      material->time = time->elapsed_secs();
    }
  }
}

void cover_window_with_background(
    engine::Query<const engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows,
    engine::Query<engine::Transform&, engine::With<MainMenuBackground>> backgrounds) {
  auto window = windows.single();
  if (!window) return;
  // The larger side decides, and one factor serves both axes: 2560x1440 gives 2562 / 2000 = 1.281,
  // while 1920x1080 gives 0.961, which the lower bound raises to 1.
  const float width = window->resolution.width, height = window->resolution.height;
  // A little more than the window, so that the view's snapping to whole pixels leaves no seam.
  float scale = std::max({1.0f, (width + 2.0f) / kBackgroundSize, (height + 2.0f) / kBackgroundSize});
  // The negated comparison is also true for NaN, which a plain "scale >= 1e6f" would let through.
  if (!(scale < 1e6f)) scale = 1.0f;  // a window size that is not a number
  for (auto transform : backgrounds) {
    const engine::Vec3 wanted{scale, scale, 1.0f};
    // Read through get() first, so that a window of unchanged size causes no write to the
    // transform.
    if (!(transform.get().scale == wanted)) transform->scale = wanted;
  }
}

void cleanup_main_menu_background(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::Or<engine::With<MainMenuBackground>, engine::With<MainMenuCamera>>> entities) {
  // Either marker is enough to match, so one loop removes camera and rectangle; with none present
  // it does nothing.
  for (engine::Entity entity : entities) commands.entity(entity).despawn();
}

}  // namespace game::ui::menu::main_menu
