/*
 * Handles the text form of asset paths without touching the file system: one function splits off
 * the label, the other resolves dot components below the root.
 */
#include "engine/asset/asset_path.hpp"

#include <vector>

namespace engine::asset {

AssetPath AssetPath::parse(std::string_view text) {
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return {std::string(text), {}};
  // Later '#' characters stay in the label: "a#b#c" gives "a" and "b#c".
  return {std::string(text.substr(0, hash)), std::string(text.substr(hash + 1))};
}

std::optional<std::string> normalize_below_root(std::string_view file) {
  if (file.starts_with('/') || file.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= file.size()) {
    std::size_t end = file.find('/', start);
    if (end == std::string_view::npos) end = file.size();
    const std::string_view part = file.substr(start, end - start);
    if (part == "..") {
      // With nothing left to remove, ".." would leave the root: "a/../b" gives "b", but
      // "a/../../b" gives nothing.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

}  // namespace engine::asset
