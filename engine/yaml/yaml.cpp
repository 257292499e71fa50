/*
 * Turns single values into YAML scalar text and back, and loads the one document that the
 * templates in yaml.hpp walk. On the way out, float_text, string_scalar and key_text choose a
 * spelling; the last two ask the parse functions whether a plain text would be taken for a number,
 * so a change in what those accept also changes what gets quoted. On the way in, load_document
 * checks the encoding and parses; Reader then passes a scalar's text to the parse functions, which
 * return nullopt for a wrong form, and builds its messages with where and kind_name.
 */
#include "engine/yaml/yaml.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/fmt/float.hpp"

namespace engine::yaml::detail {
namespace {

bool all_of(std::string_view s, auto pred) {
  // An empty text is no match, so a bare "0x" or "+" is not a number once parse_unsigned has cut
  // the prefix.
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string_view without_sign(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return s;
}

// YAML 1.2 core schema: [-+]? ( . [0-9]+ | [0-9]+ ( . [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_decimal_float(std::string_view s) {
  // Digits before and after the point are counted apart, so "1." and ".5" pass while "." fails.
  // The full check is needed because strtod alone would accept the start of "1.5x" and ignore the
  // rest.
  s = without_sign(s);
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    // An exponent mark needs digits: "1e5" passes, "1e" and "1e+" do not.
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

bool is_null_text(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

// Texts that a YAML reader (1.1 or 1.2) would not take back as the same text when plain.
bool reads_as_other_type(std::string_view s) {
  if (is_null_text(s)) return true;
  // parse_bool refuses yes, no, on, off, y and n, but YAML 1.1 readers may take them for booleans,
  // so they are quoted too.
  static constexpr std::string_view kWords[] = {"true", "True", "TRUE", "false", "False", "FALSE", "yes", "Yes", "YES",
                                                "no",   "No",   "NO",   "on",    "On",    "ON",    "off", "Off", "OFF",
                                                "y",    "Y",    "n",    "N"};
  for (std::string_view w : kWords) {
    if (s == w) return true;
  }
  // Using the reader's own parsers also catches forms such as "0x1F", "0o17", "1e3" and ".inf".
  return parse_float(std::string(s)).has_value() || parse_signed(std::string(s)).has_value() ||
         parse_unsigned(std::string(s)).has_value();
}

bool has_control(std::string_view s, bool allow_newline) {
  // Bytes of multi-byte UTF-8 characters are 0x80 and up and must pass. As signed char they would
  // be negative and fall below 0x20.
  for (unsigned char c : s) {
    if (c == '\n' && allow_newline) continue;
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Whether YAML allows s as a plain scalar in block context at all.
bool plain_allowed(std::string_view s) {
  if (s.empty()) return false;
  // A reader strips blanks around a plain scalar, so they would be lost.
  if (s.front() == ' ' || s.back() == ' ' || s.front() == '\t' || s.back() == '\t') return false;
  static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(s.front()) != std::string_view::npos) {
    // "-x", "?x", ":x" are plain when not followed by a space; keep to the simple, safe side
    bool dash_like = (s.front() == '-' || s.front() == '?' || s.front() == ':') && s.size() > 1 && s[1] != ' ';
    // Refuses "-" alone and "- x". "-1" gets through, and reads_as_other_type then has it quoted
    // as a number.
    if (!dash_like) return false;
  }
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
  if (s.back() == ':') return false;
  if (s.find('\n') != std::string_view::npos) return false;
  return true;
}

std::string single_quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    // Doubling the quote is the one escape this style has, so callers must send control characters
    // and line breaks elsewhere first.
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string double_quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case 0: out += "\\0"; break;
      default:
        // The two halves of the byte become two hex digits: 0x1B gives 1 and B, written \x1B.
        if (c < 0x20 || c == 0x7f) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string literal_block(std::string_view s, std::size_t indent) {
  // Line breaks at the end are counted apart, because the header has to announce them and the loop
  // below writes the body alone.
  std::size_t trailing = 0;
  while (trailing < s.size() && s[s.size() - 1 - trailing] == '\n') ++trailing;
  std::string_view body = s.substr(0, s.size() - trailing);
  std::string out = "|";
  // The reader would count a leading space as indentation, so the header states the depth: two
  // columns, the step Writer adds per level.
  if (!body.empty() && body.front() == ' ') out += "2";
  // "-" drops the final break, no sign keeps one, "+" keeps them all.
  out += trailing == 0 ? "-" : trailing == 1 ? "" : "+";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = body.find('\n', start);
    std::string_view line = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += '\n';
    // Empty lines get no indentation, so no trailing blanks are written.
    if (!line.empty()) {
      out.append(indent, ' ');
      out += line;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Starts at 1 because the caller ends the value with a break of its own. "a\n\n" has two: one
  // comes from here, one from Writer.
  for (std::size_t i = 1; i < trailing; ++i) out += '\n';
  return out;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes after the lead byte, and cp gathers the code point,
    // six bits from each of them.
    std::size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest code point that needs n continuation bytes. It rejects overlong forms: C0 80
    // decodes to 0, below 0x80. Surrogates and values above 0x10FFFF are refused as well.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

std::string float_text(double value, bool single_precision) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  // A float is narrowed back before formatting: 0.8f held as a double would otherwise print as
  // 0.800000011920929.
  FloatText text = single_precision ? debug_text(static_cast<float>(value)) : debug_text(value);
  return std::string(text.view());
}

std::string string_scalar(std::string_view text, std::size_t indent) {
  // The order matters: a literal block has no escapes, so a text with both a tab and a line break
  // must be double-quoted before the line-break test sees it.
  if (has_control(text, /*allow_newline=*/true)) return double_quoted(text);
  if (text.find('\n') != std::string_view::npos) return literal_block(text, indent);
  if (!plain_allowed(text)) return single_quoted(text);
  if (reads_as_other_type(text)) return single_quoted(text);
  return std::string(text);
}

std::string key_text(std::string_view key) {
  // A line break counts as control here, since the key has to stay on one line before its colon.
  if (has_control(key, /*allow_newline=*/false)) return double_quoted(key);
  if (!plain_allowed(key) || reads_as_other_type(key)) return single_quoted(key);
  return std::string(key);
}

// yaml-cpp gives an untagged plain scalar the tag "?" and an untagged quoted one "!". This is how
// the reader tells 1 from '1'.
bool is_plain(const YAML::Node& node) { return node.Tag() == "?"; }
bool is_quoted(const YAML::Node& node) { return node.Tag() == "!"; }

std::optional<double> parse_float(const std::string& text) {
  std::string_view s = text;
  std::string_view body = without_sign(s);
  bool negative = !s.empty() && s[0] == '-';
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  // Integers in base 10 already match the decimal form; the fallbacks serve "0x10" and "0o17",
  // read as 16 and 15.
  if (!is_decimal_float(s)) {
    if (auto i = parse_signed(text)) return static_cast<double>(*i);
    if (auto u = parse_unsigned(text)) return static_cast<double>(*u);
    return std::nullopt;
  }
  return std::strtod(text.c_str(), nullptr);
}

std::optional<uint64_t> parse_unsigned(const std::string& text) {
  std::string_view s = text;
  // A minus sign is not accepted, so "-1" fails the digit test below.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int base = 10;
  if (s.starts_with("0x")) {
    base = 16, s.remove_prefix(2);
    if (!all_of(s, [](unsigned char c) { return std::isxdigit(c) != 0; })) return std::nullopt;
  } else if (s.starts_with("0o")) {
    base = 8, s.remove_prefix(2);
    if (!all_of(s, [](unsigned char c) { return c >= '0' && c <= '7'; })) return std::nullopt;
  } else if (!all_of(s, is_digit)) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (char c : s) {
    unsigned digit = is_digit(static_cast<unsigned char>(c)) ? static_cast<unsigned>(c - '0')
                                                              : static_cast<unsigned>(std::tolower(c) - 'a' + 10);
    // Tests before multiplying, so value cannot wrap. With 1844674407370955161 so far, a next
    // digit 5 gives exactly the 64-bit maximum and passes, while 6 is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / static_cast<unsigned>(base)) return std::nullopt;
    value = value * static_cast<unsigned>(base) + digit;
  }
  return value;
}

std::optional<int64_t> parse_signed(const std::string& text) {
  bool negative = !text.empty() && text[0] == '-';
  std::optional<uint64_t> magnitude = parse_unsigned(negative ? text.substr(1) : text);
  // parse_unsigned would accept the plus left over from "-+5", so the double sign is refused here.
  if (!magnitude || (!text.empty() && negative && text.size() > 1 && text[1] == '+')) return std::nullopt;
  constexpr uint64_t kMaxNeg = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  if (negative) {
    if (*magnitude > kMaxNeg) return std::nullopt;
    // The magnitude 9223372036854775808 does not fit int64_t, so it cannot be converted and
    // negated; the minimum is returned directly.
    return *magnitude == kMaxNeg ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(*magnitude);
  }
  if (*magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return static_cast<int64_t>(*magnitude);
}

std::optional<bool> parse_bool(const std::string& text) {
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  return std::nullopt;
}

std::string where(const YAML::Node& node) {
  YAML::Mark mark = node.Mark();
  // A node built in memory has no position. Reader makes one for a tagged payload and adds the
  // position of the original node itself.
  if (mark.is_null()) return {};
  // yaml-cpp counts lines and columns from 0, the message from 1.
  return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

std::string kind_name(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Map: return "a mapping";
    case YAML::NodeType::Sequence: return "a sequence";
    case YAML::NodeType::Scalar: return "a scalar";
    case YAML::NodeType::Null: return "null";
    case YAML::NodeType::Undefined: break;
  }
  return "nothing";
}

Expected<YAML::Node, Error> load_document(std::string_view text) {
  // Comes before parsing, so badly encoded text gets this message and not one from the parser.
  if (!valid_utf8(text)) return Error{"the text is not valid UTF-8"};
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(std::string(text));
  } catch (const YAML::Exception& e) {
    // yaml-cpp reports syntax errors by throwing. They end here as an Error, with the parser's own
    // text.
    return Error{e.what()};
  }
  if (documents.empty()) return Error{"the text holds no YAML document"};
  if (documents.size() > 1) {
    return Error{"the text holds " + std::to_string(documents.size()) + " YAML documents; exactly one is expected"};
  }
  // Exactly one document is left at this point, so front() is valid.
  return documents.front();
}

}  // namespace engine::yaml::detail
