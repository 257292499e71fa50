/*
 * Checks the SipHash hasher against fixed results and shows that the way input is divided between
 * writes does not matter.
 */
#include "models/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>

namespace shared::models {
namespace {

std::array<uint8_t, 15> counting_bytes() {
  std::array<uint8_t, 15> bytes{};
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

TEST(SipHash, ReferenceVectorsOfTwoFourRounds) {
  constexpr uint64_t k0 = 0x0706050403020100ULL;
  constexpr uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  SipHasher<2, 4> empty(k0, k1);
  EXPECT_EQ(empty.finish(), 0x726fdb47dd0e0e31ULL);

  SipHasher<2, 4> fifteen(k0, k1);
  // Fifteen bytes make one full 8-byte word and a tail of seven, the longest tail there is.
  fifteen.write(counting_bytes());
  EXPECT_EQ(fifteen.finish(), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, OneThreeRoundsWithZeroKey) {
  SipHasher13 h;
  h.write(counting_bytes());
  EXPECT_EQ(h.finish(), 17514137373579004394ULL);
}

TEST(SipHash, ResultDoesNotDependOnHowBytesAreSplit) {
  const auto bytes = counting_bytes();
  SipHasher13 whole;
  whole.write(bytes);
  SipHasher13 split;
  split.write(std::span(bytes).first(3));
  // The cuts at 3 and 12 miss the 8-byte boundary: this write completes one word and leaves four
  // bytes pending.
  split.write(std::span(bytes).subspan(3, 9));
  split.write(std::span(bytes).subspan(12));
  EXPECT_EQ(split.finish(), whole.finish());
}

}  // namespace
}  // namespace shared::models
