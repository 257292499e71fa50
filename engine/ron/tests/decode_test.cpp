/*
 * Feeds short RON texts through from_str and compares the outcome with an expected value or with
 * the full error message, position included. The sample records describe themselves with static
 * members (type_name, fields(), sometimes shape or not_in_files) and the plain enums with a
 * describe overload; those descriptions decide which texts are accepted. Tables drive much of the
 * work: expect_reads takes pairs of text and value, expect_rejects pairs of text and message.
 * Since from_str parses before it decodes, an expected message may come from either step. The
 * tests share no mutable state: potion is a constant, copied before it is changed.
 */
#include "engine/ron/ron.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// Small records shaped like the game's content: a plain enum, a data enum with every payload
// kind, a record with optional and file-less fields, a tuple record, a newtype and a unit record.
namespace sample {

using engine::reflect::field;

enum class Kind : uint8_t { Consumable, Equipment, Treasure };
// The parameter has no name because only its type matters: it selects this overload for Kind. The
// strings are the spellings accepted in a text, and their order is the order in which an unknown
// variant error lists them.
constexpr auto describe(Kind) {
  return engine::reflect::enumeration<Kind>(
      "Kind", {{"Consumable", Kind::Consumable}, {"Equipment", Kind::Equipment}, {"Treasure", Kind::Treasure}});
}

// One variant is called None, the word that also stands for an absent optional, so the type being
// read has to settle which of the two is meant.
enum class PoolKind : uint8_t { Health, Mana, Stamina, None };
constexpr auto describe(PoolKind) {
  return engine::reflect::enumeration<PoolKind>("PoolKind", {{"Health", PoolKind::Health},
                                                             {"Mana", PoolKind::Mana},
                                                             {"Stamina", PoolKind::Stamina},
                                                             {"None", PoolKind::None}});
}

namespace stat {
// A tuple shape with a single field makes this a newtype: it is written Speed(10), and the field
// name amount does not appear in the text.
struct Speed {
  uint32_t amount{};
  static constexpr std::string_view type_name = "Speed";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("amount", &Speed::amount)}; }
  bool operator==(const Speed&) const = default;
};
// Holds the same member as Speed and is told apart from it only by type_name, so Evasion(2) and
// Speed(2) are different values of Stat.
struct Evasion {
  uint32_t amount{};
  static constexpr std::string_view type_name = "Evasion";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("amount", &Evasion::amount)}; }
  bool operator==(const Evasion&) const = default;
};
}  // namespace stat

// The variants are record types, and the variant names in a text are their type_name strings, so
// Speed(10) picks stat::Speed. The inherited constructors let a test write
// effect::Buff{stat::Speed{10}} without naming Stat.
struct Stat : engine::reflect::Enum<stat::Speed, stat::Evasion> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Stat";
};

// No shape is declared, so this record is read by field name, in either order. Both fields are
// required: (duration: 1.5) fails for lack of interval.
struct TimedSpec {
  float duration{};
  float interval{};
  static constexpr std::string_view type_name = "TimedSpec";
  static constexpr auto fields() {
    return std::tuple{field("duration", &TimedSpec::duration), field("interval", &TimedSpec::interval)};
  }
  bool operator==(const TimedSpec&) const = default;
};

// A newtype record: Meters(2.5).
struct Meters {
  float value{};
  static constexpr std::string_view type_name = "Meters";
  // With this shape the text is Meters(2.5) or (2.5). Under unwrap_newtypes the wrapper
  // disappears, so 2.5 alone is read and Meters(2.5) is refused.
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("value", &Meters::value)}; }
  bool operator==(const Meters&) const = default;
};

namespace effect {
// As a variant it needs exactly one value: Damage(5) reads, while Damage() and Damage(5, 6) are
// refused with the count that was found.
struct Damage {  // newtype holding a number
  uint32_t amount{};
  static constexpr std::string_view type_name = "Damage";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("amount", &Damage::amount)}; }
  bool operator==(const Damage&) const = default;
};
// The inner value is a bare variant name, as in Heal(Mana). A lone Heal is refused, so the payload
// is not filled in with a default.
struct Heal {  // newtype holding a plain enum
  PoolKind pool{};
  static constexpr std::string_view type_name = "Heal";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("pool", &Heal::pool)}; }
  bool operator==(const Heal&) const = default;
};
// Two enums nest here: Buff(Speed(10)) resolves Buff against Effect, then Speed against Stat. An
// error in the inner step names Stat, as for Buff(Speed).
struct Buff {  // newtype holding a data enum
  Stat stat{};
  static constexpr std::string_view type_name = "Buff";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("stat", &Buff::stat)}; }
  bool operator==(const Buff&) const = default;
};
// By default the struct keeps its own parentheses: Timed((duration: 1.5, interval: 0.5)). Under
// unwrap_variant_newtypes the fields stand directly inside the variant's parentheses, and the
// doubled form is then refused.
struct Timed {  // newtype holding a struct
  TimedSpec timing{};
  static constexpr std::string_view type_name = "Timed";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("timing", &Timed::timing)}; }
  bool operator==(const Timed&) const = default;
};
// Two wrappers around one float, written Reach(Meters(3)) by default. Either unwrap_newtypes or
// unwrap_variant_newtypes removes the Meters layer, leaving Reach(3).
struct Reach {  // newtype holding a newtype
  Meters distance{};
  static constexpr std::string_view type_name = "Reach";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("distance", &Reach::distance)}; }
  bool operator==(const Reach&) const = default;
};
// The payload is positional, as in Push(1.0, -2), and neither value can be left out: Push(1.0) is
// refused for needing 2 values.
struct Push {  // tuple variant
  float x{};
  float y{};
  static constexpr std::string_view type_name = "Push";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("x", &Push::x), field("y", &Push::y)}; }
  bool operator==(const Push&) const = default;
};
// Without a tuple shape the payload is named, so Move(dy: -1, dx: 2) gives dx 2 and dy -1, and the
// positional Move(1, 2) is refused.
struct Move {  // struct variant
  int32_t dx{};
  int32_t dy{};
  static constexpr std::string_view type_name = "Move";
  static constexpr auto fields() { return std::tuple{field("dx", &Move::dx), field("dy", &Move::dy)}; }
  bool operator==(const Move&) const = default;
};
// With neither fields nor a shape the variant is a bare word. Control() is refused, although the
// unit record Loading accepts Loading().
struct Control {  // unit variant
  static constexpr std::string_view type_name = "Control";
  bool operator==(const Control&) const = default;
};
}  // namespace effect

// The order of the alternatives is the order in which an unknown variant error lists the names, so
// reordering them changes the message expected for Freeze(2).
struct Effect : engine::reflect::Enum<effect::Damage, effect::Heal, effect::Buff, effect::Timed, effect::Reach,
                                      effect::Push, effect::Move, effect::Control> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Effect";
};

struct Pool {
  uint32_t current{};
  uint32_t regen{};
  uint32_t max{};
  // A nonzero start lets the test tell a kept value from a zeroed one.
  uint32_t regen_accumulator = 7;  // run-time state, never in files
  static constexpr std::string_view type_name = "Pool";
  // Repeats the name used in fields(). A field listed here may be absent without an error, and a
  // value written for it in a text is ignored.
  static constexpr std::array<std::string_view, 1> not_in_files{"regen_accumulator"};
  static constexpr auto fields() {
    return std::tuple{field("current", &Pool::current), field("regen", &Pool::regen), field("max", &Pool::max),
                      field("regen_accumulator", &Pool::regen_accumulator)};
  }
  // Compares regen_accumulator as well, so a reader that stored the 99 from a text would fail the
  // test.
  bool operator==(const Pool&) const = default;
};

// Fields that are not optional have to be present, and an empty list still has to be written as
// []. Only set_id and requirements may be left out.
struct Item {
  uint32_t id{};
  std::string name;
  Kind kind{};
  float chance{};
  std::vector<Effect> effects;
  std::optional<uint32_t> set_id;
  std::optional<std::vector<std::pair<Stat, float>>> requirements;
  // A field written ty in a text does not reach this member: it counts as unknown and is skipped.
  std::string ty;  // written "type"
  static constexpr std::string_view type_name = "Item";
  // The order matters when several fields are missing: the error names the first one in this list,
  // so () reports id and (id: 3) reports name.
  static constexpr auto fields() {
    return std::tuple{field("id", &Item::id),         field("name", &Item::name),
                      field("kind", &Item::kind),     field("chance", &Item::chance),
                      field("effects", &Item::effects), field("set_id", &Item::set_id),
                      field("requirements", &Item::requirements), field("type", &Item::ty)};
  }
  bool operator==(const Item&) const = default;
};

// Both numbers have to be given. One or three elements are an error, and so is the named form
// (low: 1.0, high: 2.0).
struct Range {  // tuple record
  float low{};
  float high{};
  static constexpr std::string_view type_name = "Range";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("low", &Range::low), field("high", &Range::high)}; }
  bool operator==(const Range&) const = default;
};

// Reads from Loading, () or Loading(), and refuses any value inside the parentheses.
struct Loading {  // unit record
  static constexpr std::string_view type_name = "Loading";
  bool operator==(const Loading&) const = default;
};

struct Spell {
  uint32_t id{};
  // An absent or None field gives nullopt, while Some({}) gives an optional that holds an empty
  // map. The defaulted equality keeps the two apart.
  std::optional<std::map<uint32_t, std::vector<Effect>>> upgrades;
  static constexpr std::string_view type_name = "Spell";
  static constexpr auto fields() { return std::tuple{field("id", &Spell::id), field("upgrades", &Spell::upgrades)}; }
  bool operator==(const Spell&) const = default;
};

}  // namespace sample

namespace {

using namespace engine::ron;
using namespace sample;

// Returns a fixed marker on success, so a text that reads when it should fail shows up as a plain
// string mismatch. Comparing with the marker also asserts success, as the empty tuple check does.
template <class T>
std::string error_of(std::string_view text) {
  const Result<T> result = from_str<T>(text);
  return result ? std::string{"no error"} : result.error().to_string();
}

// One row of a table of texts that read. T also carries the type to read, so expect_reads can
// deduce it from the array.
template <class T>
struct Accept {
  std::string_view text;
  T expected;
};

// Taking the array by reference lets the compiler deduce N, so a row can be added to a table
// without updating a count.
template <class T, std::size_t N>
void expect_reads(const Accept<T> (&cases)[N]) {
  for (const Accept<T>& c : cases) {
    // Adds the text to any failure raised in this iteration; otherwise the rows could not be told
    // apart, as they share the same assertions.
    SCOPED_TRACE(c.text);
    const Result<T> result = from_str<T>(c.text);
    // A fatal assertion leaves only this helper: the remaining rows of the table are skipped, but
    // the calling test goes on with its next statement. The check has to precede the dereference
    // below, which needs a value.
    ASSERT_TRUE(result) << result.error().to_string();
    // Uses only operator== of T. The two values are not printed on failure, so the traced text is
    // what identifies the row.
    EXPECT_TRUE(*result == c.expected);
  }
}

// error is the whole message, beginning with line:column, so a change in either wording or
// position breaks the row.
struct Reject {
  std::string_view text;
  std::string_view error;
};

// The caller has to name T, as in expect_rejects<Item>, because a Reject row does not mention it.
template <class T, std::size_t N>
void expect_rejects(const Reject (&cases)[N]) {
  for (const Reject& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of<T>(c.text), c.error);
  }
}

// The values follow the member order of Item, so the two nullopt entries are set_id and
// requirements, and the last string is ty.
const Item potion{3, "Potion", Kind::Consumable, 25.0f, {effect::Heal{PoolKind::Health}}, std::nullopt,
                  std::nullopt, "small"};

TEST(RonRecord, ReadsNamedOrAnonymousWithFieldsInAnyOrder) {
  // The third row reverses the field order, ends in a trailing comma and writes chance as the
  // integer 25, which still reads as 25.0f.
  const Accept<Item> cases[] = {
      {R"(Item(id: 3, name: "Potion", kind: Consumable, chance: 25.0, effects: [Heal(Health)], type: "small"))",
       potion},
      {R"((id: 3, name: "Potion", kind: Consumable, chance: 25.0, effects: [Heal(Health)], type: "small"))", potion},
      {R"(Item(type: "small", effects: [Heal(Health),], chance: 25, kind: Consumable, name: "Potion", id: 3,))",
       potion},
      // Optional fields may be left out, or written as None.
      {R"((id: 3, name: "Potion", kind: Consumable, chance: 25.0, effects: [Heal(Health)], type: "small",
           set_id: None, requirements: None))",
       potion},
      // Unknown fields are skipped whatever well-formed value they hold.
      {R"((extra: [1, (a: Some({2: "x"}))], id: 3, name: "Potion", kind: Consumable, chance: 25.0,
           effects: [Heal(Health)], type: "small", ty: 5, more: Unknown(1, 2)))",
       potion},
  };
  expect_reads(cases);

  // Starts from potion and changes what the next table needs: both optionals are set and effects
  // is emptied, while the other members keep their values.
  Item full = potion;
  full.set_id = 2;
  full.requirements = std::vector<std::pair<Stat, float>>{{sample::stat::Speed{10}, 1.5f}, {sample::stat::Evasion{2}, 0.0f}};
  full.effects = {};
  // The same record in three spellings. Without the extension the optionals need Some(...); with
  // implicit_some the bare value reads and Some(...) is still accepted. The 0 paired with
  // Evasion(2) is an integer literal read as a float.
  const Accept<Item> optional_cases[] = {
      {R"((id: 3, name: "Potion", kind: Consumable, chance: 25.0, effects: [], type: "small", set_id: Some(2),
           requirements: Some([(Speed(10), 1.5), (Evasion(2), 0)])))",
       full},
      {R"(#![enable(implicit_some)]
          (id: 3, name: "Potion", kind: Consumable, chance: 25.0, effects: [], type: "small", set_id: 2,
           requirements: [(Speed(10), 1.5), (Evasion(2), 0)]))",
       full},
      {R"(#![enable(implicit_some)]
          (id: 3, name: "Potion", kind: Consumable, chance: 25.0, effects: [], type: "small", set_id: Some(2),
           requirements: Some([(Speed(10), 1.5), (Evasion(2), 0)])))",
       full},
  };
  expect_reads(optional_cases);
}

TEST(RonRecord, RejectsWrongNamesDuplicatesAndMissingFields) {
  // The position depends on the error. A wrong record name or a missing field points at the start
  // of the record, a duplicate at the second name (column 85), a wrong value at the value (column
  // 81 for set_id: 2). The malformed list under junk fails although junk is unknown, because the
  // whole text is parsed before fields are matched. The rows holding only requirements report the
  // bad tuple and not the missing id, so field values are decoded before absent fields are
  // reported.
  const Reject cases[] = {
      {R"(Monster(id: 3))", "1:1: expected Item, found `Monster(...)`"},
      {R"(Item(id: 3, name: "Potion", kind: Consumable, chance: 25.0, effects: [], type: "x", id: 3))",
       "1:85: field `id` given twice in Item"},
      {R"(Item(id: 3, name: "Potion", kind: Consumable,
                chance: 25.0, effects: []))",
       "1:1: missing field `type` in Item"},
      {"\n  (id: 3)", "2:3: missing field `name` in Item"},
      {"()", "1:1: missing field `id` in Item"},
      {R"((id: 3, name: "P", kind: Consumable, chance: 1, effects: [], type: "x", set_id: 2))",
       "1:81: expected `Some(...)` or `None`, found an integer"},
      {R"((id: 3, name: "P", kind: Consumable, chance: 1, effects: [], type: "x", junk: [1 2]))",
       "1:82: expected `,` or `]`, found `2`"},
      {R"((id: "3"))", "1:6: expected u32, found a string"},
      {R"((id: 3, name: "P", kind: Consumable, chance: 1, effects: {}, type: "x"))",
       "1:58: expected a list, found a map"},
      {R"((id: 3, name: "P", kind: Consumable, chance: 1, effects: [], type: "x") (id: 4))",
       "1:73: unexpected `(` after the value"},
      {"Item(requirements: Some([(Speed(1), 1.0, 2.0)]))",
       "1:26: expected a tuple of 2 elements, found a tuple of 3 elements"},
      {"Item(requirements: Some([[Speed(1), 1.0]]))", "1:26: expected a tuple of 2 elements, found a list"},
      {"[1]", "1:1: expected the fields of Item, found a list"},
      {"Item(3, \"P\")", "1:1: expected the fields of Item, found `Item(...)`"},
      {"Item", "1:1: expected the fields of Item, found `Item`"},
  };
  expect_rejects<Item>(cases);
}

TEST(RonRecord, FieldsNotInFilesKeepTheirStartingValue) {
  const Accept<Pool> cases[] = {
      {"Pool(current: 40, regen: 1, max: 40)", Pool{40, 1, 40, 7}},
      // A file that writes one has it skipped like any unknown field.
      {"(current: 40, regen: 1, max: 40, regen_accumulator: 99)", Pool{40, 1, 40, 7}},
  };
  expect_reads(cases);
  // Only the listed name may be left out. regen is an ordinary field, so omitting it or giving it
  // twice is still an error.
  const Reject rejects[] = {
      {"(current: 40, max: 40)", "1:1: missing field `regen` in Pool"},
      {"(current: 40, regen: 1, regen: 1, max: 40)", "1:25: field `regen` given twice in Pool"},
  };
  expect_rejects<Pool>(rejects);
}

TEST(RonRecord, ReadsTupleNewtypeAndUnitRecords) {
  const Accept<Range> ranges[] = {{"Range(1.0, 2.5)", {1.0f, 2.5f}}, {"(1, 2.5,)", {1.0f, 2.5f}}};
  expect_reads(ranges);
  // A count error points at the record and gives both numbers. Brackets are refused even around
  // the right number of elements, so a list never stands in for a tuple record.
  const Reject range_rejects[] = {
      {"Range(1.0)", "1:1: expected 2 elements in Range, found 1"},
      {"(1.0, 2.0, 3.0)", "1:1: expected 2 elements in Range, found 3"},
      {"Span(1.0, 2.0)", "1:1: expected Range, found `Span(...)`"},
      {"[1.0, 2.0]", "1:1: expected the elements of Range, found a list"},
      {"(low: 1.0, high: 2.0)", "1:1: expected the elements of Range, found a struct"},
  };
  expect_rejects<Range>(range_rejects);

  const Accept<Meters> meters[] = {{"Meters(2.5)", {2.5f}}, {"(2.5)", {2.5f}},
                                   {"#![enable(unwrap_newtypes)] 2.5", {2.5f}}};
  expect_reads(meters);
  // The attribute and the space after it fill 28 columns, which puts the value at column 29.
  const Reject meter_rejects[] = {
      {"2.5", "1:1: expected the elements of Meters, found a float"},
      // Under unwrap_newtypes a newtype is its inner value only.
      {"#![enable(unwrap_newtypes)] Meters(2.5)", "1:29: expected f32, found `Meters(...)`"},
  };
  expect_rejects<Meters>(meter_rejects);

  const Accept<Loading> units[] = {{"Loading", {}}, {"()", {}}, {"Loading()", {}}};
  expect_reads(units);
  const Reject unit_rejects[] = {
      {"Live", "1:1: expected Loading, found `Live`"},
      {"Loading(1)", "1:1: expected Loading, found `Loading(...)`"},
  };
  expect_rejects<Loading>(unit_rejects);
}

TEST(RonEnum, ReadsPlainEnumsByBareVariantName) {
  const Accept<Kind> cases[] = {{"Consumable", Kind::Consumable}, {"Treasure", Kind::Treasure}};
  expect_reads(cases);
  // None is read as PoolKind::None here because the requested type is an enum and not an optional.
  const Accept<PoolKind> none[] = {{"None", PoolKind::None}, {"Mana", PoolKind::Mana}};
  expect_reads(none);
  // Names match by exact case, so consumable is unknown. Neither the name in quotes nor the
  // underlying number 0 is accepted in place of the bare word.
  const Reject rejects[] = {
      {"Potion", "1:1: unknown variant `Potion` of Kind, expected one of `Consumable`, `Equipment`, `Treasure`"},
      {"consumable",
       "1:1: unknown variant `consumable` of Kind, expected one of `Consumable`, `Equipment`, `Treasure`"},
      {"Consumable(1)", "1:1: variant `Consumable` of Kind takes no value"},
      {"\"Consumable\"", "1:1: expected Kind, found a string"},
      {"0", "1:1: expected Kind, found an integer"},
  };
  expect_rejects<Kind>(rejects);
}

TEST(RonEnum, ReadsDataEnumsWithEachPayloadKind) {
  // Under unwrap_variant_newtypes, Damage(5) and Buff(Speed(10)) are written as before, since a
  // number or an enum has no wrapper to drop. The change shows in Timed and Reach, whose payloads
  // are records.
  const Accept<Effect> cases[] = {
      {"Damage(5)", effect::Damage{5}},
      {"Heal(Mana)", effect::Heal{PoolKind::Mana}},
      {"Buff(Speed(10))", effect::Buff{sample::stat::Speed{10}}},
      {"Timed((duration: 1.5, interval: 0.5))", effect::Timed{{1.5f, 0.5f}}},
      {"Timed(TimedSpec(interval: 0.5, duration: 1.5))", effect::Timed{{1.5f, 0.5f}}},
      {"Reach(Meters(3))", effect::Reach{{3.0f}}},
      {"Push(1.0, -2)", effect::Push{1.0f, -2.0f}},
      {"Move(dy: -1, dx: 2)", effect::Move{2, -1}},
      {"Control", effect::Control{}},
      {"#![enable(unwrap_variant_newtypes)] Timed(duration: 1.5, interval: 0.5)", effect::Timed{{1.5f, 0.5f}}},
      {"#![enable(unwrap_variant_newtypes)] Reach(3)", effect::Reach{{3.0f}}},
      {"#![enable(unwrap_variant_newtypes)] Damage(5)", effect::Damage{5}},
      {"#![enable(unwrap_variant_newtypes)] Buff(Speed(10))", effect::Buff{sample::stat::Speed{10}}},
      {"#![enable(unwrap_newtypes)] Reach(3)", effect::Reach{{3.0f}}},
  };
  expect_reads(cases);
  // Errors about a variant's own payload point at the variant, while errors inside it point at the
  // inner value: Heal(Vigor) fails at column 6. Effect::Damage(5) is a parse error, because Effect
  // is read as a complete value and the colon at column 7 follows it. In the last row the
  // attribute and its space fill 36 columns, so the variant starts at column 37.
  const Reject rejects[] = {
      {"Heal", "1:1: variant `Heal` of Effect needs 1 value in parentheses, found none"},
      {"Buff(Speed)", "1:6: variant `Speed` of Stat needs 1 value in parentheses, found none"},
      {"Damage(5, 6)", "1:1: variant `Damage` of Effect needs 1 value in parentheses, found 2"},
      {"Damage()", "1:1: variant `Damage` of Effect needs 1 value in parentheses, found 0"},
      {"Push(1.0)", "1:1: variant `Push` of Effect needs 2 values in parentheses, found 1"},
      {"Control(1)", "1:1: variant `Control` of Effect takes no value"},
      {"Control()", "1:1: variant `Control` of Effect takes no value"},
      {"Move(1, 2)", "1:1: variant `Move` of Effect needs fields in parentheses"},
      {"Move(dx: 1)", "1:1: missing field `dy` in Move"},
      {"Timed(duration: 1.5, interval: 0.5)",
       "1:1: variant `Timed` of Effect needs 1 value in parentheses, found fields"},
      {"Timed(Timing(duration: 1.5, interval: 0.5))", "1:7: expected TimedSpec, found `Timing(...)`"},
      {"Timed((duration: 1.5))", "1:7: missing field `interval` in TimedSpec"},
      {"Heal(Vigor)", "1:6: unknown variant `Vigor` of PoolKind, expected one of `Health`, `Mana`, `Stamina`, `None`"},
      {"Freeze(2)",
       "1:1: unknown variant `Freeze` of Effect, expected one of `Damage`, `Heal`, `Buff`, `Timed`, `Reach`, `Push`, "
       "`Move`, `Control`"},
      {"Effect::Damage(5)", "1:7: unexpected `:` after the value"},
      {"(5)", "1:1: expected Effect, found a tuple of 1 element"},
      {"#![enable(unwrap_variant_newtypes)] Timed((duration: 1.5, interval: 0.5))",
       "1:37: expected the fields of TimedSpec, found `Timed(...)`"},
  };
  expect_rejects<Effect>(rejects);
}

TEST(RonValue, ChecksIntegerRanges) {
  // read is a plain function pointer, so rows for different integer types can stand in one table.
  struct Case {
    std::string_view text;
    std::string (*read)(std::string_view);
    std::string_view result;
  };
  // Makes a reader for T. The argument carries only the type, and the unary plus turns the inner
  // lambda, which captures nothing, into a function pointer that fits Case::read.
  const auto as = []<class T>(std::type_identity<T>) {
    return +[](std::string_view text) {
      const Result<T> r = from_str<T>(text);
      // Success and failure both become text. fmt prints the 8-bit types as numbers, so a uint8_t
      // of 255 gives 255 and not a character.
      return r ? fmt::format("{}", *r) : r.error().to_string();
    };
  };
  const auto u8 = as(std::type_identity<uint8_t>{});
  const auto i8 = as(std::type_identity<int8_t>{});
  const auto u32 = as(std::type_identity<uint32_t>{});
  const auto i32 = as(std::type_identity<int32_t>{});
  const auto u64 = as(std::type_identity<uint64_t>{});
  const auto i64 = as(std::type_identity<int64_t>{});
  // Many rows sit on either side of a limit, such as 127 and 128 for i8. For unsigned types -0 and
  // +5 fail because of the sign, while -1 is reported as out of range. The u64 row one past the
  // maximum has no number in its message, because that literal no longer fits in 64 bits;
  // 9223372036854775808 still fits as a magnitude, so the i64 message can print it.
  const Case cases[] = {
      {"255", u8, "255"},
      {"256", u8, "1:1: integer 256 out of range for u8"},
      {"0xff", u8, "255"},
      {"-1", u8, "1:1: integer -1 out of range for u8"},
      {"-0", u8, "1:1: u8 is written without a sign"},
      {"+5", u32, "1:1: u32 is written without a sign"},
      {"-128", i8, "-128"},
      {"-129", i8, "1:1: integer -129 out of range for i8"},
      {"127", i8, "127"},
      {"+127", i8, "127"},
      {"128", i8, "1:1: integer 128 out of range for i8"},
      {"4_294_967_295", u32, "4294967295"},
      {"4294967296", u32, "1:1: integer 4294967296 out of range for u32"},
      {"0b1111_1111_1111_1111_1111_1111_1111_1111", u32, "4294967295"},
      {"0o37777777777", u32, "4294967295"},
      {"-2147483648", i32, "-2147483648"},
      {"2147483648", i32, "1:1: integer 2147483648 out of range for i32"},
      {"-0x8000_0000", i32, "-2147483648"},
      {"18446744073709551615", u64, "18446744073709551615"},
      {"18446744073709551616", u64, "1:1: integer out of range for u64"},
      {"-9223372036854775808", i64, "-9223372036854775808"},
      {"9223372036854775807", i64, "9223372036854775807"},
      {"9223372036854775808", i64, "1:1: integer 9223372036854775808 out of range for i64"},
      {"-9223372036854775809", i64, "1:1: integer -9223372036854775809 out of range for i64"},
      {"5.0", u32, "1:1: expected u32, found a float"},
      {"1e3", u32, "1:1: expected u32, found a float"},
      {"true", u32, "1:1: expected u32, found a boolean"},
      {"'5'", u32, "1:1: expected u32, found a char"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.read(c.text), c.result);
  }
}

TEST(RonValue, ReadsFloatsFromIntegerAndFloatLiterals) {
  struct Case {
    std::string_view text;
    float expected;
  };
  // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218, and the tie goes to
  // the one with the even significand. 16777219 lies halfway between 16777218 and 16777220 and
  // goes up by the same rule.
  const Case cases[] = {
      {"5", 5.0f},
      {"-5", -5.0f},
      {"-0", -0.0f},
      {"+2.5", 2.5f},
      {"1_000", 1000.0f},
      {"16777217", 16777216.0f},            // rounded once, to even
      {"16777219", 16777220.0f},
      {"18446744073709551615", 18446744073709551616.0f},
      {"99999999999999999999999", 1e23f},   // a decimal integer beyond 64 bits
      {"0.1", 0.1f},
      {"1e-3", 0.001f},
      {"inf", std::numeric_limits<float>::infinity()},
      {"-inf", -std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<float> r = from_str<float>(c.text);
    ASSERT_TRUE(r) << r.error().to_string();
    // Compares bit patterns because == treats -0.0f and 0.0f as equal and would miss a lost sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(*r), std::bit_cast<uint32_t>(c.expected));
  }
  // NaN needs its own check: it compares unequal to itself, and more than one bit pattern stands
  // for it.
  EXPECT_TRUE(std::isnan(*from_str<float>("NaN")));
  EXPECT_EQ(*from_str<double>("0.1"), 0.1);
  // 2^53 + 1 has no exact double, and the tie goes to 2^53.
  EXPECT_EQ(*from_str<double>("9007199254740993"), 9007199254740992.0);
  // A decimal integer is accepted for a float but a hexadecimal one is not, and Some(...) is not
  // unwrapped for a type that is not optional.
  const Reject rejects[] = {
      {"0x10", "1:1: expected f32, found an integer in base 16"},
      {"\"1.0\"", "1:1: expected f32, found a string"},
      {"Some(1.0)", "1:1: expected f32, found `Some(...)`"},
  };
  expect_rejects<float>(rejects);
}

TEST(RonValue, ReadsStringsCharsAndBooleans) {
  // The C++ raw literal hands the backslashes over untouched, so the escapes decoded here are
  // RON's own.
  EXPECT_EQ(*from_str<std::string>(R"("Potion of \"Mana\"\n")"), "Potion of \"Mana\"\n");
  // In a RON raw string the backslashes stay as they are, and a quote ends the string only when
  // the # follows, so both quotes around x are kept.
  EXPECT_EQ(*from_str<std::string>(R"(r#"C:\assets\"x""#)"), R"(C:\assets\"x")");
  // Three UTF-8 bytes become one char32_t.
  EXPECT_EQ(*from_str<char32_t>("'⚔'"), U'⚔');
  EXPECT_EQ(*from_str<bool>("true"), true);
  EXPECT_EQ(error_of<std::string>("'a'"), "1:1: expected a string, found a char");
  EXPECT_EQ(error_of<char32_t>("\"a\""), "1:1: expected a char, found a string");
  // Kinds are not converted into one another: 1 is no boolean, and True with a capital is just an
  // identifier.
  EXPECT_EQ(error_of<bool>("1"), "1:1: expected a boolean, found an integer");
  EXPECT_EQ(error_of<bool>("True"), "1:1: expected a boolean, found `True`");
}

TEST(RonValue, ReadsContainers) {
  using Upgrades = std::map<uint32_t, std::vector<Effect>>;
  // The key 0x3 is read as the number 3, so the base of a key does not matter, and a trailing
  // comma is allowed in the map.
  const Accept<Spell> spells[] = {
      {"(id: 0)", {0, std::nullopt}},
      {"(id: 0, upgrades: None)", {0, std::nullopt}},
      {"(id: 0, upgrades: Some({}))", {0, Upgrades{}}},
      {"(id: 0, upgrades: Some({2: [Damage(5)], 0x3: [Control, Push(1, 2)],}))",
       {0, Upgrades{{2, {effect::Damage{5}}}, {3, {effect::Control{}, effect::Push{1.0f, 2.0f}}}}}},
      {"#![enable(implicit_some)] (id: 0, upgrades: {2: []})", {0, Upgrades{{2, {}}}}},
  };
  expect_reads(spells);
  // The duplicate key error points at the second 2, column 32. The last row holds a map where
  // Some(...) is required, since implicit_some is off.
  const Reject spell_rejects[] = {
      {"(id: 0, upgrades: Some({2: [], 2: [Control]}))", "1:32: key 2 given twice in a map"},
      {"(id: 0, upgrades: Some({-2: []}))", "1:25: integer -2 out of range for u32"},
      {"(id: 0, upgrades: Some({\"2\": []}))", "1:25: expected u32, found a string"},
      {"(id: 0, upgrades: Some([]))", "1:24: expected a map, found a list"},
      {"(id: 0, upgrades: {})", "1:19: expected `Some(...)` or `None`, found a map"},
  };
  expect_rejects<Spell>(spell_rejects);

  using Named = std::map<std::string, std::vector<std::vector<int32_t>>>;
  const Accept<Named> named[] = {{R"({"a": [[1, -2], []], "b": []})", Named{{"a", {{1, -2}, {}}}, {"b", {}}}}};
  expect_reads(named);
  // The message prints the key without its quotes, and column 11 is where the second one starts.
  EXPECT_EQ(error_of<Named>(R"({"a": [], "a": []})"), "1:11: key a given twice in a map");

  using Size = std::array<float, 2>;
  // A fixed-size array is written like a tuple, in parentheses, and the number of elements has to
  // match exactly.
  const Accept<Size> sizes[] = {{"(24.0, 32)", {24.0f, 32.0f}}};
  expect_reads(sizes);
  const Reject size_rejects[] = {
      {"(24.0, 32.0, 1.0)", "1:1: expected a tuple of 2 elements, found a tuple of 3 elements"},
      {"[24.0, 32.0]", "1:1: expected a tuple of 2 elements, found a list"},
      {"Size(24.0, 32.0)", "1:1: expected a tuple of 2 elements, found `Size(...)`"},
  };
  expect_rejects<Size>(size_rejects);

  using Triple = std::tuple<uint8_t, std::string, std::optional<Kind>>;
  const Accept<Triple> triples[] = {{R"((1, "a", Some(Treasure)))", Triple{1, "a", Kind::Treasure}},
                                    {R"((1, "a", None))", Triple{1, "a", std::nullopt}}};
  expect_reads(triples);
  // An optional element cannot be left out the way an optional field can, because tuple elements
  // are matched by position.
  EXPECT_EQ(error_of<Triple>(R"((1, "a"))"), "1:1: expected a tuple of 3 elements, found a tuple of 2 elements");
  EXPECT_EQ(error_of<std::tuple<>>("()"), "no error");

  // std::vector<bool> packs its elements and cannot give out a bool& to one, so reading into it
  // deserves a case of its own.
  const Accept<std::vector<bool>> flags[] = {{"[true, false,]", {true, false}}, {"[]", {}}};
  expect_reads(flags);
  EXPECT_EQ(error_of<std::vector<bool>>("(true, false)"), "1:1: expected a list, found a tuple of 2 elements");
}

TEST(RonValue, ReportsWhereTheOffendingValueStands) {
  const std::string_view text =
      "// a potion\n"
      "Item(\n"
      "  id: 3,\n"
      "  name: \"Pötion\", kind: Consumable,\n"
      "  chance: 25.0,\n"
      "  effects: [\n"
      "    Heal(Health),\n"
      "    Buff(Speed(-5)),\n"
      "  ],\n"
      "  type: \"x\",\n"
      ")\n";
  const Result<Item> item = from_str<Item>(text);
  ASSERT_FALSE(item);
  // Checks the position as data first, then as the prefix of the formatted message.
  EXPECT_EQ(item.error().position, (Position{8, 16}));
  EXPECT_EQ(fmt::format("{}", item.error()), "8:16: integer -5 out of range for u32");
}

}  // namespace
