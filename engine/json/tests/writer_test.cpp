// The compact writer: the layout of a record, escaping, and what it writes reading back.

#include "engine/json/writer.hpp"

#include <gtest/gtest.h>

namespace engine::json {
namespace {

using reflect::field;

// Two plain fields, small enough to compare the written text in full.
struct Address {
  std::string host;
  uint16_t port = 0;
  static constexpr std::string_view type_name = "Address";
  static constexpr auto fields() { return std::tuple{field("host", &Address::host), field("port", &Address::port)}; }
  bool operator==(const Address&) const = default;
};

// Covers a nested record, an optional, a vector, a bool and a 64-bit integer. The order in
// `fields()` is the order of the keys in the expected text.
struct Lobby {
  Address server;
  std::optional<int32_t> score;
  std::vector<std::string> members;
  bool open = false;
  uint64_t id = 0;
  static constexpr std::string_view type_name = "Lobby";
  static constexpr auto fields() {
    return std::tuple{field("server", &Lobby::server), field("score", &Lobby::score), field("members", &Lobby::members),
                      field("open", &Lobby::open), field("id", &Lobby::id)};
  }
  bool operator==(const Lobby&) const = default;
};

// Used only for the compile-time check below: the reader takes a float, the writer does not.
struct WithFloat {
  float f = 0.0f;
  static constexpr std::string_view type_name = "WithFloat";
  static constexpr auto fields() { return std::tuple{field("f", &WithFloat::f)}; }
};

static_assert(supports<Lobby>());
// `to_string` has a static_assert on the same condition, so a call with this type would not
// compile; asking `supports` is how the refusal can be tested.
static_assert(!supports<WithFloat>());

TEST(JsonWriter, WritesCompactlyInDeclarationOrderAndReadsBack) {
  EXPECT_EQ(to_string(Address{"play.example.org", 27015}), R"({"host":"play.example.org","port":27015})");
  // The id is the largest uint64_t and the score the smallest int32_t, written as a subtraction
  // because 2147483648 does not fit an int.
  const Lobby lobbies[] = {
      {{"ñandú \"quoted\"\n\t\\", 0}, std::nullopt, {"Ana", "Bo"}, true, 18446744073709551615ull},
      {{"", 65535}, -2147483647 - 1, {}, false, 0},
  };
  EXPECT_EQ(to_string(lobbies[0]),
            R"({"server":{"host":"ñandú \"quoted\"\n\t\\","port":0},"score":null,"members":["Ana","Bo"],)"
            R"("open":true,"id":18446744073709551615})");
  for (const Lobby& lobby : lobbies) {
    auto back = read<Lobby>(to_string(lobby));
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, lobby);
  }
  // Control characters are escaped; bytes that are not UTF-8 become U+FFFD, so the text reads.
  EXPECT_EQ(to_string(Address{std::string("a\0b\x01", 4), 1}), R"({"host":"a\u0000b\u0001","port":1})");
  // The single byte 0xff turns into the three bytes EF BF BD, so this host does not read back
  // equal, only readable.
  EXPECT_EQ(to_string(Address{"a\xff", 1}), "{\"host\":\"a\xEF\xBF\xBD\",\"port\":1}");
  EXPECT_TRUE(read<Address>(to_string(Address{"a\xff", 1})).has_value());
}

}  // namespace
}  // namespace engine::json
