/*
 * Turns a parsed Tiled map into the game's Map record and loads such maps from a maps folder.
 * load_map checks the requested name against the asset root, reads the file with its tilesets and
 * passes the result to map_from_tiled. That function builds one MapFrame from the tile counts and
 * the offset, and every position and size goes through it, so all lists share one coordinate
 * system. Layers are picked by exact name and objects by shape; what doesn't fit is left out
 * rather than failing the load.
 */
#include "core/map/tiled_map.hpp"

#include "core/map/geometry.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/tiled/debug.hpp"
#include "engine/tiled/files.hpp"
#include "engine/tiled/property.hpp"

#include <cmath>
#include <variant>

namespace mechanics_core::map {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::map"};

namespace tiled = engine::tiled;
using engine::Vec2;

// Gives 0 when the property is absent or not typed as int. Negative values wrap through the cast,
// so -1 becomes 4294967295.
uint32_t int_property(const tiled::Object& object, std::string_view name) {
  const int32_t* value = tiled::property_as<int32_t>(object.properties, name);
  return value ? static_cast<uint32_t>(*value) : 0u;
}

// Only a float-typed property counts: spawn_x given as an int reads as 0.
float float_property(const tiled::Object& object, std::string_view name) {
  const float* value = tiled::property_as<float>(object.properties, name);
  return value ? *value : 0.0f;
}

template <class Shape>
bool is(const tiled::Object& object) {
  return std::holds_alternative<Shape>(object.shape);
}

// Expects a rectangle or an ellipse, as anything that isn't a rectangle is treated as an ellipse;
// the caller filters for these two.
Obstacle wall(const MapFrame& frame, const tiled::Object& object) {
  Vec2 position = frame.centre(object.x, object.y, object.width, object.height);
  Vec2 size = MapFrame::size(object.width, object.height);
  if (is<tiled::Rectangle>(object)) return {ObstacleShape::Rectangle{{size.x / 2.0f, size.y / 2.0f}}, position};
  Capsule2d capsule;
  // Scaled sides are floats, so nearly equal ones count as a circle and get a half_length of
  // exactly 0.
  if (std::fabs(size.x - size.y) < 0.01f) {
    capsule = {size.x / 2.0f, 0.0f};
  } else if (size.x > size.y) {
    // The radius is half the shorter side, and radius plus half_length is half the longer one. 185
    // × 92.5 gives 46.25 and 46.25, which together reach 92.5 from the centre.
    capsule = {size.y / 2.0f, (size.x - size.y) / 2.0f};
  } else {
    capsule = {size.x / 2.0f, (size.y - size.x) / 2.0f};
  }
  return {ObstacleShape::Capsule2d{capsule}, position};
}

}  // namespace

std::string map_name_from_path(const std::filesystem::path& path) {
  // For a path ending in a slash filename() is empty, and for one ending in ".." it is ".."
  // itself, so both need the check below.
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    logger.warn("Warning: Couldn't extract valid filename from path");
    return "unknown";
  }
  return name;
}

Map map_from_tiled(const tiled::Map& tiled, std::string name, Vec2 offset) {
  const MapFrame frame = MapFrame::of_tiles(tiled.width, tiled.height, tiled.tile_width, tiled.tile_height, offset);

  Map map;
  map.name = std::move(name);
  for (const tiled::Property& property : tiled.properties) {
    // Null for a value of another type, so a title typed as int is skipped. With repeated names
    // the last text wins.
    const std::string* text = std::get_if<std::string>(&property.value);
    if (!text) continue;
    if (property.name == "lvl_range") map.lvl_range = *text;
    if (property.name == "title") map.title = *text;
  }
  map.width = frame.width;
  map.height = frame.height;
  map.min_x = frame.min_x();
  map.min_y = frame.min_y();
  map.color = Color::linear_white();

  for (const tiled::Layer& layer : tiled.layers) {
    // Null for tile layers, groups and other kinds. Groups are not descended into, so object
    // layers nested in them don't count.
    const tiled::ObjectLayer* group = layer.as<tiled::ObjectLayer>();
    if (!group) continue;
    const auto& objects = group->objects;
    // Point objects are placed by their own coordinates; areas have their corner in the file and
    // need the extents to find the centre.
    auto point = [&](const tiled::Object& o) { return frame.point(o.x, o.y); };
    auto centre = [&](const tiled::Object& o) { return frame.centre(o.x, o.y, o.width, o.height); };

    // Names must match exactly, and a layer with any other name is passed over without a log line.
    // Layers sharing a name append to the same list.
    if (layer.name == "Walls") {
      logger.info("Found Walls layer with {} objects", objects.size());
      for (const auto& o : objects) {
        if (is<tiled::Rectangle>(o) || is<tiled::Ellipse>(o)) map.obstacles.push_back(wall(frame, o));
      }
    } else if (layer.name == "Items") {
      logger.info("Found Items layer with {} spawn points", objects.size());
      for (const auto& o : objects) {
        if (is<tiled::Point>(o)) map.items.push_back({int_property(o, "id"), point(o)});
      }
      // Logs the length of the whole list, so a second Items layer reports the first one's items
      // too.
      logger.info("Added {} items to the map", map.items.size());
    } else if (layer.name == "Revive") {
      logger.info("Found Revive layer with {} areas", objects.size());
      for (const auto& o : objects) {
        if (!is<tiled::Rectangle>(o)) continue;
        // The reference points into the vector and holds only until the next insertion, which is
        // why it is used for the log line at once.
        const Revive& area = map.revive.emplace_back(Revive{int_property(o, "team"), centre(o), MapFrame::size(o.width, o.height)});
        logger.info("Added revive area for team {} at {:?}", area.team_id, engine::debug(area.position));
      }
      logger.info("Added {} revive areas to the map", map.revive.size());
    } else if (layer.name == "Portals") {
      logger.info("Found Portals layer with {} objects", objects.size());
      for (const auto& o : objects) {
        if (!is<tiled::Rectangle>(o)) continue;
        const std::string* target = tiled::property_as<std::string>(o.properties, "target_map");
        // An absent, differently typed or empty target all count as missing; the portal is dropped
        // and the other objects go on.
        if (!target || target->empty()) {
          logger.warn("Found portal with missing target_map attribute. Not rendering");
          continue;
        }
        // The spawn point is given in pixels from the centre of this map's frame, so absent
        // coordinates put it at the centre.
        map.portals.push_back(Portal{*target, centre(o), MapFrame::size(o.width, o.height),
                                     frame.from_centre(float_property(o, "spawn_x"), float_property(o, "spawn_y"))});
      }
    } else if (layer.name == "Npcs") {
      logger.info("Found npcs layer with {} spawn points", objects.size());
      for (const auto& o : objects) {
        // Logged before the shape check, so objects that are not points show up here without
        // entering the list.
        logger.info("NPC: {}", o);
        if (is<tiled::Point>(o)) map.npcs.push_back({int_property(o, "id"), point(o)});
      }
      logger.info("Added {} npcs to the map", map.npcs.size());
    } else if (layer.name == "Spawns") {
      logger.info("Found Spawns layer with {} points", objects.size());
      for (const auto& o : objects) {
        if (is<tiled::Point>(o)) map.spawns.push_back({int_property(o, "team"), point(o)});
      }
    } else if (layer.name == "Buffs") {
      logger.info("Found Buffs layer with {} spawn points", objects.size());
      for (const auto& o : objects) {
        if (is<tiled::Point>(o)) map.buffs.push_back({int_property(o, "id"), point(o)});
      }
      logger.info("Added {} buffs to the map", map.buffs.size());
    } else if (layer.name == "Monsters") {
      logger.info("Found Monsters layer with {} spawn points", objects.size());
      for (const auto& o : objects) {
        if (is<tiled::Point>(o)) map.monsters.push_back({int_property(o, "id"), point(o)});
      }
      logger.info("Added {} monsters to the map", map.monsters.size());
    }
  }
  return map;
}

std::filesystem::path asset_root_of(const std::filesystem::path& maps_folder) {
  // "a/maps/" has no filename, so its parent path "a/maps" is taken first; otherwise the
  // comparison with "maps" would fail on the trailing slash.
  const std::filesystem::path folder = maps_folder.has_filename() ? maps_folder : maps_folder.parent_path();
  return folder.filename() == "maps" ? folder.parent_path() : folder;
}

tiled::Result<Map> load_map(const std::filesystem::path& maps_folder, std::string_view file_name,
                            std::optional<Vec2> offset) {
  const std::string failed = "Failed to load TMX map: ";
  const std::filesystem::path root = asset_root_of(maps_folder);
  // Runs before the path is built or any file opened, so a refused name never reaches the disk.
  if (auto reason = tiled::unsafe_relative_path(file_name, maps_folder, root)) {
    return tiled::Error{failed + std::string(file_name) + ": " + std::string(*reason)};
  }
  const std::filesystem::path path = maps_folder.string() + "/" + std::string(file_name);
  // The local variable shares its name with the namespace alias. A name before :: is looked up
  // among namespaces and types only, so tiled::Error below still finds the alias. The root goes
  // along because the reader resolves tilesets against it.
  tiled::Result<tiled::Map> tiled = tiled::read_map(path, root);
  if (!tiled) return tiled::Error{failed + tiled.error().message};
  return map_from_tiled(*tiled, map_name_from_path(path), offset.value_or(Vec2::zero()));
}

}  // namespace mechanics_core::map
