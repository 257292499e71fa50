/*
 * Checks the strict reader end to end through `read<Outer>`: which texts are accepted and what
 * they become, the exact message for a refused one, and which texts fail before any field is
 * looked at. Two nested records stand in for a service's reply and between them use an optional, a
 * vector, integers, a double, a string and a bool. Each test walks a table of cases and prints the
 * text of a failing one. The messages are compared word for word, so changing the wording in the
 * reader means changing it here too.
 */
#include "engine/json/reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace engine::json {
namespace {

// The nested record, read both as an optional and as a vector element. Its equality is needed by
// the defaulted comparison of `Outer`.
struct Inner {
  std::string name;
  bool flag = false;
  static constexpr std::string_view type_name = "Inner";
  static constexpr auto fields() {
    return std::tuple{reflect::field("name", &Inner::name), reflect::field("flag", &Inner::flag)};
  }
  bool operator==(const Inner&) const = default;
};

struct Outer {
  uint32_t code = 0;
  std::optional<Inner> inner;
  std::vector<Inner> list;
  int8_t small = 0;
  double ratio = 0;
  static constexpr std::string_view type_name = "Outer";
  static constexpr auto fields() {
    // This order is also the order of values in the array form, so `[1, null, [], 2, 2.5]` sets
    // code 1, no inner, an empty list, small 2 and ratio 2.5. Moving or adding a field breaks
    // those cases and the two "with 5 elements" messages.
    return std::tuple{reflect::field("code", &Outer::code), reflect::field("inner", &Outer::inner),
                      reflect::field("list", &Outer::list), reflect::field("small", &Outer::small),
                      reflect::field("ratio", &Outer::ratio)};
  }
  bool operator==(const Outer&) const = default;
};

TEST(JsonReader, ReadsObjectsAndTheirArrayForm) {
  struct Case {
    std::string text;
    Outer expected;
  };
  // The numbers sit on the edges of their types: 4294967295 is the largest uint32_t, 127 and -128
  // are the ends of int8_t. The ratio is given as `3` and as `-1e2` to show that a double takes an
  // integer as well as an exponent.
  const Case cases[] = {
      {R"({"code": 7, "inner": {"name": "a", "flag": true}, "list": [], "small": -3, "ratio": 0.5})",
       {7, Inner{"a", true}, {}, -3, 0.5}},
      // Keys not described are skipped whatever they hold; optional fields may be absent or null.
      {R"({"extra": {"deep": [1, {"x": null}]}, "code": 4294967295, "list": [{"name": "b", "flag": false, "more": 1}],
          "small": 127, "ratio": 3, "inner": null})",
       {4294967295u, std::nullopt, {Inner{"b", false}}, 127, 3.0}},
      {R"({"code": 0, "list": [["c", true]], "small": -128, "ratio": -1e2})", {0, std::nullopt, {Inner{"c", true}}, -128, -100.0}},
      // The array form: the values in field order, an optional one as null or as its value.
      {R"([1, null, [], 2, 2.5])", {1, std::nullopt, {}, 2, 2.5}},
      {R"( [1, ["d", false], [], 2, 2.5] )" "\n", {1, Inner{"d", false}, {}, 2, 2.5}},
      {"{\"code\": 1, \"list\": [], \"small\": 0, \"ratio\": 0, \"inner\": {\"name\": \"\\u00e9\\ud83d\\ude00\", \"flag\": true}}",
       {1, Inner{"\xc3\xa9\xf0\x9f\x98\x80", true}, {}, 0, 0}},
  };
  for (const Case& c : cases) {
    auto read_back = read<Outer>(c.text);
    // Stops the test at the first refused text, because the next line dereferences the result.
    ASSERT_TRUE(read_back) << c.text << ": " << read_back.error().message;
    EXPECT_EQ(*read_back, c.expected) << c.text;
  }
}

TEST(JsonReader, RefusesWholeRepliesWithOneFault) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The required fields other than `code`, all valid, so that in a text built with it the fault
  // written in front is what gets reported. `inner` may be left out, being optional.
  const std::string good_list = R"("list": [], "small": 0, "ratio": 0)";
  // Range faults are one step past the limit: 4294967296 for u32 and 128 for i8. `1.0` and `1e3`
  // are whole numbers, yet the parser stores them as floating point, so they fail as a wrong type
  // and not as a wrong range; formatting the double then drops the fraction, which gives `1` and
  // `1000`.
  const Case cases[] = {
      {R"({"code": 1, "code": 2, )" + good_list + "}", "duplicate field `code`"},
      // A key given twice is refused even where nothing reads it.
      {R"({"code": 1, "x": {"y": 1, "y": 1}, )" + good_list + "}", "duplicate field `y`"},
      {R"({"list": [], "small": 0, "ratio": 0})", "missing field `code`"},
      {R"({"code": 1, "inner": {"name": "a"}, )" + good_list + "}", "missing field `flag`"},
      {R"({"code": "1", )" + good_list + "}", "invalid type: string \"1\", expected u32"},
      {R"({"code": -1, )" + good_list + "}", "invalid value: integer `-1`, expected u32"},
      {R"({"code": 4294967296, )" + good_list + "}", "invalid value: integer `4294967296`, expected u32"},
      {R"({"code": 1.0, )" + good_list + "}", "invalid type: floating point `1`, expected u32"},
      {R"({"code": 1e3, )" + good_list + "}", "invalid type: floating point `1000`, expected u32"},
      {R"({"code": 1, "list": [], "small": 128, "ratio": 0})", "invalid value: integer `128`, expected i8"},
      {R"({"code": 1, "inner": {"name": "a", "flag": 1}, )" + good_list + "}", "invalid type: integer `1`, expected a boolean"},
      {R"({"code": 1, "inner": {"name": null, "flag": true}, )" + good_list + "}", "invalid type: null, expected a string"},
      {R"({"code": 1, "list": {}, "small": 0, "ratio": 0})", "invalid type: map, expected a sequence"},
      {R"({"code": 1, "inner": "x", )" + good_list + "}", "invalid type: string \"x\", expected struct Inner"},
      {R"({"code": 1, "list": [], "small": 0, "ratio": true})", "invalid type: boolean `true`, expected f64"},
      {R"("just a string")", "invalid type: string \"just a string\", expected struct Outer"},
      {"42", "invalid type: integer `42`, expected struct Outer"},
      {"null", "invalid type: null, expected struct Outer"},
      {"[1, null, [], 2]", "invalid length 4, expected struct Outer with 5 elements"},
      {"[1, null, [], 2, 2.5, 6]", "invalid length 6, expected struct Outer with 5 elements"},
  };
  for (const Case& c : cases) {
    auto read_back = read<Outer>(c.text);
    ASSERT_FALSE(read_back) << c.text;
    // The whole message is compared, so the value shown, the expected type and the field name all
    // count.
    EXPECT_EQ(read_back.error().message, c.message) << c.text;
  }
}

// These texts fail in `parse_strict`, before the description of `Outer` plays a part. Messages for
// syntax errors come from the JSON library, so the test asks only that there is one and that the
// library's prefix has been cut off.
TEST(JsonReader, TheTextMustBeOneValueOfValidUtf8) {
  // Valid by itself, as the last check of this test confirms, so a text made by adding to it fails
  // because of the addition.
  const std::string good = R"({"code": 1, "list": [], "small": 0, "ratio": 0})";
  const std::string texts[] = {
      "",
      "not json",
      good + " x",
      good + good,
      "{\"code\": 1, \"list\": [], \"small\": 0, \"ratio\": 0, \"extra\": \"\xff\"}",
      "{\"code\": 1, \"list\": [], \"small\": 0, \"ratio\": 0, \"extra\": \"\xc3\"}",
      "{\"code\": 1, \"list\": [], \"small\": 0, \"ratio\": 0, \"extra\": \"\\ud800\"}",
      R"({"code": 1, /* note */ "list": [], "small": 0, "ratio": 0})",
      R"({"code": 1, "list": [], "small": 0, "ratio": 0,})",
      R"({"code": 1, "list": [], "small": 0, "ratio": 1e999})",
      std::string(100000, '['),
      good + std::string(1, '\0'),             // nothing but whitespace may follow the value, a NUL neither
      good + std::string(1, '\0') + "garbage",
      good + " " + std::string(1, '\0') + " ",
      "{\"code\": 1, \"list\": [], \"small\": 0, \"ratio\": 0, \"extra\": \"a" + std::string(1, '\0') + "b\"}",
  };
  for (const std::string& text : texts) {
    auto read_back = read<Outer>(text);
    // Prints at most 80 characters, which keeps the bracket case from flooding the output.
    EXPECT_FALSE(read_back) << text.substr(0, 80);
    // The expectation above does not stop the test, so the error is read only when there is one.
    if (!read_back) {
      EXPECT_FALSE(read_back.error().message.empty());
      EXPECT_FALSE(read_back.error().message.starts_with("[json.exception")) << read_back.error().message;
    }
  }
  // Space, tab, carriage return and line feed are the whitespace JSON allows, and they may stand
  // on both sides of the value.
  EXPECT_TRUE(read<Outer>(" \t\r\n" + good + " \n"));
}

}  // namespace
}  // namespace engine::json
