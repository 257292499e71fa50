#pragma once
// Where the running game's GUI has drawn a named item, from the items file it writes under
// TOVRIN_TEST_UI_ITEMS: for process tests that click what a player would click.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "engine/gui/gui.hpp"
#include "engine/json/reader.hpp"

namespace game::testing {

// The item of that name once the file lists it; none when `limit` passes first.
inline std::optional<engine::gui::UiItem> wait_for_item(const std::filesystem::path& file, std::string_view name,
                                                        std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    if (auto items = engine::json::read<engine::gui::UiItems>(text.str())) {
      for (const auto& item : items->items) {
        if (item.name == name) return item;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

}  // namespace game::testing
