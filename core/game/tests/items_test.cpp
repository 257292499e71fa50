// Items and NPCs on the shipped world, headless: the maps' items and NPCs appear when the server
// serves, and a player walks onto a potion, picks it up, drinks it from item key 1 and heals, then
// is killed and leaves what it carried on the ground.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/game/tests/game_test_support.hpp"
#include "core/item/components.hpp"
#include "core/item/events.hpp"
#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/npc/components.hpp"
#include "core/player/bundle.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/player/colliders.hpp"
#include "core/team/teams.hpp"
#include "engine/log/log.hpp"
#include "models/player.hpp"

namespace mechanics_core {
namespace {

using common::InventorySlot;
using engine::Entity;

constexpr uint64_t kAnn = 11;
constexpr uint64_t kCid = 21;
constexpr uint32_t kHealthPotion = 1;
constexpr uint32_t kSunstone = 4;

class ShippedWorld : public ::testing::Test {
 protected:
  ShippedWorld() {
    testing::add_engine_plugins(app);
    app.insert_resource(network::NetworkStatus{network::ClientStatus::Disconnected, true});
    app.add_plugins(testing::shipped_game());
    for (int frame = 0; frame < 100 && !world().resource<engine::State<state::GameState>>().get().is<state::game_state::Waiting>();
         ++frame) {
      app.update();
    }
    // The network server runs: the server serves.
    world().resource_mut<engine::NextState<state::ServerState>>()->set(state::ServerState::Connected);
    app.update(2);
  }

  engine::World& world() { return app.world(); }

  template <class C>
  std::vector<Entity> with() {
    std::vector<Entity> out;
    for (Entity e : world().entities()) {
      if (world().has<C>(e)) out.push_back(e);
    }
    return out;
  }
  std::optional<Entity> ground_item(uint32_t id, const std::string& map) {
    for (Entity e : with<item::Item>()) {
      if (world().get<item::Item>(e)->value == id && world().get<map::MapMarker>(e)->value == map) return e;
    }
    return std::nullopt;
  }
  engine::Vec3 position(Entity e) { return world().get<engine::Transform>(e)->translation; }
  void place(Entity e, engine::Vec2 p) {
    auto transform = world().get_mut<engine::Transform>(e);
    transform->translation.x = p.x;
    transform->translation.y = p.y;
  }
  template <class T>
  void send(uint64_t client, T event) {
    world().send_event(network::FromClient<T>{client, std::move(event)});
  }

  engine::App app;
  engine::log::CaptureSink logs;
};

TEST_F(ShippedWorld, TheMapsItemsAndNpcsAppearWhenTheServerServes) {
  std::vector<std::string> npcs;
  for (Entity e : with<npc::Npc>()) {
    npcs.push_back(world().get<npc::NpcName>(e)->value + " on " + world().get<map::MapMarker>(e)->value);
    EXPECT_EQ(world().get<collisions::Collider>(e)->layer, 0x40u);
  }
  EXPECT_EQ(npcs, (std::vector<std::string>{"Elder Maren on bo_grass.tmx", "Watchman Tarl on bo_forest.tmx"}));

  const auto items = with<item::Item>();
  EXPECT_FALSE(items.empty());
  for (Entity e : items) {  // every member of the replicated item group, so that clients see them
    EXPECT_TRUE(world().has<engine::Transform>(e) && world().has<item::ItemDropStart>(e) &&
                world().has<item::ItemDropEnd>(e) && world().has<network::Replicated>(e));
    EXPECT_EQ(world().get<item::ItemDropStart>(e)->value, world().get<item::ItemDropEnd>(e)->value);
    EXPECT_TRUE(world().get<collisions::Collider>(e)->sensor);
  }
  EXPECT_TRUE(ground_item(kHealthPotion, "bo_grass.tmx"));

  // Entering Connected once more lays out nothing new.
  const std::size_t count = items.size();
  world().resource_mut<engine::NextState<state::ServerState>>()->set(state::ServerState::Disconnecting);
  app.update();
  EXPECT_EQ(with<item::Item>().size(), count);
  EXPECT_EQ(with<npc::Npc>().size(), 2u);
}

TEST_F(ShippedWorld, APlayerPicksUpAPotionDrinksItAndDropsWhatItCarriesWhenItDies) {
  const std::optional<Entity> potion = ground_item(kHealthPotion, "bo_grass.tmx");
  ASSERT_TRUE(potion);
  const engine::Vec3 at = position(*potion);

  // Ann (team A) comes hurt, carrying the treasure and some coins; Cid (team B) is near.
  team::Teams teams = team::Teams::create_from_env({"1001"}, {"2001"});
  teams.update_player_connection("1001", kAnn, "Ann");
  teams.update_player_connection("2001", kCid, "Cid");
  world().insert_resource(teams);
  auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
  record.inventory.slots = {{kSunstone, 1}};
  record.inventory.balance = 30;
  record.team = "A";
  const Entity ann = world().spawn(player::PlayerBundle::create(kAnn, "1001@steam", "Ann", record),
                                   map::MapMarker{"bo_grass.tmx"}, player::living_player_collider());
  record.inventory = {};
  record.team = "B";
  const Entity cid = world().spawn(player::PlayerBundle::create(kCid, "2001@steam", "Cid", record),
                                   map::MapMarker{"bo_grass.tmx"}, player::living_player_collider());
  place(ann, {at.x - 60.0f, at.y});
  place(cid, {at.x - 60.0f, at.y - 150.0f});
  world().get_mut<common::Health>(ann)->current = 10;
  ASSERT_GE(world().get<common::Health>(ann)->max, 200u);

  // Ann walks onto the potion and takes it when she touches it.
  int steps = 0;
  while (world().get<common::Inventory>(ann)->items.size() < 2 && steps < 128) {
    send(kAnn, player::MoveDirection{engine::Vec2{1.0f, 0.0f}});
    app.update();
    ++steps;
  }
  EXPECT_EQ(world().get<common::Inventory>(ann)->items,
            (std::vector<InventorySlot>{{kSunstone, 1}, {kHealthPotion, 1}}));
  EXPECT_LT(position(ann).x, at.x) << "taken on touching it, before standing on its centre";
  app.update();
  EXPECT_FALSE(world().contains(*potion));
  EXPECT_TRUE(logs.contains("Created new stack for Health Potion"));

  // Item key 1 is the potion (the treasure takes no key): 150 health.
  const uint32_t before = world().get<common::Health>(ann)->current;
  send(kAnn, player::InventoryUse{1});
  app.update(2);
  EXPECT_EQ(world().get<common::Health>(ann)->current, before + 150);
  EXPECT_EQ(world().get<common::Inventory>(ann)->items,
            (std::vector<InventorySlot>{{kSunstone, 1}, {kHealthPotion, 0}}));
  EXPECT_TRUE(logs.contains(fmt::format("Healed player 11 for 150 health (was {}, now {})", before, before + 150)));

  // Cid walks up and swings until Ann dies.
  steps = 0;
  while (!world().has<player::Dead>(ann) && steps < 40 * 128) {
    const engine::Vec3 a = position(ann), c = position(cid);
    const engine::Vec2 to_ann{a.x - c.x, a.y - c.y};
    if (to_ann.length() > 45.0f) send(kCid, player::MoveDirection{to_ann});
    send(kCid, player::LookDirection{to_ann});
    send(kCid, player::Melee{});
    app.update();
    ++steps;
  }
  ASSERT_TRUE(world().has<player::Dead>(ann)) << "after " << steps << " steps";
  const engine::Vec3 died_at = position(ann);

  // What she carried lies around where she died: the treasure (the used-up slot holds nothing), not
  // the coins.
  std::optional<Entity> dropped;
  for (int i = 0; i < 4 && !dropped; ++i) {
    app.update();
    for (Entity e : with<item::Item>()) {
      if (world().get<item::Item>(e)->value == kSunstone) dropped = e;
    }
  }
  ASSERT_TRUE(dropped);
  // The fall starts where she died (the corpse may have been nudged since by the last push).
  const engine::Vec2 from = world().get<item::ItemDropStart>(*dropped)->value;
  EXPECT_LT((from - engine::Vec2{died_at.x, died_at.y}).length(), 2.0f);
  EXPECT_EQ(world().get<map::MapMarker>(*dropped)->value, "bo_grass.tmx");
  const engine::Vec3 lies = position(*dropped);
  EXPECT_TRUE(lies.x >= from.x && lies.x < from.x + 50.0f && lies.y >= from.y && lies.y < from.y + 50.0f);
  EXPECT_TRUE(world().get<common::Inventory>(ann)->items.empty());
  EXPECT_EQ(world().get<common::Inventory>(ann)->balance, 30u);
  EXPECT_TRUE(logs.contains("Player death - dropping all 2 items"));

  // The respawn empties her inventory; the treasure is still in the world, on the ground or taken
  // by the living.
  for (int i = 0; i < 6 * 128 && world().has<player::Dead>(ann); ++i) app.update();
  EXPECT_FALSE(world().has<player::Dead>(ann));
  const bool on_ground = world().contains(*dropped);
  const bool with_cid = world().get<common::Inventory>(cid)->items == std::vector<InventorySlot>{{kSunstone, 1}};
  EXPECT_TRUE(on_ground != with_cid);
}

}  // namespace
}  // namespace mechanics_core
