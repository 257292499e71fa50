/*
 * Checks the text and the errors a Bundle produces from parsed Fluent source. Each test builds its
 * bundles from inline source, mostly through make_bundle, then formats messages by id and compares
 * exact strings. Where errors are checked, one list is passed through several calls and collects
 * their reports in call order.
 */
#include "engine/fluent/bundle.hpp"
#include "engine/fluent/parser.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace engine::fluent;

// Isolation is off by default so that expected strings need no invisible marks. The source must
// add without errors, so it can't repeat an id.
Bundle make_bundle(std::string_view locale, std::string_view source, bool isolating = false) {
  Bundle bundle(*LanguageIdentifier::parse(locale), BundleOptions{.use_isolating = isolating});
  auto errors = bundle.add_resource(std::make_shared<Resource>(parse(source)));
  EXPECT_TRUE(errors.empty());
  return bundle;
}

// With errors left null, problems show only in the returned text.
std::string format(const Bundle& bundle, std::string_view id, const Arguments& args = {},
                   std::vector<std::string>* errors = nullptr) {
  const Message* message = bundle.get_message(id);
  EXPECT_NE(message, nullptr) << id;
  return bundle.format_pattern(message->value, &args, errors);
}

// Shared by the English and Spanish tests, so differences in their results come from the locale
// alone. The variant marked with * is the default, taken when no key matches.
constexpr std::string_view kMessages = R"(
-brand = Tovrin
    .gender = feminine
-thing = { $count ->
    [one] one thing
   *[other] { $count } things
}
welcome = Welcome to { -brand }, { $name }!
points = { $points ->
    [0] no points
    [one] one point
   *[other] { $points } points
}
with-term-args = { -thing(count: 1) } and { -thing(count: 5) } and { -thing }
port = { $host }:{ NUMBER($port, useGrouping: 0) }
grouped = { $port }
decimals = { NUMBER($value, minimumFractionDigits: 2) }
literal-select = { 1.0 ->
    [one] singular
   *[other] plural
}
string-select = { $team ->
    [A] first team
   *[other] team { $team }
}
gendered = { -brand.gender ->
    [feminine] she
   *[other] it
}
reference = { welcome } / { button.tooltip }
button =
    .tooltip = Press me
)";

TEST(FluentBundle, FormatsVariablesTermsSelectorsAndReferences) {
  Bundle en = make_bundle("en-US", kMessages);
  Arguments args{{"name", std::string("Ana")}, {"points", 1.0}, {"host", std::string("play.example")},
                 {"port", 27015.0},            {"value", 2.5},  {"team", std::string("A")}};
  EXPECT_EQ(format(en, "welcome", args), "Welcome to Tovrin, Ana!");
  EXPECT_EQ(format(en, "points", args), "one point");
  // Zero matches the literal key [0]; English has no plural category of its own for it, so without
  // that key the default would be used.
  EXPECT_EQ(format(en, "points", {{"points", 0.0}}), "no points");
  EXPECT_EQ(format(en, "points", {{"points", 1500.0}}), "1,500 points");
  // A string isn't treated as a number: "1" matches neither [0] nor the plural category [one], and
  // falls to the default.
  EXPECT_EQ(format(en, "points", {{"points", std::string("1")}}), "1 points");
  // The count passed to the term picks the variant: 1 is "one", 5 is "other". Without it the
  // selector falls to the default, where the variable itself shows as {$count}.
  EXPECT_EQ(format(en, "with-term-args"), "one thing and 5 things and {$count} things");
  // useGrouping: 0 keeps the port free of the separator that the plain placeable below gets.
  EXPECT_EQ(format(en, "port", args), "play.example:27015");
  EXPECT_EQ(format(en, "grouped", args), "27,015");
  EXPECT_EQ(format(en, "decimals", args), "2.50");
  // The written fraction digit counts: English "one" needs an integer without visible decimals, so
  // 1.0 is "other".
  EXPECT_EQ(format(en, "literal-select"), "plural");
  EXPECT_EQ(format(en, "string-select", args), "first team");
  EXPECT_EQ(format(en, "string-select", {{"team", std::string("B")}}), "team B");
  EXPECT_EQ(format(en, "gendered"), "she");
  EXPECT_EQ(format(en, "reference", args), "Welcome to Tovrin, Ana! / Press me");
}

TEST(FluentBundle, SpanishPluralsAndNumbers) {
  Bundle es = make_bundle("es-ES", kMessages);
  Bundle ar = make_bundle("es-AR", kMessages);
  EXPECT_EQ(format(es, "points", {{"points", 1.0}}), "one point");
  EXPECT_EQ(format(es, "literal-select"), "singular");  // 1.0 is "one" in Spanish, not in English
  // Spanish of Spain groups only from five digits on, so 1500 stays whole, while Argentina writes
  // 1.500.
  EXPECT_EQ(format(es, "points", {{"points", 1500.0}}), "1500 points");
  EXPECT_EQ(format(ar, "points", {{"points", 1500.0}}), "1.500 points");
  EXPECT_EQ(format(es, "decimals", {{"value", 2.5}}), "2,50");
}

TEST(FluentBundle, MissingPiecesShowInBracesAndAreReported) {
  Bundle en = make_bundle("en-US", R"(
vars = Hello { $who }
msg = See { nowhere } and { button.nope } and { button }
term = { -nothing } { -brand.nope ->
   *[x] { -brand }
}
fn = { SHOUT($x) } { NUMBER($missing) } { NUMBER("text") }
selector = { $missing ->
    [a] a
   *[b] default
}
-brand = B
button =
    .tip = Tip
)");
  // Shared by all five calls below, so the final comparison also fixes the order of reports across
  // them.
  std::vector<std::string> errors;
  EXPECT_EQ(format(en, "vars", {}, &errors), "Hello {$who}");
  EXPECT_EQ(format(en, "msg", {}, &errors), "See {nowhere} and {button.nope} and {button}");
  // The missing attribute is a selector, so it leaves no braces in the text: the default variant
  // is taken and prints the brand, "B". The error is still reported.
  EXPECT_EQ(format(en, "term", {}, &errors), "{-nothing} B");
  // NUMBER($missing) reports just the unknown variable, whereas NUMBER("text") reports an invalid
  // argument.
  EXPECT_EQ(format(en, "fn", {}, &errors), "{SHOUT()} {NUMBER($missing)} {NUMBER()}");
  EXPECT_EQ(format(en, "selector", {}, &errors), "default");
  // Repeated errors are kept: $missing appears twice, once from the function call and once from
  // the selector.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Unknown variable: $who", "Unknown message: nowhere", "Unknown attribute: button.nope",
                        "No value: button", "Unknown term: -nothing", "Unknown attribute: -brand.nope",
                        "Unknown function: SHOUT()", "Unknown variable: $missing", "Invalid argument to NUMBER",
                        "Unknown variable: $missing"}));
}

TEST(FluentBundle, IsolationMarksWrapPlaceablesOfMixedPatterns) {
  Bundle isolated = make_bundle("en-US", "mixed = Hi { $name }!\nalone = { $name }\n", true);
  // U+2068 and U+2069 keep the direction of an inserted value from affecting the text around it. A
  // pattern that is a single placeable has no such text and gets no marks.
  EXPECT_EQ(format(isolated, "mixed", {{"name", std::string("Ana")}}), "Hi \u2068Ana\u2069!");
  EXPECT_EQ(format(isolated, "alone", {{"name", std::string("Ana")}}), "Ana");
}

TEST(FluentBundle, CyclesAndRunawayExpansionStopWithPlaceholders) {
  Bundle en = make_bundle("en-US", R"(
self = a { self }
ping = { pong }
pong = { ping }
lol0 = lol
lol1 = {lol0} {lol0} {lol0} {lol0} {lol0} {lol0} {lol0} {lol0} {lol0} {lol0}
lol2 = {lol1} {lol1} {lol1} {lol1} {lol1} {lol1} {lol1} {lol1} {lol1} {lol1}
)");
  std::vector<std::string> errors;
  // The message is expanded once, and the reference back to itself becomes the placeholder.
  EXPECT_EQ(format(en, "self", {}, &errors), "a {???}");
  EXPECT_EQ(format(en, "ping", {}, &errors), "{???}");
  EXPECT_EQ(format(en, "lol1"), "lol lol lol lol lol lol lol lol lol lol");
  // Ten lol1 placeables with ten lol0 each make 110, over the limit of 100. The count stops at 101
  // and the whole result becomes the placeholder, with no partial text kept.
  EXPECT_EQ(format(en, "lol2", {}, &errors), "{???}");
  EXPECT_EQ(errors.back(), "Too many placeables expanded: 101, max allowed is 100");
}

TEST(FluentBundle, RepeatedIdsKeepTheFirstDefinition) {
  Bundle en(*LanguageIdentifier::parse("en-US"), {.use_isolating = false});
  EXPECT_TRUE(en.add_resource(std::make_shared<Resource>(parse("a = first\n-t = x\n"))).empty());
  // Only the clashing entries are refused; b from the same resource is still added.
  auto errors = en.add_resource(std::make_shared<Resource>(parse("a = second\n-t = y\nb = new\n")));
  EXPECT_EQ(errors, (std::vector<std::string>{"Attempt to override an existing message: \"a\"",
                                              "Attempt to override an existing term: \"-t\""}));
  EXPECT_EQ(format(en, "a"), "first");
  // Terms are not listed among the message ids, so -t is absent.
  EXPECT_EQ(en.message_ids(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
