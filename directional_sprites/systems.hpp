#pragma once
// The two systems that keep a complete character sprite's sheet and clip in step with its state
// and facing.

#include "directional_sprites/components.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/animation.hpp"
#include "engine/render/sprite.hpp"

namespace directional_sprites::systems {

// A sprite whose state was written since the last run shows frame 0 of that state's sheet, once
// the sheet's layout has loaded. A sprite that shows another state's sheet (its state changed while
// it waited for its pictures, or before that state's sheet had loaded) changes to its own state's
// sheet as soon as that sheet's layout is there: its clip already steps through that sheet's frames.
void update_texture_on_state_change(
    engine::Res<engine::asset::Assets<engine::render::TextureAtlasLayout>> layouts,
    engine::Query<const components::CharacterState&, const components::DirectionalTextureSet&, engine::render::Sprite&,
                  engine::With<components::DirectionalSprite>, engine::Changed<components::CharacterState>>
        sprites,
    engine::Query<const components::CharacterState&, const components::DirectionalTextureSet&, engine::render::Sprite&,
                  engine::With<components::DirectionalSprite>>
        all);

// Starts the clip of each sprite's state and facing once it has loaded, unless it is already the
// player's clip: attack and faint once from the start; idle and move in a loop, from the time the
// previous idle or move clip had reached.
void update_directional_animation(
    engine::Res<engine::asset::Assets<engine::render::AnimationClip>> loaded,
    engine::Query<const components::FacingDirection&, const components::CharacterState&,
                  const components::DirectionalAnimationClips&, engine::render::AnimationPlayer&,
                  engine::With<components::DirectionalSprite>>
        sprites);

}  // namespace directional_sprites::systems
