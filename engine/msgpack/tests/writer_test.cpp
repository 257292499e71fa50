#include "engine/msgpack/codec.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/msgpack/tests/hex.hpp"

namespace engine::msgpack {
namespace {

using testing::to_hex;

enum class Channel : uint8_t { Global, Team };
constexpr auto describe(Channel) {
  return reflect::enumeration<Channel>("Channel", {{"Global", Channel::Global}, {"Team", Channel::Team}});
}

struct Line {
  std::string name;
  std::array<int32_t, 2> at{};
  Channel channel = Channel::Global;
  uint32_t not_stored = 7;

  static constexpr std::string_view type_name = "Line";
  static constexpr auto fields() {
    return std::tuple{reflect::field("name", &Line::name), reflect::field("at", &Line::at),
                      reflect::field("channel", &Line::channel)};
  }
};

std::string prefix(const std::vector<uint8_t>& bytes, std::size_t n) { return to_hex(std::span(bytes).first(n)); }

TEST(MsgpackWriter, UnsignedIntegersTakeTheirSmallestForm) {
  const std::vector<std::pair<uint64_t, std::string>> cases = {
      {0, "00"},           {127, "7f"},          {128, "cc 80"},          {255, "cc ff"},
      {256, "cd 01 00"},   {65535, "cd ff ff"},  {65536, "ce 00 01 00 00"}, {4294967295, "ce ff ff ff ff"},
      {4294967296, "cf 00 00 00 01 00 00 00 00"},
  };
  for (const auto& [value, hex] : cases) EXPECT_EQ(to_hex(encode(value)), hex) << value;
}

TEST(MsgpackWriter, SignedIntegersTakeTheirSmallestForm) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {-1, "ff"},       {-32, "e0"},          {-33, "d0 df"},   {-128, "d0 80"},
      {-129, "d1 ff 7f"}, {-32768, "d1 80 00"}, {-32769, "d2 ff ff 7f ff"},
      {5, "05"},        {200, "cc c8"},       {INT32_MIN, "d2 80 00 00 00"},
  };
  for (const auto& [value, hex] : cases) EXPECT_EQ(to_hex(encode(value)), hex) << value;
}

TEST(MsgpackWriter, WideValuesStringsAndArrays) {
  EXPECT_EQ(to_hex(encode(engine::u128{0})), "c4 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(to_hex(encode(engine::u128{1500})), "c4 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 dc");
  EXPECT_EQ(encode(std::string(31, 'x'))[0], 0xbf);
  EXPECT_EQ(prefix(encode(std::string(32, 'x')), 2), "d9 20");
  EXPECT_EQ(prefix(encode(std::string(256, 'x')), 3), "da 01 00");
  EXPECT_EQ(encode(std::vector<uint32_t>(15))[0], 0x9f);
  EXPECT_EQ(prefix(encode(std::vector<uint32_t>(16)), 3), "dc 00 10");
  EXPECT_EQ(to_hex(encode(std::vector<uint32_t>{})), "90");
  EXPECT_EQ(to_hex(encode(true)), "c3");
  EXPECT_EQ(to_hex(encode(false)), "c2");
}

TEST(MsgpackWriter, RecordsArePositionalArraysOfTheirDescribedFields) {
  const Line line{"Ann", {-90, 3}, Channel::Team, 99};
  // Three described fields; the undescribed one is not stored. The enum is its name.
  EXPECT_EQ(to_hex(encode(line)), "93 a3 41 6e 6e 92 d0 a6 03 a4 54 65 61 6d");
  auto back = decode<Line>(encode(line));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->name, "Ann");
  EXPECT_EQ(back->at, (std::array<int32_t, 2>{-90, 3}));
  EXPECT_EQ(back->channel, Channel::Team);
  EXPECT_EQ(back->not_stored, 7u);
}

}  // namespace
}  // namespace engine::msgpack
