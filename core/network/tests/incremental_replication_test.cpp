// The server sends each client only what changed since its last tick: these cases change the world
// and the clients' visibility in the ways a match does (values, hiding and showing, removals and
// insertions, despawns, reused entity ids, parent links, a client that stops being served for a
// while) and check that every client ends holding exactly what the server lets it see. Then the
// acknowledgements, which travel unreliably: a late one of an older update does not make the
// server send again what the client already has, a repeated one acknowledges nothing more, a lost
// one is made good by the next, and none of them costs the server a datagram.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/network/frames.hpp"
#include "core/network/tests/loopback.hpp"
#include "core/network/tests/lossy_proxy.hpp"
#include "core/network/wire.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::network::testing {
namespace {

using engine::Entity;

constexpr uint64_t kAnn = 1;
constexpr uint64_t kBo = 2;

template <class C>
std::string compare(const C* on_server, const C* on_client, const char* what, Entity e) {
  if (!on_server && !on_client) return {};
  if (!on_server || !on_client) return fmt::format("{} of {}: {} on the server, {} on the client", what, e,
                                                   on_server ? "held" : "absent", on_client ? "held" : "absent");
  if (!(*on_server == *on_client)) return fmt::format("{} of {} differs", what, e);
  return {};
}

// What a client holds against what the server lets it see: the same entities and, for each, the
// values its rules send (the Position and Label group only when both are there); a Follows and a
// parent link name the client's own copy of their entity, or nothing while it has none.
std::string difference(Loopback& net, engine::App& app, uint64_t id) {
  engine::World& world = net.world();
  const ReplicationServer& server = net.replication();
  std::size_t visible = 0;
  for (Entity e : engine::Query<Entity, engine::With<Replicated>>(world)) {
    const auto local = Loopback::copy_of(app, e);
    if (!server.is_visible(id, e)) {
      if (local) return fmt::format("client {} holds {}, hidden from it", id, e);
      continue;
    }
    ++visible;
    if (!local) return fmt::format("client {} lacks {}", id, e);
    const engine::World& mine = app.world();
    const bool group = world.get<Position>(e) && world.get<Label>(e);
    std::string why = compare(group ? world.get<Position>(e) : nullptr, mine.get<Position>(*local), "Position", e);
    if (why.empty()) why = compare(group ? world.get<Label>(e) : nullptr, mine.get<Label>(*local), "Label", e);
    if (why.empty()) why = compare(world.get<Hp>(e), mine.get<Hp>(*local), "Hp", e);
    std::optional<Follows> follows;
    if (const Follows* f = world.get<Follows>(e)) follows = Follows{Loopback::copy_of(app, f->value).value_or(Entity::null())};
    if (why.empty()) why = compare(follows ? &*follows : nullptr, mine.get<Follows>(*local), "Follows", e);
    std::optional<engine::Parent> parent;
    if (const engine::Parent* p = world.get<engine::Parent>(e)) {
      if (auto copy = Loopback::copy_of(app, p->entity)) parent = engine::Parent{*copy};
    }
    if (why.empty()) why = compare(parent ? &*parent : nullptr, mine.get<engine::Parent>(*local), "Parent", e);
    if (!why.empty()) return fmt::format("client {}: {}", id, why);
  }
  const std::size_t held = app.world().resource<ServerEntityMap>().size();
  if (held != visible) return fmt::format("client {} holds {} entities, may see {}", id, held, visible);
  return {};
}

class Incremental {
 public:
  Incremental() {
    ann_ = &net_.add_client(kAnn);
    bo_ = &net_.add_client(kBo);
    net_.replication().admitted = [this](engine::World&, uint64_t id) { return id != kBo || bo_served_; };
    connected_ = net_.until([&] { return net_.all_connected(); });
  }

  bool connected() const { return connected_; }
  engine::World& world() { return net_.world(); }
  ReplicationServer& server() { return net_.replication(); }
  Loopback& net() { return net_; }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) net_.step();
  }
  void serve_bo(bool served) { bo_served_ = served; }

  // Steps until both clients hold what they may see; the first difference left otherwise.
  std::string settle() {
    std::string why;
    net_.until([&] {
      why = difference(net_, *ann_, kAnn);
      if (why.empty() && bo_served_) why = difference(net_, *bo_, kBo);
      return why.empty();
    });
    return why;
  }

  engine::App& ann() { return *ann_; }
  engine::App& bo() { return *bo_; }

 private:
  Loopback net_;
  engine::App* ann_ = nullptr;
  engine::App* bo_ = nullptr;
  bool bo_served_ = true;
  bool connected_ = false;
};

struct Case {
  const char* name;
  std::function<void(Incremental&)> act;  // acts, settling where it needs to
};

TEST(IncrementalReplication, EveryClientEndsHoldingWhatItMaySee) {
  const auto settled = [](Incremental& t) { ASSERT_EQ(t.settle(), ""); };
  const std::vector<Case> cases = {
      {"a value changes", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1}, Position{1, 1}, Label{"a"});
         settled(t);
         t.world().get_mut<Hp>(e)->value = 2;
         t.world().get_mut<Position>(e)->x = 5;
       }},
      {"one value of an entity written while the others are not", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1}, Position{1, 1}, Label{"a"});
         settled(t);
         t.world().get_mut<Label>(e)->value = "b";
         settled(t);
         t.world().get_mut<Hp>(e)->value = 2;
       }},
      {"a value written twice in one update", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1}, Position{1, 1}, Label{"a"});
         settled(t);
         t.world().get_mut<Position>(e)->x = 4;
         t.world().get_mut<Position>(e)->x = 6;
       }},
      {"a value changed, sent, and changed back", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1}, Position{1, 1}, Label{"a"});
         settled(t);
         t.world().get_mut<Hp>(e)->value = 2;
         settled(t);
         t.world().get_mut<Hp>(e)->value = 1;
       }},
      {"a value changed and changed back before the client acknowledged it", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1}, Position{1, 1}, Label{"a"});
         settled(t);
         t.world().get_mut<Hp>(e)->value = 2;
         t.step();
         t.world().get_mut<Hp>(e)->value = 1;
         t.step();
         t.world().get_mut<Hp>(e)->value = 2;
       }},
      {"hidden, changed while hidden, shown again", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1});
         settled(t);
         t.server().set_visible(kAnn, e, false);
         settled(t);
         t.world().get_mut<Hp>(e)->value = 9;
         t.world().insert(e, Position{3, 3}, Label{"late"});
         t.step(20);
         t.server().set_visible(kAnn, e, true);
       }},
      {"hidden and shown again between two ticks", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1});
         settled(t);
         t.server().set_visible(kAnn, e, false);
         t.world().get_mut<Hp>(e)->value = 4;
         t.server().set_visible(kAnn, e, true);
       }},
      {"hidden in the update that spawns it", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1});
         t.server().set_visible(kAnn, e, false);
         settled(t);
         t.server().set_visible(kAnn, e, true);
       }},
      {"a component removed and inserted again in one update", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1});
         settled(t);
         t.world().remove<Hp>(e);
         t.world().insert(e, Hp{5});
       }},
      {"a component removed, then inserted again ticks later", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1});
         settled(t);
         t.world().remove<Hp>(e);
         settled(t);
         t.world().insert(e, Hp{1});
       }},
      {"a group broken and made whole", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Position{1, 2}, Label{"g"});
         settled(t);
         t.world().remove<Label>(e);
         settled(t);
         t.world().get_mut<Position>(e)->y = 7;
         t.world().insert(e, Label{"whole"});
       }},
      {"despawned while hidden", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1});
         const Entity other = t.world().spawn(Replicated{}, Hp{2});
         settled(t);
         t.server().set_visible(kAnn, e, false);
         t.server().set_visible(kBo, other, false);
         settled(t);
         t.world().despawn(e);
         t.world().despawn(other);
       }},
      {"a despawn and a spawn that takes its index in one update", [&](Incremental& t) {
         const Entity old = t.world().spawn(Replicated{}, Hp{1}, Position{1, 1}, Label{"old"});
         settled(t);
         t.world().despawn(old);
         const Entity young = t.world().spawn(Replicated{}, Hp{2});
         ASSERT_EQ(young.index, old.index) << "the case needs the index again";
       }},
      {"the replication marker taken away and given back", [&](Incremental& t) {
         const Entity e = t.world().spawn(Replicated{}, Hp{1});
         settled(t);
         t.world().remove<Replicated>(e);
         settled(t);
         t.world().get_mut<Hp>(e)->value = 3;
         t.world().insert(e, Replicated{});
       }},
      {"a parent link made and undone", [&](Incremental& t) {
         const Entity parent = t.world().spawn(Replicated{}, Hp{1});
         const Entity child = t.world().spawn(Replicated{}, Hp{2});
         settled(t);
         t.world().add_child(parent, child);
         settled(t);
         t.server().set_visible(kAnn, parent, false);
         settled(t);
         t.server().set_visible(kAnn, parent, true);
         settled(t);
         t.world().remove_parent(child);
       }},
      {"a client not served while things change", [&](Incremental& t) {
         const Entity stays = t.world().spawn(Replicated{}, Hp{1});
         const Entity goes = t.world().spawn(Replicated{}, Hp{2});
         const Entity hidden = t.world().spawn(Replicated{}, Hp{3});
         settled(t);
         t.serve_bo(false);
         t.step(20);
         t.world().despawn(goes);
         t.world().get_mut<Hp>(stays)->value = 10;
         t.server().set_visible(kBo, hidden, false);
         t.world().spawn(Replicated{}, Hp{4});
         t.step(20);
         t.serve_bo(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Incremental t;
    ASSERT_TRUE(t.connected());
    c.act(t);
    if (::testing::Test::HasFatalFailure()) continue;
    EXPECT_EQ(t.settle(), "");
  }
}

// A value written without a difference is not sent: of an entity whose every component is written,
// each client gets only the one that differs.
TEST(IncrementalReplication, OnlyTheValuesThatDifferAreSent) {
  Incremental t;
  ASSERT_TRUE(t.connected());
  const Entity e = t.world().spawn(Replicated{}, Hp{1}, Position{1, 1}, Label{"a"});
  ASSERT_EQ(t.settle(), "");
  t.step(20);
  const auto fresh = [&] {
    const ReplicationServer::Stats& stats = t.server().stats();
    return stats.values_sent - stats.values_sent_again;
  };
  const uint64_t before = fresh();
  t.world().get_mut<Hp>(e)->value = 1;
  t.world().get_mut<Position>(e)->x = 1;
  t.world().get_mut<Label>(e)->value = "b";
  ASSERT_EQ(t.settle(), "");
  t.step(20);
  EXPECT_EQ(fresh() - before, 2u);  // the Label, once to each client
}

// A hidden entity that is despawned is forgotten: a long match of spells hidden from a client
// leaves nothing behind for it.
TEST(IncrementalReplication, HiddenEntitiesAreForgottenOnceDespawned) {
  Incremental t;
  ASSERT_TRUE(t.connected());
  for (int round = 0; round < 50; ++round) {
    std::vector<Entity> spells;
    for (int i = 0; i < 20; ++i) spells.push_back(t.world().spawn(Replicated{}, Hp{uint32_t(i)}));
    for (Entity e : spells) t.server().set_visible(kAnn, e, false);
    t.step();
    for (Entity e : spells) t.world().despawn(e);
    t.step(3);
  }
  // Entities that were never replicated, hidden and gone too.
  for (int i = 0; i < 300; ++i) {
    const Entity bare = t.world().spawn(Hp{1});
    t.server().set_visible(kAnn, bare, false);
    t.world().despawn(bare);
    t.step();
  }
  EXPECT_EQ(t.settle(), "");
  EXPECT_LE(t.server().hidden_entities(kAnn), 40u);
}

// A write made by a system that runs right after the server sent its tick is sent at the next one.
TEST(IncrementalReplication, AWriteRightAfterTheSendIsNotMissed) {
  Loopback net;
  engine::App& a = net.add_client(5);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  const Entity e = net.world().spawn(Replicated{}, Hp{1});
  ASSERT_TRUE(net.until([&] { return Loopback::get<Hp>(a, e) != nullptr; }));
  // Writes once, in the update of a tick, just after the send.
  bool written = false;
  uint64_t last_tick = net.replication().tick();
  net.server().add_systems(engine::PostUpdate, [&](engine::Query<Hp&> hps, engine::Res<ReplicationServer> server) {
    if (written || server->tick() == last_tick) return;
    written = true;
    for (auto hp : hps) hp->value = 77;
  });
  EXPECT_TRUE(net.until([&] { return Loopback::get<Hp>(a, e)->value == 77; }, 300));
}

// The updates a raw client receives, by id, with the value ticks they carry.
struct RawClient {
  std::unique_ptr<udp::UdpClient> link;
  std::vector<uint64_t> updates;

  explicit RawClient(Loopback& net, uint64_t id) : link(net.bare_link(id)) {}
  void poll() {
    std::vector<udp::ClientMessage> messages;
    link->poll(messages);
    for (const auto& m : messages) {
      if (m.channel != frames::kUnreliableChannel) continue;
      engine::wire::Reader r(m.bytes);
      uint64_t update = 0;
      if (r.varint(update, UINT64_MAX)) updates.push_back(update);
    }
  }
  void acknowledge(uint64_t update) {
    std::vector<uint8_t> message;
    engine::wire::Writer w(message);
    w.u8(frames::kAck);
    w.varint(1);
    w.varint(update);
    link->send(frames::kUnreliableChannel, message);
    link->flush();
  }
};

// A raw client connected to a server that holds one replicated Hp, and the ids of the two updates
// that carried its next two values.
struct TwoUpdates {
  Loopback net;
  RawClient raw{net, 9};
  Entity e;

  void step() {
    net.step();
    raw.poll();
  }
  // False when the client did not connect or the updates did not come one by one.
  bool start() {
    for (int i = 0; i < 3000 && raw.link->status() != udp::LinkStatus::Connected; ++i) step();
    if (raw.link->status() != udp::LinkStatus::Connected) return false;
    e = net.world().spawn(Replicated{}, Hp{1});
    for (int i = 0; i < 50; ++i) step();
    // Two changes in two ticks: two updates.
    for (uint32_t value : {2u, 3u}) {
      const std::size_t before = raw.updates.size();
      net.world().get_mut<Hp>(e)->value = value;
      for (int i = 0; i < 300 && raw.updates.size() == before; ++i) step();
      if (raw.updates.size() != before + 1) return false;
    }
    return true;
  }
  // Steps well past the time after which unacknowledged values go again.
  void wait_past_resend() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) step();
  }
};

TEST(IncrementalReplication, ALateAcknowledgementOfAnOlderUpdateLowersNothing) {
  TwoUpdates t;
  ASSERT_TRUE(t.start());
  const uint64_t sent_again = t.net.replication().stats().values_sent_again;
  t.raw.acknowledge(t.raw.updates[1]);
  t.raw.acknowledge(t.raw.updates[0]);
  t.wait_past_resend();
  EXPECT_EQ(t.net.replication().stats().values_sent_again, sent_again);
  EXPECT_EQ(t.raw.updates.size(), 2u);
}

// A client names each update it applied in several ACKs in a row: the same id again and again
// acknowledges that update only, and the value of the next one, never acknowledged, goes again.
TEST(IncrementalReplication, AnAcknowledgementRepeatedIsTakenOnce) {
  TwoUpdates t;
  ASSERT_TRUE(t.start());
  const uint64_t sent_again = t.net.replication().stats().values_sent_again;
  for (int i = 0; i < 4; ++i) {
    t.raw.acknowledge(t.raw.updates[0]);
    t.step();
  }
  t.wait_past_resend();
  EXPECT_GT(t.net.replication().stats().values_sent_again, sent_again);
  EXPECT_GT(t.raw.updates.size(), 2u);
}

// The datagram that carried a client's first ACK of an update is lost: the same id in its next
// ACKs spares the server sending the value again.
TEST(IncrementalReplication, ALostAcknowledgementIsMadeGoodByTheNextOnes) {
  Loopback net;
  LossyProxy proxy(net.port(), LossSettings{.drop = 0, .duplicate = 0, .max_delay = std::chrono::milliseconds(0)});
  engine::App& a = net.add_client(7, proxy.port());
  bool drop = false;
  const auto pump = [&] {
    proxy.drop_from_clients(drop);
    proxy.pump();
    drop = false;
  };
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }, 3000, pump));
  const Entity e = net.world().spawn(Replicated{}, Hp{1});
  ASSERT_TRUE(net.until([&] { return Loopback::get<Hp>(a, e) != nullptr; }, 3000, pump));
  for (int i = 0; i < 50; ++i) net.step(pump);

  const uint64_t sent_again = net.replication().stats().values_sent_again;
  net.world().get_mut<Hp>(e)->value = 2;
  // The client applies the update and acknowledges it in the same frame; all it sent then is lost.
  ASSERT_TRUE(net.until([&] { return Loopback::get<Hp>(a, e)->value == 2; }, 300, pump));
  drop = true;
  const uint64_t dropped = proxy.dropped();
  net.step(pump);
  ASSERT_GT(proxy.dropped(), dropped);

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until) net.step(pump);
  EXPECT_EQ(net.replication().stats().values_sent_again, sent_again);
}

// A client that only acknowledges sends the server nothing it has to acknowledge in turn: about
// one datagram per tick goes to it, its update.
TEST(IncrementalReplication, AcknowledgementsCostTheServerNoDatagrams) {
  Loopback net;
  engine::App& a = net.add_client(8);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  const Entity e = net.world().spawn(Replicated{}, Hp{1});
  ASSERT_TRUE(net.until([&] { return Loopback::get<Hp>(a, e) != nullptr; }));
  for (int i = 0; i < 50; ++i) net.step();

  const udp::UdpServer& link = *net.world().resource<UdpServerTransport>().server;
  const uint64_t datagrams = link.datagrams_sent();
  const uint64_t tick = net.replication().tick();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  uint32_t value = 1;
  while (std::chrono::steady_clock::now() < until) {
    net.world().get_mut<Hp>(e)->value = ++value;  // an update every tick
    net.step();
  }
  const uint64_t ticks = net.replication().tick() - tick;
  ASSERT_GT(ticks, 20u);
  EXPECT_LE(link.datagrams_sent() - datagrams, ticks + ticks / 4) << ticks << " ticks";
}

}  // namespace
}  // namespace mechanics_core::network::testing
