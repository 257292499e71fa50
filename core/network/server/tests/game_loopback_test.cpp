// The game's own protocol between a server and clients on 127.0.0.1: every program built with
// GamePlugin and the server network plugin, as both real programs are. The map visibility of
// what the server replicates, map-scoped sending, and the admission gate.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/network/server/tests/game_loopback.hpp"
#include "core/common/character.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/network/client_replication.hpp"
#include "core/network/conditions.hpp"
#include "core/network/sending.hpp"
#include "core/network/server/plugin.hpp"
#include "core/network/wire.hpp"
#include "core/npc/components.hpp"
#include "core/player/components.hpp"
#include "core/spell/components.hpp"
#include "core/spell/events.hpp"
#include "engine/log/log.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::network::server {
namespace {

using engine::Entity;

constexpr const char* kForest = "bo_forest.tmx";
constexpr const char* kSnow = "bo_snow.tmx";

class Match : public testing::GameLoopback {
 protected:
  void SetUp() override { start_server(); }

  static bool sees(engine::App& client, Entity server_entity) {
    return client.world().resource<ServerEntityMap>().local_of(server_entity).has_value();
  }
  Entity player(uint64_t id, const char* map) {
    world().resource_mut<map::MapMarkerDB>()->by_player[id] = map;
    return world().spawn(Replicated{}, player::Player{id}, map::MapMarker{map});
  }
};

TEST_F(Match, EachClientSeesItsMapAndHearsItsMapsEvents) {
  engine::log::CaptureSink logs;
  engine::App& ann = connect(1);
  engine::App& bo = connect(2);
  engine::App& cid = connect(3);
  ASSERT_TRUE(until([&] {
    for (auto& c : clients_) {
      if (c->world().resource<ReplicationClient>().status() != ConnectionStatus::Connected) return false;
    }
    return true;
  }));

  const Entity p1 = player(1, kForest), p2 = player(2, kForest), p3 = player(3, kSnow);
  const Entity wolf = world().spawn(Replicated{}, monster::Monster{1}, monster::Killed{}, map::MapMarker{kSnow});
  const Entity sage = world().spawn(Replicated{}, npc::Npc{7}, engine::Transform{}, map::MapMarker{kSnow});
  ASSERT_TRUE(until([&] { return sees(cid, wolf) && sees(ann, p2) && sees(bo, p1) && sees(ann, sage); }));
  run(20);

  EXPECT_FALSE(sees(ann, wolf)) << "a monster of another map";
  EXPECT_FALSE(sees(bo, wolf));
  EXPECT_TRUE(sees(bo, sage)) << "NPCs reach every client";
  EXPECT_FALSE(sees(ann, p3));
  EXPECT_FALSE(sees(cid, p1));
  EXPECT_TRUE(sees(cid, p3));
  EXPECT_TRUE(logs.contains("Player ID: 3 moved to map: bo_snow.tmx"));

  // A cast in the forest: one copy to each forest client, none to the snow.
  auto& casts = world().resource_mut<engine::Events<ToClients<spell::SpellCastingEvent>>>().get_mut();
  ServerEventWriter<spell::SpellCastingEvent> writer{engine::EventWriter<ToClients<spell::SpellCastingEvent>>(casts)};
  send_event_in_map(kForest, spell::SpellCastingEvent{9, 1, {}}, writer, world().resource<map::MapMarkerDB>());
  std::vector<std::shared_ptr<uint64_t>> cursors(3);
  std::vector<int> heard(3, 0);
  auto listen = [&] {
    for (std::size_t i = 0; i < 3; ++i) {
      auto& events = clients_[i]->world().resource_mut<engine::Events<spell::SpellCastingEvent>>().get_mut();
      if (!cursors[i]) cursors[i] = events.add_cursor();
      engine::EventReader<spell::SpellCastingEvent> reader(events, *cursors[i]);
      for (const auto& cast : reader.read()) heard[i] += cast.id == 9;
    }
    return heard[0] == 1 && heard[1] == 1;
  };
  ASSERT_TRUE(until(listen));
  run(30);
  listen();
  EXPECT_EQ(heard, (std::vector<int>{1, 1, 0}));

  // Moving to the snow: the wolf appears, the forest player goes.
  world().get_mut<map::MapMarker>(p1)->value = kSnow;
  ASSERT_TRUE(until([&] { return sees(ann, wolf) && !sees(ann, p2) && sees(ann, p3); }));
}

// A forest spell whose caster walks to the snow and back: the forest client's copy of the spell
// names no caster while it is away and the caster's new copy once it is back.
TEST_F(Match, ASpellNamesItsCastersNewCopyWhenTheCasterComesBack) {
  engine::App& ann = connect(1);
  connect(2);
  ASSERT_TRUE(until([&] {
    for (auto& c : clients_) {
      if (c->world().resource<ReplicationClient>().status() != ConnectionStatus::Connected) return false;
    }
    return true;
  }));
  player(1, kForest);
  const Entity caster = player(2, kForest);
  const Entity bolt = world().spawn(Replicated{}, spell::Spell{5}, spell::SpellDefId{1}, engine::Transform{},
                                    spell::SpellState::Active, spell::SpellCaster{2, caster, spell::SpellCasterType::Player},
                                    common::Angle{0}, map::MapMarker{kForest});
  const auto named = [&] {
    const auto local = ann.world().resource<ServerEntityMap>().local_of(bolt);
    const auto* cast_by = local ? ann.world().get<spell::SpellCaster>(*local) : nullptr;
    return cast_by ? std::optional(cast_by->entity) : std::nullopt;
  };
  const auto copy_of_caster = [&] { return ann.world().resource<ServerEntityMap>().local_of(caster); };
  ASSERT_TRUE(until([&] { return copy_of_caster() && named() == copy_of_caster(); }));
  const Entity first = *copy_of_caster();

  world().get_mut<map::MapMarker>(caster)->value = kSnow;
  ASSERT_TRUE(until([&] { return !sees(ann, caster); }));
  EXPECT_EQ(named(), Entity::null());
  world().get_mut<map::MapMarker>(caster)->value = kForest;
  ASSERT_TRUE(until([&] { return sees(ann, caster); }));
  EXPECT_NE(*copy_of_caster(), first);
  EXPECT_EQ(named(), copy_of_caster());
}

TEST_F(Match, AClientWithoutAPlayerIsNotServedUntilItHasOne) {
  engine::App& late = connect(4);
  ASSERT_TRUE(until([&] { return late.world().resource<ReplicationClient>().status() == ConnectionStatus::Connected; }));
  const Entity wolf = world().spawn(Replicated{}, monster::Monster{1}, monster::Killed{}, map::MapMarker{kSnow});
  run(40);
  EXPECT_FALSE(sees(late, wolf));
  EXPECT_EQ(late.world().resource<ServerEntityMap>().size(), 0u);

  // Its player exists, still without a map: it sees every map's entities.
  const Entity me = world().spawn(Replicated{}, player::Player{4});
  ASSERT_TRUE(until([&] { return sees(late, wolf) && sees(late, me); }));
}

}  // namespace
}  // namespace mechanics_core::network::server
