/*
 * Reads Tiled maps and their tilesets from XML into plain value types. A FileReader works on one
 * file: it parses the text, then walks down from the root, and each level builds its value from
 * the levels below. An external tileset gets a reader of its own, so that relative paths and
 * messages refer to the right file. Inside the reader a problem is thrown as a Failure and ends
 * the whole read; the public functions turn it into an Error, so no half-read map comes out.
 */
#include "engine/tiled/map.hpp"

#include "engine/tiled/files.hpp"
#include "engine/tiled/tile_data.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <concepts>
#include <exception>
#include <utility>

namespace engine::tiled {
namespace {

namespace fs = std::filesystem;

// Group layers and class properties nest; a file nesting deeper than this is refused rather than
// walked into a stack overflow.
constexpr int kMaxNesting = 64;

// Thrown inside the reader only; the public functions turn it into an Error.
struct Failure {
  // The finished text, file name included; the handlers pass it on or wrap it, and add no file
  // name themselves.
  std::string message;
};

// "<layer id="3" name="Ground">": how messages point at an element.
std::string describe(pugi::xml_node node) {
  // Takes in just the attributes that are there, so a tileset without a name reads <tileset
  // firstgid="1">.
  std::string out = fmt::format("<{}", node.name());
  for (const char* key : {"id", "firstgid", "name"}) {
    if (pugi::xml_attribute a = node.attribute(key)) out += fmt::format(" {}=\"{}\"", key, a.value());
  }
  return out + ">";
}

// Takes six or eight hex digits, with or without the '#'. Eight digits carry alpha in front:
// "#80ff0000" becomes 0x80ff0000, whose bytes at shifts 16, 8, 0 and 24 give red 255, green 0,
// blue 0, alpha 128. Six digits mean opaque.
std::optional<Color> parse_color(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops quietly at the first character that is no digit, so "12345g" is refused only
  // because the end is compared too.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  const auto byte = [&](int shift) { return static_cast<uint8_t>(value >> shift); };
  if (text.size() == 6) return Color{byte(16), byte(8), byte(0), 255};
  return Color{byte(16), byte(8), byte(0), byte(24)};
}

// The whole text must be the number: "12px", " 12", "+12" and a value too large for T all give
// nullopt, as does "-1" for an unsigned T.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if constexpr (std::floating_point<T>) {
    // from_chars also accepts "inf" and "nan" for floating types; they are kept out of positions
    // and sizes here.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

std::optional<bool> parse_bool(std::string_view text) {
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return std::nullopt;
}

// The words that complete "is not ..." in the message of parse().
template <class T>
constexpr std::string_view kind_of() {
  if constexpr (std::floating_point<T>) {
    return "a number";
  } else if constexpr (std::unsigned_integral<T>) {
    return "a whole number of at least 0";
  } else {
    return "a whole number";
  }
}

// Reads one TMX or TSX file. Every failure names the file and the element it was found in.
class FileReader {
 public:
  // `root`: the folder the files it names must stay in; empty: the file's own folder.
  FileReader(fs::path file, fs::path root) : file_(std::move(file)), root_(std::move(root)) {
    // Uses file_, since the parameter `file` has been moved from by now. file_ must also stay
    // declared before root_.
    if (root_.empty()) root_ = file_.parent_path();
  }

  // The nodes are only handles into `doc`, so `doc` has to live until the walk is over. The Map
  // copies the strings it takes and does not depend on it afterwards.
  Map map(std::string_view text) {
    pugi::xml_document doc;
    pugi::xml_node root = load(doc, text, "map");
    Map map;
    map.version = root.attribute("version").value();
    map.orientation = orientation(root);
    map.render_order = render_order(root);
    map.width = required<uint32_t>(root, "width");
    map.height = required<uint32_t>(root, "height");
    map.tile_width = required<uint32_t>(root, "tilewidth");
    map.tile_height = required<uint32_t>(root, "tileheight");
    map.infinite = flag(root, "infinite", false);
    map.next_layer_id = number<uint32_t>(root, "nextlayerid", 0);
    map.next_object_id = number<uint32_t>(root, "nextobjectid", 0);
    map.background_color = color(root, "backgroundcolor");
    map.properties = properties(root);
    // Must be set before the loop below: tile_layer() reads it to choose between one block of
    // tiles and chunks.
    infinite_ = map.infinite;
    // Tilesets and layers keep their file order; children of other kinds are skipped without an
    // error.
    for (pugi::xml_node child : root.children()) {
      if (std::string_view(child.name()) == "tileset") {
        map.tilesets.push_back(map_tileset(child));
      } else if (is_layer(child)) {
        map.layers.push_back(layer(child, 0));
      }
    }
    return map;
  }

  // A ".tsx" file: a <tileset> root whose images are relative to the tsx file.
  Tileset external_tileset(std::string_view text) {
    pugi::xml_document doc;
    // The result has no first_gid or source yet, as those belong to the map that refers to the
    // file; map_tileset() fills them in.
    return tileset(load(doc, text, "tileset"));
  }

 private:
  // Every failure goes through here or the overload below, except an unreadable tileset file,
  // whose message names its path already. It never returns, so callers may use a checked value
  // straight after it.
  [[noreturn]] void fail(std::string_view what) const {
    throw Failure{fmt::format("{}: {}", file_.generic_string(), what)};
  }
  [[noreturn]] void fail(pugi::xml_node node, std::string_view what) const {
    fail(fmt::format("{}: {}", describe(node), what));
  }

  // `doc` belongs to the caller because the returned node points into it.
  pugi::xml_node load(pugi::xml_document& doc, std::string_view text, const char* root_name) const {
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
      // Turns the parser's byte offset into a line and column, both counted from 1. With offset 8
      // and one newline before it, at index 5, the line is 1 + 1 = 2 and the column 8 - 6 + 1 = 3.
      // Columns count bytes, not characters.
      const auto offset = static_cast<std::size_t>(std::max<ptrdiff_t>(parsed.offset, 0));
      const std::string_view before = text.substr(0, offset);
      const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
      const std::size_t line_start = before.rfind('\n');
      const std::size_t column = offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
      fail(fmt::format("not valid XML at line {}, column {}: {}", line, column, parsed.description()));
    }
    pugi::xml_node root = doc.document_element();
    // Catches a well-formed file of the wrong sort, such as a tileset given as a map.
    if (std::string_view(root.name()) != root_name) {
      fail(fmt::format("the document is <{}>, expected <{}>", root.name(), root_name));
    }
    return root;
  }

  // --- attributes ------------------------------------------------------------------------------

  template <class T>
  T parse(pugi::xml_node node, pugi::xml_attribute a) const {
    std::optional<T> value = parse_number<T>(a.value());
    if (!value) fail(node, fmt::format("{}=\"{}\" is not {}", a.name(), a.value(), kind_of<T>()));
    return *value;
  }

  // The fallback stands in for a missing attribute only; one that is present but malformed, even
  // empty, is an error.
  template <class T>
  T number(pugi::xml_node node, const char* name, T fallback) const {
    pugi::xml_attribute a = node.attribute(name);
    return a ? parse<T>(node, a) : fallback;
  }

  template <class T>
  T required(pugi::xml_node node, const char* name) const {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) fail(node, fmt::format("the attribute {} is missing", name));
    return parse<T>(node, a);
  }

  // As with number(), a value that is present but unreadable fails and does not fall back.
  bool flag(pugi::xml_node node, const char* name, bool fallback) const {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return fallback;
    std::optional<bool> value = parse_bool(a.value());
    if (!value) fail(node, fmt::format("{}=\"{}\" is not 0 or 1", name, a.value()));
    return *value;
  }

  // nullopt means that the attribute is missing. An empty value is an error here, unlike in a
  // property of type color.
  std::optional<Color> color(pugi::xml_node node, const char* name) const {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return std::nullopt;
    std::optional<Color> value = parse_color(a.value());
    if (!value) fail(node, fmt::format("{}=\"{}\" is not a colour (#RRGGBB or #AARRGGBB)", name, a.value()));
    return value;
  }

  // pugixml gives "" for a missing attribute, so missing and empty both mean orthogonal. An
  // unknown name fails, since drawing the map in another layout would be wrong.
  Orientation orientation(pugi::xml_node node) const {
    const std::string_view text = node.attribute("orientation").value();
    if (text == "orthogonal" || text.empty()) return Orientation::Orthogonal;
    if (text == "isometric") return Orientation::Isometric;
    if (text == "staggered") return Orientation::Staggered;
    if (text == "hexagonal") return Orientation::Hexagonal;
    fail(node, fmt::format("unknown orientation \"{}\"", text));
  }

  // Missing or empty means right-down.
  RenderOrder render_order(pugi::xml_node node) const {
    const std::string_view text = node.attribute("renderorder").value();
    if (text == "right-down" || text.empty()) return RenderOrder::RightDown;
    if (text == "right-up") return RenderOrder::RightUp;
    if (text == "left-down") return RenderOrder::LeftDown;
    if (text == "left-up") return RenderOrder::LeftUp;
    fail(node, fmt::format("unknown render order \"{}\"", text));
  }

  // --- properties ------------------------------------------------------------------------------

  Properties properties(pugi::xml_node owner, int depth = 0) const {
    // A missing <properties> element acts as an empty one in pugixml, so the result is simply
    // empty. File order and repeated names are kept.
    Properties out;
    for (pugi::xml_node p : owner.child("properties").children("property")) out.push_back(property(owner, p, depth));
    return out;
  }

  // `owner` is the element that holds the property and serves the messages only. `depth` is the
  // number of class values around this property.
  Property property(pugi::xml_node owner, pugi::xml_node node, int depth) const {
    Property p;
    p.name = node.attribute("name").value();
    p.property_type = node.attribute("propertytype").value();
    // A property without a type is a string.
    const std::string_view type = node.attribute("type") ? node.attribute("type").value() : "string";
    // Multi-line strings are written as the element's text instead of a value attribute.
    const pugi::xml_attribute value_attribute = node.attribute("value");
    // The attribute wins whenever it exists, even when empty; the element's text is read only
    // without it.
    const std::string_view text = value_attribute ? value_attribute.value() : node.child_value();
    // Throws each time it is called, which is why the branches below can dereference their
    // optional right after the check.
    const auto bad = [&](std::string_view expected) {
      fail(owner, fmt::format("property \"{}\" of type {}: \"{}\" is not {}", p.name, type, text, expected));
    };

    if (type == "string") {
      p.value = std::string(text);
    } else if (type == "int") {
      std::optional<int32_t> v = parse_number<int32_t>(text);
      if (!v) bad("a 32-bit whole number");
      p.value = *v;
    } else if (type == "float") {
      std::optional<float> v = parse_number<float>(text);
      if (!v) bad("a number");
      p.value = *v;
    } else if (type == "bool") {
      std::optional<bool> v = parse_bool(text);
      if (!v) bad("true or false");
      p.value = *v;
    } else if (type == "color") {
      // The editor writes an unset colour as the empty text.
      std::optional<Color> v = text.empty() ? Color{0, 0, 0, 0} : parse_color(text);
      if (!v) bad("a colour (#RRGGBB or #AARRGGBB)");
      p.value = *v;
    } else if (type == "file") {
      p.value = FileRef{std::string(text)};
    } else if (type == "object") {
      // An empty reference is read as id 0, not as an error.
      std::optional<uint32_t> v = text.empty() ? 0u : parse_number<uint32_t>(text);
      if (!v) bad("an object id");
      p.value = ObjectRef{*v};
    } else if (type == "class") {
      // Depth starts at 0 and the limit is 64, so 64 classes within one another pass and the 65th
      // is refused.
      if (depth >= kMaxNesting) fail(owner, fmt::format("property \"{}\" nests classes too deeply", p.name));
      // The class property itself becomes the owner of its members, which sit in a <properties>
      // element of its own.
      p.value = ClassValue{properties(node, depth + 1)};
    } else {
      fail(owner, fmt::format("property \"{}\" has the unknown type \"{}\"", p.name, type));
    }
    return p;
  }

  // --- tilesets --------------------------------------------------------------------------------

  std::optional<Image> image(pugi::xml_node owner) const {
    // Serves tilesets, single tiles and image layers; all three may come without an image.
    pugi::xml_node node = owner.child("image");
    if (!node) return std::nullopt;
    Image image;
    image.source = node.attribute("source").value();
    if (image.source.empty()) return std::nullopt;  // an image layer whose image was cleared
    // `source` stays as written, while `path` is resolved from the folder of the file being read:
    // "../img/a.png" in "tilesets/ground.tsx" gives "img/a.png".
    image.path = (file_.parent_path() / image.source).lexically_normal();
    image.width = number<uint32_t>(node, "width", 0);
    image.height = number<uint32_t>(node, "height", 0);
    image.transparent = color(node, "trans");
    return image;
  }

  // Shared by embedded and external tilesets, so it sets neither first_gid nor source. Missing
  // sizes and counts become 0.
  Tileset tileset(pugi::xml_node node) const {
    Tileset t;
    t.name = node.attribute("name").value();
    t.tile_width = number<uint32_t>(node, "tilewidth", 0);
    t.tile_height = number<uint32_t>(node, "tileheight", 0);
    t.spacing = number<uint32_t>(node, "spacing", 0);
    t.margin = number<uint32_t>(node, "margin", 0);
    t.tile_count = number<uint32_t>(node, "tilecount", 0);
    t.columns = number<uint32_t>(node, "columns", 0);
    t.image = image(node);
    t.properties = properties(node);
    for (pugi::xml_node tile : node.children("tile")) {
      TileData data;
      // The id is the one thing a tile entry must have.
      data.id = required<uint32_t>(tile, "id");
      // Takes "type" if the attribute exists, even empty, and otherwise "class".
      data.type = tile.attribute(tile.attribute("type") ? "type" : "class").value();
      data.properties = properties(tile);
      data.image = image(tile);
      t.tiles.push_back(std::move(data));
    }
    return t;
  }

  // Handles both forms: a tileset written inside the map, and a reference to a file of its own.
  // firstgid is on the map's element in either case.
  Tileset map_tileset(pugi::xml_node node) const {
    const uint32_t first_gid = required<uint32_t>(node, "firstgid");
    // Gid 0 stands for no tile, so no tileset may start there.
    if (first_gid == 0) fail(node, "firstgid must be at least 1");
    pugi::xml_attribute source = node.attribute("source");
    if (!source) {
      Tileset t = tileset(node);
      t.first_gid = first_gid;
      return t;
    }

    // Checked before the file is opened. The check runs against root_, which may lie above the
    // map's folder, so a sibling folder can be allowed.
    if (std::optional<std::string_view> problem = unsafe_relative_path(source.value(), file_.parent_path(), root_)) {
      fail(node, fmt::format("the tileset source \"{}\" {}; refused", source.value(), *problem));
    }
    const fs::path path = (file_.parent_path() / source.value()).lexically_normal();
    try {
      Result<std::string> text = read_text_file(path);
      // Thrown into the handler below, so that a missing file and a malformed one are reported
      // alike.
      if (!text) throw Failure{text.error().message};
      // The new reader gets the tsx file's own path, which its images are resolved from, but the
      // same root. It reads just a tileset and follows no further source, so files cannot refer to
      // each other in a circle.
      Tileset t = FileReader(path, root_).external_tileset(*text);
      t.first_gid = first_gid;
      t.source = source.value();
      return t;
    } catch (const Failure& inner) {
      // Puts the map's file and element in front of the inner message, which names the tsx file:
      // the reader sees both where it was referred to and what is wrong in it.
      fail(node, fmt::format("external tileset \"{}\": {}", source.value(), inner.message));
    }
  }

  // --- layers ----------------------------------------------------------------------------------

  static bool is_layer(pugi::xml_node node) {
    const std::string_view name = node.name();
    return name == "layer" || name == "objectgroup" || name == "imagelayer" || name == "group";
  }

  // Reads the attributes common to all kinds first, then the content by element name. `depth` is
  // the number of groups around this layer.
  Layer layer(pugi::xml_node node, int depth) const {
    Layer l;
    l.id = number<uint32_t>(node, "id", 0);
    l.name = node.attribute("name").value();
    l.visible = flag(node, "visible", true);
    l.opacity = number<float>(node, "opacity", 1.0f);
    l.offset_x = number<float>(node, "offsetx", 0.0f);
    l.offset_y = number<float>(node, "offsety", 0.0f);
    l.tint = color(node, "tintcolor");
    l.properties = properties(node);

    const std::string_view kind = node.name();
    if (kind == "layer") {
      l.content = tile_layer(node);
    } else if (kind == "objectgroup") {
      l.content = object_layer(node);
    } else if (kind == "imagelayer") {
      l.content = ImageLayer{image(node), flag(node, "repeatx", false), flag(node, "repeaty", false)};
    } else {
      // Only groups get this far, because callers pass just the elements is_layer() accepts. The
      // check comes before the recursion, so the stack stays bounded.
      if (depth >= kMaxNesting) fail(node, "group layers nest too deeply");
      GroupLayer group;
      for (pugi::xml_node child : node.children()) {
        if (is_layer(child)) group.layers.push_back(layer(child, depth + 1));
      }
      l.content = std::move(group);
    }
    return l;
  }

  // Fills either `tiles` or `chunks`, never both, according to infinite_. A missing <data> is an
  // error in both cases.
  TileLayer tile_layer(pugi::xml_node node) const {
    TileLayer t;
    t.width = required<uint32_t>(node, "width");
    t.height = required<uint32_t>(node, "height");
    pugi::xml_node data = node.child("data");
    if (!data) fail(node, "the tile layer has no <data>");
    if (!infinite_) {
      t.tiles = tiles(node, data, t.width, t.height);
      return t;
    }
    for (pugi::xml_node chunk : data.children("chunk")) {
      Chunk c;
      // Signed, as an infinite map also reaches left of and above its origin.
      c.x = required<int32_t>(chunk, "x");
      c.y = required<int32_t>(chunk, "y");
      c.width = required<uint32_t>(chunk, "width");
      c.height = required<uint32_t>(chunk, "height");
      // Passes the layer for the messages and the chunk as the holder of the tiles.
      c.tiles = tiles(node, chunk, c.width, c.height);
      t.chunks.push_back(std::move(c));
    }
    return t;
  }

  // The tiles of a <data> or <chunk> element, whose encoding sits on the <data> element.
  std::vector<TileRef> tiles(pugi::xml_node layer, pugi::xml_node holder, uint32_t width, uint32_t height) const {
    pugi::xml_node data = std::string_view(holder.name()) == "data" ? holder : holder.parent();
    const std::string_view encoding = data.attribute("encoding").value();
    const std::string_view compression = data.attribute("compression").value();
    // A chunk has no id or name to be described by, so messages give its layer and its position.
    const std::string where = std::string_view(holder.name()) == "chunk"
                                  ? fmt::format("{}: chunk at ({}, {})", describe(layer), holder.attribute("x").value(),
                                                holder.attribute("y").value())
                                  : describe(layer);
    if (encoding.empty()) {
      // Without an encoding the tiles are XML elements, which leaves nothing that could be
      // compressed.
      if (!compression.empty()) fail(fmt::format("{}: tile data without encoding cannot be compressed", where));
      return xml_tiles(where, holder, width, height);
    }

    Encoding e{};
    if (encoding == "csv") {
      e = Encoding::Csv;
    } else if (encoding == "base64") {
      e = Encoding::Base64;
    } else {
      fail(fmt::format("{}: unknown tile data encoding \"{}\"", where, encoding));
    }
    Compression c{};
    if (compression.empty()) {
      c = Compression::None;
    } else if (compression == "zlib") {
      c = Compression::Zlib;
    } else if (compression == "gzip") {
      c = Compression::Gzip;
    } else if (compression == "zstd") {
      c = Compression::Zstd;
    } else {
      fail(fmt::format("{}: unknown tile data compression \"{}\"", where, compression));
    }
    // The text comes from the holder, so each chunk is decoded by itself with its own width and
    // height.
    Result<std::vector<TileRef>> decoded = decode_tiles(holder.child_value(), e, c, width, height);
    if (!decoded) fail(fmt::format("{}: {}", where, decoded.error().message));
    return std::move(decoded).value();
  }

  // The oldest layout: one <tile gid="..."/> element per tile.
  std::vector<TileRef> xml_tiles(const std::string& where, pugi::xml_node holder, uint32_t width, uint32_t height) const {
    // Multiplied in 64 bits: 65536 × 65536 is 4294967296, which would wrap to 0 in 32 bits and let
    // an empty layer pass.
    const uint64_t count = uint64_t{width} * height;
    std::vector<TileRef> out;
    for (pugi::xml_node tile : holder.children("tile")) {
      // Tested before the push, so surplus elements end the read at once and the list never
      // outgrows the stated size.
      if (out.size() == count) fail(fmt::format("{}: tile data holds more than {} tiles ({} × {})", where, count, width, height));
      // A <tile> without a gid counts as gid 0 and still takes its place in the row.
      out.push_back(decode_gid(number<uint32_t>(tile, "gid", 0)));
    }
    // Too few tiles are refused as well, since lookups compute row * width + column and rely on a
    // full block.
    if (out.size() != count) {
      fail(fmt::format("{}: tile data holds {} tiles, expected {} ({} × {})", where, out.size(), count, width, height));
    }
    return out;
  }

  ObjectLayer object_layer(pugi::xml_node node) const {
    ObjectLayer layer;
    layer.color = color(node, "color");
    const std::string_view order = node.attribute("draworder").value();
    // A missing or empty draw order keeps the default, top-down.
    if (order == "index") {
      layer.draw_order = DrawOrder::Index;
    } else if (order != "topdown" && !order.empty()) {
      fail(node, fmt::format("unknown draw order \"{}\"", order));
    }
    for (pugi::xml_node o : node.children("object")) layer.objects.push_back(object(o));
    return layer;
  }

  Object object(pugi::xml_node node) const {
    // Refused rather than read without the template, because values left to the template would
    // turn silently into the defaults below.
    if (pugi::xml_attribute t = node.attribute("template")) {
      fail(node, fmt::format("the object uses the template \"{}\"; templates are not supported, detach it", t.value()));
    }
    Object o;
    o.id = number<uint32_t>(node, "id", 0);
    o.name = node.attribute("name").value();
    o.type = node.attribute(node.attribute("type") ? "type" : "class").value();
    o.x = number<float>(node, "x", 0.0f);
    o.y = number<float>(node, "y", 0.0f);
    o.width = number<float>(node, "width", 0.0f);
    o.height = number<float>(node, "height", 0.0f);
    o.rotation = number<float>(node, "rotation", 0.0f);
    o.visible = flag(node, "visible", true);
    // An object without a gid reads as 0, the value for no tile.
    o.tile = decode_gid(number<uint32_t>(node, "gid", 0));
    o.properties = properties(node);
    // The first shape element found in this order decides. With none of them the object stays a
    // Rectangle, which goes for tile objects too.
    if (node.child("ellipse")) {
      o.shape = Ellipse{};
    } else if (node.child("point")) {
      o.shape = Point{};
    } else if (pugi::xml_node polygon = node.child("polygon")) {
      o.shape = Polygon{points(node, polygon)};
    } else if (pugi::xml_node polyline = node.child("polyline")) {
      o.shape = Polyline{points(node, polyline)};
    } else if (pugi::xml_node text = node.child("text")) {
      o.shape = Text{text.child_value()};
    }
    return o;
  }

  // "0,0 32,0 32,-16": pairs separated by spaces.
  std::vector<Vec2> points(pugi::xml_node object, pugi::xml_node shape) const {
    // Cuts one pair off the front per round: "0,0 32,0" gives "0,0" and leaves "32,0", then gives
    // "32,0" and leaves nothing. A missing or empty attribute gives no points.
    std::vector<Vec2> out;
    std::string_view text = shape.attribute("points").value();
    while (!text.empty()) {
      const std::size_t space = text.find_first_of(" \t\r\n");
      const std::string_view pair = text.substr(0, space);
      text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
      // Two separators in a row, or one at the start, leave an empty piece that is not an error.
      if (pair.empty()) continue;
      const std::size_t comma = pair.find(',');
      // Without a comma both numbers are missing and the point is refused. "1,2,3" is refused too,
      // because "2,3" is not a number.
      std::optional<float> x = comma == std::string_view::npos ? std::nullopt : parse_number<float>(pair.substr(0, comma));
      std::optional<float> y = comma == std::string_view::npos ? std::nullopt : parse_number<float>(pair.substr(comma + 1));
      if (!x || !y) fail(object, fmt::format("<{}> point \"{}\" is not x,y", shape.name(), pair));
      out.push_back(Vec2{*x, *y});
    }
    return out;
  }

  // Names the file in messages, and its folder is the base for relative paths.
  fs::path file_;
  fs::path root_;
  // Set by map(); a reader used for a tileset leaves it alone, as it meets no layers.
  bool infinite_ = false;
};

}  // namespace

// The text is already in memory; `path` is not opened but serves messages, relative paths and the
// default root. External tilesets are still read from disk.
Result<Map> parse_map(std::string_view tmx, const fs::path& path, const fs::path& root) {
  try {
    return FileReader(path, root).map(tmx);
  } catch (const Failure& failure) {
    return Error{failure.message};
  } catch (const std::exception& e) {
    // Exceptions from the libraries do not know the file, so its name is added here.
    return Error{fmt::format("{}: {}", path.generic_string(), e.what())};
  }
}

// The read error names the path already and is passed on unchanged.
Result<Map> read_map(const fs::path& path, const fs::path& root) {
  Result<std::string> text = read_text_file(path);
  if (!text) return text.error();
  return parse_map(*text, path, root);
}

// Finds the tileset with the highest first_gid not above `gid`, in whatever order they are listed.
// With first gids 1 and 101, gid 100 gives the first and gid 150 the second. There is no upper
// limit, so a gid past the last tile still gives the last tileset; gid 0 gives nullptr. The
// pointer leads into `map` and lasts only as long as its tilesets stay unchanged.
const Tileset* tileset_for(const Map& map, uint32_t gid) {
  const Tileset* best = nullptr;
  for (const Tileset& t : map.tilesets) {
    if (gid != 0 && t.first_gid <= gid && (best == nullptr || t.first_gid > best->first_gid)) best = &t;
  }
  return best;
}

}  // namespace engine::tiled
