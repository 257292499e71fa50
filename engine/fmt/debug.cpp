#include "engine/fmt/debug.hpp"

namespace engine::debug_detail {
namespace {

void write_unicode_escape(std::string& out, char32_t c) {
  fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<uint32_t>(c));
}

// Writes c (a code point) escaped as needed. quote is the delimiter that must be escaped.
void write_code_point(std::string& out, char32_t c, char quote) {
  switch (c) {
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\\': out += "\\\\"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  if (c == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
    write_unicode_escape(out, c);  // control characters, C0 and C1
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) {
    write_unicode_escape(out, c);  // not a scalar value
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Decodes one UTF-8 sequence at the front of text; 0 when it is not valid (bad lead byte, missing
// or bad continuation bytes, overlong form, surrogate or beyond U+10FFFF).
std::size_t decode(std::string_view text, char32_t& c) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, c = lead & 0x1f, min = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, c = lead & 0x0f, min = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3f);
  }
  if (c < min || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return 0;
  return length;
}

}  // namespace

void write_quoted(std::string& out, std::string_view text, char quote) {
  out += quote;
  while (!text.empty()) {
    char32_t c;
    std::size_t length = decode(text, c);
    if (length == 0) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text[0]));
      length = 1;
    } else {
      write_code_point(out, c, quote);
    }
    text.remove_prefix(length);
  }
  out += quote;
}

void write_char(std::string& out, char32_t c) {
  out += '\'';
  write_code_point(out, c, '\'');
  out += '\'';
}

}  // namespace engine::debug_detail
