// The music follows the app's screens, at the music volume that follows the settings.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "game/audio/tests/audio_app.hpp"

namespace game::audio {
namespace {

using mechanics_core::state::AppState;
using testing::AudioApp;

const std::string kMenu = "music/menu_theme.ogg";
const std::string kGame = "music/game_theme.ogg";

// Counts the entities, so a track that has not begun to play is included, which the voices would
// not show.
std::size_t music_entities(AudioApp& a) { return engine::Query<const MusicPlayer&>(a.world()).count(); }

// The active voices of each theme.
std::pair<std::size_t, std::size_t> playing(AudioApp& a) {
  std::size_t menu = 0, game = 0;
  for (const auto& v : a.output->active_voices()) {
    // A voice carries no path, so its theme is recognised by comparing its samples with those
    // loaded for the file.
    if (v.source.samples == a.source_of(kMenu)) ++menu;
    if (v.source.samples == a.source_of(kGame)) ++game;
  }
  return {menu, game};
}

TEST(Music, FollowsTheScreensFromTheSplashToTwoMatchesAndBack) {
  AudioApp a;
  a.step();
  EXPECT_EQ(music_entities(a), 0u) << "no music on the splash screen";
  EXPECT_TRUE(a.output->voices().empty());

  // The running total tells a theme that plays on from one that was started again, since both
  // leave the same active voices.
  struct Step {
    AppState enter;
    std::pair<std::size_t, std::size_t> playing;  // menu, match theme voices
    std::size_t voices_started;                  // in all, so far
  };
  // Menu starts voice 1, and Loading and Connecting keep it. Connected replaces it with voice 2,
  // which lasts until the next Menu. The last row enters Connected while the match theme still
  // plays: the total goes from 4 to 5 with one voice active, so entering a match restarts its
  // theme.
  const std::vector<Step> steps = {
      {AppState::Menu, {1, 0}, 1},           {AppState::Loading, {1, 0}, 1},      {AppState::Connecting, {1, 0}, 1},
      {AppState::Connected, {0, 1}, 2},      {AppState::Disconnecting, {0, 1}, 2}, {AppState::Disconnected, {0, 1}, 2},
      {AppState::Menu, {1, 0}, 3},           {AppState::Connecting, {1, 0}, 3},   {AppState::Connected, {0, 1}, 4},
      {AppState::Disconnecting, {0, 1}, 4},  {AppState::Connected, {0, 1}, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(engine::debug_string(s.enter));
    a.enter(s.enter);
    EXPECT_EQ(playing(a), s.playing);
    EXPECT_EQ(a.output->voices().size(), s.voices_started);
    // The one entity shows that the old track is removed when a new one is spawned, so tracks do
    // not pile up.
    EXPECT_EQ(music_entities(a), 1u);
  }
  // Each start is a new voice from the beginning, looped, not positional, at master × music.
  for (const auto& v : a.output->voices()) {
    EXPECT_TRUE(v.looped);
    // The first gain is the one the voice started with: master 1 × music 0.6, equal on both sides.
    EXPECT_EQ(v.gains.front(), (engine::audio::StereoGain{0.6f, 0.6f}));
  }
}

TEST(Music, ATrackThatHasNotBegunIsRemovedWithoutAStop) {
  AudioApp a({kMenu});  // the menu theme never loads
  a.enter(AppState::Menu);
  EXPECT_EQ(music_entities(a), 1u);
  EXPECT_TRUE(a.output->voices().empty());
  a.enter(AppState::Connected);
  EXPECT_EQ(music_entities(a), 1u);
  EXPECT_EQ(playing(a), (std::pair<std::size_t, std::size_t>{0, 1}));
  // The menu track had an entity but no voice, so removing it has nothing to stop. The match theme
  // must start all the same.
  EXPECT_TRUE(a.output->stops().empty());
}

// Puts saved settings into the app, backed by a file of this process. A leftover file is removed
// first so that the defaults apply, and the file is removed again at the end. It refers to the
// app, so it must be declared after it.
struct Settings {
  explicit Settings(AudioApp& a) : app(a), path(std::filesystem::temp_directory_path() / ("audio_settings_" + std::to_string(::getpid()) + ".yaml")) {
    std::filesystem::remove(path);
    auto built = settings::PersistedSettings::build("test settings", engine::persist::Format::Yaml, path,
                                                    settings::Settings::defaults());
    app.world().insert_resource(std::move(*built));
  }
  ~Settings() { std::filesystem::remove(path); }
  // Changes the audio part of a copy and hands the whole back, so the other settings keep their
  // values.
  void set_audio(settings::AudioConfig audio) {
    auto s = app.world().resource<settings::PersistedSettings>().get();
    s.audio = audio;
    (void)app.world().resource_mut<settings::PersistedSettings>()->set(s);
  }
  AudioApp& app;
  std::filesystem::path path;
};

TEST(Music, TheVolumeFollowsTheSettingsInTheSameFrame) {
  engine::log::CaptureSink log;
  // Debug lines are let through for the audio code only, so the exact comparisons below see
  // nothing from elsewhere.
  engine::log::set_filter("error,game::audio=debug");
  AudioApp a;
  Settings settings(a);
  a.enter(AppState::Menu);
  // The same voice is followed through all the cases, which shows that a new volume reaches the
  // playing track without restarting it.
  const auto menu = a.output->voices().back().id;
  const std::size_t updates_at_start = log.messages(engine::log::Level::Debug, "game::audio").size();
  EXPECT_EQ(updates_at_start, 0u) << "the saved settings equal the defaults";

  struct Case {
    settings::AudioConfig audio;
    engine::audio::StereoGain music;  // the music's gains afterwards
    const char* logged;
  };
  // The cases build on each other. The gain is master × music: 1 × 0.6, then 0.5 × 0.6 = 0.3, then
  // 0, and last 1 × 1.5 = 1.5, which is not cut to 1 and brings the silent voice back.
  const std::vector<Case> cases = {
      // Only the effects volume: the line is logged, the music keeps music × master.
      {{1.0f, 0.5f, 0.6f}, {0.6f, 0.6f}, "Updated audio settings - Master: 1, SFX: 0.5, Music: 0.6"},
      {{0.5f, 0.5f, 0.6f}, {0.3f, 0.3f}, "Updated audio settings - Master: 0.5, SFX: 0.5, Music: 0.6"},
      // Master 0: the music plays on, silent.
      {{0.0f, 0.5f, 0.6f}, {0.0f, 0.0f}, "Updated audio settings - Master: 0, SFX: 0.5, Music: 0.6"},
      {{1.0f, 0.8f, 1.5f}, {1.5f, 1.5f}, "Updated audio settings - Master: 1, SFX: 0.8, Music: 1.5"},
  };
  for (const Case& c : cases) {
    log.clear();
    settings.set_audio(c.audio);
    a.step();
    // Comparing the whole list also proves that one change logs one line and not several.
    EXPECT_EQ(log.messages(engine::log::Level::Debug, "game::audio"), std::vector<std::string>{c.logged});
    const auto& game_audio = a.world().resource<GameAudio>();
    EXPECT_EQ(game_audio.master, c.audio.master_volume);
    EXPECT_EQ(game_audio.sfx, c.audio.sfx_volume);
    EXPECT_EQ(game_audio.music, c.audio.music_volume);
    EXPECT_EQ(a.output->voice(menu)->gain, c.music);
    EXPECT_TRUE(a.output->active(menu));
  }
  // Unchanged settings: nothing happens, frame after frame.
  log.clear();
  a.step();
  a.step();
  EXPECT_TRUE(log.messages(engine::log::Level::Debug, "game::audio").empty());
  // The filter outlasts this test, so it is narrowed to errors again for those that follow.
  engine::log::set_filter("error");
}

TEST(Music, ATrackStartedAtMasterZeroStartsSilent) {
  AudioApp a;
  Settings settings(a);
  // The step after this carries the zero into the game's volumes before Menu starts the theme.
  // Music gets a voice even at zero, unlike the effects, so that raising the volume later has
  // something to act on.
  settings.set_audio({0.0f, 0.8f, 0.6f});
  a.step();
  a.enter(AppState::Menu);
  ASSERT_EQ(a.output->voices().size(), 1u);
  EXPECT_EQ(a.output->voices()[0].gains.front(), (engine::audio::StereoGain{0.0f, 0.0f}));
}

// The listener goes on the one 2D camera there is when a match is entered.
struct Camera2d {};
// Spawning goes through commands, so the camera exists only once they have been applied.
void spawn_camera(engine::Commands commands) { commands.spawn(Camera2d{}, engine::Transform::identity()); }

TEST(Listener, GoesOnTheOneCameraOfTheMatchAndOnNoneOfTwo) {
  for (int cameras : {1, 2}) {
    SCOPED_TRACE(cameras);
    AudioApp a;
    // The loop starts at 1: with one camera it adds none, with two it adds one ahead of the camera
    // spawned on entering the match.
    for (int i = 1; i < cameras; ++i) a.world().spawn(Camera2d{}, engine::Transform::identity());
    // Setup is added first but runs after the camera's commands are applied. Without that
    // constraint it could look for the camera before it exists and place no listener.
    a.app.add_systems(engine::on_enter(AppState::Connected),
                      engine::system(setup<Camera2d>).after_applied(spawn_camera));
    a.app.add_systems(engine::on_enter(AppState::Connected), spawn_camera);
    a.enter(AppState::Connected);
    const auto listeners = engine::Query<const engine::audio::SpatialListener&>(a.world()).count();
    if (cameras == 1) {
      ASSERT_EQ(listeners, 1u);
      const auto& ears = *engine::Query<const engine::audio::SpatialListener&, engine::With<Camera2d>>(a.world()).single();
      EXPECT_EQ(ears.left_ear, (engine::Vec3{-175, 0, 0}));
      EXPECT_EQ(ears.right_ear, (engine::Vec3{175, 0, 0}));
    } else {
      // With two cameras there is no single one to choose, so neither gets the ears.
      EXPECT_EQ(listeners, 0u);
    }
  }
}

}  // namespace
}  // namespace game::audio
