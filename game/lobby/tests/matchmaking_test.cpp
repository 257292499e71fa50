// The lobby's members as the join request lists them.

#include "game/lobby/matchmaking.hpp"

#include <gtest/gtest.h>

#include "engine/json/writer.hpp"

namespace game::lobby {
namespace {

namespace mm = shared::models::matchmaking;

// Ids travel as decimal text, so a 64-bit value keeps all its digits in readers that hold JSON
// numbers as doubles.
TEST(QueuePlayers, OnePerMemberInOrderWithDecimalIds) {
  EXPECT_TRUE(collect_queue_players({}).empty());
  const std::vector<LobbyMember> host_only{{"Ana", 76561198000000001ull}};
  EXPECT_EQ(collect_queue_players(host_only), (std::vector<mm::QueuePlayer>{{"76561198000000001", "Ana"}}));
  // Edge cases: an empty name is kept rather than skipped, and 18446744073709551615 is the largest
  // uint64_t, which a signed conversion would turn into -1.
  const std::vector<LobbyMember> three{{"Ana", 76561198000000001ull}, {"", 1}, {"Bo \"B\"", 18446744073709551615ull}};
  const auto players = collect_queue_players(three);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[1], (mm::QueuePlayer{"1", ""}));
  EXPECT_EQ(players[2], (mm::QueuePlayer{"18446744073709551615", "Bo \"B\""}));
  // Pins the field order, the mode's lower-case text and the escaping of quotes in a name.
  EXPECT_EQ(engine::json::to_string(mm::JoinQueueRequest{"5", "ewr", mm::QueueMode::Matchmaking, {players[2]}}),
            R"({"lobby_id":"5","region":"ewr","mode":"matchmaking",)"
            R"("players":[{"steam_id":"18446744073709551615","alias":"Bo \"B\""}]})");
}

}  // namespace
}  // namespace game::lobby
