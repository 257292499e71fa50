// The YAML codec over described records: the written layout, reading back, and the strict reader.

#include "engine/yaml/yaml.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace engine::yaml {
namespace {

// The names in this table are the exact texts the YAML holds. Matching is case-sensitive: a case
// further down expects `fullscreen` to be refused.
enum class Mode : uint8_t { Windowed, Fullscreen };
constexpr auto describe(Mode) {
  return reflect::enumeration<Mode>("Mode", {{"Windowed", Mode::Windowed}, {"Fullscreen", Mode::Fullscreen}});
}

namespace limiter {
// An alternative without fields is written as its bare name, so "limiter: Auto" carries no tag.
struct Auto {
  static constexpr std::string_view type_name = "Auto";
  bool operator==(const Auto&) const = default;
};
using Fixed = reflect::Newtype<"Fixed", uint32_t>;
struct Off {
  static constexpr std::string_view type_name = "Off";
  bool operator==(const Off&) const = default;
};
}  // namespace limiter
// Covers both forms of a data enum: Auto and Off are plain names, while Fixed holds a number and
// needs the tag, as in "!Fixed 144". The inherited constructors let a test assign an alternative
// directly.
struct Limiter : reflect::Enum<limiter::Auto, limiter::Fixed, limiter::Off> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Limiter";
};

// A record inside a record, holding a map, so the writer has to indent two levels deep: "keys" at
// column 3 and its entries at column 5.
struct Inner {
  std::string name;
  std::map<std::string, std::string> keys;
  static constexpr std::string_view type_name = "Inner";
  static constexpr auto fields() {
    return std::tuple{reflect::field("name", &Inner::name), reflect::field("keys", &Inner::keys)};
  }
  bool operator==(const Inner&) const = default;
};

// One field for each main kind of value. The reader demands all fields, so a field added here also
// needs its line in kSampleText, at the place the writer puts it.
struct Sample {
  Inner inner;
  // Whole numbers on purpose: they show that the writer adds ".0", and that a pair becomes two
  // items at the key's own column.
  std::pair<float, float> size{1366.0f, 768.0f};
  Mode mode = Mode::Fullscreen;
  Limiter limiter = limiter::Auto{};
  bool on = true;
  float volume = 0.8f;
  static constexpr std::string_view type_name = "Sample";
  static constexpr auto fields() {
    return std::tuple{reflect::field("inner", &Sample::inner), reflect::field("size", &Sample::size),
                      reflect::field("mode", &Sample::mode),   reflect::field("limiter", &Sample::limiter),
                      reflect::field("on", &Sample::on),       reflect::field("volume", &Sample::volume)};
  }
  bool operator==(const Sample&) const = default;
};

// Wraps one text so that it can travel through a whole document and not just through
// string_scalar.
struct Holder {
  std::string t;
  static constexpr std::string_view type_name = "Holder";
  static constexpr auto fields() { return std::tuple{reflect::field("t", &Holder::t)}; }
};

Sample sample() {
  Sample s;
  s.inner.name = "http://127.0.0.1:8000";
  // The value "1" is a text that looks like a number, so it must come out quoted. std::map sorts
  // its keys, which puts move_up before slot_1 whatever the order here.
  s.inner.keys = {{"move_up", "W"}, {"slot_1", "1"}};
  return s;
}

constexpr std::string_view kSampleText =
    "inner:\n"
    "  name: http://127.0.0.1:8000\n"
    "  keys:\n"
    "    move_up: W\n"
    "    slot_1: '1'\n"
    "size:\n"
    "- 1366.0\n"
    "- 768.0\n"
    "mode: Fullscreen\n"
    "limiter: Auto\n"
    "on: true\n"
    "volume: 0.8\n";

TEST(Yaml, WritesTheBlockLayoutAndReadsItBack) {
  EXPECT_EQ(to_string(sample()), kSampleText);
  auto back = from_string<Sample>(kSampleText);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, sample());

  Sample fixed = sample();
  // The default limiter is a unit variant, so the tagged form needs its own round trip.
  fixed.limiter = limiter::Fixed{144};
  std::string text = to_string(fixed);
  EXPECT_NE(text.find("limiter: !Fixed 144\n"), std::string::npos) << text;
  auto fixed_back = from_string<Sample>(text);
  ASSERT_TRUE(fixed_back) << fixed_back.error().message;
  EXPECT_EQ(*fixed_back, fixed);
}

TEST(Yaml, FloatsKeepTheirValueAndAFraction) {
  struct Case {
    float value;
    std::string_view text;
  };
  // These values are written in their shortest form and must survive both ways. The infinities
  // have their own spellings, which parse_float must know.
  for (const Case& c : {Case{1.0f, "1.0"}, Case{0.8f, "0.8"}, Case{1920.5f, "1920.5"}, Case{0.1f, "0.1"},
                        Case{std::numeric_limits<float>::infinity(), ".inf"},
                        Case{-std::numeric_limits<float>::infinity(), "-.inf"}}) {
    EXPECT_EQ(detail::float_text(c.value, true), c.text);
    auto back = detail::parse_float(std::string(c.text));
    ASSERT_TRUE(back);
    // parse_float returns a double, and the double nearest 0.8 is not equal to 0.8f. Narrowing
    // first gives back the float that was written.
    EXPECT_EQ(static_cast<float>(*back), c.value);
  }
  // NaN is unequal to itself, so it cannot go through the comparison in the loop above.
  EXPECT_EQ(detail::float_text(std::nanf(""), true), ".nan");
  EXPECT_TRUE(std::isnan(*detail::parse_float(".nan")));
}

TEST(Yaml, QuotesTextsOnlyWhereAPlainScalarWouldReadOtherwise) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  // Neighbouring cases mark the borders: "it's" stays plain because its quote is not the first
  // character, and "en-US" because its dash is not. A tab forces double quotes, while a line break
  // alone gives a literal block.
  for (const Case& c : {Case{"W", "W"}, Case{"en-US", "en-US"}, Case{"1", "'1'"}, Case{"true", "'true'"},
                        Case{"null", "'null'"}, Case{"", "''"}, Case{"1.5", "'1.5'"}, Case{"it's", "it's"},
                        Case{"a: b", "'a: b'"}, Case{"#x", "'#x'"}, Case{"a #b", "'a #b'"}, Case{" lead", "' lead'"},
                        Case{"tab\there", "\"tab\\there\""}, Case{"Español ✓", "Español ✓"},
                        Case{"two\nlines", "|-\n  two\n  lines"}}) {
    // Indent 2 is what the writer passes for a top-level field, so the spelling checked here is
    // the one used in the round trip below.
    EXPECT_EQ(detail::string_scalar(c.text, 2), c.written) << c.text;
    auto back = from_string<Holder>(to_string(Holder{std::string(c.text)}));
    ASSERT_TRUE(back) << c.text << ": " << back.error().message;
    EXPECT_EQ(back->t, c.text);
  }
}

TEST(Yaml, ReadsIntegersAsFloatsAndSkipsUnknownKeys) {
  std::string text(kSampleText);
  // "- 1366.0" is 8 characters long, so the replacement swaps the whole item and leaves its line
  // break alone.
  text.replace(text.find("- 1366.0"), 8, "- 1920");
  text += "extra: [1, 2]\n";
  // Puts an unknown key with a nested mapping inside the inner record, before "keys". Placed below
  // "keys" it would be an entry of the map, where any text key is accepted.
  text.insert(text.find("  keys:"), "  unknown:\n    deep: 1\n");
  auto back = from_string<Sample>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->size.first, 1920.0f);
}

TEST(Yaml, TheReaderRejectsWhatIsNotExactlyTheRecord) {
  // Changes the first match in a fresh copy of the sample. The searched text must occur: replace
  // throws std::out_of_range when find returns npos.
  auto replaced = [](std::string_view from, std::string_view to) {
    std::string text(kSampleText);
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    std::string_view error_part;
  };
  // Each case breaks one rule. The two bad Fixed numbers fail at different steps: parse_unsigned
  // accepts no minus sign, so -1 never becomes a number, while 4294967296 parses as 64 bits and
  // then exceeds the uint32_t range.
  const Case cases[] = {
      {replaced("on: true\n", ""), "missing field `on`"},
      {replaced("on: true\n", "on: true\non: false\n"), "duplicate field `on`"},
      {replaced("on: true", "on: 'true'"), "on: expected a boolean"},
      {replaced("on: true", "on: yes"), "on: expected a boolean"},
      {replaced("volume: 0.8", "volume: '0.8'"), "volume: expected a number"},
      {replaced("- 768.0\n", ""), "size: expected a sequence of 2 items, found 1"},
      {replaced("- 768.0\n", "- 768.0\n- 1.0\n"), "size: expected a sequence of 2 items, found 3"},
      {replaced("mode: Fullscreen", "mode: fullscreen"), "unknown variant `fullscreen`"},
      {replaced("limiter: Auto", "limiter: Fixed"), "variant `Fixed` carries a value"},
      {replaced("limiter: Auto", "limiter: {Fixed: 60}"), "expected a YAML tag starting with '!'"},
      {replaced("limiter: Auto", "limiter: !Fixed -1"), "limiter.Fixed: expected an integer from 0 to 4294967295"},
      {replaced("limiter: Auto", "limiter: !Fixed 4294967296"), "expected an integer from 0 to 4294967295"},
      {replaced("limiter: Auto", "limiter: !Auto 1"), "variant `Auto` carries no value"},
      {replaced("limiter: Auto", "limiter: vsync"), "unknown variant `vsync`"},
      {replaced("limiter: Auto", "limiter: 'Fixed'"), "variant `Fixed` carries a value"},
      {replaced("mode: Fullscreen", "mode: !Other Windowed"), "mode: expected a variant name, found a tagged text"},
      {replaced("  keys:\n    move_up: W\n    slot_1: '1'\n", ""), "inner: missing field `keys`"},
      {std::string(kSampleText) + "---\nvolume: 1.0\n", "2 YAML documents"},
      {"", "no YAML document"},
      {"- 1\n", "expected a mapping, found a sequence"},
      {"\xff\xfe", "not valid UTF-8"},
      {"inner: [\n", ""},  // the parser's own message
  };
  for (const Case& c : cases) {
    auto result = from_string<Sample>(c.text);
    ASSERT_FALSE(result) << c.text;
    // Looks for a part of the message, since the reader puts the path before it and the position
    // after it.
    EXPECT_NE(result.error().message.find(c.error_part), std::string::npos) << result.error().message;
  }
  // Variant names are texts: quoted, they read as the same names.
  for (const auto& [from, to] : {std::pair{"mode: Fullscreen", "mode: 'Windowed'"}, std::pair{"mode: Fullscreen", "mode: \"Windowed\""},
                                 std::pair{"limiter: Auto", "limiter: 'Off'"}}) {
    auto quoted = from_string<Sample>(replaced(from, to));
    ASSERT_TRUE(quoted) << to << ": " << quoted.error().message;
    // Writing the value again yields the plain name, so the quotes of the input are not kept.
    EXPECT_EQ(to_string(*quoted), replaced(from, std::string_view(to).starts_with("mode") ? "mode: Windowed" : "limiter: Off"));
  }
  // The number is read from a copy of the node without its tag; with the tag on, it would be
  // refused as not plain.
  auto tagged = from_string<Sample>(replaced("limiter: Auto", "limiter: !Fixed 60"));
  ASSERT_TRUE(tagged) << tagged.error().message;
  EXPECT_EQ(tagged->limiter, Limiter{limiter::Fixed{60}});
}

TEST(Yaml, ARepeatedMapKeyKeepsItsLastValueAndErrorsSayWhere) {
  // The second move_up lands after the first and before slot_1, so Z is the later value and wins.
  // In a record the same repetition is an error, as the doubled `on` above shows.
  auto back = from_string<Sample>(std::string(kSampleText).insert(std::string(kSampleText).find("    slot_1"),
                                                                   "    move_up: Z\n"));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->inner.keys.at("move_up"), "Z");

  auto bad = from_string<Sample>(std::string(kSampleText).replace(std::string(kSampleText).find("on: true"), 8, "on: 3"));
  ASSERT_FALSE(bad);
  // "on" is the 11th line of the sample, and its value follows the four characters "on: ", hence
  // column 5. Both numbers count from 1.
  EXPECT_NE(bad.error().message.find("at line 11 column 5"), std::string::npos) << bad.error().message;
}

}  // namespace
}  // namespace engine::yaml

namespace {

// Declared outside the engine namespaces, as a caller's own record would be, so the reflect names
// need their full path.
struct Listing {
  std::string name;
  std::vector<std::string> files;
  static constexpr std::string_view type_name = "Listing";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("name", &Listing::name), engine::reflect::field("files", &Listing::files)};
  }
  bool operator==(const Listing&) const = default;
};

TEST(Yaml, VectorsAreSequencesOfAnyLength) {
  using engine::yaml::from_string;
  using engine::yaml::to_string;
  Listing two{"menu", {"a.ftl", "b.ftl"}};
  EXPECT_EQ(to_string(two), "name: menu\nfiles:\n- a.ftl\n- b.ftl\n");
  // An empty vector must be written as "[]": a key with nothing after it would read as null, which
  // is not a sequence.
  Listing none{"empty", {}};
  EXPECT_EQ(to_string(none), "name: empty\nfiles: []\n");
  for (const Listing& listing : {two, none}) {
    auto back = from_string<Listing>(to_string(listing));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, listing);
  }
  // The writer uses the flow form just for the empty vector, but the reader takes it with items
  // too.
  auto flow = from_string<Listing>("name: x\nfiles: [one.ftl, two.ftl]\n");
  ASSERT_TRUE(flow) << flow.error().message;
  EXPECT_EQ(flow->files, (std::vector<std::string>{"one.ftl", "two.ftl"}));
  auto wrong = from_string<Listing>("name: x\nfiles: one.ftl\n");
  ASSERT_FALSE(wrong);
  // rfind with position 0 can match at the very start alone, so this checks that the message
  // begins with the path.
  EXPECT_EQ(wrong.error().message.rfind("files: expected a sequence, found ", 0), 0u) << wrong.error().message;
  // The item is a sequence where a text is due, and the index joins the path, giving "files.0" for
  // the first item.
  auto bad_item = from_string<Listing>("name: x\nfiles:\n- [nested]\n");
  ASSERT_FALSE(bad_item);
  EXPECT_EQ(bad_item.error().message.rfind("files.0: ", 0), 0u) << bad_item.error().message;
}

}  // namespace
