// End to end through SDL2_mixer and SDL's disk audio driver: what the app plays is written to a
// file in real time, and a sound to the left of the listener is louder in the left channel.

#include <gtest/gtest.h>
#include <unistd.h>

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

struct Energy {
  double left = 0;
  double right = 0;
};

// Plays a 440 Hz tone of 0.3 s at `where` (the listener at the origin) and returns the energy of
// each channel of what the driver wrote.
Energy play_through_disk(const fs::path& root, Vec3 where) {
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
    app.world().spawn(AudioPlayer{app.world().resource<asset::AssetServer>().load<AudioSource>("tone.wav")},
                      PlaybackSettings::once().with_spatial(true), Transform::from_translation(where));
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
  Energy e;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    int16_t l, r;
    std::memcpy(&l, bytes.data() + i, 2);
    std::memcpy(&r, bytes.data() + i + 2, 2);
    e.left += static_cast<double>(l) * l;
    e.right += static_cast<double>(r) * r;
  }
  return e;
}

TEST(DiskOutput, ASoundLeftOfTheListenerIsLouderInTheLeftChannel) {
  const fs::path root = fs::temp_directory_path() / ("audio_disk_test_" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::vector<int16_t> tone(13230);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100.0)));
  }
  std::ofstream(root / "tone.wav", std::ios::binary) << encode_wav(44100, 1, tone);

  const Energy left = play_through_disk(root, {-300.0f, 0.0f, 0.0f});
  EXPECT_GT(left.right, 0.0);               // heard in both ears
  EXPECT_GT(left.left, 10.0 * left.right);  // the near ear five times louder: 25 times the energy
  const Energy right = play_through_disk(root, {300.0f, 0.0f, 0.0f});
  EXPECT_GT(right.right, 10.0 * right.left);
  fs::remove_all(root);
}

}  // namespace
}  // namespace engine::audio
