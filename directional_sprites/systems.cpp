/*
 * Keeps a completed sprite's sheet and clip in step with its state and facing. Both systems look
 * up handles in the maps stored on the entity and leave the current picture or clip in place until
 * the wanted asset has loaded, trying again on later runs.
 */
#include "directional_sprites/systems.hpp"

namespace directional_sprites::systems {

using namespace components;
namespace render = engine::render;

namespace {

// Shows frame 0 of the state's sheet if its layout has loaded; `unless_shown` leaves a sprite that
// already shows it alone.
void show_sheet(const engine::asset::Assets<render::TextureAtlasLayout>& layouts, CharacterState state,
                const DirectionalTextureSet& set, engine::Mut<render::Sprite>& sprite, bool unless_shown) {
  const std::string key(name(state));
  auto texture = set.textures.find(key);
  auto layout = set.layouts.find(key);
  if (texture == set.textures.end() || layout == set.layouts.end()) return;
  if (unless_shown && sprite.get().image == texture->second) return;
  if (!layouts.contains(layout->second.id())) return;
  sprite->image = texture->second;
  if (sprite->atlas) {
    sprite->atlas->layout = layout->second;
    // The old index belongs to the previous sheet and may not exist in the new one.
    sprite->atlas->index = 0;
  }
}

}  // namespace

void update_texture_on_state_change(
    engine::Res<engine::asset::Assets<render::TextureAtlasLayout>> layouts,
    engine::Query<const CharacterState&, const DirectionalTextureSet&, render::Sprite&, engine::With<DirectionalSprite>,
                  engine::Changed<CharacterState>>
        sprites,
    engine::Query<const CharacterState&, const DirectionalTextureSet&, render::Sprite&, engine::With<DirectionalSprite>> all) {
  for (auto [state, set, sprite] : sprites) show_sheet(*layouts, state, set, sprite, false);
  // Catches sprites whose layout was still loading when their state changed, and those completed
  // with the sheet of an earlier state.
  for (auto [state, set, sprite] : all) show_sheet(*layouts, state, set, sprite, true);
}

void update_directional_animation(
    engine::Res<engine::asset::Assets<render::AnimationClip>> loaded,
    engine::Query<const FacingDirection&, const CharacterState&, const DirectionalAnimationClips&, render::AnimationPlayer&,
                  engine::With<DirectionalSprite>>
        sprites) {
  for (auto [direction, state, clips, player] : sprites) {
    auto wanted = clips.clips.find(clip_name(state, direction));
    if (wanted == clips.clips.end()) continue;
    if (!loaded->contains(wanted->second.id())) continue;
    // Without this check the clip would be started again on every run and never get past its
    // beginning.
    if (player.get().clip == wanted->second) continue;
    render::AnimationPlayer& p = *player;
    // Turning during an attack selects a different clip, so the attack starts over from its
    // beginning.
    if (state == CharacterState::Attack || state == CharacterState::Faint) {
      p.start(wanted->second);
      p.repeat = false;
    } else {
      // A walk or idle cycle keeps its phase across turns and between idle and move.
      bool cycle = false;
      if (p.clip.valid()) {
        // The player holds only a handle, so the clip's name is found by searching the sprite's
        // own clips. Turning from move_down to move_left keeps the elapsed time, while going from
        // attack_down to idle_down starts afresh.
        for (const auto& [clip_name, handle] : clips.clips) {
          if (handle == p.clip) {
            cycle = clip_name.starts_with("move_") || clip_name.starts_with("idle_");
            break;
          }
        }
      }
      if (cycle) {
        p.start(wanted->second, p.elapsed, p.seek_time);
      } else {
        p.start(wanted->second);
      }
      p.repeat = true;
    }
    p.speed = 1.0f;
  }
}

}  // namespace directional_sprites::systems
