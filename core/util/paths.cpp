/*
 * Works out the data directory by climbing from the executable's path by names alone; the one disk
 * access is reading the process's own link. The bundle rule, the development rule and the plain
 * directory are tried in that order, and a rule that does not fit gives nothing so that the next
 * one runs. The winner is then joined with a fixed subdirectory and turned into text.
 */
#include "core/util/paths.hpp"

#include "core/util/text.hpp"


#include <string_view>
#include <system_error>
#include <vector>

namespace mechanics_core::util {

namespace fs = std::filesystem;

namespace {

// A path's names after its root: empty names (from doubled or trailing separators) and "."
// inside the path carry nothing; a leading "." of a relative path is kept, as it names a place.
std::vector<fs::path> names_of(const fs::path& path) {
  // "/a//b/./c/" gives a, b, c, while "./a" gives ".", "a". A ".." is kept as an ordinary name, so
  // the parent of "/a/.." is "/a".
  std::vector<fs::path> names;
  for (const fs::path& part : path.relative_path()) {
    if (part.empty()) continue;
    if (part == "." && !(names.empty() && !path.has_root_path())) continue;
    names.push_back(part);
  }
  return names;
}

// The path without its last name; nothing for a bare root or an empty path.
std::optional<fs::path> parent_of(const fs::path& path) {
  std::vector<fs::path> names = names_of(path);
  if (names.empty()) return std::nullopt;
  fs::path parent = path.root_path();
  // With a single name the loop does not run: "/server" leaves "/", and a relative "server" leaves
  // an empty path, which still counts as found.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) parent /= names[i];
  return parent;
}

// The last name equals `name` byte for byte.
bool ends_with(const fs::path& path, std::string_view name) {
  std::vector<fs::path> names = names_of(path);
  return !names.empty() && names.back().native() == name;
}

std::optional<fs::path> executable_directory(const ExecutablePathQuery& executable_path) {
  // Calling an empty std::function throws, so an unset query is treated like an unknown path.
  std::optional<fs::path> exe = executable_path ? executable_path() : std::nullopt;
  if (!exe) return std::nullopt;
  return parent_of(*exe);
}

std::optional<fs::path> bundle_resources(const ExecutablePathQuery& executable_path) {
  std::optional<fs::path> dir = executable_directory(executable_path);
  if (!dir || !ends_with(*dir, "MacOS")) return std::nullopt;
  std::optional<fs::path> contents = parent_of(*dir);
  if (!contents) return std::nullopt;
  return *contents / "Resources";
}

std::optional<fs::path> development_root(const ExecutablePathQuery& executable_path) {
  std::optional<fs::path> dir = executable_directory(executable_path);
  if (!dir) return std::nullopt;
  // For /src/target/debug/server, dir is /src/target/debug, its parent ends in "target", and the
  // parent of that is /src. The lambda dereferences dir, so it must stay behind the check above.
  const auto root_above = [&](std::string_view container) -> std::optional<fs::path> {
    std::optional<fs::path> parent = parent_of(*dir);
    if (!parent || !ends_with(*parent, container)) return std::nullopt;
    return parent_of(*parent);
  };
  if (ends_with(*dir, "debug") || ends_with(*dir, "release")) return root_above("target");
  if (ends_with(*dir, "game")) return root_above("crates");
  return std::nullopt;
}

std::string joined_text(const fs::path& base, const fs::path& relative) {
  // `relative` must not start with a separator, or the join would discard `base`. Bytes that are
  // not UTF-8 are replaced, so the text can differ from the real path.
  return to_utf8_lossy((base / relative).native());
}

}  // namespace

std::optional<fs::path> current_executable_path() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe;
}

fs::path get_resources_path(const ExecutablePathQuery& executable_path) {
  if (auto found = bundle_resources(executable_path)) return *found;
  if (auto found = development_root(executable_path)) return *found;
  // This rule must come last: it accepts every path that has a parent and would hide the two
  // narrower ones.
  if (auto found = executable_directory(executable_path)) return *found;
  return fs::path{"."};
}

std::string get_assets_path(const ExecutablePathQuery& executable_path) {
  return joined_text(get_resources_path(executable_path), "assets");
}

std::string get_maps_path(const ExecutablePathQuery& executable_path) {
  return joined_text(get_resources_path(executable_path), "assets/maps");
}

fs::path get_resources_path() { return get_resources_path(current_executable_path); }
std::string get_assets_path() { return get_assets_path(current_executable_path); }
std::string get_maps_path() { return get_maps_path(current_executable_path); }

}  // namespace mechanics_core::util
