#pragma once
// What a window manager does to a program's window, for tests under a virtual display: find the
// window by its title, read its size, ask it to close (WM_DELETE_WINDOW); and what a person does
// at the keyboard and mouse, through the X test extension: click in it, hold a key down in it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game::testing {

std::optional<std::pair<int, int>> window_size(const std::string& display, std::string_view title);
bool close_window(const std::string& display, std::string_view title);
// Clicks the left mouse button at a point of the window (pixels from its top-left corner).
bool click(const std::string& display, std::string_view title, int x, int y);
// Gives the window the keyboard and the pointer, then holds the key of an X key symbol name
// ("d") down for `held`; false when the window or the key is not found.
bool hold_key(const std::string& display, std::string_view title, std::string_view key, std::chrono::milliseconds held);

// What the window shows: its pixels as RGBA, top row first; none when it is not found.
struct WindowPixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
std::optional<WindowPixels> window_pixels(const std::string& display, std::string_view title);

}  // namespace game::testing
