#include "game/main/tests/x11_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace game::testing {
namespace {

// The window with this title, searched depth-first from `from`.
std::optional<::Window> find_window(Display* display, ::Window from, std::string_view title) {
  char* name = nullptr;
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

bool close_window(const std::string& display_name, std::string_view title) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  auto window = find_window(display, DefaultRootWindow(display), title);
  if (window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = *window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, *window, False, NoEventMask, &close);
    XFlush(display);
  }
  XCloseDisplay(display);
  return window.has_value();
}

}  // namespace game::testing
