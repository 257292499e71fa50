// The Steam Web API calls of the admission: request targets, the base address and its loopback
// mock, and the strict readers of the two replies.

#include "core/network/server/steam_web_api.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mechanics_core::network::server {
namespace {

TEST(SteamWebApi, TheTicketCheckTarget) {
  // The product i * 7 passes 255 from i = 37 on (259 becomes 0x03), so the cast wraps and the
  // bytes spread over low and high values. The first six are 0, 7, 14, 21, 28 and 35, which gives
  // the prefix below, and two digits for each of 234 bytes make 468.
  std::vector<uint8_t> ticket(234);
  for (std::size_t i = 0; i < ticket.size(); ++i) ticket[i] = static_cast<uint8_t>(i * 7);
  const std::string hex = hex_lower(ticket);
  EXPECT_EQ(hex.size(), 468u);
  EXPECT_EQ(hex.substr(0, 12), "00070e151c23");
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  // 0x0a must keep its leading zero: without it the digits would no longer pair up into bytes.
  EXPECT_EQ(hex_lower(std::vector<uint8_t>{0x0a, 0xff, 0x10}), "0aff10");
  EXPECT_EQ(ticket_check_target("KEY123", "480", "0aff"),
            "/ISteamUserAuth/AuthenticateUserTicket/v1/?key=KEY123&appid=480&ticket=0aff");
  // A bare & in the key would start a new parameter, and a bare + is read as a space by many query
  // decoders, so both are escaped, and a space becomes %20.
  EXPECT_EQ(ticket_check_target("K Y+&", "4 8", "0aff"),
            "/ISteamUserAuth/AuthenticateUserTicket/v1/?key=K%20Y%2B%26&appid=4%208&ticket=0aff");
}

TEST(SteamWebApi, TheSummariesTargetPercentEncodesItsValues) {
  EXPECT_EQ(player_summaries_target("KEY123", "76561197960287930"),
            "/ISteamUser/GetPlayerSummaries/v2/?key=KEY123&steamids=76561197960287930");
  // The two bytes \xc3\xa9 are one UTF-8 character and are escaped byte by byte, with upper-case
  // digits unlike those of hex_lower. The marks ~ - . _ are unreserved in URLs and stay as they
  // are.
  EXPECT_EQ(player_summaries_target("a b&c", "7/6?#=%\xc3\xa9~-._"),
            "/ISteamUser/GetPlayerSummaries/v2/?key=a%20b%26c&steamids=7%2F6%3F%23%3D%25%C3%A9~-._");
}

TEST(SteamWebApi, OnlyALoopbackHttpAddressMayStandInForSteam) {
  EXPECT_EQ(SteamWebApi{}.base_address, "https://api.steampowered.com");
  auto mock = SteamWebApi::loopback_mock("http://127.0.0.1:8123");
  ASSERT_TRUE(mock);
  EXPECT_EQ(mock->base_address, "http://127.0.0.1:8123");
  for (const char* refused : {"https://127.0.0.1:8123", "http://127.0.0.1", "http://127.0.0.1:", "http://127.0.0.1:0",
                              "http://127.0.0.1:65536", "http://127.0.0.1:80/path", "http://127.0.0.1:80@evil.example",
                              "http://127.0.0.10:80", "http://localhost:80", "http://10.0.0.1:80",
                              "http://127.0.0.1:080", "http://api.steampowered.com:80", ""}) {
    auto refusal = SteamWebApi::loopback_mock(refused);
    ASSERT_FALSE(refusal) << refused;
    EXPECT_NE(refusal.error().find("http://127.0.0.1:<port>"), std::string::npos);
  }
}

TEST(SteamWebApi, VerdictsAreReadStrictly) {
  const SteamAuthParams ok{"OK", "76561197960287930", false, false};
  struct Good {
    std::string body;
    SteamAuthResponse expected;
  };
  // Unknown fields such as ownersteamid or extra do not stop a read. An absent params or error and
  // an explicit null both read as empty, and when both are present both are kept, leaving the
  // choice to the caller. 4294967295 is the largest error code that fits. The last body gives the
  // structs as arrays, with values matched by position: the outer array holds the response, the
  // next one params and error, the innermost the four params values.
  const Good good[] = {
      {R"({"response":{"params":{"result":"OK","steamid":"76561197960287930","ownersteamid":"76561197960287930",
          "vacbanned":false,"publisherbanned":false}}})",
       {{ok, std::nullopt}}},
      {R"({"response":{"error":{"errorcode":3,"errordesc":"Invalid parameter"}}})",
       {{std::nullopt, SteamAuthError{3, "Invalid parameter"}}}},
      {R"({"response":{"params":{"result":"OK","steamid":"76561197960287930","vacbanned":false,"publisherbanned":false},
          "error":{"errorcode":4294967295,"errordesc":"x"}}})",
       {{ok, SteamAuthError{4294967295u, "x"}}}},
      {R"({"response":{}})", {}},
      {R"({"response":{"params":null,"error":null},"extra":[1,2]})", {}},
      {R"([[["OK","76561197960287930",false,false],null]])", {{ok, std::nullopt}}},
  };
  for (const Good& g : good) {
    auto read = read_steam_auth_response(g.body);
    // The read must have succeeded before it is dereferenced below. The streamed error text is
    // evaluated only when the assertion fails, so a good read is never asked for its error.
    ASSERT_TRUE(read) << g.body << ": " << read.error().message;
    EXPECT_EQ(*read, g.expected) << g.body;
  }
  struct Bad {
    std::string body;
    std::string message;
  };
  // Messages are compared whole, so any change in the reader's wording shows up here. A repeated
  // field is refused even when both values agree. Nothing is converted between types: a numeric
  // steamid and the string "false" both fail. Error codes outside 0 to 4294967295 fail as values,
  // while 1.5 fails as a type.
  const Bad bad[] = {
      {R"({"responses":{}})", "missing field `response`"},
      {R"({"response":{"params":{"result":"OK","steamid":"1","publisherbanned":false}}})", "missing field `vacbanned`"},
      {R"({"response":{"params":{"result":"OK","result":"OK","steamid":"1","vacbanned":false,"publisherbanned":false}}})",
       "duplicate field `result`"},
      {R"({"response":{"error":{"errorcode":-1,"errordesc":"x"}}})", "invalid value: integer `-1`, expected u32"},
      {R"({"response":{"error":{"errorcode":1.5,"errordesc":"x"}}})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"response":{"error":{"errorcode":4294967296,"errordesc":"x"}}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"response":{"params":{"result":"OK","steamid":76561197960287930,"vacbanned":false,"publisherbanned":false}}})",
       "invalid type: integer `76561197960287930`, expected a string"},
      {R"({"response":{"params":{"result":"OK","steamid":"1","vacbanned":"false","publisherbanned":false}}})",
       "invalid type: string \"false\", expected a boolean"},
      {R"("OK")", "invalid type: string \"OK\", expected struct SteamAuthResponse"},
  };
  for (const Bad& b : bad) {
    auto read = read_steam_auth_response(b.body);
    ASSERT_FALSE(read) << b.body;
    EXPECT_EQ(read.error().message, b.message) << b.body;
  }
  // Only the refusal matters for these, not its text. The third is a complete object followed by
  // more text, which must not pass as a valid reply. The last needs an ordinary literal because a
  // raw string would not turn \xff into the byte, which can never occur in UTF-8.
  for (const char* unreadable : {"", "<html>Forbidden</html>", R"({"response":{}} trailing)", "{\"response\":{\"\xff\":1}}"}) {
    EXPECT_FALSE(read_steam_auth_response(unreadable)) << unreadable;
  }
}

TEST(SteamWebApi, SummariesAreReadStrictly) {
  // One player comes as an object with an extra field and one as an array read by position; the
  // order of the reply is kept.
  auto two = read_player_summaries_response(
      R"({"response":{"players":[{"steamid":"2","personaname":"Ann","avatar":"x"},["3","Bob"]]}})");
  ASSERT_TRUE(two) << two.error().message;
  EXPECT_EQ(two->response.players, (std::vector<PlayerSummary>{{"2", "Ann"}, {"3", "Bob"}}));
  // An empty list is a valid answer, unlike a response without the players field, which is refused
  // below.
  auto none = read_player_summaries_response(R"({"response":{"players":[]}})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->response.players.empty());
  EXPECT_EQ(read_player_summaries_response(R"({"response":{"players":[{"steamid":"2"}]}})").error().message,
            "missing field `personaname`");
  EXPECT_EQ(read_player_summaries_response(R"({"response":{}})").error().message, "missing field `players`");
  // A null name is an error of type, whereas null for params or error in the ticket reply counts
  // as absent.
  EXPECT_EQ(read_player_summaries_response(R"({"response":{"players":[{"steamid":"2","personaname":null}]}})")
                .error()
                .message,
            "invalid type: null, expected a string");
}

}  // namespace
}  // namespace mechanics_core::network::server
