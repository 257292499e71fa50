/*
 * Loads named sprite clips and plays them on sprites. The loader checks a whole clip file before
 * adding any clip under its label. The system then moves each unpaused player's seek_time on,
 * wraps or stops it at the clip's end, and turns it into an atlas index through frame_at.
 */
#include "engine/render/animation.hpp"

#include <cmath>

#include "engine/asset/plugin.hpp"
#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"
#include "engine/render/sprite.hpp"
#include "engine/ron/ron.hpp"

namespace engine::render {

uint32_t AnimationClip::frame_at(float seconds) const {
  if (frames.empty()) return 0;
  const float position = frame_seconds > 0.0f ? f32::floor(seconds / frame_seconds) : 0.0f;
  std::size_t i = saturating_cast<uint32_t>(position);
  // A seek_time stopped at the full duration lands one past the end: 4 frames of 0.25 s at 1.0 s
  // give 4, held at index 3.
  if (i >= frames.size()) i = frames.size() - 1;
  return frames[i];
}

asset::LoadResult<AnimationClipSet> load_clip_set(std::string_view bytes, asset::LoadContext& context) {
  auto parsed = ron::from_str<AnimationClipSet>(bytes);
  if (!parsed) return asset::LoadError{parsed.error().to_string()};
  for (const auto& [name, clip] : parsed->clips) {
    if (clip.frames.empty()) return asset::LoadError{fmt::format("clip \"{}\" has no frames", name)};
    // The negated comparison also refuses NaN, which compares false with everything.
    if (!(clip.frame_seconds > 0.0f) || !std::isfinite(clip.frame_seconds)) {
      return asset::LoadError{fmt::format("clip \"{}\": frame_seconds must be a positive number of seconds", name)};
    }
  }
  // A second pass, so a file refused for one bad clip adds no labels; it reads parsed before the
  // move below.
  for (const auto& [name, clip] : parsed->clips) context.add_labeled(name, clip);
  return std::move(*parsed);
}

void advance_animations(Res<Time<>> time, Res<asset::Assets<AnimationClip>> clips, Query<AnimationPlayer&, Sprite&> players) {
  const float dt = time->delta_secs();
  for (auto [player_ref, sprite_ref] : players) {
    const AnimationPlayer& peek = player_ref.get();
    if (!peek.clip.valid()) continue;
    const AnimationClip* clip = clips->get(peek.clip);
    if (!clip || clip->frames.empty()) continue;
    AnimationPlayer& player = player_ref.bypass_change_detection();
    if (!player.paused) {
      const float step = dt * player.speed;
      player.elapsed += step;
      player.seek_time += step;
      const float duration = clip->duration();
      if (player.repeat) {
        if (player.seek_time >= duration || player.seek_time < 0.0f) {
          // fmod keeps the sign of seek_time, so backward play needs the shift below: with a
          // duration of 1.0, -0.25 becomes 0.75.
          player.seek_time = std::fmod(player.seek_time, duration);
          if (player.seek_time < 0.0f) player.seek_time += duration;
          // A zero duration or an infinite time makes fmod return NaN.
          if (!std::isfinite(player.seek_time)) player.seek_time = 0.0f;
        }
      } else if (player.seek_time > duration) {
        player.seek_time = duration;
      }
    }
    const uint32_t frame = clip->frame_at(player.seek_time);
    const Sprite& sprite = sprite_ref.get();
    // Writing only when the index differs leaves the sprite untouched while a frame is held.
    if (sprite.atlas && sprite.atlas->index != frame) sprite_ref->atlas->index = frame;
  }
}

void SpriteAnimationPlugin::build(App& app) {
  asset::init_asset<AnimationClip>(app);
  asset::register_loader<AnimationClipSet>(app, {"clips.ron"}, load_clip_set);
  app.add_systems(PostUpdate, advance_animations);
}

}  // namespace engine::render
