#pragma once
// The 2D sprite-animation player: clips step a sprite's atlas frame through a list of frames at a
// fixed pace. Clips come from a RON file beside the sheets, each addressed by its name as label
// ("monsters/slime/animation.clips.ron#move_downleft"):
//
//   (
//       clips: {
//           "idle_up": (frames: [0, 1, 2, 3], frame_seconds: 0.15),
//       },
//   )
//
// A sprite with an AnimationPlayer plays the player's clip once it has loaded: the player's
// playback time advances by the frame's time times its speed, looping or stopping on the last
// frame, and the sprite's atlas index follows the clip's frame at that time.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/clock.hpp"

namespace engine::render {

struct Sprite;

struct AnimationClip {
  std::vector<uint32_t> frames;  // atlas frame indexes, in playing order
  float frame_seconds = 0.1f;    // how long each is shown

  float duration() const { return static_cast<float>(frames.size()) * frame_seconds; }
  // The frame shown at a playback time (clamped into the clip; NaN gives the first).
  uint32_t frame_at(float seconds) const;

  static constexpr std::string_view type_name = "AnimationClip";
  static constexpr auto fields() {
    return std::tuple{reflect::field("frames", &AnimationClip::frames),
                      reflect::field("frame_seconds", &AnimationClip::frame_seconds)};
  }
  bool operator==(const AnimationClip&) const = default;
};

// The main asset of a clip file: every clip by name.
struct AnimationClipSet {
  std::map<std::string, AnimationClip> clips;

  static constexpr std::string_view type_name = "AnimationClipSet";
  static constexpr auto fields() { return std::tuple{reflect::field("clips", &AnimationClipSet::clips)}; }
};

// Reads "*.clips.ron" and adds each clip under its name. Every clip needs at least one frame and a
// frame time that is a positive finite number of seconds.
asset::LoadResult<AnimationClipSet> load_clip_set(std::string_view bytes, asset::LoadContext& context);

// Component: what a sprite plays. No clip: nothing happens.
struct AnimationPlayer {
  asset::Handle<AnimationClip> clip;
  float speed = 1.0f;
  float elapsed = 0.0f;    // seconds played since the clip was started (speed included)
  float seek_time = 0.0f;  // the position inside the clip
  bool repeat = false;     // loop forever, or stop on the last frame
  bool paused = false;

  // Starts `clip` from `seek` seconds in (elapsed `elapsed`).
  void start(asset::Handle<AnimationClip> next, float start_elapsed = 0.0f, float seek = 0.0f) {
    clip = std::move(next);
    elapsed = start_elapsed;
    seek_time = seek;
    paused = false;
  }
  bool is_playing(const asset::Handle<AnimationClip>& other) const { return clip.valid() && clip == other; }
  // Whether a clip that plays once has reached its end.
  bool finished(const AnimationClip& loaded) const { return !repeat && seek_time >= loaded.duration(); }
};

// PostUpdate, before transforms are propagated: advances every player and sets its sprite's frame.
void advance_animations(Res<Time<>> time, Res<asset::Assets<AnimationClip>> clips, Query<AnimationPlayer&, Sprite&> players);

// The sprite-animation player's plugin: the clip assets with their loader and the advancing system.
struct SpriteAnimationPlugin {
  void build(App& app);
};

}  // namespace engine::render
