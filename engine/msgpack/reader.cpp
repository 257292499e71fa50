/*
 * Decodes MessagePack one marker at a time: a caller takes the marker byte, then hands it to the
 * method that reads what the marker announces. These methods share one position, which moves only
 * past bytes that were there. Skipping a value and reporting an unexpected one are built from the
 * same small reads, so cut input gives the same messages on either path. The UTF-8 functions use
 * no reader state and work on plain spans.
 */
#include "engine/msgpack/reader.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstring>

#include "engine/fmt/debug.hpp"

namespace engine::msgpack {

namespace {

// Indexed by marker minus 0xc0, so the order must follow the marker values from 0xc0 to 0xdf: 0xcc
// gives index 12, "U8".
constexpr std::array<std::string_view, 32> kNamedMarkers = {
    "Null",    "Reserved", "False",   "True",     "Bin8",     "Bin16",    "Bin32",    "Ext8",
    "Ext16",   "Ext32",    "F32",     "F64",      "U8",       "U16",      "U32",      "U64",
    "I8",      "I16",      "I32",     "I64",      "FixExt1",  "FixExt2",  "FixExt4",  "FixExt8",
    "FixExt16", "Str8",    "Str16",   "Str32",    "Array16",  "Array32",  "Map16",    "Map32"};

constexpr const char* kMarkerCut = "IO error while reading marker: failed to fill whole buffer";
constexpr const char* kDataCut = "IO error while reading data: failed to fill whole buffer";
constexpr const char* kBodyCut = "IO error while reading data: unexpected end of file";

// Width in bytes of the number behind an integer marker (0 for the fixints).
int integer_width(uint8_t m) {
  switch (m) {
    case 0xcc: case 0xd0: return 1;
    case 0xcd: case 0xd1: return 2;
    case 0xce: case 0xd2: return 4;
    case 0xcf: case 0xd3: return 8;
    default: return 0;
  }
}

// The bytes of a UTF-8 sequence that starts with `first`; 0 when no sequence starts with it.
int utf8_width(uint8_t first) {
  // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII characters.
  if (first >= 0xc2 && first <= 0xdf) return 2;
  if (first >= 0xe0 && first <= 0xef) return 3;
  // Lead bytes above 0xf4 would encode values past U+10FFFF.
  if (first >= 0xf0 && first <= 0xf4) return 4;
  return 0;
}

bool continuation(uint8_t b) { return (b & 0xc0) == 0x80; }

}  // namespace

// The tests run in ascending order, so each needs only its upper bound. The low bits hold the
// count or length: 0x92 becomes "FixArray(2)".
std::string marker_name(uint8_t m) {
  if (m <= 0x7f) return fmt::format("FixPos({})", m);
  if (m <= 0x8f) return fmt::format("FixMap({})", m & 0x0f);
  if (m <= 0x9f) return fmt::format("FixArray({})", m & 0x0f);
  if (m <= 0xbf) return fmt::format("FixStr({})", m & 0x1f);
  if (m <= 0xdf) return std::string(kNamedMarkers[m - 0xc0]);
  return fmt::format("FixNeg({})", static_cast<int8_t>(m));
}

bool is_unsigned_marker(uint8_t m) { return m <= 0x7f || (m >= 0xcc && m <= 0xcf); }
bool is_signed_marker(uint8_t m) { return m >= 0xe0 || (m >= 0xd0 && m <= 0xd3); }

// Walks sequence by sequence and stops at the first fault. The error length counts the bytes
// before the one that broke the sequence, so a caller can try that byte again as a new start: e2
// 82 41 gives index 0 and length 2, leaving 41 unread.
std::optional<Utf8Fault> check_utf8(std::span<const uint8_t> v) {
  std::size_t i = 0;
  const std::size_t n = v.size();
  while (i < n) {
    const std::size_t start = i;
    const uint8_t first = v[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    auto fault = [&](std::optional<std::size_t> len) { return Utf8Fault{start, len}; };
    // The next byte of the sequence; none when the input ends.
    auto next = [&]() -> std::optional<uint8_t> {
      // Leaves i on the byte just returned; the increment at the end of the outer loop steps past
      // it.
      ++i;
      if (i >= n) return std::nullopt;
      return v[i];
    };
    const int width = utf8_width(first);
    if (width == 0) return fault(1);
    auto second = next();
    if (!second) return fault(std::nullopt);
    if (width == 2) {
      if (!continuation(*second)) return fault(1);
    } else {
      const uint8_t s = *second;
      bool ok = false;
      if (width == 3) {
        // The second byte has a narrower range after two lead bytes: e0 needs a0 or more to rule
        // out overlong forms, and ed stops at 9f to keep out the surrogates U+D800 to U+DFFF.
        ok = (first == 0xe0 && s >= 0xa0 && s <= 0xbf) || (first >= 0xe1 && first <= 0xec && continuation(s)) ||
             (first == 0xed && s >= 0x80 && s <= 0x9f) || (first >= 0xee && continuation(s));
      } else {
        // Here f0 needs 90 or more against overlong forms, and f4 stops at 8f, the limit set by
        // U+10FFFF.
        ok = (first == 0xf0 && s >= 0x90 && s <= 0xbf) || (first >= 0xf1 && first <= 0xf3 && continuation(s)) ||
             (first == 0xf4 && s >= 0x80 && s <= 0x8f);
      }
      if (!ok) return fault(1);
      auto third = next();
      if (!third) return fault(std::nullopt);
      if (!continuation(*third)) return fault(2);
      if (width == 4) {
        auto fourth = next();
        if (!fourth) return fault(std::nullopt);
        if (!continuation(*fourth)) return fault(3);
      }
    }
    ++i;
  }
  return std::nullopt;
}

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *fault.error_len, fault.valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", fault.valid_up_to);
}

std::string lossy_utf8(std::span<const uint8_t> bytes) {
  std::string out;
  while (!bytes.empty()) {
    const auto fault = check_utf8(bytes);
    if (!fault) {
      out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      break;
    }
    out.append(reinterpret_cast<const char*>(bytes.data()), fault->valid_up_to);
    out.append("\xEF\xBF\xBD");
    // An incomplete sequence reaches to the end, so it is dropped whole for one replacement
    // character. Otherwise the error length is at least 1, which keeps the loop moving: 61 ff 62
    // skips 1 + 1 bytes, then goes on at 62.
    const std::size_t skip = fault->valid_up_to + fault->error_len.value_or(bytes.size() - fault->valid_up_to);
    bytes = bytes.subspan(skip);
  }
  return out;
}

bool Reader::marker(uint8_t& out) {
  if (failed()) return false;
  if (pos_ >= bytes_.size()) return fail(kMarkerCut);
  out = bytes_[pos_++];
  return true;
}

bool Reader::data(int count, uint64_t& out) {
  if (failed()) return false;
  // Compares with what is left instead of adding to pos_, so a large count cannot overflow the
  // sum; pos_ never passes the size. A short read consumes nothing.
  if (bytes_.size() - pos_ < static_cast<std::size_t>(count)) return fail(kDataCut);
  out = 0;
  for (int i = 0; i < count; ++i) out = (out << 8) | bytes_[pos_++];
  return true;
}

// Hands out a view into the input, not a copy, so it is valid only as long as the underlying
// buffer. A zero length succeeds even at the end of the input.
bool Reader::body(std::size_t length, std::span<const uint8_t>& out) {
  if (failed()) return false;
  if (bytes_.size() - pos_ < length) return fail(kBodyCut);
  out = bytes_.subspan(pos_, length);
  pos_ += length;
  return true;
}

// The marker must be an integer one: any other in the middle range has width 0, and the shift
// below would then be 64, which is undefined.
bool Reader::integer(uint8_t m, engine::i128& out) {
  if (m <= 0x7f) {
    out = m;
    return true;
  }
  if (m >= 0xe0) {
    out = static_cast<int8_t>(m);
    return true;
  }
  const int width = integer_width(m);
  uint64_t raw = 0;
  if (!data(width, raw)) return false;
  if (m >= 0xcc && m <= 0xcf) {
    out = raw;
  } else {
    // Sign-extend from the stored width.
    const int shift = 64 - 8 * width;
    // Moves the stored sign bit up to bit 63, then shifts back arithmetically: for d0 ff the shift
    // is 56 and the result is -1.
    out = static_cast<int64_t>(raw << shift) >> shift;
  }
  return true;
}

// Every marker other than 0xca is read as an 8-byte double, so callers check for a float marker
// first.
bool Reader::floating(uint8_t m, double& out) {
  uint64_t raw = 0;
  if (m == 0xca) {
    if (!data(4, raw)) return false;
    out = std::bit_cast<float>(static_cast<uint32_t>(raw));
  } else {
    if (!data(8, raw)) return false;
    out = std::bit_cast<double>(raw);
  }
  return true;
}

// The short forms carry the number in the marker and read nothing more. For maps the result counts
// pairs, not values. Ext markers end in the wrong-marker fault, so their lengths are read by the
// callers through data().
bool Reader::length(uint8_t m, std::size_t& out) {
  int width = 0;
  if (m >= 0x80 && m <= 0x8f) {
    out = m & 0x0f;
    return true;
  }
  if (m >= 0x90 && m <= 0x9f) {
    out = m & 0x0f;
    return true;
  }
  if (m >= 0xa0 && m <= 0xbf) {
    out = m & 0x1f;
    return true;
  }
  switch (m) {
    case 0xc4: case 0xd9: width = 1; break;
    case 0xc5: case 0xda: case 0xdc: case 0xde: width = 2; break;
    case 0xc6: case 0xdb: case 0xdd: case 0xdf: width = 4; break;
    default: return fail(wrong_marker(m));
  }
  uint64_t raw = 0;
  if (!data(width, raw)) return false;
  out = static_cast<std::size_t>(raw);
  return true;
}

bool Reader::enter() {
  // Checked before the decrement: once the budget has reached 0, another one would wrap the
  // unsigned counter to 65535.
  if (failed()) return false;
  if (--budget_ == 0) return fail("depth limit exceeded");
  return true;
}

bool Reader::skip_value() {
  uint8_t m = 0;
  if (!marker(m)) return false;
  if (is_integer_marker(m)) {
    engine::i128 ignored = 0;
    return integer(m, ignored);
  }
  if (m == 0xc0 || m == 0xc2 || m == 0xc3) return true;
  if (is_float_marker(m)) {
    double ignored = 0;
    return floating(m, ignored);
  }
  if (m == 0xc1) return fail(wrong_marker(m));
  if (is_string_marker(m) || is_bin_marker(m)) {
    std::size_t n = 0;
    std::span<const uint8_t> ignored;
    return length(m, n) && body(n, ignored);
  }
  if (is_ext_marker(m)) {
    std::size_t n = 0;
    switch (m) {
      case 0xd4: n = 1; break;
      case 0xd5: n = 2; break;
      case 0xd6: n = 4; break;
      case 0xd7: n = 8; break;
      case 0xd8: n = 16; break;
      default: {
        uint64_t raw = 0;
        // The ext length takes 1, 2 or 4 bytes for c7, c8 and c9; the fixed forms above imply it.
        if (!data(m == 0xc7 ? 1 : m == 0xc8 ? 2 : 4, raw)) return false;
        n = static_cast<std::size_t>(raw);
      }
    }
    if (!enter()) return false;
    uint64_t type = 0;
    std::span<const uint8_t> ignored;
    // The type byte sits between the length and the body and is not counted in the length.
    if (!data(1, type) || !body(n, ignored)) return false;
    leave();
    return true;
  }
  // An array or a map: every element (or key and value) in turn.
  std::size_t n = 0;
  if (!length(m, n) || !enter()) return false;
  // Doubled in 64 bits, since a 32-bit pair count times two may not fit in 32.
  const uint64_t values = is_map_marker(m) ? uint64_t{n} * 2 : n;
  for (uint64_t i = 0; i < values; ++i) {
    // Levels are not given back on failure, as the stored error already ends the reading. A huge
    // announced count ends at the first missing marker, because each value takes at least one
    // byte.
    if (!skip_value()) return false;
  }
  leave();
  return true;
}

// Always returns false. The payload is read before the mismatch is reported, so a cut number or
// string gives its cut-input message instead of "invalid type".
bool Reader::fail_unexpected(uint8_t m, std::string_view expected) {
  if (m == 0xc0) return fail(invalid_type("unit value", expected));
  if (m == 0xc2 || m == 0xc3) return fail(invalid_type(bool_words(m == 0xc3), expected));
  if (m == 0xc1) return fail(wrong_marker(m));
  if (is_integer_marker(m)) {
    engine::i128 value = 0;
    if (!integer(m, value)) return false;
    return fail(invalid_type(integer_words(value), expected));
  }
  if (is_float_marker(m)) {
    double value = 0;
    if (!floating(m, value)) return false;
    return fail(invalid_type(float_words(value), expected));
  }
  if (is_string_marker(m)) {
    std::size_t n = 0;
    std::span<const uint8_t> text;
    if (!length(m, n) || !body(n, text)) return false;
    if (auto fault = check_utf8(text)) return fail("string found to be invalid utf8: " + utf8_fault_text(*fault));
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    return fail(invalid_type("string " + engine::debug_string(std::string(view)), expected));
  }
  if (is_bin_marker(m)) {
    std::size_t n = 0;
    std::span<const uint8_t> ignored;
    if (!length(m, n) || !body(n, ignored)) return false;
    return fail(invalid_type("byte array", expected));
  }
  if (is_ext_marker(m)) {
    if (m >= 0xc7 && m <= 0xc9) {
      uint64_t ignored = 0;
      if (!data(m == 0xc7 ? 1 : m == 0xc8 ? 2 : 4, ignored)) return false;
    }
    // The level is taken so that the depth limit is reported ahead of the type mismatch; the type
    // byte and body stay unread.
    if (!enter()) return false;
    return fail(invalid_type("newtype struct", expected));
  }
  // Only arrays and maps are left at this point. Their elements are not read.
  std::size_t n = 0;
  if (!length(m, n) || !enter()) return false;
  return fail(invalid_type(is_map_marker(m) ? "map" : "sequence", expected));
}

std::string Reader::invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string Reader::invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string Reader::invalid_length(std::size_t count, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", count, expected);
}

std::string Reader::wrong_marker(uint8_t m) { return "wrong msgpack marker " + marker_name(m); }

std::string Reader::integer_words(engine::i128 value) { return fmt::format("integer `{}`", value); }

std::string Reader::float_words(double value) { return fmt::format("floating point `{}`", value); }

std::string Reader::bool_words(bool value) { return fmt::format("boolean `{}`", value); }

}  // namespace engine::msgpack
