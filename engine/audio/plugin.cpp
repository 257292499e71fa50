/*
 * Connects sound entities to the audio output. The build step picks an output, registers the WAV
 * and Ogg loaders, and schedules two chained systems. The first starts sounds whose source has
 * loaded and gives their entities a sink; the second recomputes the gains of sounds still playing.
 * Both get their levels from gain_of, so a sound starts at the same gain the next update would
 * give it.
 */
#include "engine/audio/plugin.hpp"

#include <string>

#include "engine/asset/plugin.hpp"
#include "engine/audio/gain.hpp"
#include "engine/audio/null_backend.hpp"
#include "engine/audio/sdl_backend.hpp"
#include "engine/log/log.hpp"

namespace engine::audio {
namespace {

inline constexpr log::Logger logger{"engine::audio"};

// The ears' gains of a sound of the given volume.
StereoGain gain_of(const PlaybackSettings& settings, float volume, const Transform* where, float global, Vec3 default_scale,
                   Listeners& listeners) {
  const float level = volume * global;
  if (!settings.spatial) return scaled({}, level);
  // Without a single listener to hear it, a spatial sound plays at its plain level in both ears
  // instead of falling silent.
  auto listener = listeners.single();
  if (!listener) return scaled({}, level);
  const auto& [listener_transform, ears] = *listener;
  // A spatial sound without a Transform is heard from the world's origin.
  const Vec3 position = where ? where->translation : Vec3::zero();
  const Vec3 scale = settings.spatial_scale.value_or(default_scale);
  return scaled(spatial_gain(position, listener_transform, ears.left_ear, ears.right_ear, scale), level);
}

template <class Decode>
auto loader(Decode decode) {
  // Adapts a decoder to the asset system: a failure becomes a LoadError carrying the decoder's
  // message, and a decoded source is moved out rather than copied.
  return [decode](std::string_view bytes, asset::LoadContext&) -> asset::LoadResult<AudioSource> {
    auto source = decode(bytes);
    if (!source) return asset::LoadError{source.error().message};
    return std::move(*source);
  };
}

}  // namespace

// The Without<AudioSink> filter makes this a one-time start: once an entity has its sink it is no
// longer matched. Entities still waiting for their source stay in the query and are looked at
// again on the next run.
void play_queued_audio(Commands commands,
                       Query<Entity, const AudioPlayer&, const PlaybackSettings&, const Transform*, Without<AudioSink>> queued,
                       Res<asset::Assets<AudioSource>> sources, Res<AudioOutput> output, Res<GlobalVolume> global,
                       Res<DefaultSpatialScale> scale, Listeners listeners) {
  for (auto [entity, player, settings, where] : queued) {
    const AudioSource* source = sources->get(player.source);
    if (!source) continue;  // not loaded (yet, or ever)
    VoiceStart start;
    start.source = *source;
    start.looped = settings.mode == PlaybackMode::Loop;
    start.speed = settings.speed;
    start.paused = settings.paused;
    start.gain = gain_of(settings, settings.volume, where, global->volume, scale->scale, listeners);
    // A sound that cannot start (no free channel, nothing in it) gets a sink all the same: it
    // counts as played, silently, and is not tried again.
    const VoiceId voice = output->backend->play(start);
    // After a failed start the sink holds voice 0, which is never active, so the gain update skips
    // it.
    commands.entity(entity).insert(AudioSink(output->backend, voice, settings.volume, settings.paused));
  }
}

void update_audio_gains(Query<const AudioSink&, const PlaybackSettings&, const Transform*> playing, Res<AudioOutput> output,
                        Res<GlobalVolume> global, Res<DefaultSpatialScale> scale, Listeners listeners) {
  for (auto [sink, settings, where] : playing) {
    if (sink.empty()) continue;
    // The volume comes from the sink, not the settings, so AudioSink::set_volume takes effect
    // here; settings.volume counts only at the start. The global volume and positions are read
    // afresh, so changes reach sounds already playing.
    output->backend->set_gain(sink.voice(), gain_of(settings, sink.volume(), where, global->volume, scale->scale, listeners));
  }
}

void AudioPlugin::build(App& app) {
  std::shared_ptr<AudioBackend> output = backend;
  // A backend supplied by the caller wins, and no device is opened then. If opening one fails, the
  // app still runs, with a NullBackend tracking the sounds silently.
  if (!output) {
    auto opened = open_sdl_output();
    if (opened) {
      output = std::move(*opened);
    } else {
      logger.warn("No audio output, sounds are silent: {}", opened.error());
      output = std::make_shared<NullBackend>();
    }
  }
  asset::register_loader<AudioSource>(app, {"wav"}, loader(decode_wav));
  asset::register_loader<AudioSource>(app, {"ogg"}, loader(decode_ogg));
  app.insert_resource(GlobalVolume{global_volume});
  app.insert_resource(DefaultSpatialScale{default_spatial_scale});
  app.insert_resource(AudioOutput{std::move(output)});
  app.add_systems(PostUpdate, chain(play_queued_audio, update_audio_gains));
}

}  // namespace engine::audio
