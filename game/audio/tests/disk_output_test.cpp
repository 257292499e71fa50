// End to end through SDL's disk audio driver with the game's own sounds: a melee hit to the left
// of the match's camera puts more energy in the left channel of the written file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/state/app_state.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/audio/null_backend.hpp"
#include "engine/audio/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "game/audio/audio.hpp"
#include "game/camera/camera.hpp"

namespace game::audio {
namespace {

namespace fs = std::filesystem;
using mechanics_core::state::AppState;

TEST(DiskOutput, AHitLeftOfTheCameraIsLouderInTheLeftChannel) {
  // The process id in the name keeps test processes that run at the same time from writing to one
  // file.
  const fs::path out = fs::temp_directory_path() / ("game_audio_disk_" + std::to_string(::getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  {
    // The app lives only inside this block, so it is destroyed before the file is read and removed
    // below. The two variables are set ahead of it because SDL looks them up when audio is opened.
    engine::App app;
    app.add_plugins(engine::task::TaskPoolPlugin{},
                    engine::asset::AssetPlugin{fs::path(TOVRIN_SOURCE_DIR) / "assets", true}, engine::StatesPlugin{});
    app.insert_state(AppState::Splash);
    app.add_event<mechanics_core::spell::SpellCastingEvent>();
    app.add_event<mechanics_core::spell::SpellMovingEvent>();
    app.add_event<mechanics_core::spell::SpellCollisionEvent>();
    app.add_event<mechanics_core::common::MeleeSwingEvent>();
    app.add_event<mechanics_core::spell::MeleeCollisionEvent>();
    app.insert_resource(mechanics_core::spell::SpellDefinitions{});
    app.add_plugins(engine::audio::AudioPlugin{.global_volume = 1.0f,
                                               .default_spatial_scale = {1.0f / 150.0f, 1.0f / 150.0f, 0.0f},
                                               .backend = {}},
                    Plugin{});
    app.add_systems(engine::on_enter(AppState::Connected), camera::spawn_camera);
    // The cast gives null for any backend other than the silent one. Without this check a failed
    // open would only show up at the end, as a puzzling lack of sound in the file.
    ASSERT_EQ(dynamic_cast<engine::audio::NullBackend*>(app.world().resource<engine::audio::AudioOutput>().backend.get()),
              nullptr)
        << "SDL's disk audio driver did not open";
    // This has to come before Connected is entered, which starts the match theme. Music is not
    // positional, so it would add the same energy to both channels and hide the difference.
    app.world().resource_mut<GameAudio>()->music = 0.0f;  // only the hit is heard
    app.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Connected);
    app.update(2);
    using Listeners = engine::Query<const engine::audio::SpatialListener&, engine::With<camera::MainCamera>>;
    // Without a listener a sound gets equal gains on both sides, so the comparison below needs one
    // on the match's camera.
    ASSERT_EQ(Listeners(app.world()).count(), 1u);

    // Only the camera's spawn system was added, not its plugin, so the camera stays at the origin
    // and x = -300 is to its left. The spatial scale of 1/150 turns that into -2.
    app.world().send_event(mechanics_core::spell::MeleeCollisionEvent{1, engine::Vec2{-300.0f, 0.0f}, 0.0f, false, 10});
    // The wait is in real time, because the sound has to be loaded and then played out by the
    // driver while the frames run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end) {
      app.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ::unsetenv("SDL_DISKAUDIOFILE");
  ::unsetenv("SDL_AUDIODRIVER");

  std::ifstream in(out, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(out);
  double left = 0, right = 0;
  // The bound drops a frame cut short at the end: 20 bytes give the frames at 0 and 8, and the
  // last 4 bytes are ignored.
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {  // 32-bit float stereo
    float l, r;
    std::memcpy(&l, bytes.data() + i, 4);
    std::memcpy(&r, bytes.data() + i + 4, 4);
    // Squaring makes negative samples count as much as positive ones; a plain sum would cancel out
    // to about zero.
    left += static_cast<double>(l) * l;
    right += static_cast<double>(r) * r;
  }
  // An empty or silent file fails here. The factor of 10 below is in energy, which is a little
  // over 3 in amplitude.
  EXPECT_GT(right, 0.0);
  EXPECT_GT(left, 10.0 * right);
}

}  // namespace
}  // namespace game::audio
