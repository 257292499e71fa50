#pragma once
// Appends the wire's byte forms to a growing buffer: raw bytes, bools, little-endian f32, and
// unsigned integers of 16 bits and more in their shortest variable-length form:
//
//   below 251           the value itself, one byte
//   up to 65,535        251 (FB), then 2 bytes little-endian
//   up to 4,294,967,295 252 (FC), then 4 bytes
//   larger              253 (FD), then 8 bytes
//   beyond 64 bits      254 (FE), then 16 bytes (128-bit fields only)
//
// Writing cannot fail.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/u128.hpp"

namespace engine::wire {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kMarker16 = 251;
inline constexpr uint8_t kMarker32 = 252;
inline constexpr uint8_t kMarker64 = 253;
inline constexpr uint8_t kMarker128 = 254;
inline constexpr uint8_t kReserved = 255;

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}

  void u8(uint8_t value) { out_.push_back(value); }
  void boolean(bool value) { out_.push_back(value ? 1 : 0); }
  void f32(float value) { little_endian(std::bit_cast<uint32_t>(value), 4); }

  void varint(uint64_t value) {
    if (value < kMarker16) {
      out_.push_back(static_cast<uint8_t>(value));
    } else if (value <= UINT16_MAX) {
      out_.push_back(kMarker16);
      little_endian(value, 2);
    } else if (value <= UINT32_MAX) {
      out_.push_back(kMarker32);
      little_endian(value, 4);
    } else {
      out_.push_back(kMarker64);
      little_endian(value, 8);
    }
  }

  void varint128(u128 value) {
    if (value <= UINT64_MAX) {
      varint(static_cast<uint64_t>(value));
      return;
    }
    out_.push_back(kMarker128);
    little_endian(static_cast<uint64_t>(value), 8);
    little_endian(static_cast<uint64_t>(value >> 64), 8);
  }

  // A length, then the bytes.
  void text(std::string_view bytes) {
    varint(bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

  Bytes& out() { return out_; }

 private:
  void little_endian(uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }

  Bytes& out_;
};

}  // namespace engine::wire
