/*
 * Checks the exact text that debug_string and the debug() wrapper give for described records,
 * enums, containers, scalars and engine values. The small types at the top describe themselves
 * through static members or a free describe function, and two of them bring a debug_fmt of their
 * own. The tests build values of these types, often nested in each other, and compare the finished
 * text with a literal. Nesting is the point of many rows: a map of effect vectors runs through
 * several kinds of formatting at once.
 */
#include "engine/fmt/debug.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/time/duration.hpp"

namespace game {

namespace reflect = engine::reflect;

// A record without a shape member prints its field names in braces. The names come from the
// strings in fields() and follow the order of that tuple.
struct GridPosition {
  int32_t x{};
  int32_t y{};
  static constexpr std::string_view type_name = "GridPosition";
  static constexpr auto fields() {
    return std::tuple{reflect::field("x", &GridPosition::x), reflect::field("y", &GridPosition::y)};
  }
};

struct InventorySlot {
  uint32_t item_id{};
  uint32_t quantity{};
  static constexpr std::string_view type_name = "InventorySlot";
  static constexpr auto fields() {
    return std::tuple{reflect::field("item_id", &InventorySlot::item_id),
                      reflect::field("quantity", &InventorySlot::quantity)};
  }
};

namespace game_state {
// With no fields() at all, the type's text is its bare name.
struct Loading {
  static constexpr std::string_view type_name = "Loading";
};
// Shape::Tuple leaves the field names out, so {1, 0} prints as "Live(1, 0)" although fields()
// still names round and wave.
struct Live {
  uint32_t round{};
  uint32_t wave{};
  static constexpr std::string_view type_name = "Live";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{reflect::field("round", &Live::round), reflect::field("wave", &Live::wave)};
  }
};
}  // namespace game_state

// The text is that of the alternative held and nothing more: a GameState holding Loading prints
// "Loading", without a mention of GameState. The inherited constructors allow the
// GameState{Loading{}} spelling used below.
struct GameState : reflect::Enum<game_state::Loading, game_state::Live> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "GameState";
};

namespace stat {
struct MagicalDefense {
  uint32_t amount{};
  static constexpr std::string_view type_name = "MagicalDefense";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{reflect::field("amount", &MagicalDefense::amount)}; }
};
}  // namespace stat
struct Stat : reflect::Enum<stat::MagicalDefense> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Stat";
};

namespace effect {
struct Debuff {
  // An enum as a field: its text lands directly inside Debuff's parentheses, which gives
  // "Debuff(MagicalDefense(10))" with neither Stat nor stat in it.
  Stat stat;
  static constexpr std::string_view type_name = "Debuff";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{reflect::field("stat", &Debuff::stat)}; }
};
struct Cost {
  int32_t delta{};
  static constexpr std::string_view type_name = "Cost";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{reflect::field("delta", &Cost::delta)}; }
};
struct Cooldown {
  // Printed in the debug form for floats, so a whole number here would keep its ".0", unlike the
  // integer in Cost.
  float delta{};
  static constexpr std::string_view type_name = "Cooldown";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{reflect::field("delta", &Cooldown::delta)}; }
};
}  // namespace effect
struct Effect : reflect::Enum<effect::Debuff, effect::Cost, effect::Cooldown> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Effect";
};

enum class ItemKind : uint8_t { Potion, Treasure };
// An enum class cannot hold static members, so its names come from a free function picked by the
// parameter's type; the value itself is not used. A value without an entry prints as its number,
// as the cast of 7 shows below.
constexpr auto describe(ItemKind) {
  return reflect::enumeration<ItemKind>("ItemKind", {{"Potion", ItemKind::Potion}, {"Treasure", ItemKind::Treasure}});
}

// An empty field tuple prints the name alone, without a pair of empty braces.
struct Empty {
  static constexpr std::string_view type_name = "Empty";
  static constexpr auto fields() { return std::tuple{}; }
};

// Shows how nested values look inside a record: the string keeps its quotes, an empty optional is
// written as None instead of being left out, and the enum values in the list print bare.
struct Names {
  std::string name;
  std::optional<std::string> title;
  std::vector<ItemKind> kinds;
  static constexpr std::string_view type_name = "Names";
  static constexpr auto fields() {
    return std::tuple{reflect::field("name", &Names::name), reflect::field("title", &Names::title),
                      reflect::field("kinds", &Names::kinds)};
  }
};

// An engine-style handle outside reflect, hooked in like the ECS entity.
struct Entity {
  uint32_t index;
  uint32_t generation;
};
// Appends to out and must not overwrite it, because the text may already hold the start of a
// larger value, as in "[3v1, 0v2]". It sits in Entity's own namespace, where argument-dependent
// lookup finds it.
void debug_fmt(std::string& out, const Entity& e) { out += fmt::format("{}v{}", e.index, e.generation); }

// A described record with its own debug text: the hook wins.
struct Secret {
  std::string value;
  static constexpr std::string_view type_name = "Secret";
  static constexpr auto fields() { return std::tuple{reflect::field("value", &Secret::value)}; }
};
// The record parameter has no name, so the stored value cannot reach the text even though fields()
// lists it.
void debug_fmt(std::string& out, const Secret&) { out += "Secret(***)"; }

}  // namespace game

namespace {

using engine::debug_string;

TEST(DebugText, RecordsEnumsAndContainers) {
  using namespace game;
  struct Case {
    // Owns its text, since debug_string's result is a temporary; the expected side is a literal
    // and needs no owner.
    std::string text;
    const char* expected;
  };
  // The set is written as {2, 1} but prints "{1, 2}", because std::set iterates in sorted order. A
  // tuple of one element keeps a trailing comma, "(3,)", while a tuple-shaped record of one field,
  // such as Cost(-5), has none.
  const Case cases[] = {
      {debug_string(GameState{game_state::Loading{}}), "Loading"},
      {debug_string(GameState{game_state::Live{1, 0}}), "Live(1, 0)"},
      {debug_string(Effect{effect::Debuff{Stat{game::stat::MagicalDefense{10}}}}), "Debuff(MagicalDefense(10))"},
      {debug_string(GridPosition{3, -2}), "GridPosition { x: 3, y: -2 }"},
      {debug_string(std::vector{InventorySlot{3, 1}}), "[InventorySlot { item_id: 3, quantity: 1 }]"},
      {debug_string(std::vector<InventorySlot>{}), "[]"},
      {debug_string(std::optional<int>(5)), "Some(5)"},
      {debug_string(std::optional<int>()), "None"},
      {debug_string(ItemKind::Treasure), "Treasure"},
      {debug_string(static_cast<ItemKind>(7)), "7"},
      {debug_string(std::map<uint32_t, std::vector<Effect>>{{2, {effect::Cost{-5}, effect::Cooldown{-0.5f}}}}),
       "{2: [Cost(-5), Cooldown(-0.5)]}"},
      {debug_string(std::set<int>{2, 1}), "{1, 2}"},
      {debug_string(std::array<uint8_t, 2>{1, 2}), "[1, 2]"},
      {debug_string(std::tuple<int, int>{3, -2}), "(3, -2)"},
      {debug_string(std::pair<std::string, bool>{"a", false}), "(\"a\", false)"},
      {debug_string(std::tuple<int>{3}), "(3,)"},
      {debug_string(std::tuple<>{}), "()"},
      {debug_string(Empty{}), "Empty"},
      {debug_string(Names{"Ann", std::nullopt, {ItemKind::Potion}}),
       "Names { name: \"Ann\", title: None, kinds: [Potion] }"},
      {debug_string(Entity{3, 1}), "3v1"},
      {debug_string(std::vector{Entity{3, 1}, Entity{0, 2}}), "[3v1, 0v2]"},
      {debug_string(Secret{"hunter2"}), "Secret(***)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(DebugText, Scalars) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // The 8-bit integers print as numbers, while char prints as a quoted character. ~u128{0} is
  // 2^128 - 1, and 2^127 cast to i128 is the lowest signed value. A quote is escaped only where it
  // is also the delimiter: the single quote in a char, the double quote in a string. The row with
  // the zero byte passes the length 7, as a plain literal would end at that byte. In the "bad" row
  // \xc3 would start a two-byte sequence, but the string ends there, so it prints as a raw byte.
  const Case cases[] = {
      {debug_string(true), "true"},
      {debug_string(int8_t{-128}), "-128"},
      {debug_string(uint8_t{255}), "255"},
      {debug_string(uint64_t{18446744073709551615u}), "18446744073709551615"},
      {debug_string(~engine::u128{0}), "340282366920938463463374607431768211455"},
      {debug_string(static_cast<engine::i128>(engine::u128{1} << 127)), "-170141183460469231731687303715884105728"},
      {debug_string(15.0f), "15.0"},
      {debug_string(1e16), "1e16"},
      {debug_string(-0.0f), "-0.0"},
      {debug_string('x'), "'x'"},
      {debug_string('\''), "'\\''"},
      {debug_string('"'), "'\"'"},
      {debug_string(U'é'), "'é'"},
      {debug_string(std::string("a\n")), "\"a\\n\""},
      {debug_string(std::string_view("say \"hi\"\t'now'\\")), "\"say \\\"hi\\\"\\t'now'\\\\\""},
      {debug_string(std::string("\x1b[0m\x7f")), "\"\\u{1b}[0m\\u{7f}\""},
      {debug_string(std::string("nul\0end", 7)), "\"nul\\0end\""},
      {debug_string(std::string("⚔️  Team")), "\"⚔️  Team\""},
      {debug_string(std::string("\xc2\x85")), "\"\\u{85}\""},                // C1 control
      {debug_string(std::string("bad\xff\xc3")), "\"bad\\xff\\xc3\""},       // not UTF-8
      {debug_string(std::string("\xed\xa0\x80")), "\"\\xed\\xa0\\x80\""},    // encoded surrogate
      {debug_string("literal"), "\"literal\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(DebugText, EngineValues) {
  EXPECT_EQ(debug_string(engine::Vec2{1.0f, -2.5f}), "Vec2(1.0, -2.5)");
  EXPECT_EQ(debug_string(engine::Vec3{1.0f, 2.0f, 0.0f}), "Vec3(1.0, 2.0, 0.0)");
  // from_xyz sets the translation alone, so the text also shows the identity rotation and the unit
  // scale.
  EXPECT_EQ(debug_string(engine::Transform::from_xyz(1.0f, 2.0f, 0.0f)),
            "Transform { translation: Vec3(1.0, 2.0, 0.0), rotation: Quat(0.0, 0.0, 0.0, 1.0), scale: Vec3(1.0, "
            "1.0, 1.0) }");
  // The text picks seconds and drops trailing zeros: 1500 ms becomes "1.5s".
  EXPECT_EQ(debug_string(engine::Duration::from_millis(1500)), "1.5s");
}

TEST(DebugText, FmtArgument) {
  std::vector<game::InventorySlot> items{{3, 1}, {4, 2}};
  EXPECT_EQ(fmt::format("Items before drop: {:?}", engine::debug(items)),
            "Items before drop: [InventorySlot { item_id: 3, quantity: 1 }, InventorySlot { item_id: 4, quantity: 2 }]");
  // Every component chooses its form by itself: 0.5 stays decimal while 1e-7, below 1e-4, takes an
  // exponent.
  EXPECT_EQ(fmt::format("at {}", engine::debug(engine::Vec2{0.5f, 1e-7f})), "at Vec2(0.5, 1e-7)");
  EXPECT_EQ(fmt::format("{:?} {}", engine::debug(2.0f), engine::debug(game::Entity{3, 1})), "2.0 3v1");
}

}  // namespace
