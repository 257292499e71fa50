#pragma once
// The three systems of projectile sprites; no order among them.

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/animation.hpp"
#include "engine/render/sprite.hpp"
#include "rotational_sprites/components.hpp"

namespace rotational_sprites::systems {

// The angle wrapped into (−π, π] as the mirror test takes it.
float wrap_angle(float angle);
// Whether a projectile at that angle is drawn mirrored top to bottom: |wrapped| > π/2.
bool mirrored(float angle);

// A projectile whose phase was written (or that is new) shows frame 0 of that phase's sheet.
void update_texture_on_state_change(
    engine::Query<const components::ProjectileState&, const components::RotationalTextureSet&, engine::render::Sprite&,
                  engine::With<components::RotationalSprite>, engine::Changed<components::ProjectileState>>
        sprites);

// Starts the phase's clip from the start unless it is already the player's clip: hit once, the
// others in a loop.
void update_rotational_animation(
    engine::Query<const components::ProjectileState&, const components::RotationalAnimationClips&,
                  engine::render::AnimationPlayer&, engine::With<components::RotationalSprite>>
        sprites);

// A projectile whose angle was written (or that is new) turns by it about z and is mirrored top to
// bottom while it points into the left half.
void apply_rotation_to_transform(
    engine::Query<const components::Rotation&, engine::Transform&, engine::render::Sprite&,
                  engine::With<components::RotationalSprite>, engine::Changed<components::Rotation>>
        sprites);

}  // namespace rotational_sprites::systems
