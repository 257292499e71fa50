#pragma once
// The client's music and sound effects.
//
// Music: the menu theme on entering the menu, the match theme on entering a match (each from its
// beginning, looping until the other replaces it), at master × music volume, which follows the
// settings in the frame they change. Effects: spell casts, flights and impacts, melee swings and
// hits, dashes and meditation, each heard from where it happens through the listener on the 2D
// camera (ears 350 world units apart), at master × effects volume as it is when the sound starts.
//
// Two faults of the plain rules are mended: a spell event naming a definition the client does not
// have is skipped (it would have read past the list), and the tracked dash and meditation sounds
// are stopped and forgotten when the client leaves a match (the next match's would stay silent).

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "core/player/components.hpp"
#include "core/spell/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/events.hpp"
#include "core/common/combat.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/audio/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"
#include "game/settings/settings.hpp"

namespace game::audio {

using engine::audio::AudioSource;
using SoundHandle = engine::asset::Handle<AudioSource>;

// The volumes the audio systems work with, copied from the settings' audio record.
struct GameAudio {
  float master = 1.0f;
  float sfx = 0.8f;
  float music = 0.6f;

  float music_volume() const { return master * music; }
  float effects_volume() const { return master * sfx; }
};

struct MusicTracks {
  SoundHandle menu_theme;  // "music/menu_theme.ogg"
  SoundHandle game_theme;  // "music/game_theme.ogg"
};

// Marks the music entity.
struct MusicPlayer {};

// A spell's cast or flight sound: it follows the spell with this id and ends with it.
struct SpellEmitter {
  uint64_t spell_id = 0;
};

// A sound removed when its timer (game time) runs out.
struct ImpactSound {
  engine::Timer timer;
};

// Loaded sound files by key (see each system); entries are never removed.
struct SpellSounds {
  std::map<std::string, SoundHandle> handles;
};
struct MeleeSounds {
  std::map<std::string, SoundHandle> handles;
};
struct PlayerSounds {
  std::map<std::string, SoundHandle> handles;
};

// The dash and meditation sound of each player ("<id>-dashing", "<id>-meditating"): the sound
// entity and the monotonic instant it started.
struct ActivePlayerSounds {
  std::map<std::string, std::pair<engine::Entity, engine::Duration>> sounds;
};

// The ear offsets of the listener on the camera.
inline constexpr engine::Vec3 kLeftEar{-175.0f, 0.0f, 0.0f};
inline constexpr engine::Vec3 kRightEar{175.0f, 0.0f, 0.0f};

// ---- Music and settings ---------------------------------------------------------------------

void load_music_tracks(engine::Commands commands, engine::Res<engine::asset::AssetServer> assets);

using MusicEntities = engine::Query<engine::Entity, const engine::audio::AudioSink*, engine::With<MusicPlayer>>;
void play_menu_music(engine::Commands commands, engine::Res<MusicTracks> tracks, engine::Res<GameAudio> audio,
                     MusicEntities playing);
void play_game_music(engine::Commands commands, engine::Res<MusicTracks> tracks, engine::Res<GameAudio> audio,
                     MusicEntities playing);

void update_audio_settings(engine::Res<settings::PersistedSettings> settings, engine::ResMut<GameAudio> audio,
                           engine::Query<const engine::audio::AudioSink&, engine::With<MusicPlayer>> music);

// On entering Connected, once the match's camera is spawned: puts the listener on the one entity
// with the 2D camera component `Camera` (engine::render::Camera2d; none, or several: nothing
// happens). The listener lives and goes with the camera.
template <class Camera>
void setup(engine::Commands commands, engine::Query<engine::Entity, engine::With<Camera>> cameras) {
  auto camera = cameras.single();
  if (!camera) return;
  commands.entity(*camera).insert(engine::audio::SpatialListener{kLeftEar, kRightEar});
}

// ---- Effects --------------------------------------------------------------------------------

using SinkQuery = engine::Query<const engine::audio::AudioSink&>;

void play_spell_sounds(engine::Commands commands, engine::Res<GameAudio> audio,
                       engine::Res<mechanics_core::spell::SpellDefinitions> definitions,
                       engine::EventReader<mechanics_core::spell::SpellCastingEvent> casts,
                       engine::EventReader<mechanics_core::spell::SpellMovingEvent> flights,
                       engine::EventReader<mechanics_core::spell::SpellCollisionEvent> hits,
                       engine::Res<engine::asset::AssetServer> assets, engine::ResMut<SpellSounds> cache,
                       engine::Res<engine::Clocks> clocks);

void update_spell_emitters(engine::Commands commands,
                           engine::Query<const mechanics_core::spell::Spell&, const engine::Transform&,
                                         engine::Without<SpellEmitter>> spells,
                           engine::Query<engine::Entity, const SpellEmitter&, engine::Transform&,
                                         const engine::audio::AudioSink*> emitters);

void update_impact_sounds(engine::Commands commands, engine::Res<engine::Time<>> time,
                          engine::Query<engine::Entity, ImpactSound&, const engine::audio::AudioSink*> sounds);

void play_melee_sounds(engine::Commands commands, engine::Res<GameAudio> audio,
                       engine::EventReader<mechanics_core::common::MeleeSwingEvent> swings,
                       engine::EventReader<mechanics_core::spell::MeleeCollisionEvent> hits,
                       engine::Res<engine::asset::AssetServer> assets, engine::ResMut<MeleeSounds> cache);

using ChangedPlayers =
    engine::Query<const mechanics_core::player::Player&, const engine::Transform&,
                  const mechanics_core::player::PlayerState&, engine::Changed<mechanics_core::player::PlayerState>>;
using TrackedSounds =
    engine::Query<engine::Transform&, const engine::audio::AudioSink*, engine::Without<mechanics_core::player::Player>>;
void play_player_sounds(engine::Commands commands, engine::Res<GameAudio> audio, engine::Res<engine::Clocks> clocks,
                        ChangedPlayers players, engine::Res<engine::asset::AssetServer> assets,
                        engine::ResMut<PlayerSounds> cache, engine::ResMut<ActivePlayerSounds> active,
                        TrackedSounds tracked);

// On leaving a match: every tracked dash and meditation sound stopped and forgotten.
void stop_player_sounds(engine::Commands commands, engine::ResMut<ActivePlayerSounds> active, SinkQuery sinks);

struct Plugin {
  void build(engine::App& app);
};

}  // namespace game::audio
