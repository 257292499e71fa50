// Players driven only by client events, as the transport delivers them, on the shipped world with
// the whole game: a fight to the death and the respawn, and a walk through a portal.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/buff/events.hpp"
#include "core/collisions/collider.hpp"
#include "core/collisions/portals.hpp"
#include "core/common/combat.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/game/tests/game_test_support.hpp"
#include "core/item/components.hpp"
#include "core/item/events.hpp"
#include "core/map/geometry.hpp"
#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/map/plugin.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/network/recorder.hpp"
#include "core/player/bundle.hpp"
#include "core/player/colliders.hpp"
#include "core/player/events.hpp"
#include "core/spell/events.hpp"
#include "core/state/app_state.hpp"
#include "core/state/events.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/fmt/debug.hpp"
#include "models/player.hpp"

namespace mechanics_core {
namespace {

namespace rs = state::round_state;
using engine::Entity;
using engine::Vec2;

using testing::Member;

// A server of the shipped game with its players serving, in the first Hunt phase.
class Arena : public testing::ShippedServer {
 public:
  // The callback registers the recorders on the app, and the body then steps the server into the
  // Hunt phase. When a test gets its Arena the players are serving and the recorded lists are
  // empty.
  explicit Arena(const std::vector<Member>& members)
      : ShippedServer(members, [](engine::App& app) {
          testing::record<common::KillEvent>(app);
          testing::record<item::DropItemsEvent>(app);
          testing::record<spell::CleanupPlayerEffectsEvent>(app);
          testing::record<buff::CleanupBuffsEvent>(app);
        }) {
    run_until([&] { return round().is<rs::Hunt>(); }, 40 * 128);
    // The tests compare whole recorded lists, for example exactly one KillEvent, so an entry left
    // from before the Hunt phase would make them fail.
    forget<common::KillEvent>();  // what the round start wrote
    forget<item::DropItemsEvent>();
    forget<spell::CleanupPlayerEffectsEvent>();
    forget<buff::CleanupBuffsEvent>();
  }

  // Looks at each entity for a Map component. The pointers lead into the world's own storage, so
  // use them at once or copy what is needed before stepping the server.
  std::vector<const map::Map*> maps() {
    std::vector<const map::Map*> out;
    for (Entity e : world().entities()) {
      if (const auto* m = world().get<map::Map>(e)) out.push_back(m);
    }
    return out;
  }

};

const Member kAnn{11, "1001", "Ann", team::TeamId::A};
// As no map places this item, a ground item of this kind in the fight must have come from Cid's
// inventory. An item that also lay on a map would spoil the count of two.
constexpr uint32_t kRing = 6;  // a shipped item that no map lays out
const Member kCid{21, "2001", "Cid", team::TeamId::B};

// Runs in phases that build on each other: the fight, the checks on the death, a second of swings
// at the corpse, then the respawn. The recorded lists are not cleared in between, so later counts
// cover the whole test.
TEST(PlayerScenario, APlayerWalksUpSwingsUntilItsEnemyDiesAndTheVictimRespawnsAtItsTeamSpawn) {
  Arena arena({kAnn, kCid});
  const Entity ann = arena.player(kAnn.client);
  const Entity cid = arena.player(kCid.client);
  ASSERT_FALSE(ann.is_null());
  ASSERT_FALSE(cid.is_null());

  // Both on Cid's team spawn, Ann a few steps away; Cid carries something.
  const Vec2 spawn = arena.where(cid);
  // Ann starts 120 units to the left and walks until she is within 45, so she has about 75 units
  // to cover before she stops sending moves.
  arena.place(ann, spawn + Vec2{-120.0f, 0.0f});
  arena.world().get_mut<common::Inventory>(cid)->items = {{kRing, 2}};
  // The same 17 is checked twice below: the drop event reports it, and the inventory still holds
  // it afterwards.
  arena.world().get_mut<common::Inventory>(cid)->balance = 17;
  arena.step();

  int steps = 0;
  // The loop allows 3840 steps, but the check after it wants fewer than 2560. A fight that ends in
  // between therefore fails as too slow, not as one without a death.
  while (!arena.world().has<player::Dead>(cid) && steps < 30 * 128) {
    // Worked out anew each step, since both the walk and the facing must follow the current
    // positions.
    const Vec2 to_cid = arena.where(cid) - arena.where(ann);
    if (to_cid.length() > 45.0f) arena.send(kAnn.client, player::MoveDirection{to_cid});
    arena.send(kAnn.client, player::LookDirection{to_cid});
    arena.send(kAnn.client, player::Melee{});
    arena.step();
    ++steps;
  }
  ASSERT_TRUE(arena.world().has<player::Dead>(cid)) << "after " << steps << " steps";
  EXPECT_LT(steps, 20 * 128);
  EXPECT_EQ(arena.world().get<common::Health>(cid)->current, 0u);
  EXPECT_EQ(arena.world().get<common::LastAttacker>(cid)->value, ann);

  // The kill is credited, announced to everyone, and the corpse turned over.
  EXPECT_EQ(arena.seen<common::KillEvent>(), (std::vector<common::KillEvent>{{ann, cid}}));
  // `seen` reads the events recorded inside the app, while `sent` reads what went out to clients
  // together with its send mode.
  const auto kills = arena.sent<common::PlayerKillEvent>();
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0].mode, network::SendMode::broadcast());
  EXPECT_EQ(kills[0].event.killer, "Ann");
  EXPECT_EQ(kills[0].event.target, "Cid");
  ASSERT_EQ(arena.seen<item::DropItemsEvent>().size(), 1u);
  // A copy, because the position of the drop is needed again after further steps, when the ground
  // items are checked.
  const item::DropItemsEvent drop = arena.seen<item::DropItemsEvent>()[0];
  EXPECT_EQ(drop.entity, cid);
  EXPECT_EQ(drop.items, (std::vector<common::InventorySlot>{{kRing, 2}}));
  EXPECT_EQ(drop.balance, 17u);
  EXPECT_EQ(arena.seen<spell::CleanupPlayerEffectsEvent>(),
            (std::vector<spell::CleanupPlayerEffectsEvent>{{cid, spell::CleanupReason::Death}}));
  EXPECT_EQ(arena.seen<buff::CleanupBuffsEvent>(), (std::vector<buff::CleanupBuffsEvent>{{cid, true}}));
  // The collider is looked at two steps later, so the test does not demand that it changes in the
  // very step of the death.
  arena.step(2);
  EXPECT_EQ(*arena.world().get<collisions::Collider>(cid), player::dead_player_collider());

  // Both rings lie on the ground, fallen from where Cid died; its coins stay with it.
  int rings = 0;
  // A stack of two becomes two ground entities with one ring each, so entities are counted here
  // and not a quantity.
  for (Entity e : arena.world().entities()) {
    const auto* ground = arena.world().get<item::Item>(e);
    if (!ground || ground->value != kRing) continue;
    ++rings;
    EXPECT_EQ(arena.world().get<item::ItemDropStart>(e)->value, (Vec2{drop.position.x, drop.position.y}));
  }
  EXPECT_EQ(rings, 2);
  EXPECT_TRUE(arena.world().get<common::Inventory>(cid)->items.empty());
  EXPECT_EQ(arena.world().get<common::Inventory>(cid)->balance, 17u);
  const std::size_t hits = arena.sent<spell::MeleeCollisionEvent>().size();
  EXPECT_GE(hits, 2u);

  // Ann keeps swinging at the corpse: nothing more happens to it.
  for (int i = 0; i < 128; ++i) {
    arena.send(kAnn.client, player::Melee{});
    arena.step();
  }
  // Still the one announcement from the fight: a second one would mean that a dead player can be
  // killed again.
  EXPECT_EQ(arena.sent<common::PlayerKillEvent>().size(), 1u);

  // Five seconds after its death Cid is back, at a spawn point of team B, with full pools; only
  // Cid's client heard the countdown.
  arena.run_until([&] { return !arena.world().has<player::Dead>(cid); }, 5 * 128);
  const auto countdowns = arena.sent<state::RespawnTimerUpdate>();
  // The loop below would pass on an empty list, so this assertion is what proves that a countdown
  // was sent at all.
  ASSERT_FALSE(countdowns.empty());
  for (const auto& c : countdowns) EXPECT_EQ(c.mode, network::SendMode::direct(kCid.client));
  EXPECT_EQ(arena.world().get<common::Health>(cid)->current, arena.world().get<common::Health>(cid)->max);
  EXPECT_EQ(arena.world().get<common::Stamina>(cid)->current, arena.world().get<common::Stamina>(cid)->max);
  EXPECT_EQ(arena.world().get<common::Mana>(cid)->current, arena.world().get<common::Mana>(cid)->max);
  EXPECT_EQ(*arena.world().get<player::PlayerState>(cid), player::PlayerState::Idle);
  EXPECT_EQ(*arena.world().get<collisions::Collider>(cid), player::living_player_collider());
  // Map data gives the team as a number, 1 for team B. The positions are compared exactly, so Cid
  // must stand on the spawn point itself and not merely near it.
  bool at_team_spawn = false;
  for (const map::Map* m : arena.maps()) {
    for (const auto& s : m->spawns) at_team_spawn |= s.team == 1 && s.position == arena.where(cid);
  }
  EXPECT_TRUE(at_team_spawn) << engine::debug_string(arena.where(cid));
}

// Crosses from the grass map to the snow map, checks the notice sent to Ann, then puts her on the
// return portal to measure how long it refuses her.
TEST(PlayerScenario, APlayerWalksThroughAPortalAndCannotTurnStraightBack) {
  Arena arena({kAnn, kCid});
  const Entity ann = arena.player(kAnn.client);

  const map::Portal* to_snow = nullptr;
  const map::Portal* to_grass = nullptr;
  for (const map::Map* m : arena.maps()) {
    for (const map::Portal& p : m->portals) {
      // A map's own name ends in .tmx while a portal's target does not, so the two sides are
      // compared with different spellings.
      if (m->name == "bo_grass.tmx" && p.target_map == "bo_snow") to_snow = &p;
      if (m->name == "bo_snow.tmx" && p.target_map == "bo_grass") to_grass = &p;
    }
  }
  ASSERT_NE(to_snow, nullptr);
  ASSERT_NE(to_grass, nullptr);
  // Copied out of the Map components, so the rest of the test does not depend on those pointers
  // while the world is stepped.
  const map::Portal there = *to_snow;
  const map::Portal back = *to_grass;

  // Ann stands beside the doorway and walks in.
  arena.place(ann, there.position + Vec2{-(there.size.x / 2 + 40.0f), 0.0f});
  arena.step();
  int steps = 0;
  // Stops in the step that sends the first notice. No further move is sent after the crossing,
  // which is why Ann can be expected exactly on the spawn position.
  while (arena.sent<map::MapChangeEvent>().empty() && steps < 5 * 128) {
    arena.send(kAnn.client, player::MoveDirection{there.position - arena.where(ann)});
    arena.step();
    ++steps;
  }
  const auto notices = arena.sent<map::MapChangeEvent>();
  ASSERT_EQ(notices.size(), 1u) << "after " << steps << " steps";
  EXPECT_EQ(arena.where(ann), there.spawn_position);
  const auto& world_data = arena.world().resource<map::WorldData>();
  // Stays empty if the world data has no entry for the snow map, which the assertion below reports
  // before the value is read.
  std::optional<Vec2> offset;
  for (const auto& entry : world_data.maps) {
    if (entry.file_name == "bo_snow.tmx") offset = map::world_offset(entry.x, entry.y);
  }
  ASSERT_TRUE(offset);
  EXPECT_EQ(notices[0].mode, network::SendMode::direct(kAnn.client));
  EXPECT_EQ(notices[0].event.player_id, kAnn.client);
  EXPECT_EQ(notices[0].event.map_name, "bo_snow");
  EXPECT_EQ(notices[0].event.spawn_position, there.spawn_position);
  EXPECT_EQ(notices[0].event.map_offset, *offset);
  const float arrived = arena.world().get<collisions::LastMapTransition>(ann)->transition_time;
  arena.step(2);
  EXPECT_EQ(*arena.world().resource<map::MapMarkerDB>().map_of(kAnn.client), "bo_snow.tmx");

  // Straight onto the way back: refused for half a second, then taken.
  arena.place(ann, back.position);
  // At 128 steps a second, these 40 and the two before make about 0.33 s, still inside the half
  // second. The 64 steps allowed next reach about 0.83 s, well past it.
  arena.step(40);
  EXPECT_EQ(arena.where(ann), back.position);
  EXPECT_EQ(arena.sent<map::MapChangeEvent>().size(), 1u);
  arena.run_until([&] { return arena.sent<map::MapChangeEvent>().size() == 2; }, 64);
  EXPECT_EQ(arena.where(ann), back.spawn_position);
  const float left = arena.world().get<collisions::LastMapTransition>(ann)->transition_time;
  // Compares the transition times stored by the two crossings, so the delay is measured on the
  // game's clock and not by counting steps.
  EXPECT_GE(left - arrived, 0.5f);
}

}  // namespace
}  // namespace mechanics_core
