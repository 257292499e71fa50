#pragma once
// An app as a program builds it around GamePlugin, over the shipped content and world, on a
// manual clock of one fixed step per update; and a serving match server of it with its players.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/game/plugin.hpp"
#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/network/recorder.hpp"
#include "core/player/bundle.hpp"
#include "core/player/components.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/task/plugin.hpp"
#include "models/player.hpp"

namespace mechanics_core::testing {

inline const std::filesystem::path kSourceDir = TOVRIN_SOURCE_DIR;

inline constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);

// The engine plugins a program adds before GamePlugin, a manual clock of one fixed step per update,
// and a handler that turns a fatal stop into an exit code.
inline void add_engine_plugins(engine::App& app) {
  app.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
  app.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{kSourceDir / "assets"});
  app.set_fatal_handler([](int) {});
}

inline GamePlugin shipped_game() { return GamePlugin{kSourceDir / "assets" / "maps"}; }

// Every event of one kind written during a test's fixed steps (see `record`).
template <class E>
struct Seen {
  std::vector<E> all;
};
template <class E>
void record(engine::App& app) {
  app.world().insert_resource(Seen<E>{});
  app.add_systems(engine::FixedUpdate, [](engine::EventReader<E> events, engine::ResMut<Seen<E>> seen) {
    for (const E& e : events.read()) seen->all.push_back(e);
  });
}

// A player of a scenario: the client it plays from, its Steam id, its name and its team.
struct Member {
  uint64_t client;
  std::string steam_id;
  std::string name;
  team::TeamId team;
};

// A server of the shipped game, serving, with each member joined as a player of its team with every
// attribute at 20, where the map system places it. `before_start` adds what a test needs before the
// first update. Server events sent are kept (network::SentEvents).
class ShippedServer {
 public:
  explicit ShippedServer(const std::vector<Member>& members,
                         const std::function<void(engine::App&)>& before_start = {}) {
    add_engine_plugins(app_);
    app_.insert_resource(network::NetworkStatus{network::ClientStatus::Disconnected, true});
    app_.add_plugins(shipped_game(), network::RecordSentEventsPlugin{});
    if (before_start) before_start(app_);
    run_until([&] { return world().resource<engine::State<state::GameState>>().get().is<state::game_state::Waiting>(); },
              200);
    world().resource_mut<engine::NextState<state::ServerState>>()->set(state::ServerState::Connected);

    std::vector<std::string> a, b;
    for (const Member& m : members) (m.team == team::TeamId::A ? a : b).push_back(m.steam_id);
    team::Teams teams = team::Teams::create_from_env(a, b);
    for (const Member& m : members) {
      teams.update_player_connection(m.steam_id, m.client, m.name);
      auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
      record.team = std::string(team::letter(m.team));
      world().spawn(player::PlayerBundle::create(m.client, m.steam_id + "@steam", m.name, record), map::MapMarker{});
      world().resource_mut<state::OnlinePlayers>()->insert(m.client, m.steam_id + "@steam");
    }
    world().insert_resource(std::move(teams));
  }

  engine::World& world() { return app_.world(); }
  const state::RoundState& round() { return world().resource<engine::State<state::RoundState>>().get(); }
  void step(std::size_t n = 1) { app_.update(n); }
  void run_until(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) app_.update();
    ASSERT_TRUE(done()) << "round " << engine::debug_string(round());
  }

  // The player entity of a client (not its other parts).
  engine::Entity player(uint64_t client) {
    for (auto [e, id] : engine::Query<engine::Entity, const player::Player&, engine::With<player::PlayerName>>(world())) {
      if (id.value == client) return e;
    }
    return {};
  }
  engine::Vec2 where(engine::Entity e) {
    const auto& t = world().get<engine::Transform>(e)->translation;
    return {t.x, t.y};
  }
  void place(engine::Entity e, engine::Vec2 p) {
    auto t = world().get_mut<engine::Transform>(e);
    t->translation.x = p.x;
    t->translation.y = p.y;
  }
  // As if the client had sent it.
  template <class T>
  void send(uint64_t client, T event) {
    world().send_event(network::FromClient<T>{client, std::move(event)});
  }
  template <class T>
  std::vector<network::ToClients<T>> sent() {
    return world().resource<network::SentEvents>().copies_of<T>();
  }
  // The events of a kind that `record` keeps, and forgetting them.
  template <class E>
  const std::vector<E>& seen() {
    return world().resource<Seen<E>>().all;
  }
  template <class E>
  void forget() {
    world().resource_mut<Seen<E>>()->all.clear();
  }
  template <class C>
  C& at(engine::Entity e) {
    return *world().get_mut<C>(e);
  }
  template <class T>
  std::vector<T> sent_to(uint64_t client) {
    std::vector<T> out;
    for (const auto& copy : sent<T>()) {
      if (copy.mode.reaches(client)) out.push_back(copy.event);
    }
    return out;
  }

 protected:
  engine::App app_;
};

}  // namespace mechanics_core::testing
