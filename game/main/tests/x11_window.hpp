#pragma once
// What a window manager does to a program's window, for tests under a virtual display: find the
// window by its title, read its size, ask it to close (WM_DELETE_WINDOW).

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace game::testing {

std::optional<std::pair<int, int>> window_size(const std::string& display, std::string_view title);
bool close_window(const std::string& display, std::string_view title);

}  // namespace game::testing
