#include "core/network/server_replication.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/network/frames.hpp"
#include "core/network/registration.hpp"
#include "core/network/wire.hpp"
#include "core/network/replication.hpp"
#include "engine/app/exit.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network::replication"};

using engine::Duration;
using engine::Entity;
using engine::wire::Bytes;
using engine::wire::Writer;

// The client's messages: 64 bytes for an input or request, a little over 1 KiB for a chat line.
inline constexpr std::size_t kEventLimit = 64;
inline constexpr std::size_t kChatLimit = 1024 + 16;
inline constexpr std::size_t kAckLimit = 8 * 1024;

// One replicated entity's components as last encoded: the numbers its rules cover (ascending),
// their bytes, and the tick at which each value last changed.
struct CachedEntity {
  Entity entity;
  std::vector<uint16_t> numbers;
  std::vector<Bytes> values;
  std::vector<uint64_t> ticks;
};

struct KnownComponent {
  uint16_t number = 0;
  uint64_t acked = 0;  // the newest value tick the client is known to hold
  uint64_t sent = 0;   // the newest value tick sent to it
  Duration sent_at;
};

struct KnownEntity {
  uint64_t since = 0;  // the tick at which the client was sent its spawn
  std::vector<KnownComponent> components;  // ascending numbers
};

struct PendingUpdate {
  uint64_t tick = 0;
  Duration sent_at;
  struct Entry {
    Entity entity;
    uint16_t number;
    uint64_t value_tick;
  };
  std::vector<Entry> entries;
};

struct OutgoingEvent {
  std::size_t channel;
  std::shared_ptr<const Bytes> bytes;
};

struct ClientState {
  uint64_t id = 0;
  std::unordered_map<Entity, KnownEntity> known;
  std::unordered_set<Entity> hidden;
  uint64_t changes_tick = 0;  // the tick of the last CHANGES message sent
  uint64_t next_update = 1;
  std::unordered_map<uint64_t, PendingUpdate> pending;
  std::vector<OutgoingEvent> events;
};

// A component number's place in the protocol: what moves it (the parent link is the layer's own).
struct NumberedComponent {
  const ReplicatedComponent* component = nullptr;
  engine::TypeId type = 0;
  bool parent_link = false;
};

}  // namespace

struct ReplicationServer::Impl {
  ReplicationSettings settings;
  ReplicationServer::Stats stats;
  bool running = false;
  std::vector<uint64_t> client_order;
  std::unordered_map<uint64_t, ClientState> clients;
  uint64_t tick = 0;
  Duration accumulated;

  // The protocol, flattened: component numbers, and each rule's numbers.
  bool planned = false;
  std::vector<NumberedComponent> components;
  std::vector<std::vector<uint16_t>> rules;

  std::vector<CachedEntity> cache;
  std::unordered_map<Entity, std::size_t> cache_index;
  engine::Tick scanned_at = 0;

  std::vector<uint64_t> event_cursors;
  std::vector<SentCopy> scratch;
  std::vector<udp::ServerEvent> received;

  ClientState* client(uint64_t id) {
    auto it = clients.find(id);
    return it == clients.end() ? nullptr : &it->second;
  }
};

ReplicationServer::ReplicationServer(ReplicationSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
}
ReplicationServer::~ReplicationServer() = default;
ReplicationServer::ReplicationServer(ReplicationServer&&) noexcept = default;
ReplicationServer& ReplicationServer::operator=(ReplicationServer&&) noexcept = default;

bool ReplicationServer::running() const { return impl_->running; }

void ReplicationServer::set_visible(uint64_t client_id, Entity entity, bool visible) {
  ClientState* client = impl_->client(client_id);
  if (!client) return;
  if (visible) {
    client->hidden.erase(entity);
  } else {
    client->hidden.insert(entity);
  }
}

bool ReplicationServer::is_visible(uint64_t client_id, Entity entity) const {
  ClientState* client = impl_->client(client_id);
  return client && !client->hidden.contains(entity);
}

const std::vector<uint64_t>& ReplicationServer::clients() const { return impl_->client_order; }
bool ReplicationServer::is_connected(uint64_t client_id) const { return impl_->clients.contains(client_id); }
uint64_t ReplicationServer::tick() const { return impl_->tick; }
const ReplicationServer::Stats& ReplicationServer::stats() const { return impl_->stats; }

udp::ChannelLayout channel_layout(const Protocol& protocol) {
  udp::ChannelLayout layout;
  layout.server = {Delivery::ReliableOrdered, Delivery::Unreliable};
  layout.client = {Delivery::ReliableOrdered, Delivery::Unreliable};
  layout.client_limits = {kAckLimit, 0};
  for (const auto& slot : protocol.server_events) layout.server.push_back(slot.entry.delivery);
  for (const auto& slot : protocol.client_events) {
    layout.client.push_back(slot.entry.delivery);
    layout.client_limits.push_back(slot.entry.name == "ChatMessageSend" ? kChatLimit : kEventLimit);
  }
  return layout;
}

void disconnect_client(engine::World& world, uint64_t client_id) {
  if (auto* transport = world.resource_ptr<UdpServerTransport>(); transport && transport->server) {
    transport->server->disconnect(client_id);
  }
}

namespace {

// ---- The protocol, flattened ------------------------------------------------------------------

void plan(ReplicationServer::Impl& impl, const Protocol& protocol) {
  if (impl.planned) return;
  impl.planned = true;
  impl.components.clear();
  impl.rules.clear();
  impl.components.push_back(NumberedComponent{nullptr, engine::type_id<engine::Parent>(), true});
  for (const ReplicatedComponent& component : protocol.components) {
    impl.components.push_back(NumberedComponent{&component, component.type, false});
  }
  for (const RegisteredRule& rule : protocol.rules) {
    std::vector<uint16_t> numbers;
    for (std::size_t number : rule.numbers) numbers.push_back(static_cast<uint16_t>(number));
    impl.rules.push_back(std::move(numbers));
  }
}

// ---- Scanning the world -----------------------------------------------------------------------

void encode_number(engine::World& world, const NumberedComponent& component, Entity entity, Bytes& out) {
  if (component.parent_link) {
    if (const auto* parent = world.get<engine::Parent>(entity)) engine::wire::encode(parent->entity, out);
    return;
  }
  component.component->encode_from(world, entity, out);
}

// Re-reads every replicated entity: which numbers its rules cover, and which values changed.
// Returns the entities that stopped being replicated.
std::vector<Entity> scan(ReplicationServer::Impl& impl, engine::World& world) {
  const std::size_t count = impl.components.size();
  std::vector<engine::ErasedStorage*> storages(count, nullptr);
  storages[0] = world.find_storage<engine::Parent>();
  for (std::size_t n = 1; n < count; ++n) storages[n] = impl.components[n].component->storage(world);
  const engine::Tick since = impl.scanned_at;
  impl.scanned_at = world.change_tick();

  std::vector<CachedEntity> next;
  std::vector<uint16_t> covered;
  std::vector<engine::TypeId> covered_types;
  engine::Storage<Replicated>* marked = world.find_storage<Replicated>();
  if (marked) {
    marked->prepare();
    next.reserve(marked->size());
    const Entity* entities = marked->entities();
    for (std::size_t i = 0; i < marked->size(); ++i) {
      const Entity entity = entities[i];
      covered.clear();
      covered_types.clear();
      auto cover = [&](uint16_t number) {
        const engine::TypeId type = impl.components[number].type;
        if (std::find(covered_types.begin(), covered_types.end(), type) != covered_types.end()) return;
        covered_types.push_back(type);
        covered.push_back(number);
      };
      if (storages[0] && storages[0]->contains(entity)) cover(0);
      for (const auto& rule : impl.rules) {
        bool all = !rule.empty();
        for (uint16_t number : rule) {
          if (!storages[number] || !storages[number]->contains(entity)) {
            all = false;
            break;
          }
        }
        if (all) {
          for (uint16_t number : rule) cover(number);
        }
      }
      std::sort(covered.begin(), covered.end());

      CachedEntity record;
      auto old = impl.cache_index.find(entity);
      CachedEntity* previous = old == impl.cache_index.end() ? nullptr : &impl.cache[old->second];
      record.entity = entity;
      record.numbers = covered;
      record.values.resize(covered.size());
      record.ticks.resize(covered.size());
      for (std::size_t c = 0; c < covered.size(); ++c) {
        const uint16_t number = covered[c];
        std::size_t p = 0;
        bool had = false;
        if (previous) {
          auto it = std::lower_bound(previous->numbers.begin(), previous->numbers.end(), number);
          if (it != previous->numbers.end() && *it == number) {
            had = true;
            p = static_cast<std::size_t>(it - previous->numbers.begin());
          }
        }
        engine::ErasedStorage* storage = storages[number];
        const bool changed = storage->ticks(storage->slot(entity)).changed > since;
        if (had && !changed) {
          record.values[c] = std::move(previous->values[p]);
          record.ticks[c] = previous->ticks[p];
          continue;
        }
        encode_number(world, impl.components[number], entity, record.values[c]);
        if (had && record.values[c] == previous->values[p]) {
          record.ticks[c] = previous->ticks[p];
        } else {
          record.ticks[c] = impl.tick;
        }
      }
      if (previous) previous->entity = Entity::null();  // taken over
      next.push_back(std::move(record));
    }
  }
  std::vector<Entity> gone;
  for (const CachedEntity& old : impl.cache) {
    if (!old.entity.is_null()) gone.push_back(old.entity);
  }
  impl.cache = std::move(next);
  impl.cache_index.clear();
  for (std::size_t i = 0; i < impl.cache.size(); ++i) impl.cache_index.emplace(impl.cache[i].entity, i);
  return gone;
}

// ---- Building one client's messages -----------------------------------------------------------

struct Section {
  Bytes bytes;
  uint64_t count = 0;
};

void write_component(Writer& w, uint16_t number, const Bytes& value) {
  w.varint(number);
  w.varint(value.size());
  w.out().insert(w.out().end(), value.begin(), value.end());
}

struct UpdateBuilder {
  Bytes body;
  uint64_t count = 0;
  PendingUpdate pending;
};

void send_changes(udp::UdpServer& link, ClientState& client, uint64_t tick, Section (&sections)[4],
                  ReplicationServer::Stats& stats) {
  Bytes body;
  Writer w(body);
  w.varint(tick);
  for (Section& section : sections) {
    w.varint(section.count);
    body.insert(body.end(), section.bytes.begin(), section.bytes.end());
  }
  std::size_t offset = 0;
  do {
    const std::size_t part = std::min(frames::kChangesPart, body.size() - offset);
    Bytes message;
    message.reserve(part + 2);
    message.push_back(frames::kChanges);
    message.push_back(offset + part == body.size() ? 1 : 0);
    message.insert(message.end(), body.begin() + static_cast<std::ptrdiff_t>(offset),
                   body.begin() + static_cast<std::ptrdiff_t>(offset + part));
    link.send(client.id, frames::kReliableChannel, message);
    stats.changes_bytes += message.size();
    offset += part;
  } while (offset < body.size());
  client.changes_tick = tick;
}

void send_update(udp::UdpServer& link, ClientState& client, uint64_t tick, Duration now, UpdateBuilder& update,
                 ReplicationServer::Stats& stats) {
  if (update.count == 0) return;
  const uint64_t id = client.next_update++;
  Bytes message;
  Writer w(message);
  w.varint(id);
  w.varint(client.changes_tick);
  w.varint(tick);
  w.varint(update.count);
  message.insert(message.end(), update.body.begin(), update.body.end());
  link.send(client.id, frames::kUnreliableChannel, message);
  stats.update_bytes += message.size();
  stats.values_sent += update.pending.entries.size();
  update.pending.tick = tick;
  update.pending.sent_at = now;
  client.pending.emplace(id, std::move(update.pending));
  update = UpdateBuilder{};
}

void replicate_to(ReplicationServer::Impl& impl, udp::UdpServer& link, ClientState& client,
                  const std::vector<Entity>& gone, Duration now) {
  const uint64_t tick = impl.tick;
  Section spawns, insertions, removals, despawns;
  Writer spawn_w(spawns.bytes), insert_w(insertions.bytes), remove_w(removals.bytes), despawn_w(despawns.bytes);
  UpdateBuilder update;
  Bytes entity_changes;

  for (Entity entity : gone) {
    if (client.known.erase(entity) != 0) {
      frames::write_entity(despawn_w, entity);
      ++despawns.count;
    }
  }

  for (const CachedEntity& cached : impl.cache) {
    auto known_it = client.known.find(cached.entity);
    if (client.hidden.contains(cached.entity)) {
      if (known_it != client.known.end()) {
        client.known.erase(known_it);
        frames::write_entity(despawn_w, cached.entity);
        ++despawns.count;
      }
      continue;
    }
    if (known_it == client.known.end()) {
      KnownEntity& known = client.known[cached.entity];
      known.since = tick;
      frames::write_entity(spawn_w, cached.entity);
      spawn_w.varint(cached.numbers.size());
      for (std::size_t c = 0; c < cached.numbers.size(); ++c) {
        write_component(spawn_w, cached.numbers[c], cached.values[c]);
        known.components.push_back(KnownComponent{cached.numbers[c], cached.ticks[c], cached.ticks[c], now});
      }
      ++spawns.count;
      continue;
    }

    KnownEntity& known = known_it->second;
    std::vector<KnownComponent> merged;
    merged.reserve(cached.numbers.size());
    uint64_t inserted = 0, removed = 0, changed = 0;
    Bytes insert_body, remove_body;
    Writer insert_part(insert_body), remove_part(remove_body);
    entity_changes.clear();
    Writer change_part(entity_changes);
    std::size_t k = 0;
    for (std::size_t c = 0; c < cached.numbers.size(); ++c) {
      const uint16_t number = cached.numbers[c];
      while (k < known.components.size() && known.components[k].number < number) {
        remove_part.varint(known.components[k].number);
        ++removed;
        ++k;
      }
      if (k < known.components.size() && known.components[k].number == number) {
        KnownComponent kc = known.components[k++];
        const uint64_t value_tick = cached.ticks[c];
        if (value_tick > kc.acked && (value_tick > kc.sent || now - kc.sent_at >= impl.settings.resend_after)) {
          write_component(change_part, number, cached.values[c]);
          ++changed;
          if (value_tick <= kc.sent) ++impl.stats.values_sent_again;
          kc.sent = value_tick;
          kc.sent_at = now;
          update.pending.entries.push_back(PendingUpdate::Entry{cached.entity, number, value_tick});
        }
        merged.push_back(kc);
      } else {
        write_component(insert_part, number, cached.values[c]);
        ++inserted;
        merged.push_back(KnownComponent{number, cached.ticks[c], cached.ticks[c], now});
      }
    }
    for (; k < known.components.size(); ++k) {
      remove_part.varint(known.components[k].number);
      ++removed;
    }
    known.components = std::move(merged);
    if (inserted) {
      frames::write_entity(insert_w, cached.entity);
      insert_w.varint(inserted);
      insertions.bytes.insert(insertions.bytes.end(), insert_body.begin(), insert_body.end());
      ++insertions.count;
    }
    if (removed) {
      frames::write_entity(remove_w, cached.entity);
      remove_w.varint(removed);
      removals.bytes.insert(removals.bytes.end(), remove_body.begin(), remove_body.end());
      ++removals.count;
    }
    if (changed) {
      Writer body(update.body);
      frames::write_entity(body, cached.entity);
      body.varint(changed);
      update.body.insert(update.body.end(), entity_changes.begin(), entity_changes.end());
      ++update.count;
    }
    // Updates need only the structure sent before this tick: each goes out as soon as it is full,
    // and the last one before this tick's CHANGES, so that none waits for it.
    if (update.body.size() >= frames::kUpdateBudget) send_update(link, client, tick, now, update, impl.stats);
  }
  send_update(link, client, tick, now, update, impl.stats);
  if (spawns.count || insertions.count || removals.count || despawns.count) {
    Section sections[4] = {std::move(spawns), std::move(insertions), std::move(removals), std::move(despawns)};
    send_changes(link, client, tick, sections, impl.stats);
  }
}

// ---- Acknowledgements -------------------------------------------------------------------------

void acknowledge(ClientState& client, uint64_t update_id) {
  auto it = client.pending.find(update_id);
  if (it == client.pending.end()) return;
  const PendingUpdate& pending = it->second;
  for (const PendingUpdate::Entry& entry : pending.entries) {
    auto known = client.known.find(entry.entity);
    if (known == client.known.end() || known->second.since > pending.tick) continue;
    auto& components = known->second.components;
    auto kc = std::lower_bound(components.begin(), components.end(), entry.number,
                               [](const KnownComponent& c, uint16_t n) { return c.number < n; });
    if (kc != components.end() && kc->number == entry.number) kc->acked = std::max(kc->acked, entry.value_tick);
  }
  client.pending.erase(it);
}

void expire_pending(ClientState& client, Duration now, Duration timeout) {
  std::erase_if(client.pending, [&](const auto& entry) { return now - entry.second.sent_at > timeout; });
}

// ---- Systems ----------------------------------------------------------------------------------

Duration real_now(engine::World& world) {
  const auto* real = world.get_resource<engine::Time<engine::Real>>();
  return real ? real->elapsed() : Duration::zero();
}

void set_server_running(engine::World& world, bool running) {
  if (auto status = world.get_resource_mut<NetworkStatus>()) {
    if (status.get().server_running != running) status->server_running = running;
  } else if (running) {
    world.insert_resource(NetworkStatus{ClientStatus::Disconnected, true});
  }
}

bool admitted(ReplicationServer& server, engine::World& world, uint64_t client_id) {
  return !server.admitted || server.admitted(world, client_id);
}

void handle_client_message(engine::World& world, ReplicationServer& server, udp::UdpServer& link, Protocol& protocol,
                           udp::ServerEvent& message, Duration now) {
  ReplicationServer::Impl& impl = server.impl();
  ClientState* client = impl.client(message.client_id);
  if (!client) return;
  if (message.channel == frames::kReliableChannel) {
    engine::wire::Reader r(message.bytes);
    uint8_t tag = 0;
    std::size_t count = 0;
    if (!r.u8(tag) || tag != frames::kAck || !frames::read_count(r, count)) {
      logger.warn("Client {} sent an unreadable message on the replication channel", message.client_id);
      link.report_bad_message(message.client_id, now);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      uint64_t id = 0;
      if (!r.varint(id, UINT64_MAX)) {
        link.report_bad_message(message.client_id, now);
        return;
      }
      acknowledge(*client, id);
    }
    return;
  }
  const std::size_t index = message.channel - 2;
  if (message.channel < 2 || index >= protocol.client_events.size()) {
    link.report_bad_message(message.client_id, now);
    return;
  }
  const EventChannel& channel = protocol.client_events[index].entry;
  if (!admitted(server, world, message.client_id)) {
    logger.debug("Dropping {} from client {}: it has no player yet", channel.name, message.client_id);
    return;
  }
  Decoded event = channel.decode(message.bytes);
  if (!event) {
    logger.warn("Ignoring {} from client {}: {}", channel.name, message.client_id, event.error().message());
    link.report_bad_message(message.client_id, now);
    return;
  }
  channel.receive(world, std::move(*event), message.client_id);
}

void receive_from_clients(engine::World& world) {
  auto* transport = world.resource_ptr<UdpServerTransport>();
  auto* server = world.resource_ptr<ReplicationServer>();
  auto* protocol = world.resource_ptr<Protocol>();
  if (!server) return;
  ReplicationServer::Impl& impl = server->impl();
  const bool running = transport && transport->server;
  impl.running = running;
  set_server_running(world, running);
  if (!running || !protocol) return;
  plan(impl, *protocol);

  const Duration now = real_now(world);
  impl.received.clear();
  transport->server->poll(now, impl.received);
  std::vector<udp::ServerEvent> events = std::move(impl.received);
  impl.received.clear();
  for (udp::ServerEvent& event : events) {
    // Observers may change the world, the transport included: look everything up again.
    transport = world.resource_ptr<UdpServerTransport>();
    server = world.resource_ptr<ReplicationServer>();
    protocol = world.resource_ptr<Protocol>();
    if (!transport || !transport->server || !server || !protocol) return;
    ReplicationServer::Impl& current = server->impl();
    switch (event.kind) {
      case udp::ServerEvent::Kind::Connected:
        current.clients[event.client_id] = ClientState{};
        current.clients[event.client_id].id = event.client_id;
        current.client_order.push_back(event.client_id);
        world.trigger(ClientConnected{event.client_id});
        break;
      case udp::ServerEvent::Kind::Disconnected:
        if (current.clients.erase(event.client_id) != 0) {
          std::erase(current.client_order, event.client_id);
          world.trigger(ClientDisconnected{event.client_id, std::string(udp::close_text(event.close))});
        }
        break;
      case udp::ServerEvent::Kind::Message:
        handle_client_message(world, *server, *transport->server, *protocol, event, now);
        break;
    }
  }
}

void collect_server_events(ReplicationServer::Impl& impl, engine::World& world, Protocol& protocol) {
  auto& channels = protocol.server_events;
  impl.event_cursors.resize(channels.size(), 0);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const EventChannel& channel = channels[i].entry;
    impl.scratch.clear();
    channel.collect_sent(world, impl.event_cursors[i], impl.scratch);
    for (SentCopy& copy : impl.scratch) {
      Bytes encoded;
      channel.encode(copy.event, encoded);
      auto bytes = std::make_shared<const Bytes>(std::move(encoded));
      for (uint64_t id : impl.client_order) {
        if (copy.mode.reaches(id)) impl.clients[id].events.push_back(OutgoingEvent{channel.channel, bytes});
      }
    }
  }
}

void send_events(udp::UdpServer& link, ClientState& client, ReplicationServer::Stats& stats) {
  Bytes message;
  for (const OutgoingEvent& event : client.events) {
    message.clear();
    Writer w(message);
    w.varint(client.changes_tick);
    message.insert(message.end(), event.bytes->begin(), event.bytes->end());
    link.send(client.id, event.channel, message);
    stats.event_bytes += message.size();
  }
  client.events.clear();
}

void send_to_clients(engine::World& world) {
  auto* transport = world.resource_ptr<UdpServerTransport>();
  auto* server = world.resource_ptr<ReplicationServer>();
  auto* protocol = world.resource_ptr<Protocol>();
  if (!server || !transport || !transport->server || !protocol) return;
  ReplicationServer::Impl& impl = server->impl();
  plan(impl, *protocol);
  collect_server_events(impl, world, *protocol);

  const auto* real = world.get_resource<engine::Time<engine::Real>>();
  impl.accumulated += real ? real->delta() : Duration::zero();
  if (impl.accumulated < impl.settings.tick_period) {
    transport->server->flush();
    return;
  }
  impl.accumulated -= impl.settings.tick_period;
  if (impl.accumulated >= impl.settings.tick_period) impl.accumulated = Duration::zero();
  ++impl.tick;

  const Duration now = real_now(world);
  const std::vector<Entity> gone = scan(impl, world);
  for (uint64_t id : impl.client_order) {
    ClientState& client = impl.clients[id];
    expire_pending(client, now, impl.settings.ack_timeout);
    if (admitted(*server, world, id)) replicate_to(impl, *transport->server, client, gone, now);
    send_events(*transport->server, client, impl.stats);
  }
  transport->server->flush();
}

void say_goodbye_on_exit(engine::World& world, engine::EventReader<engine::AppExit> exits) {
  if (exits.is_empty()) return;
  exits.clear();
  if (auto* transport = world.resource_ptr<UdpServerTransport>(); transport && transport->server) {
    transport->server->disconnect_all();
  }
}

}  // namespace

void ServerReplicationPlugin::build(engine::App& app) {
  app.world().init_resource<Protocol>();
  app.add_systems(engine::PreUpdate, receive_from_clients);
  app.add_systems(engine::PostUpdate, send_to_clients);
  app.add_systems(engine::Last, say_goodbye_on_exit);
}

}  // namespace mechanics_core::network
