// Path planning and following of chasing monsters, with the pathing plugin on a manual clock of
// one fixed step per update.

#include "core/monster/pathing/planning.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/monster/pathing/plugin.hpp"
#include "core/monster/pathing/tests/pathing_test_support.hpp"
#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster::pathing {
namespace {

using engine::Entity;
using engine::Vec2;
using testing::make_map;
using testing::rect;

// Runs the pathing plugin in a small app and checks how monsters plan, keep, drop and follow their
// paths. The fixture puts two maps and their grids into the world, then a test spawns a monster
// and usually a player, sets path or cooldown by hand where it needs to, and steps the app.
// Results are read from the monster's components and from the captured log. Time moves by this
// step alone: 7,812,500 ns is 1/128 s, so 128 updates make one second and 64 make the 0.5 s search
// cooldown.
constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);
constexpr uint64_t kPlayerId = 11;

class PathPlanning : public ::testing::Test {
 protected:
  // The manual clock goes in ahead of the plugins and the first update, so no step depends on real
  // time. The state is inserted after StatesPlugin has been added.
  PathPlanning() {
    engine::log::set_filter("info,mechanics_core::monster::pathing=debug");
    app.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
    app.add_plugins(engine::StatesPlugin{}, Plugin{});
    app.insert_state(state::ServerState::Connected);
    // 30 × 30 cells; a wall at x = 240 from the bottom up to y = 360.
    add_map(make_map("m.tmx", 0, 0, 480, 480, {rect(248, 180, 8, 180)}));
    // This map starts at x = 1000, so its positions never overlap those of m.tmx, which ends at
    // 480.
    add_map(make_map("other.tmx", 1000, 0, 480, 480));
    app.update();
  }
  ~PathPlanning() override { engine::log::set_filter("info"); }

  // Stores the grid at once, since the system's own rebuild comes only after 5 s. The grid must be
  // built before the map is moved into the world, where later rebuilds find it.
  void add_map(map::Map m) {
    world().resource_mut<PathfindingSystem>()->grids.insert_or_assign(m.name, build_map_grid(m));
    world().spawn(std::move(m));
  }

  engine::World& world() { return app.world(); }
  // Many tests pass a speed of 0, which pins the monster so that only planning changes its state.
  // The path starts empty with its cooldown still running; call finish_cooldown to get a search on
  // the next update.
  Entity spawn_monster(Vec2 at, MonsterState state, uint32_t speed, uint64_t id = 7) {
    common::Stats stats;
    stats.speed = speed;
    MonsterAI ai;
    ai.target_id = kPlayerId;
    return world().spawn(Monster{id}, ai, engine::Transform::from_xyz(at.x, at.y, 0.0f), state, MonsterPath{},
                         map::MapMarker{"m.tmx"}, common::Angle{0.0f}, stats);
  }
  Entity spawn_player(Vec2 at, std::string map = "m.tmx") {
    return world().spawn(player::Player{kPlayerId}, engine::Transform::from_xyz(at.x, at.y, 0.0f),
                         map::MapMarker{std::move(map)});
  }
  Vec2 where(Entity e) { return world().get<engine::Transform>(e)->translation.truncate(); }
  const MonsterPath& path_of(Entity e) { return *world().get<MonsterPath>(e); }
  // One second is longer than the 0.5 s cooldown, so the timer is finished whatever had already
  // elapsed.
  void finish_cooldown(Entity e) { world().get_mut<MonsterPath>(e)->path_cooldown.tick(engine::Duration::from_secs(1)); }

  // Matches only the start of a message, for those that go on with a point count the test does not
  // fix.
  bool said_starting(std::string_view prefix) {
    for (const engine::log::Record& r : log.records()) {
      if (r.message.starts_with(prefix)) return true;
    }
    return false;
  }

  engine::App app;
  engine::log::CaptureSink log;
};

TEST_F(PathPlanning, AChasingMonsterWalksAroundTheWallAlongItsPath) {
  const Entity monster = spawn_monster({80, 80}, MonsterState::Chasing, 200);
  const Entity player = spawn_player({400, 80});
  // Held by reference for 1 + 60 + 640 = 701 steps, about 5.5 s, which takes in the rebuild due at
  // 5 s. Replacing a grid must therefore leave this reference valid.
  const MapGrid& grid = world().resource<PathfindingSystem>().grids.at("m.tmx");

  // The first search waits for the cooldown the monster was born with.
  app.update(60);
  EXPECT_TRUE(path_of(monster).path.empty());
  EXPECT_EQ(where(monster), (Vec2{80, 80}));

  bool touched_wall = false;
  // Five seconds at 200 units a second allow 1,000 units, enough for the climb over the wall and
  // back down. A step is about 1.6 units, so checking after every update cannot miss a 16-unit
  // cell crossed on the way.
  for (int i = 0; i < 5 * 128; ++i) {
    app.update();
    touched_wall |= grid.is_blocked(cell_of(where(monster)));
  }
  EXPECT_TRUE(log.contains("Monster 7 finding path to player 11"));
  EXPECT_TRUE(said_starting("Monster 7 found padded path with "));
  EXPECT_FALSE(touched_wall);
  // The player's cell has its centre at (408, 88), 11.3 from the player. A waypoint is passed from
  // 8 away, so the monster ends at most 19.3 off.
  EXPECT_LT(where(monster).distance(where(player)), 24.0f);
  EXPECT_EQ(world().get<MonsterAI>(monster)->last_moved_position, where(monster));
}

TEST_F(PathPlanning, ATargetInTheSameCellGivesOneWaypointThatIsPassedAtOnce) {
  const Entity monster = spawn_monster({100, 100}, MonsterState::Chasing, 0);
  spawn_player({102, 103});
  finish_cooldown(monster);
  app.update();
  EXPECT_EQ(path_of(monster).path, (std::vector<Vec2>{{104, 104}}));
  // Index 1 is the path's length, meaning nothing is left to follow. The waypoint is 5.7 from the
  // monster, within the reach of 8, so the update that planned it also passed it.
  EXPECT_EQ(path_of(monster).current_target_idx, 1u);
  EXPECT_EQ(path_of(monster).path_cooldown.duration(), engine::Duration::from_millis(500));
}

TEST_F(PathPlanning, APathWhoseEndIsStillNearThePlayerIsKept) {
  const Entity monster = spawn_monster({40, 40}, MonsterState::Chasing, 0);
  const Entity player = spawn_player({106, 56});  // exactly 50 from the last waypoint
  const std::vector<Vec2> kept{{40, 80}, {56, 56}};
  {
    auto path = world().get_mut<MonsterPath>(monster);
    path->path = kept;
    path->path_cooldown.tick(engine::Duration::from_secs(1));
  }
  app.update(3);
  EXPECT_EQ(path_of(monster).path, kept);

  world().get_mut<engine::Transform>(player)->translation.x = 106.01f;
  // The end is now 50.01 from the player, just over the limit. A single update is enough to
  // replan, so keeping the path earlier did not restart the cooldown.
  app.update();
  EXPECT_NE(path_of(monster).path, kept);
  EXPECT_EQ(path_of(monster).path.back(), (Vec2{104, 56}));
}

TEST_F(PathPlanning, ATargetOnAnotherMapOrAnIdleMonsterLosesThePath) {
  const Entity monster = spawn_monster({40, 40}, MonsterState::Chasing, 0);
  const Entity player = spawn_player({1200, 100}, "other.tmx");
  world().get_mut<MonsterPath>(monster)->path = {{40, 40}, {56, 56}};
  finish_cooldown(monster);
  app.update();
  EXPECT_TRUE(path_of(monster).path.empty());
  EXPECT_TRUE(log.contains("Monster 7 on map 'm.tmx' cannot chase player 11 on map 'other.tmx'"));

  // Idle (and Casting) monsters drop their path once the cooldown has run.
  world().get_mut<map::MapMarker>(player)->value = "m.tmx";
  world().get_mut<engine::Transform>(player)->translation = {200, 40, 0};
  // One update finds a path, so being refused for the wrong map left the cooldown finished. This
  // successful search restarts it, which is why the next steps wait 70 updates, more than the 64
  // it lasts.
  app.update();
  ASSERT_FALSE(path_of(monster).path.empty());
  *world().get_mut<MonsterState>(monster) = MonsterState::Idle;
  app.update(70);
  EXPECT_TRUE(path_of(monster).path.empty());

  // An attacking monster keeps its path, and stands still on it.
  *world().get_mut<MonsterState>(monster) = MonsterState::Chasing;
  app.update(70);
  ASSERT_FALSE(path_of(monster).path.empty());
  // A copy, because path_of returns a reference to the live component.
  const std::vector<Vec2> before = path_of(monster).path;
  *world().get_mut<MonsterState>(monster) = MonsterState::Attacking;
  // With a speed above zero, standing still can only come from the Attacking state.
  world().get_mut<common::Stats>(monster)->speed = 300;
  const Vec2 at = where(monster);
  app.update(70);
  EXPECT_EQ(path_of(monster).path, before);
  EXPECT_EQ(where(monster), at);
}

TEST_F(PathPlanning, FollowingTurnsTowardsTheWaypointAndASpeedOfZeroStaysPut) {
  const Entity monster = spawn_monster({40, 40}, MonsterState::Chasing, 0);
  // No player exists here: following needs only the path. The cooldown is left running, so
  // planning does not replace the path set by hand.
  world().get_mut<MonsterPath>(monster)->path = {{40, 80}};
  app.update();
  EXPECT_FLOAT_EQ(world().get<common::Angle>(monster)->value, 1.5707964f);
  EXPECT_EQ(where(monster), (Vec2{40, 40}));

  // At 128 units a second it moves one unit per step.
  world().get_mut<common::Stats>(monster)->speed = 128;
  app.update();
  EXPECT_EQ(where(monster), (Vec2{40, 41}));
}

TEST_F(PathPlanning, FailedSearchesClearThePathAndComeBackAfterTheCooldown) {
  // The monster stands inside the wall: both searches fail.
  const Entity monster = spawn_monster({248, 100}, MonsterState::Chasing, 0);
  spawn_player({400, 100});
  world().get_mut<MonsterPath>(monster)->path = {{248, 100}};
  finish_cooldown(monster);
  std::vector<int> searches;
  // Searches fall on updates 0, 64 and 128, so 140 updates hold exactly three. The log is cleared
  // before each one to tie a message to its update.
  for (int i = 0; i < 140; ++i) {
    log.clear();
    app.update();
    if (log.contains("Monster 7 couldn't find any path in map 'm.tmx'")) searches.push_back(i);
  }
  ASSERT_EQ(searches.size(), 3u);
  EXPECT_EQ(searches[0], 0);
  EXPECT_EQ(searches[1] - searches[0], 64);  // 0.5 s
  EXPECT_TRUE(path_of(monster).path.empty());
}

TEST_F(PathPlanning, AMonsterTooBigToTouchAWaypointNextToAWallPassesItFromFartherOff) {
  EXPECT_EQ(waypoint_reach(nullptr), 8.0f);
  const MonsterSize slime{{16.0f, 6.0f}}, wolf{{18.0f, 14.0f}}, guardian{{28.0f, 20.0f}};
  EXPECT_EQ(waypoint_reach(&slime), 8.0f);
  EXPECT_EQ(waypoint_reach(&wolf), 16.0f);
  EXPECT_EQ(waypoint_reach(&guardian), 32.0f);

  // Held 24 units above a waypoint by the wall below it: passed by the guardian, not by the
  // small one.
  const Entity big = spawn_monster({40, 100}, MonsterState::Attacking, 0, 8);
  const Entity small = spawn_monster({40, 100}, MonsterState::Attacking, 0, 9);
  world().insert(big, guardian);
  world().insert(small, slime);
  for (Entity e : {big, small}) {
    world().get_mut<MonsterPath>(e)->path = {{40, 76}, {56, 76}};
    finish_cooldown(e);
  }
  app.update();
  // The second waypoint is 28.8 away, also within the guardian's reach of 32. Index 1 rather than
  // 2 shows that one update passes at most one waypoint.
  EXPECT_EQ(path_of(big).current_target_idx, 1u);
  EXPECT_EQ(path_of(small).current_target_idx, 0u);
}

TEST_F(PathPlanning, AMonsterTooSlowToReachItsWaypointCountsAsStuckAndSearchesSooner) {
  const Entity monster = spawn_monster({40, 40}, MonsterState::Chasing, 10);  // 0.08 units a step
  spawn_player({40, 400});
  finish_cooldown(monster);
  app.update();
  ASSERT_FALSE(path_of(monster).path.empty());
  bool stuck = false;
  // The path begins at the monster's own cell centre, which is passed at once; the next waypoint
  // is 16 away. In 80 steps the monster covers 6.25 units and is still 9.75 short, beyond the
  // reach of 8, so it cannot escape being stuck by arriving.
  for (int i = 0; i < 80 && !stuck; ++i) {
    app.update();
    stuck = log.contains("Monster 7 on map 'm.tmx' is stuck! Recalculating path...");
  }
  ASSERT_TRUE(stuck);
  EXPECT_TRUE(log.contains("Monster 7 is stuck, finding new path"));
  // The expected value goes through the same float conversion, since 0.2f is not exactly 200 ms.
  EXPECT_EQ(path_of(monster).path_cooldown.duration(), engine::Timer::from_seconds(0.2f, engine::TimerMode::Once)->duration());
}

TEST_F(PathPlanning, EachRebuildMakesTheGridsOfTheMapsAsTheyAreThen) {
  PathfindingSystem& pathfinding = *world().resource_mut<PathfindingSystem>();
  // Steps until a rebuild at or after the given time, giving up after 6 s, which is longer than
  // the 5 s between rebuilds. The negated comparison also keeps stepping if last_update is NaN.
  const auto rebuilt_at = [&](double seconds) {
    for (int i = 0; i < 6 * 128 && !(pathfinding.last_update >= seconds); ++i) app.update();
    return pathfinding.last_update >= seconds;
  };
  // Compares the whole stored grid with one built afresh from the map as it is now; false if no
  // map has that name.
  const auto as_built_from_its_map = [&](const std::string& name) {
    for (const map::Map& m : engine::Query<const map::Map&>(world())) {
      if (m.name == name) return pathfinding.grids.at(name) == build_map_grid(m);
    }
    return false;
  };

  ASSERT_TRUE(rebuilt_at(5.0));
  EXPECT_TRUE(as_built_from_its_map("m.tmx"));
  EXPECT_TRUE(as_built_from_its_map("other.tmx"));

  // A wall put up between two rebuilds is in the grid from the next one on.
  app.update(10);
  for (engine::Mut<map::Map> m : engine::Query<map::Map&>(world())) {
    // The new wall spans x 32 to 48 and y 432 to 448, so its lower left cell is (2, 27), free
    // until then.
    if (m.get().name == "m.tmx") m->obstacles.push_back(rect(40, 440, 8, 8));
  }
  app.update(10);
  EXPECT_FALSE(pathfinding.grids.at("m.tmx").is_blocked({2, 27}));
  ASSERT_TRUE(rebuilt_at(10.0));
  EXPECT_TRUE(pathfinding.grids.at("m.tmx").is_blocked({2, 27}));
  EXPECT_TRUE(as_built_from_its_map("m.tmx"));

  // A grid written over by hand, with the maps as they were, is made from its map again.
  world().resource_mut<PathfindingSystem>()->grids.insert_or_assign("other.tmx", MapGrid{});
  ASSERT_TRUE(rebuilt_at(15.0));
  EXPECT_TRUE(as_built_from_its_map("other.tmx"));
  // Nothing changed since the last rebuild, and the grids must still match their maps after
  // another one.
  ASSERT_TRUE(rebuilt_at(20.0));
  EXPECT_TRUE(as_built_from_its_map("m.tmx"));
  EXPECT_TRUE(as_built_from_its_map("other.tmx"));
}

}  // namespace
}  // namespace mechanics_core::monster::pathing
