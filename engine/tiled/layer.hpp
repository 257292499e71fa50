#pragma once
// The layers of a map: tile layers, object layers, image layers and group layers holding more
// layers, each with the attributes every layer has.

#include "engine/math/vec.hpp"
#include "engine/tiled/property.hpp"
#include "engine/tiled/tile.hpp"
#include "engine/tiled/tileset.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine::tiled {

// ---------------------------------------------------------------------------------------------
// Objects. Positions and sizes are in pixels from the map's top-left corner, y down, as written.

struct Rectangle {
  bool operator==(const Rectangle&) const = default;
};
struct Ellipse {
  bool operator==(const Ellipse&) const = default;
};
struct Point {
  bool operator==(const Point&) const = default;
};
struct Polygon {
  std::vector<Vec2> points;  // relative to the object's x, y
  bool operator==(const Polygon&) const = default;
};
struct Polyline {
  std::vector<Vec2> points;  // relative to the object's x, y
  bool operator==(const Polyline&) const = default;
};
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};

using Shape = std::variant<Rectangle, Ellipse, Point, Polygon, Polyline, Text>;

struct Object {
  uint32_t id = 0;
  std::string name;
  std::string type;  // "type", or "class" as some editor versions write it
  float x = 0.0f;    // top-left corner; for tile objects the bottom-left
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float rotation = 0.0f;  // degrees, clockwise
  bool visible = true;
  TileRef tile;  // a tile object's tile; empty otherwise (then the shape is a Rectangle)
  Shape shape = Rectangle{};
  Properties properties;
  bool operator==(const Object&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Layers

// A block of tiles of an infinite map, placed in tile coordinates.
struct Chunk {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<TileRef> tiles;  // row by row, width × height
  bool operator==(const Chunk&) const = default;
};

struct TileLayer {
  uint32_t width = 0;  // in tiles
  uint32_t height = 0;
  std::vector<TileRef> tiles;  // row by row from the top-left, width × height; empty on infinite maps
  std::vector<Chunk> chunks;   // infinite maps only

  const TileRef& at(uint32_t column, uint32_t row) const { return tiles[std::size_t{row} * width + column]; }
  bool operator==(const TileLayer&) const = default;
};

enum class DrawOrder : uint8_t { TopDown, Index };

struct ObjectLayer {
  std::optional<Color> color;
  DrawOrder draw_order = DrawOrder::TopDown;
  std::vector<Object> objects;  // in file order
  bool operator==(const ObjectLayer&) const = default;
};

struct ImageLayer {
  std::optional<Image> image;
  bool repeat_x = false;
  bool repeat_y = false;
  bool operator==(const ImageLayer&) const = default;
};

struct Layer;

struct GroupLayer {
  std::vector<Layer> layers;  // in file order
  bool operator==(const GroupLayer&) const;
};

struct Layer {
  uint32_t id = 0;
  std::string name;
  bool visible = true;
  float opacity = 1.0f;
  float offset_x = 0.0f;  // pixels
  float offset_y = 0.0f;
  std::optional<Color> tint;
  Properties properties;
  std::variant<TileLayer, ObjectLayer, ImageLayer, GroupLayer> content;

  // The content when it is of that kind, else nullptr: `if (auto* objects = layer.as<ObjectLayer>())`.
  template <class Kind>
  const Kind* as() const { return std::get_if<Kind>(&content); }
  bool operator==(const Layer&) const = default;
};

// Written out rather than defaulted: clang 16 crashes on a defaulted comparison of a record that holds
// a vector of a record that holds itself.
inline bool GroupLayer::operator==(const GroupLayer& other) const { return layers == other.layers; }

}  // namespace engine::tiled
