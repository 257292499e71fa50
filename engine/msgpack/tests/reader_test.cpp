#include "engine/msgpack/reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/msgpack/codec.hpp"
#include "engine/msgpack/tests/hex.hpp"

namespace engine::msgpack {
namespace {

using testing::from_hex;

struct Pair {
  uint32_t a = 0;
  uint32_t b = 0;
  static constexpr std::string_view type_name = "Pair";
  static constexpr auto fields() { return std::tuple{reflect::field("a", &Pair::a), reflect::field("b", &Pair::b)}; }
};

std::string error_of(std::string_view hex) {
  const auto bytes = from_hex(hex);
  auto result = decode<Pair>(bytes);
  return result ? std::string("read") : result.error().message;
}

TEST(MsgpackReader, MarkerNames) {
  EXPECT_EQ(marker_name(0x05), "FixPos(5)");
  EXPECT_EQ(marker_name(0xff), "FixNeg(-1)");
  EXPECT_EQ(marker_name(0xe0), "FixNeg(-32)");
  EXPECT_EQ(marker_name(0x82), "FixMap(2)");
  EXPECT_EQ(marker_name(0x93), "FixArray(3)");
  EXPECT_EQ(marker_name(0xa1), "FixStr(1)");
  EXPECT_EQ(marker_name(0xc0), "Null");
  EXPECT_EQ(marker_name(0xc1), "Reserved");
  EXPECT_EQ(marker_name(0xc5), "Bin16");
  EXPECT_EQ(marker_name(0xd8), "FixExt16");
  EXPECT_EQ(marker_name(0xdf), "Map32");
}

TEST(MsgpackReader, Utf8FaultsAreReportedWhereTheyStart) {
  struct Case {
    std::string hex;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"61 80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"61 62 c3", "incomplete utf-8 byte sequence from index 2"},
      {"e2 28 a1", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"e2 82 28", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"f0 90 80 28", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ed a0 80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
      {"c0 80", "invalid utf-8 sequence of 1 bytes from index 0"},     // an overlong form
      {"f4 90 80 80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    const auto fault = check_utf8(from_hex(c.hex));
    ASSERT_TRUE(fault) << c.hex;
    EXPECT_EQ(utf8_fault_text(*fault), c.text) << c.hex;
  }
  EXPECT_FALSE(check_utf8(from_hex("e2 82 ac f0 9f 98 80 41")));
  EXPECT_EQ(lossy_utf8(from_hex("41 80 42 e2 82")), "A\xEF\xBF\xBD" "B\xEF\xBF\xBD");
}

TEST(MsgpackReader, CutInputHasThreeMessages) {
  EXPECT_EQ(error_of(""), "IO error while reading marker: failed to fill whole buffer");
  EXPECT_EQ(error_of("92 01"), "IO error while reading marker: failed to fill whole buffer");
  EXPECT_EQ(error_of("92 cd 01"), "IO error while reading data: failed to fill whole buffer");
  EXPECT_EQ(error_of("dc 00"), "IO error while reading data: failed to fill whole buffer");
  EXPECT_EQ(error_of("c4 05 01 02"), "IO error while reading data: unexpected end of file");
  // A key whose string body is cut.
  EXPECT_EQ(error_of("81 a3 61"), "IO error while reading data: unexpected end of file");
}

TEST(MsgpackReader, SkippedValuesTakeNestingLevels) {
  // A map {"x": [[[...]]], "a": 1, "b": 2}: the record takes one level, each skipped array one.
  auto nested = [](int depth) {
    std::vector<uint8_t> bytes = {0x83, 0xa1, 'x'};
    for (int i = 0; i < depth; ++i) bytes.push_back(0x91);
    bytes.push_back(0xc0);
    for (uint8_t b : from_hex("a1 61 01 a1 62 02")) bytes.push_back(b);
    return bytes;
  };
  auto ok = decode<Pair>(nested(1022));
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->a, 1u);
  EXPECT_EQ(ok->b, 2u);
  EXPECT_EQ(decode<Pair>(nested(1023)).error().message, "depth limit exceeded");
  // Every kind of value can be skipped, ext values and maps with it.
  auto all = decode<Pair>(from_hex("88 a1 7a c0 a1 79 cb 3f f8 00 00 00 00 00 00 a1 77 c7 02 05 aa bb "
                                   "a1 76 d5 01 aa bb a1 75 81 c4 01 ff d3 ff ff ff ff ff ff ff ff "
                                   "a1 74 a2 ff ff a1 61 01 a1 62 02"));
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_EQ(all->b, 2u);
  EXPECT_EQ(error_of("83 a1 7a c1 a1 61 01 a1 62 02"), "wrong msgpack marker Reserved");
  EXPECT_EQ(error_of("83 a1 7a c7 05 01 aa"), "IO error while reading data: unexpected end of file");
}

TEST(MsgpackReader, FoundValueWords) {
  EXPECT_EQ(error_of("c0"), "invalid type: unit value, expected struct Pair");
  EXPECT_EQ(error_of("c3"), "invalid type: boolean `true`, expected struct Pair");
  EXPECT_EQ(error_of("d0 85"), "invalid type: integer `-123`, expected struct Pair");
  EXPECT_EQ(error_of("cf ff ff ff ff ff ff ff ff"), "invalid type: integer `18446744073709551615`, expected struct Pair");
  EXPECT_EQ(error_of("cb 3f f8 00 00 00 00 00 00"), "invalid type: floating point `1.5`, expected struct Pair");
  EXPECT_EQ(error_of("a3 61 22 0a"), "invalid type: string \"a\\\"\\n\", expected struct Pair");
  EXPECT_EQ(error_of("a2 61 ff"), "string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(error_of("d4 01 02"), "invalid type: newtype struct, expected struct Pair");
  EXPECT_EQ(error_of("c1"), "wrong msgpack marker Reserved");
}

}  // namespace
}  // namespace engine::msgpack
