// Sound entities in the app, on the recording output with a clock the test moves: when sounds
// start, what gains they get and keep getting, when they end, and that a gone entity's sound stops.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/audio/encode.hpp"
#include "engine/audio/null_backend.hpp"
#include "engine/audio/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace engine::audio {
namespace {

namespace fs = std::filesystem;

// An app with the audio plugin on a NullBackend whose clock is now_. Time passes for the sounds
// only when a test sets now_, so their ends can be checked to the millisecond without waiting.
class PlaybackTest : public ::testing::Test {
 protected:
  PlaybackTest() : root_(fs::temp_directory_path() / ("audio_playback_test_" + std::to_string(::getpid()))) {
    fs::create_directories(root_);
    // Half a second of a quiet square wave, mono.
    std::vector<int16_t> samples(22050);
    // The sign flips every 50 samples, so a period is 100 samples, or 441 Hz. 22050 samples at
    // 44100 Hz last the 0.5 s that the tests on ending count on.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 ? 1000 : -1000;
    std::ofstream(root_ / "beep.wav", std::ios::binary) << encode_wav(44100, 1, samples);
    // Four bytes are fewer than the 12 of a RIFF/WAVE header, so decode_wav refuses the file.
    std::ofstream(root_ / "broken.wav", std::ios::binary) << "RIFF";
    app_.add_plugins(task::TaskPoolPlugin{}, asset::AssetPlugin{root_, true},
                     AudioPlugin{.default_spatial_scale = {1.0f / 150.0f, 1.0f / 150.0f, 0.0f}, .backend = output_});
  }
  ~PlaybackTest() override { fs::remove_all(root_); }

  asset::Handle<AudioSource> load(const char* path) {
    return app_.world().resource<asset::AssetServer>().load<AudioSource>(path);
  }
  // Without a position the entity gets no Transform. The sink appears only in a later
  // app_.update(), so tests must update before they read it.
  Entity spawn_sound(PlaybackSettings settings, std::optional<Vec3> at = std::nullopt, const char* path = "beep.wav") {
    Entity e = app_.world().spawn(AudioPlayer{load(path)}, settings);
    if (at) app_.world().insert(e, Transform::from_translation(*at));
    return e;
  }
  Entity spawn_listener(Transform at = Transform::identity()) {
    return app_.world().spawn(at, SpatialListener::with_gap(350.0f));
  }
  // Null while the entity has no sink. Tests ask again after each update instead of keeping the
  // pointer, as the world may move its components.
  const AudioSink* sink(Entity e) { return app_.world().get<AudioSink>(e); }
  // Follows both pointers unchecked, so the sound must have started.
  NullBackend::Voice voice_of(Entity e) { return *output_->voice(sink(e)->voice()); }

  fs::path root_;
  Duration now_;
  // The clock reads now_ through this, so now_ is declared before output_, and app_ comes last to
  // be destroyed while both still exist.
  std::shared_ptr<NullBackend> output_ = std::make_shared<NullBackend>([this] { return now_; });
  App app_;
};

// The sink is missing until the first update has run. The sound is not positional, so its volume
// of 0.6 reaches both ears unchanged, and three more updates must not start it again.
TEST_F(PlaybackTest, ASoundStartsOnceItsFileHasLoadedAndGetsItsSink) {
  Entity music = spawn_sound(PlaybackSettings::loop().with_volume(0.6f));
  EXPECT_EQ(sink(music), nullptr);
  app_.update();
  ASSERT_NE(sink(music), nullptr);
  const NullBackend::Voice v = voice_of(music);
  EXPECT_TRUE(v.looped);
  EXPECT_EQ(v.source.frames(), 22050u);
  EXPECT_EQ(v.gain, (StereoGain{0.6f, 0.6f}));
  app_.update(3);
  EXPECT_EQ(output_->voices().size(), 1u);  // started once only
}

// One file does not exist and the other does not decode. Several updates give a late start its
// chance to show up.
TEST_F(PlaybackTest, AFileThatDoesNotLoadLeavesTheEntitySilentWithoutASink) {
  Entity missing = spawn_sound(PlaybackSettings::once(), std::nullopt, "nowhere.wav");
  Entity broken = spawn_sound(PlaybackSettings::once(), std::nullopt, "broken.wav");
  app_.update(3);
  EXPECT_EQ(sink(missing), nullptr);
  EXPECT_EQ(sink(broken), nullptr);
  EXPECT_TRUE(output_->voices().empty());
}

TEST_F(PlaybackTest, OnceEndsAfterItsLengthLoopPlaysOn) {
  Entity once = spawn_sound(PlaybackSettings::once());
  // At double speed 0.5 s of sound last 0.25 s, so this one is over at 300 ms while the one at
  // normal speed still plays.
  Entity fast = spawn_sound(PlaybackSettings::once().with_speed(2.0f));
  Entity loop = spawn_sound(PlaybackSettings::loop());
  app_.update();
  EXPECT_EQ(sink(once)->len(), 1u);
  now_ = Duration::from_millis(300);
  EXPECT_FALSE(sink(once)->empty());
  EXPECT_TRUE(sink(fast)->empty());  // half a second at double speed
  // Exactly its length: the sound counts as ended at 500 ms, not just after it.
  now_ = Duration::from_millis(500);
  EXPECT_TRUE(sink(once)->empty());
  EXPECT_EQ(sink(once)->len(), 0u);
  // 120 times the length of the file, so only looping can keep this one playing.
  now_ = Duration::from_secs(60);
  EXPECT_FALSE(sink(loop)->empty());
  app_.update();
  EXPECT_TRUE(app_.world().contains(once));  // the entity stays, silent
}

TEST_F(PlaybackTest, PositionalSoundsArePannedThroughTheListenerEveryFrame) {
  spawn_listener();
  Entity left = spawn_sound(PlaybackSettings::once().with_spatial(true), Vec3{-175, 0, 0});
  Entity right = spawn_sound(PlaybackSettings::once().with_spatial(true).with_volume(1.6f), Vec3{175, 0, 0});
  Entity flat = spawn_sound(PlaybackSettings::once(), Vec3{-175, 0, 0});  // not positional
  app_.update();
  // 175 world units are 175 / 150 audio units, and a third of that is 175 / 450 = 0.389. So a = 1
  // / (1 + 0.151) = 0.869, the far ear gets a fifth of it, 0.174, and at volume 1.6 the near ear
  // gets 1.39.
  const float a = 1.0f / (1.0f + (175.0f / 450.0f) * (175.0f / 450.0f));
  EXPECT_NEAR(voice_of(left).gain.left, a, 1e-5f);
  EXPECT_NEAR(voice_of(left).gain.right, 0.2f * a, 1e-5f);
  EXPECT_NEAR(voice_of(right).gain.right, 1.6f * a, 1e-5f);  // above 1 is kept
  EXPECT_EQ(voice_of(flat).gain, (StereoGain{1.0f, 1.0f}));

  // The sound moves to the listener: its gains follow in the next frame.
  app_.world().get_mut<Transform>(left)->translation = Vec3::zero();
  app_.update();
  EXPECT_EQ(voice_of(left).gain, (StereoGain{1.0f, 1.0f}));
}

TEST_F(PlaybackTest, GainsFollowTheSinksVolumeAndTheGlobalVolume) {
  Entity e = spawn_sound(PlaybackSettings::loop().with_volume(0.5f));
  app_.update();
  // Replaces the starting volume of 0.5 instead of multiplying it: the gain becomes 0.25, not
  // 0.125.
  sink(e)->set_volume(0.25f);
  app_.update();
  EXPECT_EQ(voice_of(e).gain, (StereoGain{0.25f, 0.25f}));
  // The global volume multiplies the sink's: 0.25 * 2 = 0.5, for a sound that is already playing.
  app_.world().resource_mut<GlobalVolume>()->volume = 2.0f;
  app_.update();
  EXPECT_EQ(voice_of(e).gain, (StereoGain{0.5f, 0.5f}));
  sink(e)->set_volume(-3.0f);  // silent, never a negative gain
  app_.update();
  EXPECT_EQ(voice_of(e).gain, (StereoGain{0.0f, 0.0f}));
}

// With two listeners neither is chosen. Panning through the one at the origin would give about
// 0.43 and 0.09 instead of 0.5 in both ears.
TEST_F(PlaybackTest, WithoutExactlyOneListenerPositionalSoundsPlayUnpanned) {
  spawn_listener();
  spawn_listener(Transform::from_xyz(5000, 0, 0));
  Entity e = spawn_sound(PlaybackSettings::once().with_spatial(true).with_volume(0.5f), Vec3{-175, 0, 0});
  app_.update();
  EXPECT_EQ(voice_of(e).gain, (StereoGain{0.5f, 0.5f}));
}

TEST_F(PlaybackTest, ADespawnedOrStoppedSoundLeavesNoChannelPlaying) {
  Entity despawned = spawn_sound(PlaybackSettings::loop());
  Entity stopped = spawn_sound(PlaybackSettings::loop());
  Entity kept = spawn_sound(PlaybackSettings::loop());
  app_.update();
  // The ids are noted first, because the despawned entity's sink can no longer be asked for its
  // voice.
  const VoiceId despawned_voice = sink(despawned)->voice();
  const VoiceId stopped_voice = sink(stopped)->voice();

  app_.world().despawn(despawned);
  sink(stopped)->stop();
  app_.update();
  // The sounds loop, so they do not end by themselves. Each id must show up exactly once, in the
  // order in which the sounds were stopped.
  EXPECT_EQ(output_->stops(), (std::vector<VoiceId>{despawned_voice, stopped_voice}));
  ASSERT_EQ(output_->active_voices().size(), 1u);
  EXPECT_EQ(output_->active_voices()[0].id, sink(kept)->voice());
  // stop() ends the voice but leaves the sink on its entity, where it reports itself empty.
  EXPECT_TRUE(sink(stopped)->empty());
}

}  // namespace
}  // namespace engine::audio
