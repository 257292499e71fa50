/*
 * Turns RON text into a Document with a hand-written recursive-descent parser that works on bytes.
 * Control starts in document(), which reads the leading attributes, then one value, then insists
 * on the end of the text; value() picks a reader from the next character, and the container
 * readers call value() again one level deeper. The readers share one cursor, which carries the
 * line and column bookkeeping, and one error slot. They return false once an error has been
 * recorded, and their callers pass that false straight up. Readers expect whitespace and comments
 * to be skipped already, so the callers run skip_trivia() between tokens.
 */
#include "engine/ron/parse.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace engine::ron {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ident_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(int c) { return is_ident_start(c) || is_digit(c); }
bool is_raw_ident_char(int c) { return is_ident_char(c) || c == '.' || c == '+' || c == '-'; }
bool is_whitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Gives -1 both for characters that are no digit at all and for digits too large for the radix:
// '9' in radix 8 has d = 9, which is not below 8. Callers therefore need a single test for a
// negative result. End of input (-1 from peek()) also ends up as -1.
int digit_value(int c, int radix) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < radix ? d : -1;
}

struct Decoded {
  char32_t code;
  std::size_t length;
};

// One well-formed UTF-8 sequence (no overlong forms, no surrogates), or nothing.
std::optional<Decoded> decode_utf8(std::string_view text, std::size_t pos) {
  // Reads a byte at once, so `pos` must lie inside the text.
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t length = 0;
  char32_t code = 0;
  // The smallest code point that really needs this many bytes. The bytes C0 80 decode to 0, which
  // is below the two-byte minimum 0x80, so the final range check rejects them as overlong.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    // The lead byte is a stray continuation byte or has more than four leading one bits.
    return std::nullopt;
  }
  // Has to come before the loop, which reads up to `length` bytes from `pos` without looking at
  // the end of the text.
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(b)) return std::nullopt;
    code = (code << 6) | (b & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, length};
}

// Encodes without checking, so the caller must pass a valid scalar; escape() guarantees this for
// string(). Example: U+20AC falls in the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Whether a decimal literal too far out for its type lies above one (overflow to infinity) or
// below (underflow to zero). `digits` has no underscores; only the order of magnitude matters.
bool is_beyond_one(std::string_view digits) {
  // Writes the number as 0.d × 10^order and looks at the sign of the order. For "0.001e5" there
  // are no integer digits and two zeros after the point, so the order is -2 + 5 = 3 and the answer
  // is true; for "1e-400" it is 1 - 400, so false.
  long integer_digits = 0;
  long zeros_after_point = 0;
  bool point = false;
  bool significant = false;
  std::size_t i = 0;
  for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
    const char c = digits[i];
    if (c == '-' || c == '+') continue;
    if (c == '.') {
      point = true;
    } else if (!point) {
      // Leading zeros do not count: "007" has one integer digit.
      if (integer_digits > 0 || c != '0') ++integer_digits;
    } else if (integer_digits == 0 && !significant) {
      if (c == '0') ++zeros_after_point;
      else significant = true;
    }
  }
  // Accumulation stops once the exponent reaches 100,000,000, so it holds at most nine digits and
  // cannot overflow even a 32-bit long, however many digits the literal has.
  long exponent = 0;
  bool negative_exponent = false;
  if (i < digits.size()) {
    for (++i; i < digits.size(); ++i) {
      if (digits[i] == '-') negative_exponent = true;
      else if (is_digit(digits[i]) && exponent < 100'000'000) exponent = exponent * 10 + (digits[i] - '0');
    }
  }
  const long order = integer_digits > 0 ? integer_digits : -zeros_after_point;
  return order + (negative_exponent ? -exponent : exponent) > 0;
}

// Parses a decimal literal (optional '-', no underscores) at one width, rounding once. Values
// beyond the type's range become infinities, values below its smallest step become zero.
template <class F>
F to_float(std::string_view digits) {
  F value{};
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // On this error from_chars reports only that the value does not fit, not in which direction, so
  // the direction is worked out from the digits.
  if (ec == std::errc::result_out_of_range) {
    value = is_beyond_one(digits) ? std::numeric_limits<F>::infinity() : F{0};
    // The magnitude was chosen without its sign; negating afterwards gives negative infinity, or
    // negative zero on underflow.
    if (digits.front() == '-') value = -value;
  }
  return value;
}

std::string quote(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return fmt::format("`{}`", static_cast<char>(c));
  return fmt::format("`\\u{{{:x}}}`", static_cast<uint32_t>(c));
}

// The parsing methods that return bool keep one contract: false means fail() has filled error_,
// which is why document() can dereference it unchecked. The lookahead and matching helpers, such
// as eat() and field_ahead(), return false as a plain answer instead. The text is only viewed, so
// it must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Document> document() {
    Document doc;
    // The order is the grammar: attributes are accepted only ahead of the value. The outermost
    // value has depth 1.
    if (!skip_trivia() || !attributes(doc.extensions) || !value(doc.value, 1) || !skip_trivia()) {
      return std::move(*error_);
    }
    // One document holds one value; without this check, text left over after it would be silently
    // ignored.
    if (!at_end()) {
      fail(here(), fmt::format("unexpected {} after the value", next_description()));
      return std::move(*error_);
    }
    return doc;
  }

 private:
  // Where reading stands; columns are byte offsets into the line minus the UTF-8 continuation
  // bytes seen on it, so they count characters.
  struct Cursor {
    std::size_t pos = 0;
    std::size_t line_start = 0;
    // Continuation bytes seen on the current line; step_newline() sets it back to zero.
    std::size_t wide = 0;
    uint32_t line = 1;
  };

  std::string_view text_;
  Cursor at_;
  std::optional<Error> error_;

  // Example: on a line starting with a two-byte character followed by `:`, the colon is at byte
  // offset 2 with one continuation byte seen, so its column is 2 - 0 - 1 + 1 = 2.
  Position here() const { return {at_.line, static_cast<uint32_t>(at_.pos - at_.line_start - at_.wide + 1)}; }
  bool at_end() const { return at_.pos >= text_.size(); }
  // Returns -1 past the end. The cast to unsigned char keeps bytes from 0x80 up positive, so none
  // of them can be mistaken for the end.
  int peek(std::size_t ahead = 0) const {
    return at_.pos + ahead < text_.size() ? static_cast<unsigned char>(text_[at_.pos + ahead]) : -1;
  }
  // Moves the position without touching the line or the wide count, so it suits ASCII characters
  // other than a newline.
  bool eat(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++at_.pos;
    return true;
  }
  // Matches whole words: with "info" ahead, `inf` is not taken because an identifier character
  // follows it.
  bool eat_word(std::string_view word) {
    if (text_.substr(at_.pos).starts_with(word) && !is_ident_char(peek(word.size()))) {
      at_.pos += word.size();
      return true;
    }
    return false;
  }
  // Steps over one byte that is not a line break, keeping the column in characters.
  void step() {
    if (is_continuation(static_cast<unsigned char>(text_[at_.pos]))) ++at_.wide;
    ++at_.pos;
  }
  // Requires the cursor to be on the newline itself; the next line begins one byte later.
  void step_newline() {
    ++at_.pos;
    ++at_.line;
    at_.line_start = at_.pos;
    at_.wide = 0;
  }

  // Keeps the first error, which is the one nearest the cause. The constant false lets callers
  // write `return fail(...)`.
  bool fail(Position at, std::string message) {
    if (!error_) error_ = Error{at, std::move(message)};
    return false;
  }

  // Used inside error messages, so it must cope with malformed text: bytes that do not decode are
  // shown in hex.
  std::string next_description() const {
    if (at_end()) return "end of file";
    if (const auto c = decode_utf8(text_, at_.pos)) return quote(c->code);
    return fmt::format("byte 0x{:02x}", static_cast<unsigned char>(text_[at_.pos]));
  }

  bool expect(char c, std::string_view what) {
    if (eat(c)) return true;
    return fail(here(), fmt::format("expected `{}` {}, found {}", c, what, next_description()));
  }

  // ---- whitespace and comments --------------------------------------------------------------

  bool skip_trivia() {
    for (;;) {
      const int c = peek();
      // Tested ahead of is_whitespace(), which accepts a newline too but would lead to a branch
      // that does not advance the line counter.
      if (c == '\n') {
        step_newline();
      } else if (is_whitespace(c)) {
        ++at_.pos;
      } else if (c == '/' && peek(1) == '/') {
        while (!at_end() && peek() != '\n') step();
      } else if (c == '/' && peek(1) == '*') {
        if (!block_comment()) return false;
      } else {
        // A lone `/` also ends up here; it is left in place for the caller to reject as an
        // unexpected character.
        return true;
      }
    }
  }

  bool block_comment() {
    const Position start = here();
    at_.pos += 2;
    for (int depth = 1; depth > 0;) {
      const int c = peek();
      if (c < 0) return fail(start, "unterminated block comment");
      if (c == '/' && peek(1) == '*') {
        ++depth, at_.pos += 2;
      } else if (c == '*' && peek(1) == '/') {
        --depth, at_.pos += 2;
      } else if (c == '\n') {
        step_newline();
      } else {
        step();
      }
    }
    return true;
  }

  // ---- extensions ---------------------------------------------------------------------------

  bool attributes(Extensions& extensions) {
    // Several attributes may follow one another, and their extensions add up. The flags are only
    // recorded in the document: values are read the same way whether or not they are set.
    while (peek() == '#') {
      ++at_.pos;
      if (!expect('!', "after `#`") || !expect('[', "after `#!`") || !skip_trivia()) return false;
      // Taken before the name is consumed, so that an unknown name is reported at its first
      // character.
      const Position name_at = here();
      std::string name;
      if (!identifier(name, "attribute name")) return false;
      if (name != "enable") return fail(name_at, fmt::format("unknown attribute `{}`, expected `enable`", name));
      if (!skip_trivia() || !expect('(', "after `enable`")) return false;
      const bool listed = sequence(')', [&] {
        const Position at = here();
        std::string extension;
        if (!identifier(extension, "extension name")) return false;
        if (extension == "implicit_some") extensions.implicit_some = true;
        else if (extension == "unwrap_newtypes") extensions.unwrap_newtypes = true;
        else if (extension == "unwrap_variant_newtypes") extensions.unwrap_variant_newtypes = true;
        else {
          return fail(at, fmt::format("unknown extension `{}`, expected one of `implicit_some`, `unwrap_newtypes`, "
                                      "`unwrap_variant_newtypes`",
                                      extension));
        }
        return true;
      });
      if (!listed || !skip_trivia() || !expect(']', "to close the attribute") || !skip_trivia()) return false;
    }
    return true;
  }

  // ---- values -------------------------------------------------------------------------------

  // Reads comma-separated elements up to `close`; the opening bracket is already consumed.
  // A trailing comma is allowed.
  template <class Element>
  bool sequence(char close, Element&& element) {
    // Calls `element` with the cursor on the first character of each element. An empty sequence is
    // accepted here, but a lone comma is not: after `[` it reaches the element reader, which finds
    // no value.
    if (!skip_trivia()) return false;
    if (eat(close)) return true;
    for (;;) {
      if (!element() || !skip_trivia()) return false;
      if (eat(',')) {
        if (!skip_trivia()) return false;
        if (eat(close)) return true;
      } else if (eat(close)) {
        return true;
      } else {
        return fail(here(), fmt::format("expected `,` or `{}`, found {}", close, next_description()));
      }
    }
  }

  // Containers call this before consuming their opening bracket. It bounds the recursion, so
  // deeply nested input ends in an error rather than an exhausted stack. A container at exactly
  // max_depth is still allowed, and scalars are not checked.
  bool enter(Position at, uint32_t depth) {
    if (depth > max_depth) return fail(at, fmt::format("nesting deeper than {} levels", max_depth));
    return true;
  }

  bool value(Value& out, uint32_t depth) {
    // Must be set before a reader runs, because the readers of containers and based integers
    // report errors at out.at.
    out.at = here();
    const int c = peek();
    switch (c) {
      case '(': return parens(out, std::string{}, depth);
      case '[': return list(out, depth);
      case '{': return map(out, depth);
      case '"': return string(out.data.emplace<std::string>());
      case '\'': return character(out.data.emplace<char32_t>());
      case '+':
      case '-':
      case '.': return number(out);
      default: break;
    }
    if (is_digit(c)) return number(out);
    // Has to precede the identifier test, since `r` also starts a name. `r"..."` and `r#"..."#`
    // are strings, while `r#name` falls through to named().
    if (c == 'r' && raw_string_ahead()) return raw_string(out.data.emplace<std::string>());
    if (is_ident_start(c)) return named(out, depth);
    return fail(out.at, fmt::format("expected a value, found {}", next_description()));
  }

  // A bare identifier, a keyword, or a name followed by a parenthesised tuple or struct.
  bool named(Value& out, uint32_t depth) {
    // Remembered because identifier() drops the `r#` prefix. A raw name is never a keyword:
    // `r#true` becomes an Identifier, not a bool.
    const bool raw = peek() == 'r' && peek(1) == '#';
    std::string name;
    if (!identifier(name, "identifier")) return false;
    if (!raw) {
      if (name == "true" || name == "false") {
        out.data = name == "true";
        return true;
      }
      if (name == "inf") {
        out.data = Float{std::numeric_limits<double>::infinity(), std::numeric_limits<float>::infinity()};
        return true;
      }
      if (name == "NaN") {
        out.data = Float{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
        return true;
      }
      if (name == "None") {
        out.data = Option{};
        return true;
      }
    }
    // Whitespace and comments may stand between a name and its `(`.
    if (!skip_trivia()) return false;
    if (peek() != '(') {
      out.data = Identifier{std::move(name)};
      return true;
    }
    // `r#Some(1)` skips this and becomes a tuple named Some.
    if (!raw && name == "Some") return some(out, depth);
    return parens(out, std::move(name), depth);
  }

  // Takes exactly one value with an optional trailing comma, so `Some()` fails in value() and
  // `Some(1, 2)` fails at the closing bracket. The wrapper counts as a nesting level.
  bool some(Value& out, uint32_t depth) {
    if (!enter(out.at, depth)) return false;
    ++at_.pos;
    Option& option = out.data.emplace<Option>();
    if (!skip_trivia() || !value(option.some.emplace_back(), depth + 1) || !skip_trivia()) return false;
    if (eat(',') && !skip_trivia()) return false;
    return expect(')', "to close `Some(`");
  }

  // After an optional name: `()`, a tuple `(a, b)` or a struct `(x: a, y: b)`.
  bool parens(Value& out, std::string name, uint32_t depth) {
    if (!enter(out.at, depth)) return false;
    ++at_.pos;
    if (!skip_trivia()) return false;
    // `()` is a Unit, but `Name()` is a Tuple with that name and no items.
    if (eat(')')) {
      if (name.empty()) out.data = Unit{};
      else out.data = Tuple{std::move(name), {}};
      return true;
    }
    // The first element settles the shape for the whole bracket. In `(a: 1, 2)` the `2` fails as a
    // field name, and in `(1, a: 2)` the colon fails where a comma or `)` is due.
    if (field_ahead()) {
      Struct& record = out.data.emplace<Struct>(Struct{std::move(name), {}});
      return sequence(')', [&] {
        // The field is filled in place. The reference stays good while its value is read, because
        // the next field is added only after this one is complete; the other containers rely on
        // the same order.
        StructField& field = record.fields.emplace_back();
        field.at = here();
        return identifier(field.name, "field name") && skip_trivia() && expect(':', "after the field name") &&
               skip_trivia() && value(field.value, depth + 1);
      });
    }
    Tuple& tuple = out.data.emplace<Tuple>(Tuple{std::move(name), {}});
    return sequence(')', [&] { return value(tuple.items.emplace_back(), depth + 1); });
  }

  // Whether an identifier and a colon come next: the start of a struct rather than a tuple.
  bool field_ahead() {
    // Reads ahead and then rewinds, leaving the parser unchanged. Keywords count as names here, so
    // `(true: 1)` is a struct.
    if (!is_ident_start(peek())) return false;
    const Cursor saved = at_;
    std::string name;
    const bool field = identifier(name, "field name") && skip_trivia() && peek() == ':';
    // Restores the whole cursor, not just the position, since comments and newlines before the
    // colon may have moved the line and column counts.
    at_ = saved;
    error_.reset();  // anything wrong here is found again when the elements are read
    return field;
  }

  bool list(Value& out, uint32_t depth) {
    if (!enter(out.at, depth)) return false;
    ++at_.pos;
    List& list = out.data.emplace<List>();
    return sequence(']', [&] { return value(list.items.emplace_back(), depth + 1); });
  }

  // Keys may be values of any kind, nested ones included. Entries are kept in source order and not
  // compared, so repeated keys all stay in the list.
  bool map(Value& out, uint32_t depth) {
    if (!enter(out.at, depth)) return false;
    ++at_.pos;
    Map& map = out.data.emplace<Map>();
    return sequence('}', [&] {
      MapEntry& entry = map.entries.emplace_back();
      return value(entry.key, depth + 1) && skip_trivia() && expect(':', "after the map key") && skip_trivia() &&
             value(entry.value, depth + 1);
    });
  }

  bool identifier(std::string& out, std::string_view what) {
    const std::size_t start = at_.pos;
    // A raw name may also contain `.`, `+` and `-` and may start with a digit: `r#3d-model` gives
    // `3d-model`. All accepted characters are ASCII, so moving the position alone keeps the column
    // right.
    if (peek() == 'r' && peek(1) == '#' && is_raw_ident_char(peek(2))) {
      at_.pos += 2;
      while (is_raw_ident_char(peek())) ++at_.pos;
      out.assign(text_.substr(start + 2, at_.pos - start - 2));
      return true;
    }
    if (!is_ident_start(peek())) return fail(here(), fmt::format("expected {}, found {}", what, next_description()));
    while (is_ident_char(peek())) ++at_.pos;
    out.assign(text_.substr(start, at_.pos - start));
    return true;
  }

  // ---- numbers ------------------------------------------------------------------------------

  bool number(Value& out) {
    // Includes the sign, which the digit copy further down needs.
    const std::size_t start = at_.pos;
    const bool has_sign = peek() == '+' || peek() == '-';
    const bool negative = peek() == '-';
    if (has_sign) ++at_.pos;

    // Reached with a sign in front, as in `-inf`; the unsigned words start with a letter and are
    // handled by named().
    const bool inf = eat_word("inf");
    if (inf || eat_word("NaN")) {
      const float single = inf ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
      const double wide = inf ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
      out.data = Float{negative ? -wide : wide, negative ? -single : single, false};
      return true;
    }
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'b' || peek(1) == 'o')) {
      return radix_integer(out, negative, has_sign);
    }

    bool fraction = false;
    // A digit must come first or directly after a leading point, so `1`, `1.` and `.5` pass while
    // a bare `.` or `-` fails.
    if (is_digit(peek())) {
      skip_digits();
    } else if (!(peek() == '.' && is_digit(peek(1)))) {
      return fail(here(), fmt::format("expected digits, found {}", next_description()));
    }
    if (eat('.')) {
      fraction = true;
      skip_digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      fraction = true;
      ++at_.pos;
      if (peek() == '+' || peek() == '-') ++at_.pos;
      const std::size_t exponent = at_.pos;
      skip_digits();
      // True for an empty exponent and for one made of underscores, so both `1e` and `1e_` are
      // rejected.
      if (text_.substr(exponent, at_.pos - exponent).find_first_not_of('_') == std::string_view::npos) {
        return fail(here(), fmt::format("expected exponent digits, found {}", next_description()));
      }
    }
    if (!number_ends()) return false;

    // Underscores and a leading '+' are only for the reader.
    std::string digits;
    for (const char c : text_.substr(start, at_.pos - start)) {
      // Only a leading '+' is dropped, because from_chars does not accept one there; the '+' in
      // `1e+5` is kept, as it is valid in an exponent.
      if (c != '_' && !(c == '+' && digits.empty())) digits += c;
    }
    if (!fraction) {
      // The magnitude is held apart from the sign, so `-5` is stored as 5 with the negative flag.
      // 18446744073709551615 still fits; for 18446744073709551616 adding the last digit overflows,
      // and the literal becomes a Float below.
      uint64_t magnitude = 0;
      bool fits = true;
      for (const char c : digits) {
        if (c == '-') continue;
        fits = fits && !__builtin_mul_overflow(magnitude, 10u, &magnitude) &&
               !__builtin_add_overflow(magnitude, static_cast<uint64_t>(c - '0'), &magnitude);
      }
      if (fits) {
        out.data = Integer{magnitude, negative, has_sign, 10};
        return true;
      }
    }
    // Both widths are read from the text itself, since narrowing the double to float would round
    // twice. The last member is true for a whole number that was too large for 64 bits.
    out.data = Float{to_float<double>(digits), to_float<float>(digits), !fraction};
    return true;
  }

  bool radix_integer(Value& out, bool negative, bool has_sign) {
    const int radix = peek(1) == 'x' ? 16 : peek(1) == 'b' ? 2 : 8;
    at_.pos += 2;
    // The first character after the prefix must be a digit, so `0x_1` is refused although later
    // underscores are skipped.
    if (digit_value(peek(), radix) < 0) {
      return fail(here(), fmt::format("expected digits after the base prefix, found {}", next_description()));
    }
    uint64_t magnitude = 0;
    for (int c = peek(); c == '_' || digit_value(c, radix) >= 0; c = peek()) {
      ++at_.pos;
      if (c == '_') continue;
      // Unlike a decimal literal, a based one that overflows is an error and does not fall back to
      // a Float.
      if (__builtin_mul_overflow(magnitude, static_cast<uint64_t>(radix), &magnitude) ||
          __builtin_add_overflow(magnitude, static_cast<uint64_t>(digit_value(c, radix)), &magnitude)) {
        return fail(out.at, "integer does not fit in 64 bits");
      }
    }
    // Catches digits that do not belong to the base: for `0b12` the loop stops at the `2`, which
    // is rejected here.
    if (!number_ends()) return false;
    out.data = Integer{magnitude, negative, has_sign, static_cast<uint8_t>(radix)};
    return true;
  }

  void skip_digits() {
    while (is_digit(peek()) || peek() == '_') ++at_.pos;
  }

  // A number must not run straight into letters, digits of another base or another point.
  bool number_ends() {
    if (is_ident_char(peek()) || peek() == '.') {
      return fail(here(), fmt::format("unexpected {} in number", next_description()));
    }
    return true;
  }

  // ---- strings and chars --------------------------------------------------------------------

  bool raw_string_ahead() const {
    // Looks past the `r` and any hashes without moving the cursor; what counts is whether a quote
    // follows.
    std::size_t i = 1;
    while (peek(i) == '#') ++i;
    return peek(i) == '"';
  }

  bool string(std::string& out) {
    const Position start = here();
    ++at_.pos;
    for (;;) {
      // Copies plain ASCII in one go. The run stops at a newline, which must update the line
      // count, and at bytes from 0x80 up, which must be checked as UTF-8 and counted as one column
      // per character.
      std::size_t run = at_.pos;
      while (run < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c == '\n' || c >= 0x80) break;
        ++run;
      }
      out.append(text_.substr(at_.pos, run - at_.pos));
      at_.pos = run;
      const int c = peek();
      if (c < 0) return fail(start, "unterminated string");
      if (c == '"') {
        ++at_.pos;
        return true;
      }
      char32_t code = 0;
      if (c == '\\') {
        if (!escape(code)) return false;
        append_utf8(out, code);
      } else {
        const std::size_t from = at_.pos;
        if (!take_char(code)) return false;
        // Copies the source bytes, which take_char() has just validated, so nothing needs encoding
        // again. Newlines inside a string are kept this way as well.
        out.append(text_.substr(from, at_.pos - from));
      }
    }
  }

  // Expects raw_string_ahead() to have returned true, so the quote after the hashes is certain.
  // Backslashes have no special meaning in here.
  bool raw_string(std::string& out) {
    const Position start = here();
    ++at_.pos;
    std::size_t hashes = 0;
    while (eat('#')) ++hashes;
    ++at_.pos;  // the opening quote
    const std::size_t from = at_.pos;
    for (;;) {
      if (at_end()) return fail(start, "unterminated raw string");
      if (peek() == '"') {
        // A quote closes the string only with as many hashes after it as were opened. In
        // `r##"a"#b"##` the second quote has one hash where two are needed, so the content is
        // `a"#b`.
        std::size_t closing = 0;
        while (closing < hashes && peek(1 + closing) == '#') ++closing;
        if (closing == hashes) {
          out.assign(text_.substr(from, at_.pos - from));
          at_.pos += 1 + hashes;
          return true;
        }
      }
      char32_t code = 0;
      // The decoded character is not used; the call checks the encoding and keeps line and column
      // right.
      if (!take_char(code)) return false;
    }
  }

  // Takes one character or one escape between quotes. Errors about the literal as a whole point at
  // the opening quote.
  bool character(char32_t& out) {
    const Position start = here();
    ++at_.pos;
    const int c = peek();
    if (c < 0) return fail(start, "unterminated char literal");
    if (c == '\'') return fail(start, "empty char literal");
    if (!(c == '\\' ? escape(out) : take_char(out))) return false;
    if (eat('\'')) return true;
    return fail(start, at_end() ? "unterminated char literal" : "char literal holds more than one character");
  }

  // Reads one character of text as it stands, checking that it is well-formed UTF-8.
  bool take_char(char32_t& out) {
    if (peek() == '\n') {
      step_newline();
      out = U'\n';
      return true;
    }
    // Needs at least one byte left, so callers test for the end of the text first.
    const auto decoded = decode_utf8(text_, at_.pos);
    if (!decoded) return fail(here(), "invalid UTF-8");
    out = decoded->code;
    at_.pos += decoded->length;
    // Makes the character count as one column: a three-byte sequence moves the position by 3 and
    // the wide count by 2.
    at_.wide += decoded->length - 1;
    return true;
  }

  bool escape(char32_t& out) {
    const Position start = here();
    ++at_.pos;
    const int c = peek();
    // At the end of the text the position stays put; otherwise the cases below start right after
    // the escape letter.
    if (c >= 0) ++at_.pos;
    switch (c) {
      case 'n': out = U'\n'; return true;
      case 't': out = U'\t'; return true;
      case 'r': out = U'\r'; return true;
      case '0': out = U'\0'; return true;
      case '\\': out = U'\\'; return true;
      case '"': out = U'"'; return true;
      case '\'': out = U'\''; return true;
      case 'x': {
        const int hi = digit_value(peek(), 16);
        const int lo = digit_value(peek(1), 16);
        // Both digits are checked before the cursor moves. `\x41` gives 4 * 16 + 1 = 65, the
        // letter A.
        if (hi < 0 || lo < 0) return fail(start, "expected two hex digits after `\\x`");
        at_.pos += 2;
        out = static_cast<char32_t>(hi * 16 + lo);
        if (out > 0x7F) return fail(start, "`\\x` escapes stand for ASCII only (at most \\x7F)");
        return true;
      }
      case 'u': {
        if (!eat('{')) return fail(start, "expected `{` after `\\u`");
        uint32_t code = 0;
        int digits = 0;
        // Six hex digits at most keep the code within 0xFFFFFF, so it cannot overflow. With a
        // seventh digit the loop stops and the test for `}` fails.
        for (int d = digit_value(peek(), 16); d >= 0 && digits < 6; d = digit_value(peek(), 16)) {
          code = code * 16 + static_cast<uint32_t>(d);
          ++digits, ++at_.pos;
        }
        if (digits == 0 || !eat('}')) return fail(start, "expected 1 to 6 hex digits in `\\u{...}`");
        if (!is_valid_scalar(code)) return fail(start, fmt::format("`\\u{{{:x}}}` is not a Unicode character", code));
        out = code;
        return true;
      }
      default:
        if (c < 0) return fail(start, "unterminated escape");
        // Steps back onto the offending character so that the message can show it, decoded in full
        // if it takes several bytes. The end of the text is handled first because nothing was
        // consumed in that case.
        at_.pos -= 1;
        return fail(start, fmt::format("unknown escape `\\` followed by {}", next_description()));
    }
  }
};

}  // namespace

// Builds a new Parser for each call, as the cursor and the error slot are not reset after a run.
Result<Document> parse(std::string_view text) { return Parser{text}.document(); }

}  // namespace engine::ron
