// Each client sees the monsters, players, spells and ground items of its own player's map only, as
// the server's visibility systems keep it while things arrive, move between maps and become one of
// those kinds, while players change maps, and when a client comes back under the same id.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/item/components.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/network/server/visibility.hpp"
#include "core/network/tests/loopback.hpp"
#include "core/npc/components.hpp"
#include "core/player/components.hpp"
#include "core/spell/components.hpp"

namespace mechanics_core::network::server {
namespace {

using engine::Entity;
using network::testing::Loopback;

constexpr const char* kForest = "bo_forest.tmx";
constexpr const char* kSnow = "bo_snow.tmx";

// Runs a server with three clients over the loopback. A test changes the server's world directly,
// then calls settle(), which keeps the loopback going until wrong() finds no mismatch.
class Visibility : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.server().init_resource<MapInterestSet>();
    // The chain fixes the order, so map visibility is applied after the clients' interest has been
    // updated in the same run.
    net_.server().add_systems(engine::Update,
                              engine::chain(setup_initial_visibility, update_client_map_interest, apply_map_visibility));
    for (uint64_t id : {1, 2, 3}) net_.add_client(id);
    ASSERT_TRUE(net_.until([&] { return net_.all_connected(); }));
  }

  engine::World& world() { return net_.world(); }

  // The first client seen that does not see exactly its map's subjects (and every other entity).
  std::string wrong() {
    const ReplicationServer& replication = net_.replication();
    const MapInterestSet& interest = world().resource<MapInterestSet>();
    for (uint64_t client : replication.clients()) {
      const auto entry = interest.by_client.find(client);
      for (auto [e, marker] : engine::Query<Entity, const map::MapMarker&>(world())) {
        // Only these four kinds are bound to a map. Another entity with a marker, such as an Npc,
        // is expected to be visible to every client.
        const bool subject = world().has<monster::Monster>(e) || world().has<player::Player>(e) ||
                             world().has<spell::Spell>(e) || world().has<item::Item>(e);
        // A client without an interest entry is expected to see everything. With an entry of
        // kSnow, a monster marked kForest must be hidden and one marked kSnow shown.
        const bool expected = !subject || entry == interest.by_client.end() || marker.value == entry->second;
        if (replication.is_visible(client, e) != expected) {
          return fmt::format("client {} {} {} on {}", client, expected ? "does not see" : "sees", e, marker.value);
        }
      }
    }
    return {};
  }
  std::string settle() {
    std::string why;
    // The result of until is not needed: why holds the last mismatch if the limit of 200 runs out,
    // and is empty on success.
    net_.until([&] { return (why = wrong()).empty(); }, 200);
    return why;
  }

  Loopback net_;
};

TEST_F(Visibility, EachClientSeesItsMapsSubjectsWhateverMoves) {
  const Entity p1 = world().spawn(player::Player{1}, map::MapMarker{kForest});
  world().spawn(player::Player{2}, map::MapMarker{kForest});
  world().spawn(player::Player{3}, map::MapMarker{kSnow});
  const Entity wolf = world().spawn(monster::Monster{1}, map::MapMarker{kForest});
  world().spawn(spell::Spell{4}, map::MapMarker{kSnow});
  world().spawn(item::Item{2}, map::MapMarker{kForest});
  world().spawn(npc::Npc{7}, map::MapMarker{kSnow});
  ASSERT_EQ(settle(), "");
  // Checked on its own because wrong() takes its expectation from the interest entry, and would
  // accept client 3 seeing the wolf if that entry were absent.
  EXPECT_FALSE(net_.replication().is_visible(3, wolf));

  // The steps share one world and build on each other, so their order matters: after the second,
  // the wolf and p1 are both on the snow map and player 2 is alone in the forest.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"a monster walks to the snow", [&] { world().get_mut<map::MapMarker>(wolf)->value = kSnow; }},
      {"a player walks to the snow", [&] { world().get_mut<map::MapMarker>(p1)->value = kSnow; }},
      {"a spell is cast in the forest", [&] { world().spawn(spell::Spell{5}, map::MapMarker{kForest}); }},
      {"something standing in the forest becomes a monster",
       [&] {
         // With a marker alone the stone is visible to all. The step in between lets the server
         // run with it in that state, so that becoming a monster must then hide it from clients on
         // the snow map.
         const Entity stone = world().spawn(map::MapMarker{kForest});
         net_.step();
         world().insert(stone, monster::Monster{9});
       }},
      {"a client comes back under its id",
       [&] {
         // Clients are indexed from zero, so client(1) is the one with id 2. The server must have
         // dropped that id before it is added again, hence the wait.
         close_connection(net_.client(1).world());
         ASSERT_TRUE(net_.until([&] { return !net_.replication().is_connected(2); }));
         engine::App& again = net_.add_client(2);
         ASSERT_TRUE(net_.until([&] { return Loopback::status(again) == ConnectionStatus::Connected; }));
       }},
  };
  for (const auto& [name, act] : steps) {
    // All steps share the one check below, so the trace tells which of them failed.
    SCOPED_TRACE(name);
    act();
    EXPECT_EQ(settle(), "");
  }
}

}  // namespace
}  // namespace mechanics_core::network::server
