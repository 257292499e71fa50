// Items and NPCs on the shipped world, headless: the maps' items and NPCs appear when the server
// serves, and a player walks onto a potion, picks it up, drinks it from item key 1 and heals, then
// dies and leaves what it carried on the ground.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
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
#include "core/state/round_reset.hpp"
#include "engine/log/log.hpp"
#include "models/player.hpp"

namespace mechanics_core {
namespace {

using common::InventorySlot;
using engine::Entity;

constexpr uint64_t kClient = 11;
constexpr uint32_t kHealthPotion = 1;
constexpr uint32_t kManaPotion = 2;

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

  testing::InSourceTree tree;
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

  auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
  const Entity player = world().spawn(player::PlayerBundle::create(kClient, "1001@steam", "Ann", record),
                                      map::MapMarker{"bo_grass.tmx"}, state::living_player_collider());
  world().get_mut<engine::Transform>(player)->translation = {at.x - 60.0f, at.y, 0.0f};
  world().get_mut<common::Health>(player)->current = 10;
  const uint32_t max_health = world().get<common::Health>(player)->max;
  ASSERT_GE(max_health, 160u);

  // It walks right, a unit a step, onto the potion.
  int steps = 0;
  while (world().get<common::Inventory>(player)->items.empty() && steps < 80) {
    world().get_mut<engine::Transform>(player)->translation.x += 1.0f;
    app.update();
    ++steps;
  }
  EXPECT_EQ(world().get<common::Inventory>(player)->items, (std::vector<InventorySlot>{{kHealthPotion, 1}}));
  EXPECT_LT(steps, 60);  // it took the potion on touching it, before standing on its centre
  app.update();
  EXPECT_FALSE(world().contains(*potion));
  EXPECT_TRUE(logs.contains("Created new stack for Health Potion"));

  // Item key 1: the potion (150 health).
  world().resource_mut<engine::Events<network::FromClient<player::InventoryUse>>>()->send({kClient, {1}});
  app.update(2);
  EXPECT_EQ(world().get<common::Health>(player)->current, 160u);
  EXPECT_EQ(world().get<common::Inventory>(player)->items, (std::vector<InventorySlot>{{kHealthPotion, 0}}));
  EXPECT_TRUE(logs.contains("Healed player 11 for 150 health (was 10, now 160)"));

  // It dies carrying two mana potions: everything falls around where it died.
  world().get_mut<common::Inventory>(player)->items.push_back({kManaPotion, 2});
  const engine::Vec3 died_at = position(player);
  world().insert(player, player::Dead{},
                 collisions::Collider{collisions::ColliderShape::Capsule{20.0f, 15.0f}, 0x80, 0x18, false});
  world().resource_mut<engine::Events<item::DropItemsEvent>>()->send(
      {world().get<common::Inventory>(player)->items, 0, player, died_at});
  app.update(2);

  EXPECT_TRUE(world().get<common::Inventory>(player)->items.empty());
  std::vector<Entity> dropped;
  for (Entity e : with<item::ItemDropStart>()) {
    if (world().get<item::ItemDropStart>(e)->value == engine::Vec2{died_at.x, died_at.y}) dropped.push_back(e);
  }
  ASSERT_EQ(dropped.size(), 2u);
  for (Entity e : dropped) {
    EXPECT_EQ(world().get<item::Item>(e)->value, kManaPotion);
    EXPECT_EQ(world().get<map::MapMarker>(e)->value, "bo_grass.tmx");
    const engine::Vec3 lies = position(e);
    EXPECT_GE(lies.x, died_at.x);
    EXPECT_LT(lies.x, died_at.x + 50.0f);
    EXPECT_GE(lies.y, died_at.y);
    EXPECT_LT(lies.y, died_at.y + 50.0f);
  }
  app.update(10);
  for (Entity e : dropped) EXPECT_TRUE(world().contains(e)) << "the dead take nothing";
}

}  // namespace
}  // namespace mechanics_core
