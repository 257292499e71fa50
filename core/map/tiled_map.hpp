#pragma once
// Building a Map record from a Tiled map: the map's texts and size, and the eight gameplay object
// layers ("Walls", "Items", "Revive", "Portals", "Npcs", "Spawns", "Buffs", "Monsters").

#include "core/map/map.hpp"
#include "engine/math/vec.hpp"
#include "engine/tiled/map.hpp"
#include "engine/tiled/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mechanics_core::map {

// The record's name: the last component of the map's path, or "unknown" (with a warning) when
// that is not a plain file name.
std::string map_name_from_path(const std::filesystem::path& path);

// Converts a map read by the Tiled reader; the map is centred on `offset`.
Map map_from_tiled(const engine::tiled::Map& tiled, std::string name, engine::Vec2 offset);

// The asset root a maps folder lies in: a folder named "maps" is the root's own maps folder (see
// util::get_maps_path); any other folder is its own root.
std::filesystem::path asset_root_of(const std::filesystem::path& maps_folder);

// Reads `file_name` from the maps folder and converts it. A name that is absolute or leads out of
// the asset root (as may a tileset the map names), and a map (or a tileset it needs) that cannot be
// read, fail with "Failed to load TMX map: " followed by the reason.
engine::tiled::Result<Map> load_map(const std::filesystem::path& maps_folder, std::string_view file_name,
                                    std::optional<engine::Vec2> offset);

}  // namespace mechanics_core::map
