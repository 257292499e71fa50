/*
 * Turns state changes and gameplay events into sound entities, and removes them again when they
 * are due. Entering the menu or a match swaps the looping theme, while spells, melee, dashes and
 * meditation spawn one-shot positional entities through spawn_effect. What such an entity carries
 * decides how it ends: a SpellEmitter goes when its spell is gone, an ImpactSound when its timer
 * runs out, and a player sound has neither, so ActivePlayerSounds must keep track of it. GameAudio
 * holds the volumes these systems share and is refreshed from the settings. MusicTracks has to be
 * inserted before a theme can start.
 */
#include "game/audio/audio.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "core/state/app_state.hpp"
#include "engine/render/camera.hpp"
#include "game/camera/camera.hpp"
#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"
#include "engine/random/random.hpp"

namespace game::audio {
namespace {

inline constexpr engine::log::Logger logger{"game::audio"};

using engine::audio::AudioPlayer;
using engine::audio::AudioSink;
using engine::audio::PlaybackSettings;
using engine::Duration;
using engine::Entity;
using engine::Transform;
using engine::Vec3;

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The handle stored under `key`, requested from the loader and stored when absent.
SoundHandle cached(std::map<std::string, SoundHandle>& cache, const std::string& key, std::string_view path,
                   const engine::asset::AssetServer& assets) {
  // The key alone decides a match; `path` counts only on a miss. Callers must therefore not use
  // one key for two files, or the second would get the first one's handle.
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, assets.load<AudioSource>(path)).first;
  return it->second;
}

// A positional sound played once at `at`.
template <class... Extra>
Entity spawn_effect(engine::Commands& commands, SoundHandle handle, float volume, Vec3 at, Extra... extra) {
  // The volume is clamped so that a negative setting gives silence. `extra` attaches the component
  // that will end the sound, and the returned id lets a caller without one track the entity
  // itself.
  return commands
      .spawn(AudioPlayer{std::move(handle)},
             PlaybackSettings::once().with_volume(std::max(0.0f, volume)).with_spatial(true),
             Transform::from_translation(at), std::move(extra)...)
      .id();
}

ImpactSound impact(uint64_t millis) {
  return ImpactSound{engine::Timer(Duration::from_millis(millis), engine::TimerMode::Once)};
}

// Stops the sound at once if it has started, and despawns its entity.
void remove_sound(engine::Commands& commands, Entity entity, const AudioSink* sink) {
  if (sink) sink->stop();
  commands.entity(entity).despawn();
}

// Existing music entities go first, so two themes do not loop over each other. The sink may be
// null for an entity that has not started, which remove_sound accepts.
void play_music(engine::Commands& commands, const SoundHandle& track, const GameAudio& audio, MusicEntities& playing) {
  for (auto [entity, sink] : playing) remove_sound(commands, entity, sink);
  commands.spawn(AudioPlayer{track}, PlaybackSettings::loop().with_volume(std::max(0.0f, audio.music_volume())),
                 MusicPlayer{});
}

}  // namespace

// ---- Music and settings ---------------------------------------------------------------------

void load_music_tracks(engine::Commands commands, engine::Res<engine::asset::AssetServer> assets) {
  SoundHandle menu = assets->load<AudioSource>("music/menu_theme.ogg");
  SoundHandle game = assets->load<AudioSource>("music/game_theme.ogg");
  commands.insert_resource(MusicTracks{std::move(menu), std::move(game)});
}

void play_menu_music(engine::Commands commands, engine::Res<MusicTracks> tracks, engine::Res<GameAudio> audio,
                     MusicEntities playing) {
  play_music(commands, tracks->menu_theme, *audio, playing);
}

void play_game_music(engine::Commands commands, engine::Res<MusicTracks> tracks, engine::Res<GameAudio> audio,
                     MusicEntities playing) {
  play_music(commands, tracks->game_theme, *audio, playing);
}

// Compares the three stored volumes with the settings and leaves early when they match, so
// GameAudio is written and the sinks are touched only on a change.
void update_audio_settings(engine::Res<settings::PersistedSettings> settings, engine::ResMut<GameAudio> audio,
                           engine::Query<const AudioSink&, engine::With<MusicPlayer>> music) {
  const settings::AudioConfig& config = settings->get().audio;
  const GameAudio& current = audio.get();
  if (config.master_volume == current.master && config.sfx_volume == current.sfx &&
      config.music_volume == current.music) {
    return;
  }
  *audio = GameAudio{config.master_volume, config.sfx_volume, config.music_volume};
  // Music already playing was given its volume when spawned, so it has to be told. With master 0.5
  // and music 0.6 the sink is set to 0.3.
  for (const AudioSink& sink : music) sink.set_volume(audio->music * audio->master);
  logger.debug("Updated audio settings - Master: {}, SFX: {}, Music: {}", engine::display(audio->master),
               engine::display(audio->sfx), engine::display(audio->music));
}

// ---- Effects --------------------------------------------------------------------------------

void play_spell_sounds(engine::Commands commands, engine::Res<GameAudio> audio,
                       engine::Res<mechanics_core::spell::SpellDefinitions> definitions,
                       engine::EventReader<mechanics_core::spell::SpellCastingEvent> casts,
                       engine::EventReader<mechanics_core::spell::SpellMovingEvent> flights,
                       engine::EventReader<mechanics_core::spell::SpellCollisionEvent> hits,
                       engine::Res<engine::asset::AssetServer> assets, engine::ResMut<SpellSounds> cache,
                       engine::Res<engine::Clocks> clocks) {
  const float volume = audio->effects_volume();
  if (volume == 0.0f) return;
  const Duration start = clocks->now();
  auto& handles = cache->handles;

  // A definition id from the wire is checked: one the client does not know starts no sound.
  auto definition = [&](uint64_t def_id) -> const mechanics_core::spell::SpellDefinition* {
    // Compared as a 64-bit value before the cast to an index: with three definitions, ids 0 to 2
    // pass and 3 is refused.
    if (def_id >= definitions->size()) {
      logger.debug("No sound for a spell of unknown definition {}", def_id);
      return nullptr;
    }
    return &definitions->list[static_cast<std::size_t>(def_id)];
  };

  for (const auto& cast : casts.read()) {
    const auto* def = definition(cast.def_id);
    if (!def) continue;
    const std::string key = def->name + "-" + std::to_string(cast.id);
    // Definition 0 gets no cast sound; the flight loop below has no such exception.
    if (cast.def_id == 0) continue;
    SoundHandle handle = cached(handles, key, "spells/" + lower(def->name) + "/cast.wav", *assets);
    spawn_effect(commands, std::move(handle), volume, Vec3::from(cast.pos, 0.0f), SpellEmitter{cast.id});
  }
  for (const auto& flight : flights.read()) {
    const auto* def = definition(flight.def_id);
    if (!def) continue;
    const std::string key = def->name + "-" + std::to_string(flight.id);
    // Goes round cached() because the cast loop uses the same key. After a cast, "Fireball-7"
    // holds cast.wav, and a lookup would play that again instead of move.wav; insert_or_assign
    // then replaces the entry.
    SoundHandle handle = assets->load<AudioSource>("spells/" + lower(def->name) + "/move.wav");
    handles.insert_or_assign(key, handle);
    spawn_effect(commands, std::move(handle), volume, Vec3::from(flight.pos, 0.0f), SpellEmitter{flight.id});
  }
  for (const auto& hit : hits.read()) {
    // The event brings the spell's name itself, so no definition is looked up here.
    const std::string name = lower(hit.name);
    // The level is checked first so that the clock and the number formatting cost nothing when
    // debug logging is off.
    if (logger.enabled(engine::log::Level::Debug)) {
      logger.debug("Processing impact sound: {}-{}-{}-{}-{}", name, hit.id, engine::display(hit.pos.x),
                   engine::display(hit.pos.y), (clocks->now() - start).as_nanos_saturating());
    }
    // The path doubles as the key, so all impacts of one spell share an entry, unlike casts and
    // flights, whose keys include the spell id.
    const std::string path = "spells/" + name + "/hit.wav";
    SoundHandle handle = cached(handles, path, path, *assets);
    spawn_effect(commands, std::move(handle), volume, Vec3::from(hit.pos, 0.0f), impact(2000));
    logger.debug("Creating new impact sound: {}", path);
  }
}

// Indexes the live spells by id, then matches each emitter against that index.
// Without<SpellEmitter> keeps the entities read in the first query apart from those whose
// Transform the second one writes.
void update_spell_emitters(engine::Commands commands,
                           engine::Query<const mechanics_core::spell::Spell&, const Transform&,
                                         engine::Without<SpellEmitter>> spells,
                           engine::Query<Entity, const SpellEmitter&, Transform&, const AudioSink*> emitters) {
  std::map<uint64_t, Vec3> where;
  for (auto [spell, transform] : spells) where.emplace(spell.value, transform.translation);
  for (auto [entity, emitter, transform, sink] : emitters) {
    auto it = where.find(emitter.spell_id);
    if (it == where.end()) {
      // No spell with this id exists any more, so the sound is cut even if its file has not played
      // to the end.
      remove_sound(commands, entity, sink);
    } else if (transform.get().translation != it->second) {
      transform->translation = it->second;
    }
  }
}

// The timer counts frame time from when this system first sees the sound, and the sound is cut
// when it runs out, whatever the length of its file.
void update_impact_sounds(engine::Commands commands, engine::Res<engine::Time<>> time,
                          engine::Query<Entity, ImpactSound&, const AudioSink*> sounds) {
  for (auto [entity, sound, sink] : sounds) {
    sound->timer.tick(time->delta());
    if (sound.get().timer.finished()) remove_sound(commands, entity, sink);
  }
}

void play_melee_sounds(engine::Commands commands, engine::Res<GameAudio> audio,
                       engine::EventReader<mechanics_core::common::MeleeSwingEvent> swings,
                       engine::EventReader<mechanics_core::spell::MeleeCollisionEvent> hits,
                       engine::Res<engine::asset::AssetServer> assets, engine::ResMut<MeleeSounds> cache) {
  const float volume = audio->effects_volume();
  if (volume == 0.0f) return;
  auto& handles = cache->handles;
  for (const auto& swing : swings.read()) {
    // A draw of 1 picks swing.wav and any other value swing2.wav. The file name is also the cache
    // key, so each variant has its own entry.
    const std::string file = engine::random::range<uint32_t>(0, 2) == 1 ? "swing.wav" : "swing2.wav";
    spawn_effect(commands, cached(handles, file, "player/sounds/" + file, *assets), volume, Vec3::from(swing.pos, 0.0f),
                 impact(1000));
  }
  for (const auto& hit : hits.read()) {
    const Vec3 at = Vec3::from(hit.pos, 0.0f);
    // A critical hit plays its sound on top of the ordinary hit sound, not instead of it.
    if (hit.critical) {
      spawn_effect(commands, cached(handles, "critical", "player/sounds/critical.wav", *assets), volume, at, impact(800));
    }
    spawn_effect(commands, cached(handles, "melee-hit", "player/sounds/hit.wav", *assets), volume, at, impact(500));
  }
}

// Acts only on players whose PlayerState changed, so a sound is started, moved or removed at a
// state change and not in every frame of the state.
void play_player_sounds(engine::Commands commands, engine::Res<GameAudio> audio, engine::Res<engine::Clocks> clocks,
                        ChangedPlayers players, engine::Res<engine::asset::AssetServer> assets,
                        engine::ResMut<PlayerSounds> cache, engine::ResMut<ActivePlayerSounds> active,
                        TrackedSounds tracked) {
  const float volume = audio->effects_volume();
  if (volume == 0.0f) return;
  const Duration now = clocks->now();

  struct Change {
    uint64_t id;
    Vec3 at;
    mechanics_core::player::PlayerState state;
  };
  std::vector<Change> changes;
  // The changes are copied out first, so the loop below works on plain values while it spawns,
  // moves and removes sounds.
  for (auto [player, transform, state] : players) changes.push_back({player.value, transform.translation, state});

  auto& sounds = active->sounds;
  // Returns the iterator after the erased entry, which lets the Moving case remove entries while
  // it walks the map.
  auto remove_entry = [&](std::map<std::string, std::pair<Entity, Duration>>::iterator entry) {
    const Entity e = entry->second.first;
    if (auto sound = tracked.get(e)) {
      remove_sound(commands, e, std::get<1>(*sound));
    } else {
      commands.entity(e).despawn();  // gone already, or never given a transform: nothing plays
    }
    return sounds.erase(entry);
  };
  auto move_to = [&](Entity e, Vec3 at) {
    if (auto sound = tracked.get(e)) std::get<0>(*sound)->translation = at;
  };
  // The new entity gets no timer or emitter, so this map entry is what later leads to its removal.
  // An older entry under the same key must be removed first, or its entity would be overwritten
  // and lost.
  auto start = [&](const std::string& key, const char* file, float level, Vec3 at) {
    SoundHandle handle = cached(cache->handles, key, std::string("player/sounds/") + file, *assets);
    sounds.insert_or_assign(key, std::make_pair(spawn_effect(commands, std::move(handle), level, at), now));
  };

  using mechanics_core::player::PlayerState;
  for (const Change& change : changes) {
    const std::string id = std::to_string(change.id);
    switch (change.state) {
      case PlayerState::Moving: {
        const std::string prefix = id + "-";
        // The map is sorted, so one player's keys lie side by side from lower_bound on. The dash
        // in the prefix matters: "1-" does not match "12-dashing".
        for (auto it = sounds.lower_bound(prefix); it != sounds.end() && it->first.starts_with(prefix);) {
          const bool dash = it->first.find("-dashing") != std::string::npos;
          const Duration started = it->second.second;
          // The order is tested before subtracting, so no negative span is formed. For a dash
          // started at 100.0 s, a change to Moving at 100.6 s leaves it playing, and one at 100.9
          // s removes it; exactly 0.8 s still counts as playing.
          if (dash && !(now > started && now - started > Duration::from_millis(800))) {
            ++it;  // a dash sound plays on for its first 0.8 s
          } else {
            it = remove_entry(it);
          }
        }
        break;
      }
      case PlayerState::Dashing: {
        const std::string key = id + "-dashing";
        auto it = sounds.find(key);
        if (it != sounds.end()) {
          const Duration started = it->second.second;
          // A repeated dash restarts the sound only from 0.5 s on. Started at 100.0 s, it is just
          // moved at 100.3 s but replaced at 100.5 s.
          if (now >= started && now - started >= Duration::from_millis(500)) {
            // Erasing invalidates `it`, so the restart goes by `key`; the removal must come first
            // because start() overwrites the entry.
            remove_entry(it);
            start(key, "dashing.wav", volume, change.at);
          } else {
            move_to(it->second.first, change.at);
          }
        } else {
          start(key, "dashing.wav", volume, change.at);
        }
        break;
      }
      case PlayerState::Meditating: {
        const std::string key = id + "-meditating";
        auto it = sounds.find(key);
        if (it != sounds.end()) {
          // An entry still held means no second sound: it is only moved to where the player is
          // now.
          move_to(it->second.first, change.at);
        } else {
          // Played at twice the effects level, so the value can exceed 1: the default volumes give
          // 2 × 0.8 = 1.6.
          start(key, "meditating.wav", 2.0f * volume, change.at);
        }
        break;
      }
      // These states leave tracked sounds as they are. Meditation followed by Attacking, for
      // instance, keeps its entry until the player changes to Moving or the match is left.
      case PlayerState::Idle:
      case PlayerState::Attacking:
      case PlayerState::Casting:
      case PlayerState::Paralized:
        break;
    }
  }
}

void stop_player_sounds(engine::Commands commands, engine::ResMut<ActivePlayerSounds> active, SinkQuery sinks) {
  for (const auto& [key, sound] : active->sounds) {
    const AudioSink* sink = sinks.get(sound.first);
    remove_sound(commands, sound.first, sink);
  }
  // Cleared only after the loop, which needs the entity ids. A stale entry would make the next
  // Meditating change move a despawned entity instead of starting a sound.
  active->sounds.clear();
}

void Plugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  // GameAudio starts with its built-in defaults; update_audio_settings replaces them once it finds
  // that the settings differ.
  app.init_resource<GameAudio>();
  app.init_resource<SpellSounds>();
  app.init_resource<MeleeSounds>();
  app.init_resource<PlayerSounds>();
  app.init_resource<ActivePlayerSounds>();
  // Both theme systems take MusicTracks as a resource, and this start-up system is what inserts
  // it.
  app.add_systems(engine::Startup, load_music_tracks);
  app.add_systems(engine::on_enter(AppState::Menu), play_menu_music);
  app.add_systems(engine::on_enter(AppState::Connected), play_game_music);
  // setup looks for an existing camera entity, so it must wait until the spawn made by
  // spawn_camera has been applied; otherwise it would find none and the match would have no
  // listener.
  app.add_systems(engine::on_enter(AppState::Connected),
                  engine::system(setup<engine::render::Camera2d>).after_applied(camera::spawn_camera));
  app.add_systems(engine::on_enter(AppState::Disconnecting), stop_player_sounds);
  app.add_systems(engine::Update, engine::group(play_player_sounds, play_spell_sounds, play_melee_sounds,
                                                update_audio_settings, update_spell_emitters, update_impact_sounds));
}

}  // namespace game::audio
