#pragma once
// SipHash with a configurable number of compression and finalisation rounds, fed incrementally.
// The result depends only on the bytes written, never on how they were split into writes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace shared::models {

template <int CompressionRounds, int FinalisationRounds>
class SipHasher {
 public:
  constexpr explicit SipHasher(uint64_t k0 = 0, uint64_t k1 = 0)
      : v0_(k0 ^ 0x736f6d6570736575ULL),
        v1_(k1 ^ 0x646f72616e646f6dULL),
        v2_(k0 ^ 0x6c7967656e657261ULL),
        v3_(k1 ^ 0x7465646279746573ULL) {}

  constexpr void write(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) {
      tail_ |= uint64_t{b} << (8 * (length_ % 8));
      ++length_;
      if (length_ % 8 == 0) {
        compress(tail_);
        tail_ = 0;
      }
    }
  }

  // Writes an unsigned integer as its little-endian bytes at its own width.
  template <class U>
  constexpr void write_le(U value) {
    uint8_t bytes[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    write(bytes);
  }

  constexpr uint64_t finish() const {
    SipHasher s = *this;
    uint64_t last = s.tail_ | (static_cast<uint64_t>(s.length_ & 0xff) << 56);
    s.compress(last);
    s.v2_ ^= 0xff;
    for (int i = 0; i < FinalisationRounds; ++i) s.round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
  }

 private:
  static constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

  constexpr void round() {
    v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
    v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
    v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
    v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
  }

  constexpr void compress(uint64_t m) {
    v3_ ^= m;
    for (int i = 0; i < CompressionRounds; ++i) round();
    v0_ ^= m;
  }

  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;
  uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;

}  // namespace shared::models
