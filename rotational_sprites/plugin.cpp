/*
 * Spawns projectiles and registers the systems that keep them current. A spawn requests the sheets
 * and clips of all phases at once and stores the handles on the entity, so a later phase change
 * only looks up what the entity already carries. The plugin adds the sheet and animation plugins
 * only where the app lacks them.
 */
#include "rotational_sprites/plugin.hpp"

#include "engine/math/float.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/transform.hpp"
#include "rotational_sprites/systems.hpp"

namespace rotational_sprites::plugin {

using namespace components;
namespace render = engine::render;

float angle_of(engine::Vec2 direction) {
  // Negative zero equals zero here, so (-0, 0), for which atan2 would give π, also yields 0.
  if (direction.x == 0.0f && direction.y == 0.0f) return 0.0f;
  const float a = engine::f32::atan2(direction.y, direction.x);
  // Only a NaN differs from itself; it becomes 0, so it never reaches the rotation.
  return a != a ? 0.0f : a;
}

engine::Entity spawn_projectile(engine::Commands& commands, const engine::asset::AssetServer& server,
                                std::string_view base_path, std::string_view name, engine::Vec2 direction,
                                engine::Transform transform, ProjectileState state) {
  const std::string folder = std::string(base_path) + "/" + std::string(name);
  RotationalTextureSet set;
  RotationalAnimationClips clips;
  for (ProjectileState phase : kPhases) {
    const std::string key(components::name(phase));
    const std::string sheet = folder + "/" + key + ".sheet.ron#";
    set.textures[key] = server.load<render::Image>(sheet + "texture");
    set.layouts[key] = server.load<render::TextureAtlasLayout>(sheet + "layout");
    clips.clips[key] = server.load<render::AnimationClip>(folder + "/animation.clips.ron#" + key);
  }
  const std::string start(components::name(state));
  // This reads the handles from `set`, so it must come before `set` is moved into the entity.
  render::Sprite sprite = render::Sprite::from_atlas(set.textures[start], render::TextureAtlas{set.layouts[start], 0});
  return commands
      .spawn(render::spatial(transform), std::move(sprite), RotationalSprite{}, state, Rotation{angle_of(direction)},
             std::move(clips), std::move(set), render::AnimationPlayer{})
      .id();
}

void RotationalSpritePlugin::build(engine::App& app) {
  if (!app.is_plugin_added<render::SpriteSheetPlugin>()) app.add_plugins(render::SpriteSheetPlugin{});
  if (!app.is_plugin_added<render::SpriteAnimationPlugin>()) app.add_plugins(render::SpriteAnimationPlugin{});
  app.add_systems(engine::Update, engine::group(systems::update_texture_on_state_change, systems::update_rotational_animation,
                                                systems::apply_rotation_to_transform));
}

}  // namespace rotational_sprites::plugin
