/*
 * Decodes floats, multi-byte integers, counts and strings by moving one cursor, pos_, forward over
 * the message. A fault goes through fail, which keeps the first error and returns false; the
 * caller must stop there, because the cursor may already stand past a marker or a length. text
 * builds on count and count on varint, so a length is checked against the bytes left before it is
 * used.
 */
#include "engine/wire/reader.hpp"

#include <bit>
#include <cmath>

#include "engine/wire/writer.hpp"

namespace engine::wire {

bool Reader::little_endian(int count, std::size_t at, uint64_t& out) {
  if (remaining() < static_cast<std::size_t>(count)) return fail(ErrorKind::UnexpectedEnd, at);
  uint64_t value = 0;
  // Byte i lands at bit 8 * i, so 2C 01 gives 0x2C + 0x01 * 256 = 300. Widening to 64 bits first
  // keeps the shifts of up to 56 valid.
  for (int i = 0; i < count; ++i) value |= uint64_t{bytes_[pos_ + i]} << (8 * i);
  pos_ += count;
  out = value;
  return true;
}

bool Reader::f32(float& out) {
  const std::size_t at = pos_;
  uint64_t bits = 0;
  if (!little_endian(4, at, bits)) return false;
  const float value = std::bit_cast<float>(static_cast<uint32_t>(bits));
  if (options_.finite_floats_only && !std::isfinite(value)) return fail(ErrorKind::NonFinite, at);
  out = value;
  return true;
}

bool Reader::long_varint(uint64_t& out, uint64_t max) {
  const std::size_t at = pos_;
  uint8_t marker = 0;
  if (!u8(marker)) return false;
  uint64_t value = marker;
  switch (marker) {
    case kMarker16:
      if (!little_endian(2, at, value)) return false;
      break;
    case kMarker32:
      if (!little_endian(4, at, value)) return false;
      break;
    case kMarker64:
      if (!little_endian(8, at, value)) return false;
      break;
    case kMarker128: return fail(ErrorKind::OutOfRange, at);  // a 128-bit value on a narrower field
    case kReserved: return fail(ErrorKind::InvalidValue, at);
    default: break;  // below 251: the value itself
  }
  // The value is judged, not the width of its form: with a max of 65535, FC 05 00 00 00 passes as
  // 5 and FC 00 00 01 00 (65536) is refused.
  if (value > max) return fail(ErrorKind::OutOfRange, at);
  out = value;
  return true;
}

bool Reader::varint128(u128& out) {
  const std::size_t at = pos_;
  // The 128-bit form has to be caught before varint, which refuses its marker.
  if (pos_ < bytes_.size() && bytes_[pos_] == kMarker128) {
    ++pos_;
    uint64_t low = 0;
    uint64_t high = 0;
    if (!little_endian(8, at, low) || !little_endian(8, at, high)) return false;
    out = (u128{high} << 64) | low;
    return true;
  }
  uint64_t value = 0;
  if (!varint(value, UINT64_MAX)) return false;
  out = value;
  return true;
}

bool Reader::count(std::size_t& out, std::size_t min_element_size) {
  const std::size_t at = pos_;
  uint64_t announced = 0;
  if (!varint(announced, UINT64_MAX)) return false;
  const std::size_t per_element = min_element_size == 0 ? 1 : min_element_size;
  // Dividing avoids the overflow of announced * per_element. With 15 bytes left and 8 per element
  // the limit is 1, so a count of 2 fails.
  if (announced > remaining() / per_element) return fail(ErrorKind::UnexpectedEnd, at);
  out = static_cast<std::size_t>(announced);
  return true;
}

bool Reader::text(std::string& out) {
  const std::size_t at = pos_;
  std::size_t length = 0;
  if (!count(length, 1)) return false;
  const auto bytes = bytes_.subspan(pos_, length);
  if (!is_utf8(bytes)) return fail(ErrorKind::InvalidUtf8, at);
  out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  pos_ += length;
  return true;
}

bool is_utf8(std::span<const uint8_t> bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The sequence length and the allowed range of the second byte (which rules out overlong
    // forms, surrogates and code points above U+10FFFF).
    std::size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // i < n holds here, so the subtraction cannot wrap, and passing it makes every index up to i +
    // length - 1 readable below.
    if (n - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace engine::wire
