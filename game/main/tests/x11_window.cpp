/*
 * Drives and inspects another program's window from outside, through the X server. Each public
 * function opens its own display connection, finds the window by title with find_window, starting
 * at the root, and closes the connection before it returns, so no Display or window id outlives a
 * call. A display that does not open, or a title that no window carries, gives false or an empty
 * optional. Clicks and keys are faked with XTest and reach the program as device input, while the
 * close request is a message sent to the window.
 */
#include "game/main/tests/x11_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace game::testing {
namespace {

// The window with this title, searched depth-first from `from`.
std::optional<::Window> find_window(Display* display, ::Window from, std::string_view title) {
  char* name = nullptr;
  // Xlib allocates the name, so it is freed before the result is acted on. The title must match in
  // full; a window without a name falls through to its children.
  if (XFetchName(display, from, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match) return from;
  }
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, from, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<::Window> found;
  for (unsigned i = 0; i < count && !found; ++i) found = find_window(display, children[i], title);
  // The child list is the caller's to free, and is null for a window without children.
  if (children) XFree(children);
  return found;
}

}  // namespace

std::optional<std::pair<int, int>> window_size(const std::string& display_name, std::string_view title) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return std::nullopt;
  std::optional<std::pair<int, int>> size;
  if (auto window = find_window(display, DefaultRootWindow(display), title)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, *window, &attributes)) size = std::pair{attributes.width, attributes.height};
  }
  XCloseDisplay(display);
  return size;
}

// Asks and does not force: the program decides what to do with the message. True means that the
// window was found, not that it has closed.
bool close_window(const std::string& display_name, std::string_view title) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  auto window = find_window(display, DefaultRootWindow(display), title);
  if (window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = *window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 has the data read as longs: the protocol's atom first, then a timestamp.
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, *window, False, NoEventMask, &close);
    XFlush(display);
  }
  XCloseDisplay(display);
  return window.has_value();
}

bool click(const std::string& display_name, std::string_view title, int x, int y) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  auto window = find_window(display, DefaultRootWindow(display), title);
  if (window) {
    int root_x = 0, root_y = 0;
    ::Window child = 0;
    // XTest moves the pointer in root coordinates. With the window's corner at (100, 50), the
    // point (20, 30) becomes (120, 80).
    XTranslateCoordinates(display, *window, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
    XSync(display, False);
    // XSync only waits for the server; the pause gives the program time to handle the motion
    // before the press, and the next one keeps press and release apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window.has_value();
}

bool hold_key(const std::string& display_name, std::string_view title, std::string_view key,
              std::chrono::milliseconds held) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  auto window = find_window(display, DefaultRootWindow(display), title);
  const KeySym symbol = XStringToKeysym(std::string(key).c_str());
  // Zero is no valid key code, so it stands for both an unknown name and a symbol that no key
  // carries. Only this one key is pressed, without modifiers.
  const ::KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  bool done = false;
  XWindowAttributes attributes;
  if (window && code != 0 && XGetWindowAttributes(display, *window, &attributes)) {
    int x = 0, y = 0;
    ::Window child = 0;
    // The pointer goes to the middle of the window: (512, 320) within one of 1024 x 640.
    XTranslateCoordinates(display, *window, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2, &x,
                          &y, &child);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSetInputFocus(display, *window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(held);
    // The release must follow the press on this path, or the server would go on treating the key
    // as down.
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    done = true;
  }
  XCloseDisplay(display);
  return done;
}

std::optional<WindowPixels> window_pixels(const std::string& display_name, std::string_view title) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return std::nullopt;
  std::optional<WindowPixels> pixels;
  auto window = find_window(display, DefaultRootWindow(display), title);
  XWindowAttributes attributes;
  if (window && XGetWindowAttributes(display, *window, &attributes)) {
    XImage* image = XGetImage(display, *window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image) {
      WindowPixels out{attributes.width, attributes.height, {}};
      // The factors are widened before they are multiplied, so the product is not computed in int;
      // 1024 x 640 needs 2,621,440 bytes.
      out.rgba.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
      for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          // The shifts fit a visual with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
          // 7: 0x2f1b14 gives 47, 27, 20. Alpha is written as opaque.
          out.rgba.push_back(static_cast<uint8_t>((p & image->red_mask) >> 16));
          out.rgba.push_back(static_cast<uint8_t>((p & image->green_mask) >> 8));
          out.rgba.push_back(static_cast<uint8_t>(p & image->blue_mask));
          out.rgba.push_back(255);
        }
      }
      XDestroyImage(image);
      pixels = std::move(out);
    }
  }
  XCloseDisplay(display);
  return pixels;
}

}  // namespace game::testing
