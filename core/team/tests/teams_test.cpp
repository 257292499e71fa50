/*
 * Checks team creation and connection tracking by calling the functions and then reading the
 * member lists, the team lookups and the captured log lines. The connection tests start from two
 * rosters that share the id "100", so the order in which teams are searched matters. Client id 0
 * stands for a member who is not connected. Where only the last call's log lines count, the
 * CaptureSink is created after the earlier calls.
 */
#include "core/team/teams.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/team/events.hpp"
#include "core/team/team_id.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::team {
namespace {

using engine::log::CaptureSink;
using engine::log::Level;

TEST(TeamId, ParsesOnlyTheExactLetters) {
  const std::vector<std::pair<std::string_view, std::optional<TeamId>>> cases = {
      {"A", TeamId::A}, {"B", TeamId::B}, {"a", std::nullopt}, {"b", std::nullopt},
      {"", std::nullopt}, {"AB", std::nullopt}, {"A ", std::nullopt},
  };
  // Inputs that differ only in case, length or a trailing space must give nothing, so the parser
  // may neither trim nor fold case.
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_team_id(text), expected) << '"' << text << '"';
  }
  EXPECT_EQ(invalid_team_id_message("a"), "Invalid team ID: a");
  EXPECT_EQ(letter(TeamId::B), "B");
}

TEST(Teams, CreateFromEnvKeepsOrderAndSkipsEmptyLists) {
  CaptureSink logs;
  const Teams both = Teams::create_from_env({"1", "2", "2"}, {"3"});
  ASSERT_EQ(both.teams.size(), 2u);
  EXPECT_EQ(both.teams[0].id, TeamId::A);
  EXPECT_EQ(both.teams[0].members,
            (std::vector<TeamMember>{{"1", "", 0}, {"2", "", 0}, {"2", "", 0}}));  // duplicates kept
  EXPECT_EQ(both.teams[1].id, TeamId::B);
  // Counts roster entries, not distinct ids: 3 in Team A, where "2" stands twice, plus 1 in Team
  // B.
  EXPECT_EQ(both.member_count(), 4u);
  EXPECT_EQ(logs.messages(Level::Info, "mechanics_core::team"),
            (std::vector<std::string>{"Created Team A with 3 members", "Created Team B with 1 members"}));

  logs.clear();
  // A team without listed ids is left out instead of kept empty, so Team B moves up to index 0 and
  // a position cannot stand in for a team's letter.
  const Teams only_b = Teams::create_from_env({}, {"7"});
  ASSERT_EQ(only_b.teams.size(), 1u);
  EXPECT_EQ(only_b.teams[0].id, TeamId::B);
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{"Created Team B with 1 members"}));

  logs.clear();
  EXPECT_TRUE(Teams::create_from_env({}, {}).empty());
  EXPECT_TRUE(logs.records().empty());
}

class Connections : public ::testing::Test {
 protected:
  Teams teams = Teams::create_from_env({"100", "101"}, {"200", "100"});
};

TEST_F(Connections, ReconnectionKeepsTheFirstName) {
  CaptureSink logs;
  EXPECT_TRUE(teams.update_player_connection("101", 5, "Ann"));
  teams.disconnect_player(5);
  EXPECT_TRUE(teams.update_player_connection("101", 9, "Someone else"));
  // The stored name outlives the disconnect while the client id moves from 5 to 9. The log line of
  // the second update shows the name passed in, not the stored one.
  EXPECT_EQ(teams.teams[0].members[1], (TeamMember{"101", "Ann", 9}));
  EXPECT_EQ(teams.team_id_of(9), TeamId::A);
  EXPECT_EQ(teams.team_id_of(5), std::nullopt);
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{
                                            "Updated player Ann (101): client_id=5, team=A",
                                            "Player Ann disconnected",
                                            "Updated player Someone else (101): client_id=9, team=A",
                                        }));
}

TEST_F(Connections, SecondConnectionReplacesTheFirst) {
  teams.update_player_connection("200", 5, "Bo");
  teams.update_player_connection("200", 6, "Bo");
  CaptureSink logs;
  teams.disconnect_player(5);  // the older connection: nothing left to clear
  // A late disconnect of the replaced client must not drop the live connection: it looks for
  // client 5, and the member now holds 6.
  EXPECT_EQ(teams.teams[1].members[0].client_id, 6u);
  EXPECT_EQ(teams.team_id_of(6), TeamId::B);
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(Connections, AnIdListedInBothRostersOnlyEverPlaysForTheFirst) {
  teams.update_player_connection("100", 7, "Cy");
  // Only the first match in team order takes client 7; setting both entries would put one client
  // on two teams.
  EXPECT_EQ(teams.teams[0].members[0].client_id, 7u);
  EXPECT_EQ(teams.teams[1].members[1].client_id, 0u);
  EXPECT_EQ(teams.team_id_of(7), TeamId::A);
}

TEST_F(Connections, UnknownPlayersAndClientsChangeNothing) {
  CaptureSink logs;
  const Teams before = teams;
  EXPECT_FALSE(teams.update_player_connection("999", 5, "Nobody"));
  teams.disconnect_player(42);
  teams.disconnect_player(0);  // "not connected" is no connection: no member is touched or logged
  EXPECT_EQ(teams, before);
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(Connections, TeamLessPlayersAndUnconnectedMembers) {
  EXPECT_EQ(teams.team_of(5), nullptr);
  EXPECT_EQ(teams.team_of(0), nullptr);  // unconnected members hold 0 but do not claim player 0
  EXPECT_EQ(Teams{}.team_of(0), nullptr);
}

TEST_F(Connections, DisconnectLogsTheStoredNameEvenWhenEmpty) {
  teams.update_player_connection("100", 3, "");
  CaptureSink logs;
  teams.disconnect_player(3);
  // The two spaces are the separators around an empty name; no id or placeholder takes its place.
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{"Player  disconnected"}));
}

TEST(TeamStatus, SteamIdIsTheEmailBeforeItsFirstAt) {
  EXPECT_EQ(steam_id_of("7656@steam"), "7656");
  // The first "@" ends the id and everything behind it is dropped; a text without one comes back
  // whole.
  EXPECT_EQ(steam_id_of("a@b@c"), "a");
  EXPECT_EQ(steam_id_of("local"), "local");
  EXPECT_EQ(steam_id_of(""), "");
}

}  // namespace
}  // namespace mechanics_core::team
