#pragma once
// AudioPlugin: sound files as assets and sound entities played on an output.
//
//   app.add_plugins(TaskPoolPlugin{}, AssetPlugin{root}, ...,
//                   audio::AudioPlugin{.global_volume = 1.0f, .default_spatial_scale = {1 / 150.f, 1 / 150.f, 0}});
//
// It registers AudioSource with loaders for ".wav" and ".ogg" files (AssetPlugin must come
// first), inserts GlobalVolume, DefaultSpatialScale and AudioOutput, and in PostUpdate:
//   play_queued_audio   starts every entity with AudioPlayer and PlaybackSettings but no sink
//                       whose source has loaded, and gives it its AudioSink
//   update_audio_gains  recomputes the ears' gains of every playing sound from its sink's volume,
//                       the global volume and, for positional sounds, where it and the listener
//                       stand (gain.hpp)
// Without exactly one listener, positional sounds play unpanned at their volume.

#include <memory>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/audio/backend.hpp"
#include "engine/audio/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

namespace engine::audio {

using Listeners = Query<const Transform&, const SpatialListener&>;

void play_queued_audio(Commands commands,
                       Query<Entity, const AudioPlayer&, const PlaybackSettings&, const Transform*, Without<AudioSink>> queued,
                       Res<asset::Assets<AudioSource>> sources, Res<AudioOutput> output, Res<GlobalVolume> global,
                       Res<DefaultSpatialScale> scale, Listeners listeners);

void update_audio_gains(Query<const AudioSink&, const PlaybackSettings&, const Transform*> playing, Res<AudioOutput> output,
                        Res<GlobalVolume> global, Res<DefaultSpatialScale> scale, Listeners listeners);

struct AudioPlugin {
  float global_volume = 1.0f;
  Vec3 default_spatial_scale = Vec3::splat(1.0f);
  // Where sounds play: the platform's audio device when empty, or silence (with a WARN) when the
  // device cannot be opened.
  std::shared_ptr<AudioBackend> backend;

  void build(App& app);
};

}  // namespace engine::audio
