/*
 * Translates the SDL events of a frame into device events and sends them on. from_sdl maps one
 * event without touching any state, through lookup helpers that give nothing for codes without a
 * counterpart. read_sdl_input wraps it as a system: it starts SDL's game-controller part once,
 * handles arrivals and departures itself because they open and close handles, and routes the rest
 * to the matching writer. Its Local keeps the handles from run to run, and add_sdl_input places it
 * after the system that reads the window's events.
 */
#include "engine/input/sdl.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <map>

#include "engine/log/log.hpp"
#include "engine/window/window.hpp"

namespace engine::input {
namespace {

inline constexpr log::Logger logger{"engine::input"};

// Sint16 runs from -32768 to 32767, so each side is divided by its own limit and the ends come out
// as exactly -1 and 1. With 32767 for both, -32768 would land slightly below -1. For example,
// -16384 gives -0.5.
float axis_value(Sint16 v) { return v >= 0 ? static_cast<float>(v) / 32767.0f : static_cast<float>(v) / 32768.0f; }

// SDL names the face buttons by letter, the engine by place: A is the bottom one, South. The
// shoulders become LeftTrigger and RightTrigger; the analog triggers reach from_sdl as axes and
// become LeftTrigger2 and RightTrigger2 there. A button not listed gives nullopt and so no event.
std::optional<GamepadButton> controller_button(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Select;
    case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::Mode;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftThumb;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightThumb;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftTrigger;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightTrigger;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DPadRight;
    default: return std::nullopt;
  }
}

std::optional<MouseButton> mouse_button(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_X1: return MouseButton::Back;
    case SDL_BUTTON_X2: return MouseButton::Forward;
    default: return std::nullopt;
  }
}

// The open game controllers by their instance id.
struct SdlControllers {
  bool started = false;
  // Owns one SDL reference per entry. The key is the instance id because that is what removal,
  // button and axis events carry.
  std::map<SDL_JoystickID, SDL_GameController*> open;

  SdlControllers() = default;
  // The source must end up empty: its destructor would otherwise close the same handles a second
  // time.
  SdlControllers(SdlControllers&& o) noexcept : started(o.started), open(std::exchange(o.open, {})) {}
  // Assigning over a live object would drop its handles without closing them.
  SdlControllers& operator=(SdlControllers&&) = delete;
  ~SdlControllers() {
    for (auto& [id, controller] : open) SDL_GameControllerClose(controller);
  }
};

void read_sdl_input(Res<window::SdlEvents> sdl, EventWriter<KeyboardInput> keys, EventWriter<MouseButtonInput> buttons,
                    EventWriter<RawGamepadEvent> gamepads, Local<SdlControllers> controllers) {
  if (!controllers->started) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;  // no real window: nothing to read
    // Set before the attempt and kept when it fails, so the start is tried once and the warning
    // logged once.
    controllers->started = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      logger.warn("Gamepads are not available: {}", SDL_GetError());
    }
  }
  for (const SDL_Event& event : sdl->events) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
      // In an arrival, which is a device index, good only for opening; in a removal it is the
      // instance id.
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (!controller) {
        logger.warn("Failed to open gamepad {}: {}", event.cdevice.which, SDL_GetError());
        continue;
      }
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      // Opening an open controller again gives the same handle with one more reference, so the
      // close below drops only the extra one.
      if (!controllers->open.emplace(id, controller).second) {
        SDL_GameControllerClose(controller);  // already open
        continue;
      }
      logger.info("Gamepad connected: {}", SDL_GameControllerName(controller) ? SDL_GameControllerName(controller) : "?");
      gamepads.send(RawGamepadEvent{Gamepad{static_cast<uint32_t>(id)}, RawGamepadEvent::Connected{}});
    } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
      auto it = controllers->open.find(event.cdevice.which);
      // It was never opened here, so no Connected was sent and no Disconnected may follow.
      if (it == controllers->open.end()) continue;
      SDL_GameControllerClose(it->second);
      controllers->open.erase(it);
      logger.info("Gamepad disconnected");
      gamepads.send(RawGamepadEvent{Gamepad{static_cast<uint32_t>(event.cdevice.which)}, RawGamepadEvent::Disconnected{}});
    } else if (auto device = from_sdl(event)) {
      if (auto* k = std::get_if<KeyboardInput>(&*device)) keys.send(*k);
      if (auto* m = std::get_if<MouseButtonInput>(&*device)) buttons.send(*m);
      if (auto* g = std::get_if<RawGamepadEvent>(&*device)) gamepads.send(*g);
    }
  }
}

}  // namespace

std::optional<DeviceEvent> from_sdl(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.repeat != 0 || event.key.keysym.scancode == SDL_SCANCODE_UNKNOWN) return std::nullopt;
      // The cast has no table behind it, so KeyCode's values must equal SDL's scancodes. A
      // scancode names the key's place, whatever the keyboard layout.
      return KeyboardInput{static_cast<KeyCode>(event.key.keysym.scancode), event.type == SDL_KEYDOWN};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (auto b = mouse_button(event.button.button)) return MouseButtonInput{*b, event.type == SDL_MOUSEBUTTONDOWN};
      return std::nullopt;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto b = controller_button(event.cbutton.button);
      if (!b) return std::nullopt;
      return RawGamepadEvent{Gamepad{static_cast<uint32_t>(event.cbutton.which)},
                             RawGamepadEvent::Button{*b, event.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f}};
    }
    case SDL_CONTROLLERAXISMOTION: {
      const Gamepad pad{static_cast<uint32_t>(event.caxis.which)};
      const float v = axis_value(event.caxis.value);
      switch (event.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return RawGamepadEvent{pad, RawGamepadEvent::Axis{GamepadAxis::LeftStickX, v}};
        // SDL's y grows downwards: a stick pushed fully up reports -32768, which becomes -1 and,
        // negated, 1.
        case SDL_CONTROLLER_AXIS_LEFTY: return RawGamepadEvent{pad, RawGamepadEvent::Axis{GamepadAxis::LeftStickY, -v}};
        case SDL_CONTROLLER_AXIS_RIGHTX: return RawGamepadEvent{pad, RawGamepadEvent::Axis{GamepadAxis::RightStickX, v}};
        case SDL_CONTROLLER_AXIS_RIGHTY: return RawGamepadEvent{pad, RawGamepadEvent::Axis{GamepadAxis::RightStickY, -v}};
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          return RawGamepadEvent{pad, RawGamepadEvent::Button{GamepadButton::LeftTrigger2, std::max(v, 0.0f)}};
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          return RawGamepadEvent{pad, RawGamepadEvent::Button{GamepadButton::RightTrigger2, std::max(v, 0.0f)}};
        default: return std::nullopt;
      }
    }
    default:
      return std::nullopt;
  }
}

void add_sdl_input(App& app) { app.add_systems(First, system(read_sdl_input).after(window::read_window_events)); }

}  // namespace engine::input
