#pragma once
// The MessagePack byte forms the game writes. Numbers always take their smallest form, lengths
// and numbers are big-endian:
//
//   unsigned   positive fixint 00–7f, cc + 1 byte, cd + 2, ce + 4, cf + 8
//   signed     negative fixint e0–ff for −32…−1, d0 + 1, d1 + 2, d2 + 4, d3 + 8; 0 and above as
//              an unsigned number
//   u128       always bin 8 of 16 bytes: c4 10, then the value, most significant byte first
//   bool       c2 false, c3 true
//   string     fixstr a0 + length below 32, d9 + 1-byte length, da + 2, db + 4
//   array      fixarray 90 + count below 16, dc + 2-byte count, dd + 4

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/u128.hpp"

namespace engine::msgpack {

class Writer {
 public:
  void unsigned_integer(uint64_t value) {
    if (value < 0x80) {
      byte(static_cast<uint8_t>(value));
    } else if (value <= 0xff) {
      byte(0xcc);
      big_endian(value, 1);
    } else if (value <= 0xffff) {
      byte(0xcd);
      big_endian(value, 2);
    } else if (value <= 0xffffffff) {
      byte(0xce);
      big_endian(value, 4);
    } else {
      byte(0xcf);
      big_endian(value, 8);
    }
  }

  void signed_integer(int64_t value) {
    if (value >= 0) {
      unsigned_integer(static_cast<uint64_t>(value));
    } else if (value >= -32) {
      byte(static_cast<uint8_t>(value));
    } else if (value >= -128) {
      byte(0xd0);
      big_endian(static_cast<uint64_t>(value), 1);
    } else if (value >= -32768) {
      byte(0xd1);
      big_endian(static_cast<uint64_t>(value), 2);
    } else if (value >= INT32_MIN) {
      byte(0xd2);
      big_endian(static_cast<uint64_t>(value), 4);
    } else {
      byte(0xd3);
      big_endian(static_cast<uint64_t>(value), 8);
    }
  }

  void u128(engine::u128 value) {
    byte(0xc4);
    byte(16);
    big_endian(static_cast<uint64_t>(value >> 64), 8);
    big_endian(static_cast<uint64_t>(value), 8);
  }

  void boolean(bool value) { byte(value ? 0xc3 : 0xc2); }

  void string(std::string_view text) {
    const std::size_t n = text.size();
    if (n < 32) {
      byte(static_cast<uint8_t>(0xa0 | n));
    } else if (n <= 0xff) {
      byte(0xd9);
      big_endian(n, 1);
    } else if (n <= 0xffff) {
      byte(0xda);
      big_endian(n, 2);
    } else {
      byte(0xdb);
      big_endian(n, 4);
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }

  void array_header(std::size_t count) {
    if (count < 16) {
      byte(static_cast<uint8_t>(0x90 | count));
    } else if (count <= 0xffff) {
      byte(0xdc);
      big_endian(count, 2);
    } else {
      byte(0xdd);
      big_endian(count, 4);
    }
  }

  const std::vector<uint8_t>& bytes() const& { return bytes_; }
  std::vector<uint8_t> bytes() && { return std::move(bytes_); }

 private:
  void byte(uint8_t b) { bytes_.push_back(b); }
  void big_endian(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) byte(static_cast<uint8_t>(value >> (8 * i)));
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace engine::msgpack
