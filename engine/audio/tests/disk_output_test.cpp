// End to end through SDL2_mixer and SDL's disk audio driver: what the app plays is written to a
// file in real time (32-bit float stereo); a sound to the left of the listener is louder in the
// left channel, and loud sounds together are bent below full scale, never clipped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

struct Written {
  double left = 0;  // energy of each channel
  double right = 0;
  float peak = 0;
  std::size_t at_full_scale = 0;  // samples at ±1 or beyond
};

struct Played {
  Vec3 where;
  float volume = 1.0f;
};

// Plays a 440 Hz tone of 0.3 s for each sound (the listener at the origin) and returns what the
// driver wrote.
Written play_through_disk(const fs::path& root, std::vector<Played> sounds) {
  const fs::path out = root / "output.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  {
    App app;
    app.add_plugins(task::TaskPoolPlugin{}, asset::AssetPlugin{root, true},
                    AudioPlugin{.default_spatial_scale = {1.0f / 150.0f, 1.0f / 150.0f, 0.0f}, .backend = {}});
    const auto& output = app.world().resource<AudioOutput>();
    if (dynamic_cast<NullBackend*>(output.backend.get())) {
      ADD_FAILURE() << "SDL's disk audio driver did not open";
      return {};
    }
    app.world().spawn(Transform::identity(), SpatialListener::with_gap(350.0f));
    for (const Played& p : sounds) {
      app.world().spawn(AudioPlayer{app.world().resource<asset::AssetServer>().load<AudioSource>("tone.wav")},
                        PlaybackSettings::once().with_spatial(true).with_volume(p.volume), Transform::from_translation(p.where));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end) {
      app.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }  // the output closes with the app, and the file with it
  ::unsetenv("SDL_DISKAUDIOFILE");
  ::unsetenv("SDL_AUDIODRIVER");

  std::ifstream in(out, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Written w;
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    float l, r;
    std::memcpy(&l, bytes.data() + i, 4);
    std::memcpy(&r, bytes.data() + i + 4, 4);
    w.left += static_cast<double>(l) * l;
    w.right += static_cast<double>(r) * r;
    for (float v : {l, r}) {
      w.peak = std::max(w.peak, std::abs(v));
      if (std::abs(v) >= 1.0f) ++w.at_full_scale;
    }
  }
  return w;
}

TEST(DiskOutput, ASoundLeftOfTheListenerIsLouderInTheLeftChannel) {
  const fs::path root = fs::temp_directory_path() / ("audio_disk_test_" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::vector<int16_t> tone(13230);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100.0)));
  }
  std::ofstream(root / "tone.wav", std::ios::binary) << encode_wav(44100, 1, tone);

  const Written left = play_through_disk(root, {{{-300.0f, 0.0f, 0.0f}}});
  EXPECT_GT(left.right, 0.0);               // heard in both ears
  EXPECT_GT(left.left, 10.0 * left.right);  // the near ear five times louder: 25 times the energy
  const Written right = play_through_disk(root, {{{300.0f, 0.0f, 0.0f}}});
  EXPECT_GT(right.right, 10.0 * right.left);

  // Three tones of 0.24 peak at volume 1.8 on the listener add up to 1.3 of full scale: the mix
  // is bent below it, not clipped.
  const Written loud = play_through_disk(root, {{{0, 0, 0}, 1.8f}, {{0, 0, 0}, 1.8f}, {{0, 0, 0}, 1.8f}});
  EXPECT_GT(loud.peak, 0.85f);
  EXPECT_LT(loud.peak, 1.0f);
  EXPECT_EQ(loud.at_full_scale, 0u);
  fs::remove_all(root);
}

}  // namespace
}  // namespace engine::audio
