#pragma once
// The map record: one per Tiled map of the world, built once while the server loads and replicated
// whole to the clients. Positions are world units (Tiled pixels × 1.85, y up, each map centred on
// its world offset). Field order is the wire order.

#include "core/map/color.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace mechanics_core::map {

using engine::reflect::field;

// A capsule whose straight segment is 2 × half_length long; a circle has half_length 0. It carries
// no orientation: the collision stage stands it upright.
struct Capsule2d {
  float radius = 0.0f;
  float half_length = 0.0f;

  static constexpr std::string_view type_name = "Capsule2d";
  static constexpr auto fields() {
    return std::tuple{field("radius", &Capsule2d::radius), field("half_length", &Capsule2d::half_length)};
  }
  bool operator==(const Capsule2d&) const = default;
};

namespace obstacle_shape {

using Rectangle = engine::reflect::Newtype<"Rectangle", engine::Vec2>;
using Capsule2d = engine::reflect::Newtype<"Capsule2d", map::Capsule2d>;

}  // namespace obstacle_shape

// Variant order is the wire index: Rectangle 0, Capsule2d 1.
struct ObstacleShape : engine::reflect::Enum<obstacle_shape::Rectangle, obstacle_shape::Capsule2d> {
  using Enum::Enum;
  using Rectangle = obstacle_shape::Rectangle;
  using Capsule2d = obstacle_shape::Capsule2d;
  static constexpr std::string_view type_name = "ObstacleShape";
};

// A wall, centred on position.
struct Obstacle {
  ObstacleShape shape;
  engine::Vec2 position;

  static constexpr std::string_view type_name = "Obstacle";
  static constexpr auto fields() { return std::tuple{field("shape", &Obstacle::shape), field("position", &Obstacle::position)}; }
  bool operator==(const Obstacle&) const = default;
};

// A doorway to another map; also the component of the portal entities.
struct Portal {
  std::string target_map;  // the destination map's file name without ".tmx"
  engine::Vec2 position;   // centre
  engine::Vec2 size;       // full width and height
  engine::Vec2 spawn_position;  // where the traveller arrives

  static constexpr std::string_view type_name = "Portal";
  static constexpr auto fields() {
    return std::tuple{field("target_map", &Portal::target_map), field("position", &Portal::position),
                      field("size", &Portal::size), field("spawn_position", &Portal::spawn_position)};
  }
  bool operator==(const Portal&) const = default;
};

// A team's revive area; also the component of the revive-area entities.
struct Revive {
  uint32_t team_id = 0;
  engine::Vec2 position;  // centre
  engine::Vec2 size;      // full width and height

  static constexpr std::string_view type_name = "Revive";
  static constexpr auto fields() {
    return std::tuple{field("team_id", &Revive::team_id), field("position", &Revive::position), field("size", &Revive::size)};
  }
  bool operator==(const Revive&) const = default;
};

// Where something of a definition id appears: items, NPCs, monsters and buffs.
struct SpawnPoint {
  uint32_t id = 0;  // the bit pattern of the Tiled integer: −1 becomes 4294967295
  engine::Vec2 position;

  static constexpr std::string_view type_name = "SpawnPoint";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("id", &SpawnPoint::id), field("position", &SpawnPoint::position)}; }
  bool operator==(const SpawnPoint&) const = default;
};

// Where players of a team enter a round: team 0 is A, 1 is B.
struct TeamSpawnPoint {
  uint32_t team = 0;
  engine::Vec2 position;

  static constexpr std::string_view type_name = "TeamSpawnPoint";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{field("team", &TeamSpawnPoint::team), field("position", &TeamSpawnPoint::position)};
  }
  bool operator==(const TeamSpawnPoint&) const = default;
};

struct Chest {
  engine::Vec2 position;
  std::vector<SpawnPoint> items;

  static constexpr std::string_view type_name = "Chest";
  static constexpr auto fields() { return std::tuple{field("position", &Chest::position), field("items", &Chest::items)}; }
  bool operator==(const Chest&) const = default;
};

// Component of each map entity; never changed after it is built.
struct Map {
  std::string name;  // the TMX file name with ".tmx"
  std::string lvl_range;
  std::string title;
  float width = 0.0f;
  float height = 0.0f;
  float min_x = 0.0f;
  float min_y = 0.0f;
  Color color = Color::linear_white();
  std::vector<Obstacle> obstacles;
  std::vector<Portal> portals;
  std::vector<SpawnPoint> npcs;
  std::vector<TeamSpawnPoint> spawns;
  std::vector<SpawnPoint> monsters;
  std::vector<SpawnPoint> buffs;
  std::vector<Revive> revive;
  std::vector<Chest> chests;  // no layer fills it
  std::vector<SpawnPoint> items;

  static constexpr std::string_view type_name = "Map";
  static constexpr auto fields() {
    return std::tuple{field("name", &Map::name),           field("lvl_range", &Map::lvl_range),
                      field("title", &Map::title),         field("width", &Map::width),
                      field("height", &Map::height),       field("min_x", &Map::min_x),
                      field("min_y", &Map::min_y),         field("color", &Map::color),
                      field("obstacles", &Map::obstacles), field("portals", &Map::portals),
                      field("npcs", &Map::npcs),           field("spawns", &Map::spawns),
                      field("monsters", &Map::monsters),   field("buffs", &Map::buffs),
                      field("revive", &Map::revive),       field("chests", &Map::chests),
                      field("items", &Map::items)};
  }
  bool operator==(const Map&) const = default;

  // Inclusive on all four edges; a coordinate that is not a number is outside.
  bool contains(engine::Vec2 p) const {
    return min_x <= p.x && p.x <= min_x + width && min_y <= p.y && p.y <= min_y + height;
  }
};

// Server event to the one client whose player went through a portal.
struct MapChangeEvent {
  uint64_t player_id = 0;
  std::string map_name;  // the portal's target map, without ".tmx"
  std::string map_title;
  std::string map_lvl;
  engine::Vec2 spawn_position;
  engine::Vec2 map_offset;

  static constexpr std::string_view type_name = "MapChangeEvent";
  static constexpr auto fields() {
    return std::tuple{field("player_id", &MapChangeEvent::player_id), field("map_name", &MapChangeEvent::map_name),
                      field("map_title", &MapChangeEvent::map_title), field("map_lvl", &MapChangeEvent::map_lvl),
                      field("spawn_position", &MapChangeEvent::spawn_position),
                      field("map_offset", &MapChangeEvent::map_offset)};
  }
  bool operator==(const MapChangeEvent&) const = default;
};

}  // namespace mechanics_core::map
