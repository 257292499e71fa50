#pragma once
// The SDL side of the devices: in First, after the window layer has read the frame's SDL events,
// key, mouse-button and game-controller events become the device events of devices.hpp. Game
// controllers are opened as they arrive (SDL reports the ones present when its game-controller
// system starts, which happens once SDL's video is up) and closed when they leave. Until the
// window layer has started SDL nothing is read, so apps without a real window have no SDL input.

#include <SDL2/SDL_events.h>

#include <optional>
#include <variant>

#include "engine/app/app.hpp"
#include "engine/input/devices.hpp"

namespace engine::input {

using DeviceEvent = std::variant<KeyboardInput, MouseButtonInput, RawGamepadEvent>;

// The device event of one SDL event: keys (not their repeats), mouse buttons, controller buttons
// and axes (y up; the analog triggers as the trigger buttons' values). Controller arrivals and
// departures need SDL itself and are not handled here.
std::optional<DeviceEvent> from_sdl(const SDL_Event& event);

void add_sdl_input(App& app);

}  // namespace engine::input
