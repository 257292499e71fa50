/*
 * Checks how a player's client id leads to a position: the teams give the team, the team's number
 * selects points from all maps, and a random draw picks one of them. Placing then writes that
 * position into the player's transform and logs it. When a step finds nothing, the transform stays
 * as it was and a warning is logged.
 */
#include "core/state/spawn_points.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::state {
namespace {

using engine::Vec2;
using engine::log::CaptureSink;
using engine::log::Level;
using team::TeamId;

map::Map map_with(std::string name, std::vector<map::TeamSpawnPoint> spawns) {
  map::Map m;
  m.name = std::move(name);
  m.spawns = std::move(spawns);
  return m;
}

class SpawnPoints : public ::testing::Test {
 protected:
  SpawnPoints() {
    teams.update_player_connection("1", 11, "Ann");  // team A
    teams.update_player_connection("2", 22, "Bo");   // team B
  }

  // Member initializers run before the constructor body, so both rosters exist when the
  // connections are made.
  team::Teams teams = team::Teams::create_from_env({"1"}, {"2"});
  std::vector<map::Map> maps = {
      map_with("a.tmx", {{0, {1, 1}}, {1, {2, 2}}, {7, {9, 9}}}),
      map_with("b.tmx", {}),
      map_with("c.tmx", {{0, {3, 3}}, {0, {4, 4}}}),
  };
};

TEST_F(SpawnPoints, EachTeamUsesOnlyItsOwnNumberOverAllMaps) {
  // Candidates keep map order, then the order within a map; a map without points adds none.
  EXPECT_EQ(team_spawn_points(TeamId::A, maps), (std::vector<Vec2>{{1, 1}, {3, 3}, {4, 4}}));
  EXPECT_EQ(team_spawn_points(TeamId::B, maps), (std::vector<Vec2>{{2, 2}}));  // the point numbered 7 is nobody's
}

TEST_F(SpawnPoints, EveryCandidateCanBeDrawn) {
  // Team A has three candidates, and the scripted words 0, 1 and 2 pick the one at the same index.
  for (uint32_t word = 0; word < 3; ++word) {
    engine::random::ScriptedDraws draws({word});
    EXPECT_EQ(get_team_spawn_position(11, teams, maps), team_spawn_points(TeamId::A, maps)[word]);
  }
}

TEST_F(SpawnPoints, PlacingMovesOnlyXAndY) {
  // The unusual z and scale would reveal a transform that was rebuilt instead of moved.
  engine::Transform transform = engine::Transform::from_xyz(50, 60, 3).with_scale({2, 2, 2});
  CaptureSink logs;
  spawn_player_at_team_spawn(22, transform, teams, maps);
  EXPECT_EQ(transform, engine::Transform::from_xyz(2, 2, 3).with_scale({2, 2, 2}));
  EXPECT_EQ(logs.messages(Level::Info),
            (std::vector<std::string>{"📍 Player 22 spawned at team spawn Vec2(2.0, 2.0)"}));
}

TEST_F(SpawnPoints, PlayersWithoutTeamOrPointsStayWhereTheyAre) {
  const engine::Transform start = engine::Transform::from_xyz(5, 6, 0);
  struct Case {
    uint64_t player;
    std::vector<map::Map> maps;
    std::vector<std::string> warnings;
  };
  // The first two players have no team, so one warning appears. Player 22 has one, but the last
  // map holds only points numbered 0, so the missing points are reported before the missing
  // position.
  const std::vector<Case> cases = {
      {99, maps, {"Could not find spawn position for player 99"}},
      {0, maps, {"Could not find spawn position for player 0"}},  // the local player of a game without rosters
      {22, {maps[2]}, {"No spawn points found for team B", "Could not find spawn position for player 22"}},
  };
  for (const auto& c : cases) {
    engine::Transform transform = start;
    CaptureSink logs;
    spawn_player_at_team_spawn(c.player, transform, teams, c.maps);
    EXPECT_EQ(transform, start);
    EXPECT_EQ(logs.messages(Level::Warn), c.warnings);
  }
}

}  // namespace
}  // namespace mechanics_core::state
