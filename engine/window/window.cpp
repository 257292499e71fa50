/*
 * Keeps real SDL windows in step with the world's Window entities and turns SDL's events into
 * engine events. Each frame, read_window_events opens and closes real windows, gathers events,
 * applies changed components and then handles close requests; present_frames later swaps the
 * buffers and decides whether the app should exit. Both share the SdlBackend resource, which owns
 * the windows, the GL context and the key events held for the next frame. Without that resource
 * the functions do only the work that concerns entities.
 */
#include "engine/window/window.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "engine/log/log.hpp"

// The system libraries under the window (X11, Mesa, SDL's own helpers) keep allocations for the
// whole process; they are not ours to free. Sanitised builds do not report them.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this hook up by its exact C name and reads one pattern per line, so each
  // entry needs its "leak:" prefix and its newline.
  return "leak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:_dri.so\nleak:libLLVM\n"
         "leak:libgallium\nleak:libglapi\nleak:libSDL2\nleak:libdbus\nleak:libfontconfig\nleak:libXi\n"
         "leak:libXext\nleak:libXcursor\nleak:libxkbcommon\nleak:dlopen\n";
}

namespace engine::window {
namespace {

inline constexpr log::Logger logger{"engine::window"};

struct RealWindow {
  SDL_Window* sdl = nullptr;
  // A component that differs from this copy was changed by a system. Sizes that come from SDL must
  // be written to both, or they would be sent back to SDL as if a system had asked for them.
  Window applied;  // what the real window shows
};

// The SDL side: one real window per window entity, one GL context (the primary window's).
struct SdlBackend {
  std::map<Entity, RealWindow> windows;
  std::vector<SDL_Event> held_over;  // key events for the next frame (defer_quick_key_releases)
  SDL_GLContext context = nullptr;
  // Meaningful only while context is set.
  Entity context_window;
  // Stays false after a failed start, so the next attempt to open a window tries again; events are
  // polled only once it is true.
  bool video_ready = false;

  SdlBackend() = default;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;
  // Lets the backend be moved into the world as a resource. The source is emptied, because its
  // destructor would otherwise delete the context and windows that the new owner now holds.
  SdlBackend(SdlBackend&& o) noexcept
      : windows(std::move(o.windows)),
        held_over(std::move(o.held_over)),
        context(o.context),
        context_window(o.context_window),
        video_ready(o.video_ready) {
    o.windows.clear();
    o.context = nullptr;
    o.video_ready = false;
  }
  SdlBackend& operator=(SdlBackend&&) = delete;
  ~SdlBackend() {
    // The context goes before the windows it draws to.
    if (context) SDL_GL_DeleteContext(context);
    for (auto& [entity, real] : windows) SDL_DestroyWindow(real.sdl);
    // The video system stays up until the process ends: shutting it down unloads the GL driver,
    // whose own allocations then show as leaks of an unknown module in sanitised builds.
  }
};

struct WindowSettings {
  ExitCondition exit_condition = ExitCondition::OnAllClosed;
  bool close_when_requested = true;
};

void apply_present_mode(PresentMode mode) {
  if (mode == PresentMode::AutoVsync) {
    // An interval of -1 asks for adaptive sync; where the driver refuses it, SDL returns non-zero
    // and plain vsync is set instead. The interval belongs to the current GL context, so one must
    // be current.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);  // adaptive sync where offered
  } else {
    SDL_GL_SetSwapInterval(0);
  }
}

void apply_cursor(SDL_Window* sdl, const Cursor& cursor) {
  SDL_ShowCursor(cursor.visible ? SDL_ENABLE : SDL_DISABLE);
  // Every mode except None keeps the pointer in the window; Locked also turns on relative motion
  // below.
  SDL_SetWindowGrab(sdl, cursor.grab_mode == CursorGrabMode::None ? SDL_FALSE : SDL_TRUE);
  SDL_SetRelativeMouseMode(cursor.grab_mode == CursorGrabMode::Locked ? SDL_TRUE : SDL_FALSE);
}

void read_scale(SDL_Window* sdl, Window& window) {
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  SDL_GL_GetDrawableSize(sdl, &dw, &dh);
  // Pixels per screen unit: a drawable 2560 wide in a window 1280 wide gives 2. A width of 0 keeps
  // the old factor and avoids a division by zero.
  if (w > 0) window.resolution.display_scale_factor = static_cast<float>(dw) / static_cast<float>(w);
}

// A windowed size (in SDL's screen units) that fits the usable part of a display: a saved size
// from a larger monitor must not put the window's edges, and what is drawn there, off the screen.
std::pair<int, int> fit_to_display(int w, int h, int display) {
  SDL_Rect usable{};
  // A negative index is SDL's error value. When the usable area is unknown, the size is returned
  // unchanged.
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return {w, h};
  // The sides are limited separately, so the shape may change: 2560x1440 on a usable 1920x1040
  // becomes 1920x1040.
  return {std::min(w, usable.w), std::min(h, usable.h)};
}

// The window's logical size for a size in SDL's screen units.
void set_logical_size(Window& window, int w, int h) {
  // The reverse of the multiplication done when a window is sized: 1600 screen units with an
  // override of 2 is a logical width of 800.
  float scale = window.resolution.scale_factor_override.value_or(1.0f);
  window.resolution.set(static_cast<float>(w) / scale, static_cast<float>(h) / scale);
}

// Returns false without adding an entry to backend.windows, so read_window_events tries again next
// frame. The component is writable because a fitted size and the measured scale are stored back
// into it.
bool create_real_window(SdlBackend& backend, Entity entity, Window& window, bool primary) {
  if (!backend.video_ready) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      logger.error("Failed to start the video system: {}", SDL_GetError());
      return false;
    }
    backend.video_ready = true;
  }
  if (!window.name.empty()) SDL_SetHint("SDL_VIDEO_X11_WMCLASS", window.name.c_str());
  // SDL reads these attributes when a window or context is created, so they have to be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (window.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!window.decorations) flags |= SDL_WINDOW_BORDERLESS;
  if (window.mode == WindowMode::BorderlessFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (window.level == WindowLevel::AlwaysOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  float scale = window.resolution.scale_factor_override.value_or(1.0f);
  // Limited to 1 to 16384 before SDL sees it. to_pixels turns NaN and negative sizes into 0, which
  // the outer max raises to 1, and the inner min keeps the cast to int in range.
  auto w = std::max(1, static_cast<int>(std::min<uint32_t>(to_pixels(window.resolution.width * scale), 16384)));
  auto h = std::max(1, static_cast<int>(std::min<uint32_t>(to_pixels(window.resolution.height * scale), 16384)));
  if (window.mode == WindowMode::Windowed) {
    // No window exists yet that could be asked for its display, so the first display is used.
    auto [fit_w, fit_h] = fit_to_display(w, h, 0);
    if (fit_w != w || fit_h != h) {
      logger.info("The window \"{}\" ({}x{}) is larger than the display; opening it at {}x{}", window.title, w, h,
                  fit_w, fit_h);
      w = fit_w;
      h = fit_h;
      // Stores the fitted size in the component, so systems see the size the window really opens
      // at.
      set_logical_size(window, w, h);
    }
  }
  SDL_Window* sdl = SDL_CreateWindow(window.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     w, h, flags);
  if (!sdl) {
    logger.error("Failed to create the window \"{}\": {}", window.title, SDL_GetError());
    return false;
  }
  // Only a primary window creates the context, and only when none exists; one opened after the old
  // context was deleted therefore gets a new one.
  if (primary && !backend.context) {
    backend.context = SDL_GL_CreateContext(sdl);
    if (!backend.context) {
      logger.error("Failed to create an OpenGL 3.3 context: {}", SDL_GetError());
      // The window has no entry in the backend yet, so nothing else would destroy it.
      SDL_DestroyWindow(sdl);
      return false;
    }
    backend.context_window = entity;
  }
  if (backend.context) SDL_GL_MakeCurrent(sdl, backend.context);
  // Comes after the context is made current, because the swap interval is set on the current
  // context.
  apply_present_mode(window.present_mode);
  apply_cursor(sdl, window.cursor);
  if (window.focused) SDL_RaiseWindow(sdl);
  read_scale(sdl, window);
  // Copied after the size and scale were written, so the next comparison finds no difference and
  // sends nothing back to SDL.
  backend.windows[entity] = RealWindow{sdl, window};
  logger.info("Opened the window \"{}\" ({}x{})", window.title, w, h);
  return true;
}

// Applies what systems changed in the component since the last frame. A windowed size larger than
// the display's usable area is applied fitted to it, and the component then holds the real size.
void apply_changes(World& world, Entity entity, SDL_Window* sdl, Window& now, Window& applied) {
  if (now.title != applied.title) SDL_SetWindowTitle(sdl, now.title.c_str());
  // The mode is applied before the size, so when both change at once the new size reaches a window
  // that has already left fullscreen.
  if (now.mode != applied.mode) {
    SDL_SetWindowFullscreen(sdl, now.mode == WindowMode::BorderlessFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  // The display scale factor is left out: it is measured from SDL and is not something a system
  // asks for.
  bool size_changed = now.resolution.width != applied.resolution.width ||
                      now.resolution.height != applied.resolution.height ||
                      now.resolution.scale_factor_override != applied.resolution.scale_factor_override;
  // A size set during fullscreen is not applied to the real window.
  if (size_changed && now.mode == WindowMode::Windowed) {
    // SDL sizes windows in logical units; the scale-factor override scales them.
    float scale = now.resolution.scale_factor_override.value_or(1.0f);
    auto w = std::max(1, static_cast<int>(std::min<uint32_t>(to_pixels(now.resolution.width * scale), 16384)));
    auto h = std::max(1, static_cast<int>(std::min<uint32_t>(to_pixels(now.resolution.height * scale), 16384)));
    // The window exists by now, so it is fitted to the display it is on.
    auto [fit_w, fit_h] = fit_to_display(w, h, SDL_GetWindowDisplayIndex(sdl));
    if (fit_w != w || fit_h != h) {
      logger.info("The window \"{}\" ({}x{}) is larger than the display; sizing it {}x{}", now.title, w, h, fit_w,
                  fit_h);
      set_logical_size(now, fit_w, fit_h);
      // The component no longer holds the size the system wrote, so listeners are told the real
      // one.
      world.send_event(WindowResized{entity, now.resolution.width, now.resolution.height});
    }
    SDL_SetWindowSize(sdl, fit_w, fit_h);
  }
  if (now.present_mode != applied.present_mode) apply_present_mode(now.present_mode);
  if (now.cursor != applied.cursor) apply_cursor(sdl, now.cursor);
  if (now.level != applied.level) SDL_SetWindowAlwaysOnTop(sdl, now.level == WindowLevel::AlwaysOnTop ? SDL_TRUE : SDL_FALSE);
  if (now.resizable != applied.resizable) SDL_SetWindowResizable(sdl, now.resizable ? SDL_TRUE : SDL_FALSE);
  if (now.decorations != applied.decorations) SDL_SetWindowBordered(sdl, now.decorations ? SDL_TRUE : SDL_FALSE);
  // Taken last, after now may have been fitted; copying it earlier would make the fitted size look
  // like a fresh change next frame.
  applied = now;
}

// Events can still arrive for a window that has just been closed; those give an empty result and
// callers skip them.
std::optional<Entity> entity_of(const SdlBackend& backend, Uint32 sdl_id) {
  for (const auto& [entity, real] : backend.windows) {
    if (SDL_GetWindowID(real.sdl) == sdl_id) return entity;
  }
  return std::nullopt;
}

void close_requested_windows(World& world, const WindowSettings& settings) {
  // With this off, the requests are left for the app's own systems to act on.
  if (!settings.close_when_requested) return;
  auto* requests = world.resource_ptr<Events<WindowCloseRequested>>();
  if (!requests) return;
  // The entities are gathered first, so that nothing is despawned while the requests are being
  // read.
  std::vector<Entity> closing;
  for (std::size_t id = requests->first_id(); id < requests->end_id(); ++id) {
    // Requests without a window, or for one that is already gone, are skipped.
    if (requests->at(id).window != Entity{} && world.contains(requests->at(id).window)) {
      closing.push_back(requests->at(id).window);
    }
  }
  for (Entity e : closing) {
    // Two requests for one window put it in the list twice; the result of despawn keeps
    // WindowClosed from being sent again for it. The real window closes in the next frame, when
    // read_window_events finds the entity gone.
    if (world.despawn(e)) world.send_event(WindowClosed{e});
  }
}

}  // namespace

// Splits one frame's events so that a quick tap is still seen as held for a frame. Down, up, down,
// up of one key keeps only the first down in frame and appends the other three to next. Order is
// kept within both lists, and next is added to, not cleared.
void defer_quick_key_releases(std::vector<SDL_Event>& frame, std::vector<SDL_Event>& next) {
  std::vector<SDL_Scancode> pressed;   // went down earlier in this frame
  std::vector<SDL_Scancode> deferred;  // everything of these keys waits for the next frame
  auto contains = [](const std::vector<SDL_Scancode>& keys, SDL_Scancode key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  std::vector<SDL_Event> kept;
  kept.reserve(frame.size());
  for (const SDL_Event& event : frame) {
    const bool key_event = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
    // Other events get a placeholder key; the key_event test below keeps them from ever being
    // deferred.
    const SDL_Scancode key = key_event ? event.key.keysym.scancode : SDL_SCANCODE_UNKNOWN;
    // Once one release of a key waits, all its later events must wait too. Otherwise a second
    // press would overtake the release that came before it.
    if (key_event && (contains(deferred, key) || (event.type == SDL_KEYUP && contains(pressed, key)))) {
      if (!contains(deferred, key)) deferred.push_back(key);
      next.push_back(event);
      continue;
    }
    // Auto-repeat sends several downs for one press, hence the check for duplicates.
    if (event.type == SDL_KEYDOWN && !contains(pressed, key)) pressed.push_back(key);
    kept.push_back(event);
  }
  frame = std::move(kept);
}

// Converting a float outside the range of uint32_t is undefined, so NaN, negative and huge values
// are settled first. The limit is 2 to the power 32, since a float cannot hold 4294967295 exactly.
// Fractions are cut off: 99.9 gives 99.
uint32_t to_pixels(float value) {
  if (std::isnan(value) || value <= 0.0f) return 0;
  if (value >= 4294967296.0f) return 4294967295u;
  return static_cast<uint32_t>(value);
}

uint32_t WindowResolution::physical_width() const { return to_pixels(width * scale_factor()); }
uint32_t WindowResolution::physical_height() const { return to_pixels(height * scale_factor()); }

SdlEvents::SdlEvents() = default;
SdlEvents::~SdlEvents() = default;
SdlEvents::SdlEvents(SdlEvents&&) noexcept = default;
SdlEvents& SdlEvents::operator=(SdlEvents&&) noexcept = default;

void WindowPlugin::build(App& app) {
  app.add_event<WindowCloseRequested>();
  app.add_event<WindowClosed>();
  app.add_event<CursorMoved>();
  app.add_event<WindowResized>();
  app.insert_resource(WindowSettings{exit_condition, close_when_requested});
  app.insert_resource(SdlEvents{});
  app.init_resource<FrameShownAlready>();
  // Only the entity is made here; its real window opens on the first run of read_window_events.
  if (primary_window) app.world().spawn(*primary_window, PrimaryWindow{});
  // The other functions take a missing SdlBackend as the sign that there are no real windows, so
  // it is inserted for this backend alone.
  if (backend == Backend::Sdl) {
    app.insert_resource(SdlBackend{});
    app.insert_resource(DisplayInfo{});
  }
  // Events are read at the start of a frame and the picture is shown at its end, so the systems in
  // between work with one settled set of input.
  app.add_systems(First, read_window_events);
  app.add_systems(Last, present_frames);
}

void read_window_events(World& world) {
  // Copied rather than referenced, because the world changes while this function runs.
  const WindowSettings settings = world.resource<WindowSettings>();
  SdlBackend* backend = world.resource_ptr<SdlBackend>();
  if (!backend) {
    // Close requests sent by systems are honoured even without real windows.
    close_requested_windows(world, settings);
    return;
  }

  // Real windows follow the window entities: new entities open one, despawned ones close theirs.
  std::vector<Entity> gone;
  // Losing the Window component counts like losing the entity. The keys are gathered first because
  // erasing would disturb this loop.
  for (const auto& [entity, real] : backend->windows) {
    if (!world.contains(entity) || !world.has<Window>(entity)) gone.push_back(entity);
  }
  for (Entity e : gone) {
    // The context goes with the window it was made for, before that window is destroyed.
    if (backend->context && backend->context_window == e) {
      SDL_GL_DeleteContext(backend->context);
      backend->context = nullptr;
    }
    SDL_DestroyWindow(backend->windows[e].sdl);
    backend->windows.erase(e);
  }
  Query<Entity, Window&, const PrimaryWindow*> windows(world);
  std::vector<Entity> entities;
  for (auto [entity, window, primary] : windows) {
    entities.push_back(entity);
    // A window that failed to open is still missing from the map and is tried again each frame.
    // Change detection is bypassed because these writes only mirror the real window.
    if (!backend->windows.contains(entity)) create_real_window(*backend, entity, window.bypass_change_detection(), primary != nullptr);
  }

  auto& raw = *world.resource_ptr<SdlEvents>();
  // The held events go first, so a delayed release comes before this frame's new events. The
  // exchange also empties held_over, which is needed because the deferral below appends to it.
  raw.events = std::exchange(backend->held_over, {});
  auto& close_requests = *world.resource_ptr<Events<WindowCloseRequested>>();
  auto& cursor_moves = *world.resource_ptr<Events<CursorMoved>>();
  SDL_Event polled;
  while (backend->video_ready && SDL_PollEvent(&polled)) raw.events.push_back(polled);
  // Runs once all events are in, since it has to see a press and its release together.
  defer_quick_key_releases(raw.events, backend->held_over);
  for (const SDL_Event& event : raw.events) {  // the held-over key events are none of these
    if (event.type == SDL_QUIT) {
      // A quit of the whole application becomes one close request per window and so follows the
      // same settings.
      for (Entity e : entities) close_requests.send(WindowCloseRequested{e});
    } else if (event.type == SDL_WINDOWEVENT) {
      std::optional<Entity> e = entity_of(*backend, event.window.windowID);
      if (!e) continue;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        close_requests.send(WindowCloseRequested{*e});
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        if (Mut<Window> found = world.get_mut<Window>(*e)) {
          Window* w = &found.bypass_change_detection();
          RealWindow& real = backend->windows[*e];
          read_scale(real.sdl, *w);
          float scale = w->resolution.scale_factor_override.value_or(1.0f);
          w->resolution.set(static_cast<float>(event.window.data1) / scale, static_cast<float>(event.window.data2) / scale);
          // Recorded as applied too, or the comparison below would take the user's resize for a
          // system's change and send it back to SDL.
          real.applied.resolution = w->resolution;
          world.send_event(WindowResized{*e, w->resolution.width, w->resolution.height});
        }
      } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        // Without a pointer over the window the position is empty rather than the last one seen.
        if (Mut<Window> w = world.get_mut<Window>(*e)) w.bypass_change_detection().cursor_position.reset();
      }
    } else if (event.type == SDL_MOUSEMOTION) {
      std::optional<Entity> e = entity_of(*backend, event.motion.windowID);
      if (!e) continue;
      Vec2 position{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
      if (Mut<Window> w = world.get_mut<Window>(*e)) w.bypass_change_detection().cursor_position = position;
      // Each motion gets its own event, while the component keeps only the latest position.
      cursor_moves.send(CursorMoved{*e, position});
    }
  }

  // Runs after the events, so sizes reported by SDL are already in the components. An entity whose
  // window failed to open has no entry and is passed over.
  for (auto [entity, window, primary] : windows) {
    auto it = backend->windows.find(entity);
    if (it != backend->windows.end() && !(window.get() == it->second.applied)) {
      apply_changes(world, entity, it->second.sdl, window.bypass_change_detection(), it->second.applied);
    }
  }

  close_requested_windows(world, settings);

  if (backend->context) {
    auto it = backend->windows.find(backend->context_window);
    if (it != backend->windows.end()) {
      int w = 0, h = 0;
      // The viewport is in real pixels, which on a high-density display are more than the window's
      // screen units.
      SDL_GL_GetDrawableSize(it->second.sdl, &w, &h);
      glViewport(0, 0, w, h);
      // The clear is skipped when a renderer has declared that it covers the whole window.
      if (!world.has_resource<RendererCoversWindow>()) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      SDL_DisplayMode mode;
      int display = SDL_GetWindowDisplayIndex(it->second.sdl);
      // An unknown display or a refresh rate of 0 leaves the last known rate in place.
      if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        world.resource_ptr<DisplayInfo>()->refresh_rate_hz = static_cast<uint32_t>(mode.refresh_rate);
      }
    }
  }
}

void present_frames(World& world) {
  auto* shown = world.resource_ptr<FrameShownAlready>();
  // Reads the flag and resets it, so a skipped swap lasts one frame unless it is asked for again.
  const bool keep = shown && std::exchange(shown->value, false);
  if (auto* backend = world.resource_ptr<SdlBackend>(); !keep && backend && backend->context) {
    auto it = backend->windows.find(backend->context_window);
    if (it != backend->windows.end()) SDL_GL_SwapWindow(it->second.sdl);
  }
  const WindowSettings& settings = world.resource<WindowSettings>();
  if (settings.exit_condition == ExitCondition::OnAllClosed) {
    Query<Entity, const Window&> windows(world);
    bool any = false;
    // Counts Window entities rather than real windows, so the exit also works without SDL and is
    // not set off by a window that failed to open.
    any = !windows.is_empty();
    if (!any) world.resource_ptr<Events<AppExit>>()->send(AppExit::success());
  }
}

// Any window event this frame, such as a resize or an expose, may have spoiled the shown picture,
// so it has to be drawn again. The picture can be kept only if present_frames has the
// FrameShownAlready flag to read.
bool may_keep_shown_picture(World& world) {
  if (world.has_resource<DrawEveryFrame>() || !world.has_resource<FrameShownAlready>()) return false;
  const auto* raw = world.get_resource<SdlEvents>();
  return !raw || std::none_of(raw->events.begin(), raw->events.end(),
                              [](const SDL_Event& event) { return event.type == SDL_WINDOWEVENT; });
}

bool has_gl_context(World& world) {
  auto* backend = world.resource_ptr<SdlBackend>();
  return backend && backend->context;
}

// The backend keeps ownership: the pointer is good until the window's entity goes, and is null
// when there is no real window.
void* sdl_window_of(World& world, Entity window) {
  auto* backend = world.resource_ptr<SdlBackend>();
  if (!backend) return nullptr;
  auto it = backend->windows.find(window);
  return it == backend->windows.end() ? nullptr : it->second.sdl;
}

// The size of the context's window in real pixels; empty when there is nothing to draw to.
// Negative values are raised to 0 before the unsigned cast, which would turn them into huge sizes.
std::optional<std::array<uint32_t, 2>> drawable_size(World& world) {
  auto* backend = world.resource_ptr<SdlBackend>();
  if (!backend || !backend->context) return std::nullopt;
  auto it = backend->windows.find(backend->context_window);
  if (it == backend->windows.end()) return std::nullopt;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(it->second.sdl, &w, &h);
  return std::array<uint32_t, 2>{static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
}

// Borrowed like the window pointer, and null again once the context's window has closed.
void* gl_context_of(World& world) {
  auto* backend = world.resource_ptr<SdlBackend>();
  return backend ? backend->context : nullptr;
}

}  // namespace engine::window
