#pragma once
// A bot player for the server's benchmarks: a real UDP client on 127.0.0.1 with the replication
// client alone (no simulation of its own) over the game's protocol, joining without a ticket (the
// server must admit it under a development identity). It plays by inputs only, as a person would:
// it learns spells while it has points to spend, walks to the nearest living monster it is shown
// (or wanders when it is shown none), strikes within reach, and every second casts its first ready
// spell towards where it faces, letting go of it two thirds of a second later. It is meant to be
// updated 60 times a second, as the desktop client draws frames on a common display (kFrame).

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "core/common/spellbook.hpp"
#include "core/monster/components.hpp"
#include "core/network/client_replication.hpp"
#include "core/network/registration.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/spell/events.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"

namespace server::bench {

class PlayingBot {
 public:
  // The number of spells the game defines (the bot tries to learn each of them in turn).
  static constexpr uint32_t kSpellsToTry = 5;
  static constexpr uint64_t kUpdatesPerSecond = 60;
  static constexpr std::chrono::nanoseconds kFrame{1'000'000'000 / kUpdatesPerSecond};

  PlayingBot(const mechanics_core::network::Protocol& protocol, uint16_t port, uint64_t client_id)
      : client_id_(client_id), random_(static_cast<uint32_t>(client_id)) {
    namespace net = mechanics_core::network;
    namespace player = mechanics_core::player;
    app_ = std::make_unique<engine::App>();
    app_->insert_resource(protocol);
    app_->add_plugins(net::ClientReplicationPlugin{});
    app_->add_event<player::MoveDirection>();
    app_->add_event<player::LookDirection>();
    app_->add_event<player::Melee>();
    app_->add_event<player::Ability>();
    app_->add_event<player::SpellSelect>();
    app_->add_event<mechanics_core::spell::SpellLearnRequest>();
    auto started = net::start_connection(app_->world(), net::ConnectRequest{"127.0.0.1", port, client_id, {}});
    if (!started) error_ = started.error();
  }

  const std::string& error() const { return error_; }
  uint64_t client_id() const { return client_id_; }
  engine::World& world() { return app_->world(); }
  bool connected() {
    return world().resource<mechanics_core::network::ReplicationClient>().status() ==
           mechanics_core::network::ConnectionStatus::Connected;
  }
  bool has_player() { return own().has_value(); }
  uint64_t bytes_received() {
    return world().resource<mechanics_core::network::UdpClientTransport>().client->bytes_received();
  }

  // This update's inputs, then the client's own update.
  void play() {
    if (auto me = own()) act(*me);
    ++updates_;
    app_->update();
  }
  // The client's update alone (no inputs).
  void idle() { app_->update(); }
  void leave() { mechanics_core::network::close_connection(world()); }

 private:
  struct Self {
    engine::Vec2 at;
    const mechanics_core::common::Spellbook* book = nullptr;
    uint32_t skill_points = 0;
  };

  std::optional<Self> own() {
    namespace player = mechanics_core::player;
    engine::Query<const player::Player&, const engine::Transform&, const mechanics_core::common::Spellbook*,
                  const player::SkillPoints*, engine::With<player::PlayerName>>
        players(world());
    for (auto [id, transform, book, points] : players) {
      if (id.value != client_id_) continue;
      return Self{{transform.translation.x, transform.translation.y}, book, points ? points->value : 0};
    }
    return std::nullopt;
  }

  std::optional<engine::Vec2> nearest_monster(engine::Vec2 from) {
    namespace monster = mechanics_core::monster;
    engine::Query<const engine::Transform&, engine::With<monster::Monster>, engine::Without<monster::Killed>>
        monsters(world());
    std::optional<engine::Vec2> best;
    float best_distance = 0.0f;
    for (const engine::Transform& transform : monsters) {
      const engine::Vec2 at{transform.translation.x, transform.translation.y};
      const float d = std::hypot(at.x - from.x, at.y - from.y);
      if (!best || d < best_distance) {
        best = at;
        best_distance = d;
      }
    }
    return best;
  }

  template <class T>
  void send(T event) {
    world().send_event(std::move(event));
  }

  void act(const Self& me) {
    namespace player = mechanics_core::player;
    const uint64_t second_phase = (updates_ + client_id_ * 13) % kUpdatesPerSecond;
    // Points to spend: one learn request a second, for the next spell in turn (refused outside
    // the Learn phase and for spells already known, as for a person).
    if (me.skill_points > 0 && second_phase == 0) {
      send(mechanics_core::spell::SpellLearnRequest{next_spell_++ % kSpellsToTry,
                                                    mechanics_core::spell::SpellLearnAction::Learn});
    }

    engine::Vec2 direction{0.0f, 0.0f};
    if (auto target = nearest_monster(me.at)) {
      direction = *target - me.at;
    } else {
      if (updates_ % (2 * kUpdatesPerSecond) == 0) {
        const float angle = std::uniform_real_distribution<float>(0.0f, 6.2831853f)(random_);
        wander_ = {std::cos(angle), std::sin(angle)};
      }
      direction = wander_;
    }
    const float length = std::hypot(direction.x, direction.y);
    if (length > 0.0f) {
      const engine::Vec2 unit{direction.x / length, direction.y / length};
      send(player::LookDirection{unit});
      send(player::MoveDirection{length > 40.0f ? unit : engine::Vec2{0.0f, 0.0f}});
      if (length <= 60.0f && updates_ % (kUpdatesPerSecond / 2) == 0) send(player::Melee{});
    }

    if (me.book && second_phase == 0) {
      const auto& list = me.book->list;
      for (std::size_t slot = 0; slot < list.size(); ++slot) {
        if (list[slot].incd) continue;
        send(player::SpellSelect{static_cast<uint8_t>(slot)});
        send(player::Ability{0});
        break;
      }
    } else if (second_phase == kUpdatesPerSecond * 2 / 3) {
      send(player::Ability{1});
    }
  }

  uint64_t client_id_;
  std::unique_ptr<engine::App> app_;
  std::string error_;
  std::mt19937 random_;
  engine::Vec2 wander_{1.0f, 0.0f};
  uint64_t updates_ = 0;
  uint32_t next_spell_ = 0;
};

}  // namespace server::bench
