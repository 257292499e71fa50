// The player plugin's part of the protocol, and a player spawned through commands.

#include "core/player/plugin.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/map/membership.hpp"
#include "core/network/registration.hpp"
#include "core/player/bundle.hpp"
#include "core/player/events.hpp"

namespace mechanics_core::player {
namespace {

using Names = std::vector<std::string_view>;
using network::Delivery;

// Pairs a client event's name with its delivery, so that a whole list can be compared at once and
// a changed delivery fails the test just as a missing event does. The name is a view and does not
// keep its text alive.
struct Client {
  std::string_view name;
  Delivery delivery;
  bool operator==(const Client&) const = default;
};

TEST(PlayerPlugin, RegistersPlayerReplicationAndEventsInOrder) {
  engine::App app;
  app.add_plugins(plugin::Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  std::vector<Names> rules;
  for (const auto& rule : protocol.rules) rules.emplace_back(rule.components.begin(), rule.components.end());
  // Both levels are compared in order: moving a rule, moving a component inside its rule or
  // splitting a group fails here, even if the same components are still replicated.
  EXPECT_EQ(rules, (std::vector<Names>{
                       {"Player", "PlayerName", "PlayerXP", "PlayerEmail", "PlayerTeam"},
                       {"Dead"},
                       {"Spellbook"},
                       {"AttributePoints"},
                       {"SkillPoints"},
                       {"MapMarker"},
                       {"Level", "Transform", "Health", "Mana", "Angle", "Stamina", "Attributes", "Stats", "Inventory",
                        "PlayerState"},
                   }));

  std::vector<Client> client;
  for (const auto& slot : protocol.client_events) client.push_back({slot.entry.name, slot.entry.delivery});
  // StateChange and AttributeUpgradeRequest are the two that must arrive, and in order; the other
  // nine may be lost on the way.
  EXPECT_EQ(client, (std::vector<Client>{
                        {"StateChange", Delivery::ReliableOrdered},
                        {"MoveDirection", Delivery::Unreliable},
                        {"DashDirection", Delivery::Unreliable},
                        {"LookDirection", Delivery::Unreliable},
                        {"InventoryUse", Delivery::Unreliable},
                        {"InventorySwap", Delivery::Unreliable},
                        {"Melee", Delivery::Unreliable},
                        {"Ability", Delivery::Unreliable},
                        {"AbilitySwap", Delivery::Unreliable},
                        {"Block", Delivery::Unreliable},
                        {"AttributeUpgradeRequest", Delivery::ReliableOrdered},
                    }));

  Names server;
  for (const auto& slot : protocol.server_events) server.push_back(slot.entry.name);
  // The player systems also send MeleeSwingEvent and PlayerKillEvent, but this plugin does not
  // register them. That is why PlayerApp adds NeighbourEvents, while this app, with the plugin
  // alone, lists just two.
  EXPECT_EQ(server, (Names{"AttributeUpgradeResponse", "LevelUp"}));

  // The server reads the requests tagged with their senders.
  EXPECT_TRUE(app.world().has_resource<engine::Events<network::FromClient<Melee>>>());
}

TEST(PlayerBundle, SpawnsThroughCommandsWithItsMapMarker) {
  engine::App app;
  shared::models::player::Player record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
  record.team = "B";
  engine::Entity spawned;
  // The commands hand out the entity's id at once, but its components are looked at only after the
  // update, when the queued spawn has been carried out. The lambda captures by reference, so the
  // id outlives the system's run.
  app.add_systems(engine::Update, [&](engine::Commands commands) {
    // An update that runs the system again must not spawn a second player and overwrite the id
    // being checked.
    if (!spawned.is_null()) return;
    spawned = commands.spawn(PlayerBundle::create(7, "7656@steam", "Ann", record), map::MapMarker{"bo_grass.tmx"}).id();
  });
  app.update();

  const engine::World& world = app.world();
  // This has to stop the test on failure, because the lines below dereference what get returns.
  ASSERT_TRUE(world.contains(spawned));
  EXPECT_EQ(*world.get<Player>(spawned), (Player{7}));
  EXPECT_EQ(*world.get<PlayerEmail>(spawned), (PlayerEmail{"7656@steam"}));
  EXPECT_EQ(*world.get<PlayerName>(spawned), (PlayerName{"Ann"}));
  // The record holds the team as the text "B", and the bundle turns it into the enumerator.
  EXPECT_EQ(*world.get<PlayerTeam>(spawned), (PlayerTeam{team::TeamId::B}));
  EXPECT_EQ(*world.get<common::Level>(spawned), (common::Level{1}));
  // The test sets no position, so this is where the bundle puts a fresh player by itself.
  // PlayerApp::spawn replaces it with the coordinates it is given.
  EXPECT_EQ(world.get<engine::Transform>(spawned)->translation, (engine::Vec3{-90, -240, 0}));
  EXPECT_EQ(*world.get<map::MapMarker>(spawned), (map::MapMarker{"bo_grass.tmx"}));
  EXPECT_TRUE(world.has<network::Replicated>(spawned));
  EXPECT_TRUE(world.has<common::AttackTimer>(spawned));
  EXPECT_TRUE(world.has<MovementTimer>(spawned));
  EXPECT_FALSE(world.has<collisions::Collider>(spawned));  // colliders are the spawner's business
}

}  // namespace
}  // namespace mechanics_core::player
