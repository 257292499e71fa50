#include "rotational_sprites/systems.hpp"

#include <cmath>

#include "engine/math/quat.hpp"

namespace rotational_sprites::systems {

using namespace components;
namespace render = engine::render;

float wrap_angle(float angle) {
  constexpr float kTwoPi = 6.2831855f;
  constexpr float kPi = 3.1415927f;
  // The remainder by 2π, moved into (−π, π] by one turn where it lies outside. (Adding a turn to
  // every negative remainder and taking it off again would round −π/2 to just past it, and mirror
  // a projectile pointing straight down.)
  float wrapped = std::fmod(angle, kTwoPi);
  if (wrapped <= -kPi) wrapped += kTwoPi;
  if (wrapped > kPi) wrapped -= kTwoPi;
  return wrapped;
}

bool mirrored(float angle) { return std::fabs(wrap_angle(angle)) > 1.5707964f; }

void update_texture_on_state_change(
    engine::Query<const ProjectileState&, const RotationalTextureSet&, render::Sprite&, engine::With<RotationalSprite>,
                  engine::Changed<ProjectileState>>
        sprites) {
  for (auto [state, set, sprite] : sprites) {
    const std::string key(name(state));
    auto texture = set.textures.find(key);
    auto layout = set.layouts.find(key);
    if (texture == set.textures.end() || layout == set.layouts.end()) continue;
    sprite->image = texture->second;
    if (sprite->atlas) {
      sprite->atlas->layout = layout->second;
      sprite->atlas->index = 0;
    }
  }
}

void update_rotational_animation(
    engine::Query<const ProjectileState&, const RotationalAnimationClips&, render::AnimationPlayer&, engine::With<RotationalSprite>>
        sprites) {
  for (auto [state, clips, player] : sprites) {
    auto clip = clips.clips.find(std::string(name(state)));
    if (clip == clips.clips.end()) continue;
    if (player.get().clip == clip->second) continue;
    render::AnimationPlayer& p = *player;
    p.start(clip->second);
    p.speed = 1.0f;
    p.repeat = state != ProjectileState::Hit;
  }
}

void apply_rotation_to_transform(
    engine::Query<const Rotation&, engine::Transform&, render::Sprite&, engine::With<RotationalSprite>, engine::Changed<Rotation>>
        sprites) {
  for (auto [rotation, transform, sprite] : sprites) {
    transform->rotation = engine::Quat::from_rotation_z(rotation.angle);
    const bool flip = mirrored(rotation.angle);
    if (sprite.get().flip_y != flip) sprite->flip_y = flip;
  }
}

}  // namespace rotational_sprites::systems
