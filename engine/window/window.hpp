#pragma once
// Windows: each window is an entity with a Window component, the primary one also carries
// PrimaryWindow. Systems change a window by writing its component; the window layer applies the
// difference to the real window once per frame. Without a display backend the entities still
// exist and can be changed (tests, headless tools).
//
//   app.add_plugins(WindowPlugin{.primary_window = Window{.title = "Game"}});
//   void grab(Query<Window&, With<PrimaryWindow>> windows) { ... }
//
// With the SDL backend each window has an OpenGL 3.3 core context. One frame: the window events
// are read at the start of First (close requests, cursor moves, the raw SDL events for the GUI),
// the back buffer is cleared; present_frames at the end of Last swaps the buffers. A close
// request closes the window (close_when_requested); when the last window is gone the app exits
// with success (ExitCondition::OnAllClosed).

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

union SDL_Event;

namespace engine::window {

enum class WindowMode : uint8_t { Windowed, BorderlessFullscreen };
constexpr auto describe(WindowMode) {
  return reflect::enumeration<WindowMode>(
      "WindowMode", {{"Windowed", WindowMode::Windowed}, {"BorderlessFullscreen", WindowMode::BorderlessFullscreen}});
}

// How finished frames are shown: with vertical sync where the display offers it, or without.
enum class PresentMode : uint8_t { AutoVsync, AutoNoVsync };
constexpr auto describe(PresentMode) {
  return reflect::enumeration<PresentMode>("PresentMode",
                                           {{"AutoVsync", PresentMode::AutoVsync}, {"AutoNoVsync", PresentMode::AutoNoVsync}});
}

enum class CursorGrabMode : uint8_t { None, Confined, Locked };
constexpr auto describe(CursorGrabMode) {
  return reflect::enumeration<CursorGrabMode>(
      "CursorGrabMode", {{"None", CursorGrabMode::None}, {"Confined", CursorGrabMode::Confined}, {"Locked", CursorGrabMode::Locked}});
}

enum class WindowLevel : uint8_t { AlwaysOnBottom, Normal, AlwaysOnTop };
enum class WindowTheme : uint8_t { Light, Dark };

struct Cursor {
  bool visible = true;
  CursorGrabMode grab_mode = CursorGrabMode::None;
  bool operator==(const Cursor&) const = default;
};

// The size in logical pixels; the physical size is the logical size times the scale factor
// (the override when set, else the display's), truncated and clamped to 0..4294967295.
struct WindowResolution {
  float width = 1280.0f;
  float height = 720.0f;
  std::optional<float> scale_factor_override;
  float display_scale_factor = 1.0f;

  float scale_factor() const { return scale_factor_override.value_or(display_scale_factor); }
  uint32_t physical_width() const;
  uint32_t physical_height() const;
  void set(float w, float h) {
    width = w;
    height = h;
  }
  bool operator==(const WindowResolution&) const = default;
};

// A float size in pixels as a whole number: truncated toward zero, negative and NaN give 0,
// 4294967296 and more give 4294967295.
uint32_t to_pixels(float value);

struct Window {
  std::string title = "App";
  std::string name;  // the application identifier the desktop groups the window by
  WindowMode mode = WindowMode::Windowed;
  WindowResolution resolution;
  PresentMode present_mode = PresentMode::AutoVsync;
  bool focused = true;
  bool resizable = true;
  bool decorations = true;
  WindowLevel level = WindowLevel::Normal;
  std::optional<WindowTheme> theme;
  Cursor cursor;
  // The cursor position in logical pixels from the top-left corner, while it is inside.
  std::optional<Vec2> cursor_position;

  bool operator==(const Window&) const = default;
};

struct PrimaryWindow {};

enum class ExitCondition : uint8_t { OnAllClosed, DontExit };

// ---- Events ------------------------------------------------------------------------------------

struct WindowCloseRequested {
  Entity window;
};
struct WindowClosed {
  Entity window;
};
// The window's size changed (the user, the desktop or a change of mode); logical pixels.
struct WindowResized {
  Entity window;
  float width = 0.0f;
  float height = 0.0f;
};
struct CursorMoved {
  Entity window;
  Vec2 position;  // logical pixels from the top-left corner
};

// The SDL events read this frame, in order, for layers that read them whole (the GUI, the input
// layer). A key that goes down and comes up again between two frames is seen down for one frame:
// its release (and whatever else happens to that key meanwhile) comes in the next frame's events
// (defer_quick_key_releases), so a reader that looks once a frame at which keys are down, as the
// GUI does, does not miss a quick tap at a low frame rate.
struct SdlEvents {
  std::vector<SDL_Event> events;
  SdlEvents();
  ~SdlEvents();
  SdlEvents(SdlEvents&&) noexcept;
  SdlEvents& operator=(SdlEvents&&) noexcept;
};

// Moves every key release that follows a press of the same key in `frame`, and every later event of
// that key, to the end of `next` (in order).
void defer_quick_key_releases(std::vector<SDL_Event>& frame, std::vector<SDL_Event>& next);

enum class Backend : uint8_t {
  Sdl,   // real windows with OpenGL contexts
  None,  // window entities only
};

struct WindowPlugin {
  std::optional<Window> primary_window = Window{};
  ExitCondition exit_condition = ExitCondition::OnAllClosed;
  bool close_when_requested = true;
  Backend backend = Backend::Sdl;

  void build(App& app);
};

// What the SDL backend knows of the real windows (absent without it).
struct DisplayInfo {
  std::optional<uint32_t> refresh_rate_hz;  // of the primary window's display
};

// Systems of the layer, for ordering against them.
void read_window_events(World& world);
void present_frames(World& world);

// Resource, put in place by a renderer that draws over the whole window every frame and clears
// itself whatever its cameras leave: the window is then not cleared before the frame is drawn.
struct RendererCoversWindow {};

// Resource: this frame's picture is the one the window shows already. A drawer that finds nothing
// of what it draws changed since the last frame presented, and so draws nothing, says so here;
// present_frames then leaves the window as it is, and puts this back to false.
struct FrameShownAlready {
  bool value = false;
};

// Resource, put in place by whatever reads frames back from the back buffer (a screenshot): every
// frame is drawn and presented.
struct DrawEveryFrame {};

// Whether a drawer may leave the window's picture as it is this frame: nothing asks for every frame
// to be drawn and the window system did not ask for the picture again (shown, exposed, resized).
bool may_keep_shown_picture(World& world);

// The OpenGL context of the primary window is current on this thread (SDL backend only).
bool has_gl_context(World& world);
// The size in pixels of what the context draws into (the window's drawable), while there is one.
std::optional<std::array<uint32_t, 2>> drawable_size(World& world);
// The primary window's SDL window (SDL backend only), for layers built on SDL (the GUI).
struct SDL_WindowHandle;
void* sdl_window_of(World& world, Entity window);
void* gl_context_of(World& world);

}  // namespace engine::window
