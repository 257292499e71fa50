// A monster in the whole game, on the shipped world: it notices a player behind a wall, walks
// around the wall along its grid path, swings at him with its cooldown, throws its fireball at
// him, and is killed by him and his team mate; its items drop and the team shares its experience.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/common/combat.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/game/tests/game_test_support.hpp"
#include "core/item/events.hpp"
#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/monster/ai/components.hpp"
#include "core/monster/ai/sight.hpp"
#include "core/monster/components.hpp"
#include "core/monster/definition.hpp"
#include "core/monster/events.hpp"
#include "core/monster/pathing/grid.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/network/recorder.hpp"
#include "core/player/bundle.hpp"
#include "core/player/events.hpp"
#include "core/spell/events.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "models/player.hpp"

namespace mechanics_core {
namespace {

namespace rs = state::round_state;
using engine::Entity;
using engine::Vec2;

using testing::Member;
const Member kAnn{11, "1001", "Ann", team::TeamId::A};
const Member kBob{12, "1002", "Bob", team::TeamId::A};
const Member kCid{21, "2001", "Cid", team::TeamId::B};

constexpr uint32_t kGuardian = 2;  // the Sunstone Guardian: it throws fire

// A server of the shipped game with three players, serving, in the first Hunt phase, without the
// round's own monsters.
class Hunt : public testing::ShippedServer {
 public:
  Hunt()
      : ShippedServer({kAnn, kBob, kCid}, [](engine::App& app) {
          testing::record<spell::CastSpellEvent>(app);
          testing::record<item::DropItemsEvent>(app);
          testing::record<common::KillEvent>(app);
        }) {
    run_until([&] { return round().is<rs::Hunt>(); }, 40 * 128);
    // The round's monsters would join in: they go.
    for (Entity e : engine::Query<Entity, engine::With<monster::Monster>>(world())) world().despawn_recursive(e);
  }
};

// Two points on either side of a lone wall of the map (no other wall within six cells of it, so
// that a monster as big as the guardian walks round it), both clear of every wall and in aggro
// range of each other, with the wall blocking the straight line between them.
struct Sides {
  Vec2 monster;
  Vec2 player;
  map::Obstacle wall;
};
std::optional<Sides> sides_of_a_wall(const map::Map& m, const monster::pathing::MapGrid& grid,
                                     const std::vector<monster::ai::Wall>& walls) {
  auto clear_around = [&](Vec2 p) {
    const monster::pathing::GridPosition c = monster::pathing::cell_of(p);
    for (int dx = -3; dx <= 3; ++dx) {
      for (int dy = -3; dy <= 3; ++dy) {
        if (!grid.is_clear({c.x + dx, c.y + dy})) return false;
      }
    }
    return true;
  };
  auto isolated = [&](Vec2 centre, Vec2 half) {
    const auto lo = monster::pathing::cell_of(centre - half);
    const auto hi = monster::pathing::cell_of(centre + half);
    for (int x = lo.x - 6; x <= hi.x + 6; ++x) {
      for (int y = lo.y - 6; y <= hi.y + 6; ++y) {
        const bool own = lo.x <= x && x <= hi.x && lo.y <= y && y <= hi.y;
        if (!own && (!grid.in_bounds({x, y}) || grid.is_blocked({x, y}))) return false;
      }
    }
    return true;
  };
  for (const map::Obstacle& o : m.obstacles) {
    const auto* rect = o.shape.get_if<map::ObstacleShape::Rectangle>();
    if (!rect || rect->value.y < 25.0f || rect->value.x > 60.0f || !isolated(o.position, rect->value)) continue;
    const Vec2 left{o.position.x - rect->value.x - 90.0f, o.position.y};
    const Vec2 right{o.position.x + rect->value.x + 90.0f, o.position.y};
    if (!clear_around(left) || !clear_around(right) || left.distance(right) >= 340.0f) continue;
    if (monster::ai::clear_between(left, right, walls)) continue;
    return Sides{left, right, o};
  }
  return std::nullopt;
}

TEST(MonsterScenario, AGuardianHuntsAPlayerAroundAWallFightsAndDiesForHisTeam) {
  Hunt hunt;
  const Entity ann = hunt.player(kAnn.client);
  const Entity bob = hunt.player(kBob.client);
  const Entity cid = hunt.player(kCid.client);
  ASSERT_FALSE(ann.is_null());

  // The grids are built by now (the first rebuild is 5 s into the fixed clock).
  const auto& grids = hunt.world().resource<monster::pathing::PathfindingSystem>().grids;
  monster::ai::WallsByMap walls;
  walls.gather(monster::ai::Obstacles(hunt.world()));
  std::optional<Sides> sides;
  std::string map_name;
  for (const map::Map& m : engine::Query<const map::Map&>(hunt.world())) {
    ASSERT_TRUE(grids.contains(m.name));
    if (!sides) {
      sides = sides_of_a_wall(m, grids.at(m.name), walls.of(m.name));
      map_name = m.name;
    }
  }
  ASSERT_TRUE(sides) << "no wall of the shipped maps fits the scenario";
  const monster::pathing::MapGrid& grid = grids.at(map_name);

  // Ann waits behind the wall, sturdy enough for the whole fight; Bob and Cid stand far off.
  hunt.place(ann, sides->player);
  hunt.at<common::Health>(ann) = {{5000, 0, 5000, 0}};
  hunt.at<common::Health>(bob) = {{5000, 0, 5000, 0}};
  hunt.place(bob, sides->player + Vec2{0, 400});
  hunt.place(cid, sides->player + Vec2{0, -400});
  const uint32_t xp_before[] = {hunt.at<player::PlayerXP>(ann).value, hunt.at<player::PlayerXP>(bob).value,
                                hunt.at<player::PlayerXP>(cid).value};
  hunt.step();

  // The guardian appears on the other side, as the round's spawner asks for it.
  const monster::MonsterDefinition guardian_def = hunt.world().resource<monster::MonsterDefinitions>().list[kGuardian];
  ASSERT_EQ(guardian_def.spell_ids, (std::vector<uint32_t>{0}));
  hunt.world().send_event(monster::SpawnMonsterEvent{guardian_def, map_name, 20000, sides->monster});
  engine::log::CaptureSink log;
  hunt.step(2);
  std::optional<Entity> found;
  for (auto [e, m] : engine::Query<Entity, const monster::Monster&>(hunt.world())) {
    if (m.value == 20000) found = e;
  }
  ASSERT_TRUE(found);
  const Entity guardian = *found;
  const uint32_t mana_before = hunt.at<common::Mana>(guardian).current;

  // It notices Ann and walks around the wall to her, along its path, never through a wall.
  bool had_path = false;
  bool inside_wall = false;
  float farthest_aside = 0.0f;
  int steps = 0;
  std::optional<std::pair<float, float>> cast_aim;  // the guardian's facing, and Ann's direction
  while (hunt.where(guardian).distance(hunt.where(ann)) > 70.0f && steps < 40 * 128) {
    hunt.step();
    ++steps;
    had_path |= !hunt.at<monster::MonsterPath>(guardian).path.empty();
    inside_wall |= grid.is_blocked(monster::pathing::cell_of(hunt.where(guardian)));
    farthest_aside = std::max(farthest_aside, std::fabs(hunt.where(guardian).y - sides->wall.position.y));
    if (!cast_aim && !hunt.seen<spell::CastSpellEvent>().empty()) {
      const Vec2 to = hunt.where(ann) - hunt.where(guardian);
      cast_aim.emplace(hunt.at<common::Angle>(guardian).value, std::atan2(to.y, to.x));
    }
  }
  ASSERT_LE(hunt.where(guardian).distance(hunt.where(ann)), 70.0f) << "after " << steps << " steps";
  EXPECT_EQ(hunt.at<monster::ai::MonsterTarget>(guardian).value, ann);
  EXPECT_TRUE(log.contains(fmt::format("Monster 20000 acquiring new target entity: {:?}", ann)));
  EXPECT_TRUE(had_path);
  EXPECT_FALSE(inside_wall);
  const auto& wall_half = sides->wall.shape.get_if<map::ObstacleShape::Rectangle>()->value;
  EXPECT_GT(farthest_aside, wall_half.y) << "it went round the wall's end";

  // Once in sight it throws its fireball at Ann: mana paid, the spell cooling down, facing her.
  hunt.run_until([&] { return !hunt.seen<spell::CastSpellEvent>().empty(); }, 10 * 128);
  const spell::CastSpellEvent& cast = hunt.seen<spell::CastSpellEvent>().front();
  EXPECT_EQ(cast, (spell::CastSpellEvent{guardian, 20000, 0, spell::SpellCasterType::Monster}));
  EXPECT_LT(hunt.at<common::Mana>(guardian).current, mana_before);
  EXPECT_TRUE(log.contains("Monster 20000 starting to cast spell Fireball (lvl 1) - LOS clear"));
  if (cast_aim) {
    EXPECT_NEAR(cast_aim->first, cast_aim->second, 1e-3f);
  } else {
    const Vec2 to = hunt.where(ann) - hunt.where(guardian);
    EXPECT_NEAR(hunt.at<common::Angle>(guardian).value, std::atan2(to.y, to.x), 1e-3f);
  }

  // It swings at her, once per cooldown of 10 / attack speed 8 = 1.25 s (the player plugin's
  // timer system and the swing itself both count it while the monster is Attacking).
  auto guardian_swings = [&] {
    std::vector<engine::Duration> at;
    for (const network::SentEvent& e : hunt.world().resource<network::SentEvents>().entries) {
      const auto* swing = e.as<common::MeleeSwingEvent>();
      if (swing && swing->id == 20000 && (at.empty() || at.back() != e.at)) at.push_back(e.at);
    }
    return at;
  };
  hunt.run_until([&] { return guardian_swings().size() >= 3; }, 20 * 128);
  const std::vector<engine::Duration> swings = guardian_swings();
  for (std::size_t i = 1; i < swings.size(); ++i) {
    EXPECT_GE(swings[i] - swings[i - 1], engine::Duration::from_millis(900));
  }
  EXPECT_LT(hunt.at<common::Health>(ann).current, 5000u);

  // Ann and Bob fight back until it falls.
  hunt.place(bob, hunt.where(guardian) + Vec2{0, -60});
  const uint64_t fighters[] = {kAnn.client, kBob.client};
  int fight = 0;
  while (hunt.world().contains(guardian) && fight < 60 * 128) {
    for (uint64_t client : fighters) {
      const Entity p = hunt.player(client);
      const Vec2 to = hunt.where(guardian) - hunt.where(p);
      if (to.length() > 50.0f) hunt.send(client, player::MoveDirection{to});
      hunt.send(client, player::LookDirection{to});
      hunt.send(client, player::Melee{});
    }
    hunt.step();
    ++fight;
  }
  ASSERT_FALSE(hunt.world().contains(guardian)) << "after " << fight << " steps";

  // Its kill is credited to Ann or Bob, its items drop where it fell, and team A shares its
  // experience: level-1 players against a level-5 monster (× 1.2), two members (× 1.06):
  // 400 × 1.2 × 1.06 = 508, 254 each. Cid, of the other team, gets nothing.
  ASSERT_EQ(hunt.seen<common::KillEvent>().size(), 1u);
  const Entity killer = hunt.seen<common::KillEvent>()[0].killer;
  EXPECT_TRUE(killer == ann || killer == bob);
  ASSERT_EQ(hunt.seen<item::DropItemsEvent>().size(), 1u);
  EXPECT_EQ(hunt.seen<item::DropItemsEvent>()[0].entity, guardian);
  EXPECT_EQ(hunt.seen<item::DropItemsEvent>()[0].items,
            (std::vector<common::InventorySlot>{{0, 1}, {0, 1}, {0, 1}, {2, 1}, {4, 1}}));
  EXPECT_EQ(hunt.sent<monster::MonsterKillEvent>().size(), 1u);
  EXPECT_TRUE(log.contains("Team XP: 2 members, avg lvl 1.0, monster lvl 5, 254 exp each"));
  EXPECT_EQ(hunt.at<player::PlayerXP>(ann).value - xp_before[0], 254u);
  EXPECT_EQ(hunt.at<player::PlayerXP>(bob).value - xp_before[1], 254u);
  EXPECT_EQ(hunt.at<player::PlayerXP>(cid).value, xp_before[2]);
}

}  // namespace
}  // namespace mechanics_core
