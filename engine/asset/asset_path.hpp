#pragma once
// Asset paths: a file below the asset root, optionally followed by "#label" to name one of the
// assets the file holds ("player/A/idle.sheet.ron#layout").

#include <optional>
#include <string>
#include <string_view>

namespace engine::asset {

struct AssetPath {
  std::string file;   // relative to the asset root
  std::string label;  // empty for the file's main asset

  // Splits at the first '#'.
  static AssetPath parse(std::string_view text);
  std::string to_string() const { return label.empty() ? file : file + "#" + label; }
  friend bool operator==(const AssetPath&, const AssetPath&) = default;
};

// The file path with "." and ".." components resolved by text alone, or nothing when it is
// absolute, holds a NUL byte, or climbs above the root with "..". No file is touched.
std::optional<std::string> normalize_below_root(std::string_view file);

// Calls f(ending) for each ending of the file's name (what follows each '.' in the last path
// component), longest first, until f returns true: "definition.spell.ron" gives "spell.ron",
// then "ron"; ".item.ron" gives "item.ron", then "ron". Returns whether f accepted one.
template <class F>
bool for_each_ending(std::string_view file, F&& f) {
  const std::size_t slash = file.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
    const std::string_view ending = name.substr(dot + 1);
    if (!ending.empty() && f(ending)) return true;
  }
  return false;
}

}  // namespace engine::asset
