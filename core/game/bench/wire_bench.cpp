// The wire codec on what replication sends most: the replicated components of one full player,
// and a snapshot of ten players, through the codecs the protocol registered (type-erased, as the
// transport uses them). A bare framing stands in for the transport's: per player its index and
// its number of components, then each value behind its one-byte component number. Reports the
// bytes per snapshot; the time is per snapshot.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/game/tests/game_test_support.hpp"
#include "core/map/membership.hpp"
#include "core/network/protocol.hpp"
#include "core/network/wire.hpp"
#include "core/player/bundle.hpp"
#include "engine/log/log.hpp"
#include "models/player.hpp"

namespace {

using namespace mechanics_core;
using engine::wire::Bytes;

// Owns a game world holding the players and the list of component encoders to run over them. The
// app is built but never updated, so no system moves the players or runs down their timers, and
// each call of encode sees the same state.
struct Snapshot {
  std::unique_ptr<engine::App> app;
  std::vector<engine::Entity> players;
  // The component numbers of the player rules, each component once.
  std::vector<const network::ReplicatedComponent*> components;

  // Logging is turned off before the plugins are added, because building them already logs.
  explicit Snapshot(int count) : app(std::make_unique<engine::App>()) {
    engine::log::set_filter("off");
    mechanics_core::testing::add_engine_plugins(*app);
    app->add_plugins(mechanics_core::testing::shipped_game());
    engine::World& world = app->world();
    const network::Protocol& protocol = world.resource<network::Protocol>();

    std::set<std::string_view> seen;
    // One index walks both tables: kReplicationRules tells the feature of a rule, protocol.rules
    // its registered numbers. They must therefore keep the same order.
    for (std::size_t i = 0; i < protocol.rules.size(); ++i) {
      if (network::kReplicationRules[i].feature != network::Feature::Player) continue;
      for (std::size_t number : protocol.rules[i].numbers) {
        const network::ReplicatedComponent* c = network::replicated_component(protocol, number);
        // A component named by several player rules is kept at its first appearance only; a repeat
        // would be written twice and inflate the byte count.
        if (seen.insert(c->name).second) components.push_back(c);
      }
    }

    for (int i = 0; i < count; ++i) {
      const uint64_t client = 1'700'000'000'000 + static_cast<uint64_t>(i);
      auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
      const std::string id = std::to_string(76561198000000000 + i);
      const engine::Entity e = world.spawn(
          player::PlayerBundle::create(client, id + "@steam", "Player " + std::to_string(i), record),
          map::MapMarker{"bo_grass.tmx"});
      auto transform = world.get_mut<engine::Transform>(e);
      // Every player gets its own x: player 0 stands at -812.25, player 9 at -474.75.
      transform->translation = {-812.25f + 37.5f * static_cast<float>(i), 401.75f, 0.0f};
      auto book = world.get_mut<common::Spellbook>(e);
      for (uint32_t spell = 0; spell < 4; ++spell) {
        // The cooldowns last 1500, 2000, 2500 and 3000 ms and are each ticked by 300 ms, so all
        // four are encoded while still running.
        engine::Timer cooldown(engine::Duration::from_millis(1500 + 500 * spell), engine::TimerMode::Once);
        cooldown.tick(engine::Duration::from_millis(300));
        book->list.push_back({spell, 1 + spell % 3, cooldown, spell == 0});
      }
      world.get_mut<common::Inventory>(e)->items = {{0, 3}, {2, 1}, {5, 12}};
      players.push_back(e);
    }
  }

  // Returns the number of component values written.
  std::size_t encode(Bytes& out) const {
    std::size_t values = 0;
    out.clear();
    const engine::World& world = app->world();
    for (std::size_t i = 0; i < players.size(); ++i) {
      out.push_back(static_cast<uint8_t>(i));
      // The count is known only after the components are tried, so a zero is written and raised in
      // place. Its position is kept as an index, since the buffer may reallocate as it grows. One
      // byte limits a player to 255 values.
      const std::size_t count_at = out.size();
      out.push_back(0);
      for (const network::ReplicatedComponent* c : components) {
        out.push_back(static_cast<uint8_t>(c->number));
        if (c->encode_from(world, players[i], out)) {
          ++out[count_at];
          ++values;
        } else {
          // Takes back the component number when no value followed it. Only that one byte is
          // removed, so encode_from must append nothing when it returns false.
          out.pop_back();
        }
      }
    }
    return values;
  }
};

// Reads a snapshot back into one client-side entity per player.
bool decode(const network::Protocol& protocol, const Bytes& bytes, engine::World& world,
            const std::vector<engine::Entity>& mirrors) {
  // Values carry no length, so each decoder has to consume exactly what its encoder wrote;
  // otherwise the next byte read as a component number is wrong. For the same reason an unknown
  // number ends the decoding instead of being skipped. Empty input succeeds.
  engine::wire::Reader reader(bytes);
  while (!reader.at_end()) {
    uint8_t index = 0;
    uint8_t count = 0;
    if (!reader.u8(index) || !reader.u8(count) || index >= mirrors.size()) return false;
    for (uint8_t k = 0; k < count; ++k) {
      uint8_t number = 0;
      if (!reader.u8(number)) return false;
      const network::ReplicatedComponent* c = network::replicated_component(protocol, number);
      if (!c) return false;
      network::Decoded value = c->decode(reader);
      if (!value || !c->insert(world, mirrors[index], std::move(*value))) return false;
    }
  }
  return true;
}

// The world is built outside the timed loop. Both counters describe the last pass, which stands
// for all of them because the world does not change.
void run_encode(benchmark::State& bench, int players) {
  Snapshot snapshot(players);
  Bytes bytes;
  std::size_t values = 0;
  for (auto _ : bench) {
    values = snapshot.encode(bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  bench.counters["bytes"] = static_cast<double>(bytes.size());
  bench.counters["components"] = static_cast<double>(values);
}

// Encodes once before timing, then decodes the same bytes into the same mirror entities on each
// pass, so only the first pass meets entities without components. The protocol is borrowed from
// the snapshot's app, which must outlive the loop.
void run_decode(benchmark::State& bench, int players) {
  Snapshot snapshot(players);
  Bytes bytes;
  snapshot.encode(bytes);
  const network::Protocol& protocol = snapshot.app->world().resource<network::Protocol>();
  engine::World client;
  std::vector<engine::Entity> mirrors;
  for (int i = 0; i < players; ++i) mirrors.push_back(client.spawn());
  for (auto _ : bench) {
    if (!decode(protocol, bytes, client, mirrors)) {
      // After SkipWithError the function has to leave the loop itself.
      bench.SkipWithError("the snapshot did not decode");
      return;
    }
  }
  bench.counters["bytes"] = static_cast<double>(bytes.size());
}

void encode_player(benchmark::State& bench) { run_encode(bench, 1); }
void decode_player(benchmark::State& bench) { run_decode(bench, 1); }
void encode_ten_players(benchmark::State& bench) { run_encode(bench, 10); }
void decode_ten_players(benchmark::State& bench) { run_decode(bench, 10); }

BENCHMARK(encode_player)->Unit(benchmark::kNanosecond);
BENCHMARK(decode_player)->Unit(benchmark::kNanosecond);
BENCHMARK(encode_ten_players)->Unit(benchmark::kNanosecond);
BENCHMARK(decode_ten_players)->Unit(benchmark::kNanosecond);

}  // namespace
