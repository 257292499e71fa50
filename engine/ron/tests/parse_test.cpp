/*
 * Checks the parser on its own, with no record types involved: which tree a text gives, and which
 * message and position a malformed text gives. Tables of texts go through read, which parses and
 * then turns either the tree (through show) or the error into one string to compare. Where a
 * string would hide the detail, the tests look into the document directly, for positions,
 * extension flags and the exact bits of floats. The last test checks both sides of the limit set
 * by max_depth.
 */
#include "engine/ron/parse.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <string_view>

namespace {

using namespace engine::ron;

// The tree as one line of text, so that tables can state what a text reads as.
std::string show(const Value& v) {
  // std::visit picks the overload for the kind of value held, and the containers call show again
  // for their children, so the recursion follows the tree.
  struct Show {
    std::string operator()(const Unit&) const { return "()"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const Integer& i) const {
      // Sign and magnitude are stored apart, so -0 keeps its minus and +7 its plus. A base prefix
      // and underscores leave no trace: 0xff_ff prints 65535.
      return fmt::format("{}{}", i.negative ? "-" : i.has_sign ? "+" : "", i.magnitude);
    }
    std::string operator()(const Float& f) const {
      // The prefix marks a float that was written as an integer, which happens when a decimal
      // integer is too large for 64 bits.
      return fmt::format("{}float:{}", f.integer_literal ? "integer " : "", f.value);
    }
    // Prints the code point in hexadecimal, so a quote or a newline stays readable in a table:
    // '\n' gives char:U+A.
    std::string operator()(char32_t c) const { return fmt::format("char:U+{:X}", static_cast<uint32_t>(c)); }
    std::string operator()(const std::string& s) const {
      std::string out = "\"";
      // Only a newline is rewritten, which keeps the result on one line. Other characters, tabs
      // and NUL included, pass through unchanged.
      for (char c : s) out += c == '\n' ? std::string{"\\n"} : std::string(1, c);
      return out + "\"";
    }
    std::string operator()(const Identifier& i) const { return i.name; }
    std::string operator()(const List& l) const { return "[" + items(l.items) + "]"; }
    std::string operator()(const Map& m) const {
      std::string out;
      for (const auto& e : m.entries) out += (out.empty() ? "" : ", ") + show(e.key) + ": " + show(e.value);
      return "{" + out + "}";
    }
    // A nameless tuple has an empty name and so prints with bare parentheses. A trailing comma is
    // not kept: (1,) prints (1).
    std::string operator()(const Tuple& t) const { return t.name + "(" + items(t.items) + ")"; }
    std::string operator()(const Struct& s) const {
      std::string out;
      for (const auto& f : s.fields) out += (out.empty() ? "" : ", ") + f.name + ": " + show(f.value);
      return s.name + "(" + out + ")";
    }
    // get() yields a null pointer for None, so it is tested before the inner value is shown.
    std::string operator()(const Option& o) const { return o.get() ? "Some(" + show(*o.get()) + ")" : "None"; }
    static std::string items(const std::vector<Value>& values) {
      std::string out;
      // The separator goes in front of each element except the first, which is recognised by out
      // still being empty.
      for (const auto& v : values) out += (out.empty() ? "" : ", ") + show(v);
      return out;
    }
  };
  return std::visit(Show{}, v.data);
}

// Folds both outcomes into one string. The error prefix keeps a failure from being mistaken for a
// tree, and the tables of malformed texts add it back before comparing.
std::string read(std::string_view text) {
  const Result<Document> doc = parse(text);
  return doc ? show(doc->value) : "error " + doc.error().to_string();
}

// reads_as holds the rendered tree or the message without its error prefix, depending on the
// table. The nesting test borrows the pair for opening and closing text.
struct Case {
  std::string_view text;
  std::string_view reads_as;
};

TEST(RonParse, ReadsEveryKindOfValue) {
  // Decimal 18446744073709551616 is one past the 64-bit range and turns into a float instead of
  // failing. The row with \0 passes an explicit length of 11, because a string_view made from a C
  // string would stop at the NUL. r#type gives the name without its r# prefix.
  const Case cases[] = {
      {"()", "()"},
      {"true", "true"},
      {" false ", "false"},
      {"42", "42"},
      {"-42", "-42"},
      {"+7", "+7"},
      {"-0", "-0"},
      {"1_000_000", "1000000"},
      {"0x1F", "31"},
      {"0xff_ff", "65535"},
      {"0b1010_1010", "170"},
      {"0o777", "511"},
      {"-0x10", "-16"},
      {"0xFFFF_FFFF_FFFF_FFFF", "18446744073709551615"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551616", "integer float:1.8446744073709552e+19"},
      {"1.5", "float:1.5"},
      {"-0.25", "float:-0.25"},
      {"1e3", "float:1000"},
      {"2.5E-3", "float:0.0025"},
      {"1e+2", "float:100"},
      {".5", "float:0.5"},
      {"-.5", "float:-0.5"},
      {"1.", "float:1"},
      {"1_000.2_5", "float:1000.25"},
      {"inf", "float:inf"},
      {"-inf", "float:-inf"},
      {"+inf", "float:inf"},
      {"NaN", "float:nan"},
      {"'a'", "char:U+61"},
      {"'\\n'", "char:U+A"},
      {"'\\''", "char:U+27"},
      {"'é'", "char:U+E9"},
      {"'\\u{1F600}'", "char:U+1F600"},
      {"'\"'", "char:U+22"},
      {R"("plain")", R"("plain")"},
      {R"("tab\there")", "\"tab\there\""},
      {R"("a\nb")", R"("a\nb")"},
      {R"("\\ \" \' \0 \r")", std::string_view{"\"\\ \" ' \0 \r\"", 11}},
      {R"("\x41\u{e9}\u{1F600}")", "\"Aé😀\""},
      {"\"two\nlines\"", R"("two\nlines")"},
      {"\"⚔️  sword\"", "\"⚔️  sword\""},
      {R"(r"no \n escape")", R"("no \n escape")"},
      {R"(r#"quote " inside"#)", R"("quote " inside")"},
      {R"(r##"a"#b"##)", R"("a"#b")"},
      {"Potion", "Potion"},
      {"r#type", "type"},
      {"Some", "Some"},
      {"[]", "[]"},
      {"[1, 2, 3,]", "[1, 2, 3]"},
      {"[[1], [], [[2]]]", "[[1], [], [[2]]]"},
      {"{}", "{}"},
      {R"({1: "a", 2: "b",})", R"({1: "a", 2: "b"})"},
      {R"({"key": [1]})", R"({"key": [1]})"},
      {"(1, \"x\")", "(1, \"x\")"},
      {"(1,)", "(1)"},
      {"Speed(5)", "Speed(5)"},
      {"Buff(CritChance(5))", "Buff(CritChance(5))"},
      {"Antidote()", "Antidote()"},
      {"Pool(current: 1, max: 2,)", "Pool(current: 1, max: 2)"},
      {"(x: 1)", "(x: 1)"},
      {"Pool (max : 1)", "Pool(max: 1)"},
      {"(type: Instant, r#ty: 1)", "(type: Instant, ty: 1)"},
      {"(a, b)", "(a, b)"},
      {"Some(5)", "Some(5)"},
      {"Some ( [1] , )", "Some([1])"},
      {"None", "None"},
      {"Some(None)", "Some(None)"},
      {"/* a /* nested */ b */ [1, // one\n 2 /**/]", "[1, 2]"},
      {"( // before the field\n x /* between */ : /* and */ 1 , ) // after", "(x: 1)"},
      {"Timed(duration: 1.0, interval: 0.5)", "Timed(duration: float:1, interval: float:0.5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(c.text), c.reads_as);
  }
}

TEST(RonParse, RejectsMalformedTextWithItsPosition) {
  // An unterminated string, char or comment is reported at its opening, a bad escape at its
  // backslash, an unexpected token where it stands. Hexadecimal 0x1_0000_0000_0000_0000 is
  // refused, while a decimal integer of the same size becomes a float. Attributes count only
  // before the value, so the # after 1 is unexpected. A byte order mark is not skipped: its three
  // bytes are read as U+FEFF, which cannot start a value.
  const Case cases[] = {
      {"", "1:1: expected a value, found end of file"},
      {"  // nothing\n", "2:1: expected a value, found end of file"},
      {"1 2", "1:3: unexpected `2` after the value"},
      {"Pool(max: 1) Pool(max: 2)", "1:14: unexpected `P` after the value"},
      {"[1, 2", "1:6: expected `,` or `]`, found end of file"},
      {"[1 2]", "1:4: expected `,` or `]`, found `2`"},
      {"[1,,]", "1:4: expected a value, found `,`"},
      {"[,]", "1:2: expected a value, found `,`"},
      {"{1 2}", "1:4: expected `:` after the map key, found `2`"},
      {"(a: 1, 2)", "1:8: expected field name, found `2`"},
      {"(a: 1 b: 2)", "1:7: expected `,` or `)`, found `b`"},
      {"(a: )", "1:5: expected a value, found `)`"},
      {"(a 1)", "1:4: expected `,` or `)`, found `1`"},
      {"Some()", "1:6: expected a value, found `)`"},
      {"Some(1, 2)", "1:9: expected `)` to close `Some(`, found `2`"},
      {"Item::Potion", "1:5: unexpected `:` after the value"},
      {"\"abc", "1:1: unterminated string"},
      {"[\"a\\q\"]", "1:4: unknown escape `\\` followed by `q`"},
      {"\"\\x80\"", "1:2: `\\x` escapes stand for ASCII only (at most \\x7F)"},
      {"\"\\x4\"", "1:2: expected two hex digits after `\\x`"},
      {"\"\\u{D800}\"", "1:2: `\\u{d800}` is not a Unicode character"},
      {"\"\\u{110000}\"", "1:2: `\\u{110000}` is not a Unicode character"},
      {"\"\\u{}\"", "1:2: expected 1 to 6 hex digits in `\\u{...}`"},
      {"\"\\u41\"", "1:2: expected `{` after `\\u`"},
      {"\"\\", "1:2: unterminated escape"},
      {"''", "1:1: empty char literal"},
      {"'ab'", "1:1: char literal holds more than one character"},
      {"'a", "1:1: unterminated char literal"},
      {"r#\"abc\"", "1:1: unterminated raw string"},
      {"r#\"abc\"## ", "1:9: unexpected `#` after the value"},
      {"/* open", "1:1: unterminated block comment"},
      {"[1, /* a /* b */ ]", "1:5: unterminated block comment"},
      {"0x", "1:3: expected digits after the base prefix, found end of file"},
      {"0x_1", "1:3: expected digits after the base prefix, found `_`"},
      {"0x1G", "1:4: unexpected `G` in number"},
      {"0b102", "1:5: unexpected `2` in number"},
      {"0x1_0000_0000_0000_0000", "1:1: integer does not fit in 64 bits"},
      {"1e", "1:3: expected exponent digits, found end of file"},
      {"1e_", "1:4: expected exponent digits, found end of file"},
      {"1.2.3", "1:4: unexpected `.` in number"},
      {"5u32", "1:2: unexpected `u` in number"},
      {"1f32", "1:2: unexpected `f` in number"},
      {"-", "1:2: expected digits, found end of file"},
      {"- 1", "1:2: expected digits, found ` `"},
      {".", "1:1: expected digits, found `.`"},
      {"-infinity", "1:2: expected digits, found `i`"},
      {"#![enable(foo)]\n1",
       "1:11: unknown extension `foo`, expected one of `implicit_some`, `unwrap_newtypes`, `unwrap_variant_newtypes`"},
      {"#![allow(x)] 1", "1:4: unknown attribute `allow`, expected `enable`"},
      {"#[enable(implicit_some)] 1", "1:2: expected `!` after `#`, found `[`"},
      {"# ![enable(implicit_some)] 1", "1:2: expected `!` after `#`, found ` `"},
      {"#![enable(implicit_some) 1", "1:26: expected `]` to close the attribute, found `1`"},
      {"1 #![enable(implicit_some)]", "1:3: unexpected `#` after the value"},
      {"[1, #![enable(implicit_some)]]", "1:5: expected a value, found `#`"},
      {"é", "1:1: expected a value, found `\\u{e9}`"},
      {"\xEF\xBB\xBF()", "1:1: expected a value, found `\\u{feff}`"},
      {"\"\xFF\"", "1:2: invalid UTF-8"},
      {"\"\xC0\xAF\"", "1:2: invalid UTF-8"},         // overlong '/'
      {"\"\xED\xA0\x80\"", "1:2: invalid UTF-8"},     // an encoded surrogate
      {"\xFF", "1:1: expected a value, found byte 0xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(c.text), "error " + std::string{c.reads_as});
  }
}

TEST(RonParse, CountsLinesAndColumnsInCharacters) {
  // A multi-byte character takes one column: in the first row x is at column 7, though it is the
  // tenth byte. A tab also counts as one column, and \r\n starts a single new line. Line breaks
  // inside strings, raw strings and comments move the position too.
  const Case positions[] = {
      {"\"ééé\" x", "1:7: unexpected `x` after the value"},
      {"[\n  1,\n  2 3\n]", "3:5: expected `,` or `]`, found `3`"},
      {"// ééé\n[é]", "2:2: expected a value, found `\\u{e9}`"},
      {"/* é\n é */ [1 ?]", "2:10: expected `,` or `]`, found `?`"},
      {"[1,\r\n ?]", "2:2: expected a value, found `?`"},
      {"\t[\t?]", "1:4: expected a value, found `?`"},
      {"\"a\nbé\" x", "2:5: unexpected `x` after the value"},
      {"r\"\né\n\" x", "3:3: unexpected `x` after the value"},
      {"'😀' x", "1:5: unexpected `x` after the value"},
  };
  for (const Case& c : positions) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(c.text), "error " + std::string{c.reads_as});
  }
}

TEST(RonParse, RecordsWhereEachValueStands) {
  const Result<Document> good = parse("Pool(\n  current: 40,\n  max: [1, 'é'],\n)");
  ASSERT_TRUE(good) << good.error().to_string();
  // The results of get_if are used without a null check, so the text above has to remain a struct
  // whose second field is a list of at least two items. The reference points into good, which must
  // outlive it.
  const auto& fields = good->value.get_if<Struct>()->fields;
  EXPECT_EQ(good->value.at, (Position{1, 1}));
  EXPECT_EQ(fields[0].at, (Position{2, 3}));
  EXPECT_EQ(fields[0].value.at, (Position{2, 12}));
  EXPECT_EQ(fields[1].value.get_if<List>()->items[1].at, (Position{3, 12}));
}

TEST(RonParse, ReadsExtensionAttributes) {
  // expected lists the flags in the order implicit_some, unwrap_newtypes, unwrap_variant_newtypes.
  struct ExtensionCase {
    std::string_view text;
    Extensions expected;
  };
  // Flags from several attributes add up: the fourth row sets two of them with one attribute each.
  // Comments may stand before, between and after attributes, and a trailing comma is allowed in
  // the list.
  const ExtensionCase cases[] = {
      {"1", {}},
      {"#![enable(implicit_some)] 1", {true, false, false}},
      {"// header\n#![enable(unwrap_newtypes, unwrap_variant_newtypes,)]\n1", {false, true, true}},
      {"#![enable(implicit_some)]\n#![enable( unwrap_newtypes )]\n/* c */ 1", {true, true, false}},
      {"#![ enable ( implicit_some , ) ] 1", {true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Document> doc = parse(c.text);
    ASSERT_TRUE(doc) << doc.error().to_string();
    EXPECT_EQ(doc->extensions, c.expected);
  }
}

TEST(RonParse, ReadsFloatsAtEachWidthWithOneRounding) {
  // Each literal is expected at both widths. Rounding the text to a double and that double to a
  // float can differ from rounding the text once, so single is checked separately from value.
  struct FloatCase {
    std::string_view text;
    float single;
    double value;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // 3.4028236e38 shows the widths parting: it is infinity as a float but an ordinary double. In
  // the row with the long fraction, the leading zeros and the exponent together push the value
  // below the smallest double, so both widths give zero.
  const FloatCase cases[] = {
      {"0.1", 0.1f, 0.1},
      {"16777217.0", 16777216.0f, 16777217.0},
      {"3.4028235e38", 3.4028235e38f, 3.4028235e38},
      {"3.4028236e38", inf, 3.4028236e38},   // past the largest f32: infinity, as in the game's reference
      {"1e-50", 0.0f, 1e-50},                // below the smallest f32 step: zero
      {"-1e-50", -0.0f, -1e-50},
      {"1e-45", 1e-45f, 1e-45},              // the smallest subnormal f32
      {"1e400", inf, std::numeric_limits<double>::infinity()},
      {"-1e400", -inf, -std::numeric_limits<double>::infinity()},
      {"0.000000000000000000000000000000000000000000000000000000000000001e-400", 0.0f, 0.0},
      {"-0.0", -0.0f, -0.0},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Document> doc = parse(c.text);
    ASSERT_TRUE(doc) << doc.error().to_string();
    const Float* f = doc->value.get_if<Float>();
    ASSERT_NE(f, nullptr);
    // The bits are compared so that -0.0 and 0.0 count as different; -1e-50 has to keep its sign
    // when it underflows to zero as a float.
    EXPECT_EQ(std::bit_cast<uint32_t>(f->single), std::bit_cast<uint32_t>(c.single));
    EXPECT_EQ(std::bit_cast<uint64_t>(f->value), std::bit_cast<uint64_t>(c.value));
  }
  // A sign in front of NaN is accepted. Only NaN-ness is checked, since its bit pattern is not
  // unique.
  const Result<Document> nan = parse("-NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->value.get_if<Float>()->single));
}

TEST(RonParse, BoundsNestingDepth) {
  // Wraps the value 1 in depth copies of open and close, so a depth of 2 with brackets gives
  // [[1]].
  const auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += '1';
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  // Exactly max_depth levels still parse, and Some( counts as a level just as a bracket does.
  EXPECT_TRUE(parse(nested(max_depth, "[", "]")));
  EXPECT_TRUE(parse(nested(max_depth, "Some(", ")")));
  const Case cases[] = {
      {"[", "]"},
      {"(", ")"},
      {"A(", ")"},
      {"(a: ", ")"},
      {"{1: ", "}"},
      {"Some(", ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t width = c.text.size();
    const Result<Document> deep = parse(nested(max_depth + 1, c.text, c.reads_as));
    ASSERT_FALSE(deep);
    // The error points at the first opening past the limit. The 128 accepted ones fill 128 * width
    // columns, so with [ it is at column 129 and with Some( at column 641.
    EXPECT_EQ(deep.error().to_string(), fmt::format("1:{}: nesting deeper than 128 levels", max_depth * width + 1));
    // Far deeper input is refused the same way instead of exhausting the stack.
    EXPECT_FALSE(parse(nested(100'000, c.text, c.reads_as)));
  }
}

}  // namespace
