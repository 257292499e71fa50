#include "engine/tiled/world.hpp"

#include "engine/tiled/files.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <limits>

namespace engine::tiled {
namespace {

using Json = nlohmann::json;

// Thrown inside the reader only; parse_world turns it into an Error.
struct Failure {
  std::string message;
};

// A whole number that fits in 32 bits, or nothing.
std::optional<int32_t> whole_number(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    if (n > uint64_t{std::numeric_limits<int32_t>::max()}) return std::nullopt;
    return static_cast<int32_t>(n);
  }
  const auto n = value.get<int64_t>();
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(n);
}

// A value as an error message shows it: scalars as written, lists and objects by their kind only
// (writing out a deeply nested one would recurse as deep as it is nested).
std::string describe(const Json& value) {
  if (value.is_array()) return "a list";
  if (value.is_object()) return "an object";
  return value.dump();
}

// One entry of "maps": {"fileName": "a.tmx", "x": 0, "y": 0, "width": 640, "height": 480}.
WorldMap map_entry(const Json& entry, std::size_t index, const std::filesystem::path& folder,
                   const std::filesystem::path& root) {
  std::string where = fmt::format("maps[{}]", index);
  if (!entry.is_object()) throw Failure{fmt::format("{} is not an object", where)};
  const auto file_name = entry.find("fileName");
  if (file_name == entry.end() || !file_name->is_string()) throw Failure{fmt::format("{} has no \"fileName\" text", where)};

  WorldMap map;
  map.file_name = file_name->get<std::string>();
  where += fmt::format(" (\"{}\")", map.file_name);
  if (std::optional<std::string_view> problem = unsafe_relative_path(map.file_name, folder, root)) {
    throw Failure{fmt::format("{}: the map file name {}; refused", where, *problem)};
  }
  const auto number = [&](const char* key) -> std::optional<int32_t> {
    const auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    std::optional<int32_t> n = whole_number(*it);
    if (!n) throw Failure{fmt::format("{}: \"{}\" is {}, not a 32-bit whole number", where, key, describe(*it))};
    return n;
  };
  const auto required = [&](const char* key) {
    std::optional<int32_t> n = number(key);
    if (!n) throw Failure{fmt::format("{} has no \"{}\"", where, key)};
    return *n;
  };
  map.x = required("x");
  map.y = required("y");
  map.width = number("width");
  map.height = number("height");
  return map;
}

World world(std::string_view json, const std::filesystem::path& path, const std::filesystem::path& root) {
  const Json file = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (file.is_discarded()) throw Failure{"not valid JSON"};
  if (!file.is_object()) throw Failure{"the world is not a JSON object"};

  World world;
  world.path = path;
  if (auto type = file.find("type"); type != file.end()) {
    if (!type->is_string()) throw Failure{"\"type\" is not a string"};
    world.type = type->get<std::string>();
  }
  if (auto adjacent = file.find("onlyShowAdjacentMaps"); adjacent != file.end()) {
    if (!adjacent->is_boolean()) throw Failure{"\"onlyShowAdjacentMaps\" is not true or false"};
    world.only_show_adjacent_maps = adjacent->get<bool>();
  }
  if (auto maps = file.find("maps"); maps != file.end()) {
    if (!maps->is_array()) throw Failure{"\"maps\" is not a list"};
    for (std::size_t i = 0; i < maps->size(); ++i) world.maps.push_back(map_entry((*maps)[i], i, path.parent_path(), root));
  }
  // Tiled may also place maps by regular expressions over the file names of a folder. The game
  // reads only listed maps; a world of patterns would otherwise come out silently empty.
  if (auto patterns = file.find("patterns"); patterns != file.end() && !(patterns->is_array() && patterns->empty())) {
    throw Failure{"the world places maps by \"patterns\", which the game does not read; list its maps under \"maps\""};
  }
  return world;
}

}  // namespace

Result<World> parse_world(std::string_view json, const std::filesystem::path& path,
                          const std::filesystem::path& root) {
  try {
    return world(json, path, root);
  } catch (const Failure& failure) {
    return Error{fmt::format("{}: {}", path.generic_string(), failure.message)};
  } catch (const std::exception& e) {
    return Error{fmt::format("{}: {}", path.generic_string(), e.what())};
  }
}

Result<World> read_world(const std::filesystem::path& path, const std::filesystem::path& root) {
  Result<std::string> text = read_text_file(path);
  if (!text) return text.error();
  return parse_world(*text, path, root);
}

}  // namespace engine::tiled
