/*
 * Checks read_item_definition on item text, comparing whole results rather than picked fields. One
 * potion text is the base: cases alter a piece of it, read the outcome, and compare either the
 * entire record or the exact error reason. Expected records start from expected_potion, so the
 * text and that function must change together. The accepted and the rejected cases are two
 * parameter tables, each run by one test body.
 */
#include "core/item/definition.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace {

using namespace mechanics_core::item;
using mechanics_core::common::PoolKind;
using mechanics_core::common::Stat;
namespace stat = mechanics_core::common::stat;

constexpr std::string_view kPotion = R"(// a comment before the record
ItemDefinition(
    id: 1,
    name: "Health Potion",
    description: "Restores 150 health.",
    image: "items/icons/health_potion.png",
    kind: Consumable,
    drop_chance: 35.0,
    stackable: true,
    max_stack: 5,
    price: 25,
    effects: [(kind: Heal(Health), value: 150.0, duration: None)],
    radius: 10.0,
)
)";

// Filled in field by field rather than through the reader, so a reading mistake can't appear on
// both sides of a comparison. Fields the text leaves out, set_id and requirements, keep their
// defaults.
ItemDefinition expected_potion() {
  ItemDefinition item;
  item.id = 1;
  item.name = "Health Potion";
  item.description = "Restores 150 health.";
  item.image = "items/icons/health_potion.png";
  item.kind = ItemKind::Consumable;
  item.drop_chance = 35.0f;
  item.stackable = true;
  item.max_stack = 5;
  item.price = 25;
  // The text's None duration becomes nullopt, which is distinct from a written length of zero.
  item.effects = {ItemEffect{ItemEffectKind{item_effect_kind::Heal{PoolKind::Health}}, 150.0f, std::nullopt}};
  item.radius = 10.0f;
  return item;
}

// The potion file with one piece of text replaced.
std::string potion_with(std::string_view from, std::string_view to) {
  // Works on a copy and replaces the first match only, so the text to replace must be unique in
  // the potion or come first in it.
  std::string text{kPotion};
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // A missing text has been reported above and leaves the potion unchanged; replace would throw
  // std::out_of_range at npos.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string error_of(const engine::asset::LoadResult<ItemDefinition>& result) {
  // get_if gives null when the result holds a definition, so a successful read comes back as an
  // empty reason.
  const auto* error = std::get_if<engine::asset::LoadError>(&result);
  return error ? error->reason : std::string{};
}

TEST(ItemDefinitionFile, ReadsEveryField) {
  const auto result = read_item_definition(kPotion);
  // Stops here on a failed read and shows its reason; std::get would otherwise throw on the wrong
  // alternative.
  ASSERT_EQ(error_of(result), "");
  EXPECT_EQ(std::get<ItemDefinition>(result), expected_potion());
}

struct Accepted {
  const char* what;
  std::string text;
  void (*expect)(ItemDefinition&);  // turns the potion into what the text must read as
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's label instead
// of its raw bytes.
void PrintTo(const Accepted& c, std::ostream* out) { *out << c.what; }

class ItemDefinitionAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(ItemDefinitionAccepted, ReadsAs) {
  const auto result = read_item_definition(GetParam().text);
  ASSERT_EQ(error_of(result), "") << GetParam().what;
  // Starts from the plain potion, so an empty expect demands that the altered text mean exactly
  // the same record.
  ItemDefinition expected = expected_potion();
  GetParam().expect(expected);
  EXPECT_EQ(std::get<ItemDefinition>(result), expected) << GetParam().what;
}

// Spellings that change nothing have an empty lambda: 0x5 is max_stack 5, 2_5 is price 25, and the
// integer 35 reads as 35.0f. The reordered record also omits duration altogether, which counts as
// None.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemDefinitionAccepted,
    testing::Values(
        Accepted{"record without its type name", potion_with("ItemDefinition(", "("), [](ItemDefinition&) {}},
        Accepted{"optional fields written None", potion_with("radius:", "set_id: None, requirements: None, radius:"),
                 [](ItemDefinition&) {}},
        Accepted{"optional fields given",
                 potion_with("radius:", "set_id: Some(3), requirements: Some([(PhysicalAttack(10), 1.5)]), radius:"),
                 [](ItemDefinition& i) {
                   i.set_id = 3;
                   i.requirements = {{{Stat{stat::PhysicalAttack{10}}, 1.5f}}};
                 }},
        Accepted{"bare optional values under implicit_some",
                 "#![enable(implicit_some)]\n" + potion_with("radius:", "set_id: 3, radius:"),
                 [](ItemDefinition& i) { i.set_id = 3; }},
        Accepted{"unknown field skipped", potion_with("radius:", "extra: [1, (a: 2), Some(\"x\")], radius:"),
                 [](ItemDefinition&) {}},
        Accepted{"no effects", potion_with("effects: [(kind: Heal(Health), value: 150.0, duration: None)]",
                                           "effects: []"),
                 [](ItemDefinition& i) { i.effects.clear(); }},
        Accepted{"effect kinds with and without values",
                 potion_with("(kind: Heal(Health), value: 150.0, duration: None)",
                             "(kind: Antidote, value: 0.0), (kind: Buff(Speed(5)), value: 1, duration: Some(2.5)), "
                             "(kind: Constant(CritChance(3)), value: 0.0)"),
                 [](ItemDefinition& i) {
                   // The integer 1 must arrive as 1.0f and Some(2.5) as a set duration; the
                   // Constant entry leaves the key out and gets nullopt.
                   i.effects = {
                       ItemEffect{ItemEffectKind{item_effect_kind::Antidote{}}, 0.0f, std::nullopt},
                       ItemEffect{ItemEffectKind{item_effect_kind::Buff{Stat{stat::Speed{5}}}}, 1.0f, 2.5f},
                       ItemEffect{ItemEffectKind{item_effect_kind::Constant{Stat{stat::CritChance{3}}}}, 0.0f,
                                  std::nullopt}};
                 }},
        Accepted{"integer in a float field, hex and underscores in integers",
                 potion_with("drop_chance: 35.0,\n    stackable: true,\n    max_stack: 5,\n    price: 25,",
                             "drop_chance: 35, stackable: true, max_stack: 0x5, price: 2_5,"),
                 [](ItemDefinition&) {}},
        Accepted{"fields in another order, trailing text comments",
                 R"(ItemDefinition(radius: 10.0, /* first */ id: 1, name: "Health Potion",
                    description: "Restores 150 health.", image: "items/icons/health_potion.png",
                    effects: [(value: 150.0, kind: Heal(Health))], kind: Consumable, drop_chance: 35.0,
                    stackable: true, max_stack: 5, price: 25) // done)",
                 [](ItemDefinition&) {}},
        Accepted{"zero-length timed effect", potion_with("duration: None", "duration: Some(0.0)"),
                 [](ItemDefinition& i) { i.effects[0].duration = 0.0f; }}));

struct Rejected {
  const char* what;
  std::string text;
  const char* error;  // the whole reason, position included
};

void PrintTo(const Rejected& c, std::ostream* out) { *out << c.what; }

class ItemDefinitionRejected : public testing::TestWithParam<Rejected> {};

// Text that is accepted by mistake yields an empty reason and so fails the comparison too.
TEST_P(ItemDefinitionRejected, SaysWhy) {
  EXPECT_EQ(error_of(read_item_definition(GetParam().text)), GetParam().error) << GetParam().what;
}

// Positions are line:column, both counted from 1, in the altered text. For price, four spaces, the
// name, a colon and a space put the value at 11:12; Heal starts at 12:22, and Speed inside Buff(
// at 12:27. A missing field points at the record's start, 2:1, and a repeated one at its second
// appearance, 13:5. The bad durations parse as numbers and fail on their value, so their reason
// gives a field path with an index instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemDefinitionRejected,
    testing::Values(
        Rejected{"another record's name", potion_with("ItemDefinition(", "MonsterDefinition("),
                 "2:1: expected ItemDefinition, found `MonsterDefinition(...)`"},
        Rejected{"a required field missing", potion_with("    radius: 10.0,\n", ""),
                 "2:1: missing field `radius` in ItemDefinition"},
        Rejected{"a field given twice, even with the same value", potion_with("radius:", "price: 25, radius:"),
                 "13:5: field `price` given twice in ItemDefinition"},
        Rejected{"unknown field that is not well-formed", potion_with("radius:", "extra: [1, 2, radius:"),
                 "13:25: expected `,` or `]`, found `:`"},
        Rejected{"Heal without its pool", potion_with("Heal(Health)", "Heal"),
                 "12:22: variant `Heal` of ItemEffectKind needs 1 value in parentheses, found none"},
        Rejected{"a stat without its amount", potion_with("Heal(Health)", "Buff(Speed)"),
                 "12:27: variant `Speed` of Stat needs 1 value in parentheses, found none"},
        Rejected{"a value for Antidote", potion_with("Heal(Health)", "Antidote(Health)"),
                 "12:22: variant `Antidote` of ItemEffectKind takes no value"},
        Rejected{"unknown kind", potion_with("kind: Consumable", "kind: Potion"),
                 "7:11: unknown variant `Potion` of ItemKind, expected one of `Consumable`, `Equipment`, "
                 "`Resource`, `Treasure`"},
        Rejected{"negative u32", potion_with("price: 25", "price: -25"), "11:12: integer -25 out of range for u32"},
        Rejected{"u32 out of range", potion_with("price: 25", "price: 4294967296"),
                 "11:12: integer 4294967296 out of range for u32"},
        Rejected{"a string for a number", potion_with("price: 25", "price: \"25\""),
                 "11:12: expected u32, found a string"},
        Rejected{"requirements without Some", potion_with("radius:", "requirements: [], radius:"),
                 "13:19: expected `Some(...)` or `None`, found a list"},
        Rejected{"a requirement pair of three", potion_with("radius:", "requirements: Some([(Speed(1), 1.0, 2.0)]), radius:"),
                 "13:25: expected a tuple of 2 elements, found a tuple of 3 elements"},
        Rejected{"a second record", std::string{kPotion} + "()", "15:1: unexpected `(` after the value"},
        Rejected{"negative effect duration", potion_with("duration: None", "duration: Some(-1.0)"),
                 "ItemDefinition.effects[0].duration is -1: a timer length must be a finite number of seconds, not "
                 "negative"},
        Rejected{"NaN effect duration", potion_with("duration: None", "duration: Some(NaN)"),
                 "ItemDefinition.effects[0].duration is nan: a timer length must be a finite number of seconds, not "
                 "negative"}));

}  // namespace
