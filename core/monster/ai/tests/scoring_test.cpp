// Line of sight through walls, and the scores of a monster's thinker.

#include "core/monster/ai/scoring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/monster/tests/monster_app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster::ai {
namespace {

using engine::Entity;
using engine::Vec2;
using monster::testing::MonsterApp;

Entity wall(engine::World& world, map::ObstacleShape shape, Vec2 centre, std::string map = monster::testing::kMap) {
  return world.spawn(map::Obstacle{shape, centre}, engine::Transform::from_xyz(centre.x, centre.y, 0.0f),
                     map::MapMarker{std::move(map)});
}
map::ObstacleShape box(float hx, float hy) { return map::ObstacleShape{map::ObstacleShape::Rectangle{{hx, hy}}}; }
map::ObstacleShape pillar(float radius, float half_length) {
  return map::ObstacleShape{map::ObstacleShape::Capsule2d{{radius, half_length}}};
}

TEST(LineOfSight, WallsOfTheMapBlockTheSegment) {
  engine::World world;
  wall(world, box(10, 10), {50, 0});
  wall(world, pillar(10, 100), {0, 100});  // long, but it blocks like a circle of radius 10
  wall(world, box(500, 500), {0, 0}, "bo_snow.tmx");
  const Obstacles obstacles(world);
  auto sight = [&](Vec2 from, Vec2 to) { return check_line_of_sight(from, to, obstacles, monster::testing::kMap); };

  struct Case {
    Vec2 from, to;
    bool clear;
  };
  const Case cases[] = {
      {{0, 0}, {100, 0}, false},   // through the box
      {{100, 0}, {0, 0}, false},   // either way
      {{0, 0}, {30, 0}, true},     // ends before it
      {{0, 20}, {100, 20}, true},  // passes above it
      {{50, -50}, {50, 50}, false},  // straight up through it
      {{70, -50}, {70, 50}, true},   // straight up beside it
      {{50, 0}, {50, 5}, false},     // from inside it
      {{-50, 100}, {50, 100}, false},  // through the pillar's circle
      {{-50, 125}, {50, 125}, true},   // along its length, beyond the radius
      {{-50, 95}, {-15, 95}, true},    // stops short of it
      {{5, 5}, {5, 5}, false},         // identical points: no sight
  };
  WallsByMap walls;
  walls.gather(obstacles);
  for (const Case& c : cases) {
    EXPECT_EQ(sight(c.from, c.to), c.clear) << engine::debug_string(c.from) << " -> " << engine::debug_string(c.to);
    EXPECT_EQ(walls.clear(c.from, c.to, monster::testing::kMap), c.clear) << engine::debug_string(c.from);
  }
  // The other map's huge wall blocks nothing here, and everything there.
  EXPECT_FALSE(check_line_of_sight({0, 20}, {100, 20}, obstacles, "bo_snow.tmx"));
  EXPECT_TRUE(check_line_of_sight({0, 20}, {100, 20}, obstacles, "bo_forest.tmx"));
  EXPECT_FALSE(walls.clear({0, 20}, {100, 20}, "bo_snow.tmx"));
  EXPECT_TRUE(walls.clear({0, 20}, {100, 20}, "bo_forest.tmx"));
}

// Random walls on two maps (now and then not finite, or larger than the grid takes) and random
// segments, many of them along the walls' edges: the gathered walls answer exactly as the test of
// every wall; the grids are built again only when a map's walls change.
TEST(LineOfSight, TheGatheredWallsAnswerAsEveryWallWould) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    engine::World world;
    std::vector<std::pair<Vec2, Vec2>> edges;  // walls' corners, for segments that graze them
    auto add_wall = [&] {
      const std::string map = chance(0.7) ? monster::testing::kMap : "bo_snow.tmx";
      Vec2 centre{std::round(uniform(-1200, 1200)), std::round(uniform(-1200, 1200))};
      if (chance(0.02)) centre.x = kNaN;
      const float size = chance(0.02) ? uniform(3000, 9000) : std::round(uniform(0, 120));
      if (chance(0.5)) {
        const Vec2 half{size, std::round(uniform(0, 120))};
        edges.emplace_back(centre - half, centre + half);
        return wall(world, box(half.x, half.y), centre, map);
      }
      edges.emplace_back(centre - Vec2{size, size}, centre + Vec2{size, size});
      return wall(world, pillar(size, uniform(0, 50)), centre, map);
    };
    std::vector<Entity> spawned;
    for (int k = 0; k < 40 + static_cast<int>(random() % 120); ++k) spawned.push_back(add_wall());

    WallsByMap walls;
    for (int round = 0; round < 3; ++round) {
      const Obstacles obstacles(world);
      const uint64_t builds = walls.grid_builds();
      walls.gather(obstacles);
      if (round > 0) {
        EXPECT_EQ(walls.grid_builds(), builds + 1);  // the one map whose walls changed
      }
      walls.gather(obstacles);
      EXPECT_EQ(walls.grid_builds(), round > 0 ? builds + 1 : builds + 2);  // nothing changed
      auto point = [&]() -> Vec2 {
        if (chance(0.5)) {
          const auto& [low, high] = edges[random() % edges.size()];
          return {chance(0.5) ? low.x : high.x, chance(0.5) ? low.y : high.y};
        }
        return {std::round(uniform(-1300, 1300)), uniform(-1300, 1300)};
      };
      for (int k = 0; k < 400; ++k) {
        Vec2 from = point();
        Vec2 to = chance(0.3) ? Vec2{from.x, point().y} : chance(0.3) ? Vec2{point().x, from.y} : point();
        if (chance(0.01)) to = from;
        if (chance(0.01)) to.y = 3e38f;
        for (const std::string map : {monster::testing::kMap, "bo_snow.tmx", "bo_forest.tmx"}) {
          ASSERT_EQ(walls.clear(from, to, map), check_line_of_sight(from, to, obstacles, map))
              << map << " " << engine::debug_string(from) << " -> " << engine::debug_string(to);
        }
      }
      // One wall of the first map moves.
      for (Entity e : spawned) {
        if (world.get<map::MapMarker>(e)->value != monster::testing::kMap) continue;
        if (!std::isfinite(world.get<engine::Transform>(e)->translation.x)) continue;
        world.get_mut<engine::Transform>(e)->translation.x += 7.0f;
        break;
      }
    }
  }
}

// In the monster plugin, the walls are gathered again only when one comes, goes or moves, and
// the sight tests of the next step see it.
TEST(LineOfSight, ThePluginGathersTheWallsAgainOnlyWhenTheyChange) {
  MonsterApp m;
  const Entity pillar_wall = wall(m.world(), pillar(10, 0), {50, 0});
  m.step();
  const auto& walls = m.world().resource<WallsByMap>();
  const uint64_t builds = walls.grid_builds();
  EXPECT_FALSE(walls.clear({0, 0}, {100, 0}, monster::testing::kMap));
  m.step(5);
  EXPECT_EQ(walls.grid_builds(), builds);  // nothing changed: the grid stays

  m.world().get_mut<engine::Transform>(pillar_wall)->translation.y = 40.0f;
  m.step();
  EXPECT_GT(walls.grid_builds(), builds);
  EXPECT_TRUE(walls.clear({0, 0}, {100, 0}, monster::testing::kMap));
  EXPECT_FALSE(walls.clear({0, 40}, {100, 40}, monster::testing::kMap));

  const Entity box_wall = wall(m.world(), box(10, 10), {50, 0});
  m.step();
  EXPECT_FALSE(walls.clear({0, 0}, {100, 0}, monster::testing::kMap));
  m.world().despawn(box_wall);
  m.world().spawn(engine::Transform::from_xyz(0, 0, 0));  // another entity comes and goes: no wall
  m.step();
  EXPECT_TRUE(walls.clear({0, 0}, {100, 0}, monster::testing::kMap));
  const uint64_t after = walls.grid_builds();
  m.world().despawn(m.world().spawn(engine::Transform::from_xyz(0, 0, 0), map::MapMarker{monster::testing::kMap}));
  m.step(2);
  EXPECT_EQ(walls.grid_builds(), after);

  // The pillar (at y = 40) grows to a long box, then goes to another map.
  m.world().get_mut<map::Obstacle>(pillar_wall)->shape = box(100, 10);
  m.step();
  EXPECT_FALSE(walls.clear({0, 0}, {0, 100}, monster::testing::kMap));
  m.world().get_mut<map::MapMarker>(pillar_wall)->value = "bo_snow.tmx";
  m.step();
  EXPECT_TRUE(walls.clear({0, 0}, {0, 100}, monster::testing::kMap));
  EXPECT_FALSE(walls.clear({0, 0}, {0, 100}, "bo_snow.tmx"));
}

// A monster with its thinker, standing still, and what its two scorers say.
class MonsterScores : public ::testing::Test {
 protected:
  MonsterScores() {
    MonsterDefinition def = monster::testing::definition();
    def.stats.speed = 0;
    monster = m.spawn_monster(0, 0, def);
    m.world().insert(monster, monster_thinker("Wolf", 10000));
  }

  // (Attack, Aggro) after `frames` updates.
  std::pair<float, float> scores(std::size_t frames = 2) {
    m.step(frames);
    const auto* has = m.world().get<engine::ai::HasThinker>(monster);
    if (!has) return {-1.0f, -1.0f};
    const engine::ai::Thinker& thinker = m.of<engine::ai::Thinker>(has->value);
    return {m.of<engine::ai::Score>(thinker.choices[0].scorer).get(),
            m.of<engine::ai::Score>(thinker.choices[1].scorer).get()};
  }

  MonsterApp m;
  Entity monster;
  engine::log::CaptureSink log;
};

TEST_F(MonsterScores, WithoutATargetNothingScores) {
  EXPECT_EQ(scores(), std::make_pair(0.0f, 0.0f));
}

TEST_F(MonsterScores, ATargetInSightWithinArmsReachIsForTheCastChoice) {
  const Entity ann = m.spawn_player(11, 50, 0);
  EXPECT_EQ(scores(), std::make_pair(0.7f, 1.0f));
  // Farther, no spell to reach it: only the chase scores.
  m.place(ann, 80, 0);
  EXPECT_EQ(scores(1), std::make_pair(0.0f, 1.0f));
  // Behind a wall: 0.1 for the cast choice; the chase still wants it.
  wall(m.world(), box(5, 50), {30, 0});
  m.place(ann, 50, 0);
  EXPECT_EQ(scores(1), std::make_pair(0.1f, 1.0f));
  // A wall of another map does not count.
  m.at<map::MapMarker>(ann).value = "bo_snow.tmx";
  EXPECT_EQ(scores(1), std::make_pair(0.0f, 0.0f));
}

TEST_F(MonsterScores, LearnTheDecisionPauseAndACastOverrule) {
  m.spawn_player(11, 50, 0);
  EXPECT_EQ(scores(), std::make_pair(0.7f, 1.0f));
  *m.world().get_mut<MonsterState>(monster) = MonsterState::Casting;
  EXPECT_EQ(scores(1), std::make_pair(1.0f, 1.0f));

  m.at<MonsterAI>(monster).decision_cooldown = *engine::Timer::from_seconds(1.0f, engine::TimerMode::Once);
  EXPECT_EQ(scores(1), std::make_pair(0.0f, 0.0f));

  m.at<MonsterAI>(monster).decision_cooldown = engine::Timer(engine::Duration{}, engine::TimerMode::Once);
  m.enter_round(state::RoundState{state::round_state::Learn{}});
  EXPECT_EQ(scores(2), std::make_pair(0.0f, 0.0f));
}

TEST_F(MonsterScores, EachScorerRatesItsOwnMonsterWhateverTheirOrder) {
  // The fixture's monster with Ann at arm's reach; one monster pausing its decisions next to Cid;
  // one with Bob beyond arm's reach (no spell); scorers of all three (and of no monster) mixed.
  MonsterDefinition still = monster::testing::definition();
  still.stats.speed = 0;
  const Entity pausing = m.spawn_monster(-500, 0, still, 10001);
  const Entity chasing = m.spawn_monster(500, 0, still, 10002);
  m.spawn_player(11, 50, 0);
  m.spawn_player(12, -450, 0);
  m.spawn_player(13, 600, 0);
  m.at<MonsterAI>(pausing).decision_cooldown = *engine::Timer::from_seconds(100.0f, engine::TimerMode::Once);
  const Entity stranger = m.world().spawn(common::Level{1});
  struct Case {
    Entity actor;
    RangeType range;
    float score;
  };
  const Case cases[] = {{chasing, RangeType::Attack, 0.0f}, {monster, RangeType::Aggro, 1.0f},
                        {pausing, RangeType::Attack, 0.0f}, {chasing, RangeType::Aggro, 1.0f},
                        {monster, RangeType::Attack, 0.7f}, {pausing, RangeType::Aggro, 0.0f},
                        {stranger, RangeType::Aggro, 0.0f}, {monster, RangeType::Aggro, 1.0f}};
  std::vector<Entity> scorers;
  for (const Case& c : cases) {
    scorers.push_back(m.world().spawn(engine::ai::Actor{c.actor}, engine::ai::Score{0.5f}, PlayerInRange{c.range}));
  }
  EXPECT_EQ(scores(), std::make_pair(0.7f, 1.0f));
  for (std::size_t i = 0; i < scorers.size(); ++i) EXPECT_EQ(m.of<engine::ai::Score>(scorers[i]).get(), cases[i].score) << i;
}

TEST_F(MonsterScores, AScorerWhoseActorIsNoMonsterScoresZeroWithAnError) {
  const Entity stranger = m.world().spawn(common::Level{1});
  const Entity scorer =
      m.world().spawn(engine::ai::Actor{stranger}, engine::ai::Score{0.9f}, PlayerInRange{RangeType::Aggro});
  m.step();
  EXPECT_EQ(m.of<engine::ai::Score>(scorer).get(), 0.0f);
  EXPECT_TRUE(log.contains(fmt::format("Failed to get monster data for entity {:?} in scorer", stranger)));
}

}  // namespace
}  // namespace mechanics_core::monster::ai
