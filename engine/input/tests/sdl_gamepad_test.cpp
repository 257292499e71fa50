// Game controllers through SDL: a virtual controller plugged in while the app runs is opened, its
// buttons and sticks arrive as the game's gamepad events (y up), and unplugging it closes it.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "engine/input/sdl.hpp"
#include "engine/input/tests/test_action.hpp"
#include "engine/window/window.hpp"

namespace engine::input {
namespace {

class SdlApp {
 public:
  SdlApp() {
    app_.add_plugins(window::WindowPlugin{.primary_window = std::nullopt, .backend = window::Backend::None},
                     InputManagerPlugin<testing::TestAction>{});
  }
  // One frame with the SDL events that are waiting, as the window layer would hand them over.
  std::vector<GamepadEvent> frame() {
    auto& raw = app_.world().resource_ptr<window::SdlEvents>()->events;
    raw.clear();
    SDL_Event e;
    while (SDL_PollEvent(&e)) raw.push_back(e);
    app_.update();
    std::vector<GamepadEvent> out;
    EventReader<GamepadEvent> reader(*app_.world().resource_ptr<Events<GamepadEvent>>(), cursor_);
    for (const GamepadEvent& g : reader.read()) out.push_back(g);
    return out;
  }
  World& world() { return app_.world(); }

 private:
  App app_;
  uint64_t cursor_ = 0;
};

TEST(SdlGamepads, PluggedInReadAndUnplugged) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  SdlApp app;
  app.frame();  // the game-controller system starts now that SDL's video is up
  ASSERT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);

  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = "Test pad";
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();

  std::vector<GamepadEvent> events = app.frame();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].is_input());
  const Gamepad pad = events[0].gamepad;
  ASSERT_NE(app.world().resource<Gamepads>().get(pad), nullptr);

  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(pad.id));
  ASSERT_NE(joystick, nullptr);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  events = app.frame();
  EXPECT_TRUE(app.world().resource<Gamepads>().get(pad)->buttons.pressed(GamepadButton::South));
  EXPECT_FLOAT_EQ(app.world().resource<Gamepads>().get(pad)->axis(GamepadAxis::LeftStickY), 1.0f);
  EXPECT_GE(events.size(), 2u);

  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
  events = app.frame();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (GamepadEvent{pad, GamepadEvent::Connection{false}}));
  EXPECT_EQ(app.world().resource<Gamepads>().get(pad), nullptr);
}

}  // namespace
}  // namespace engine::input
