#include "core/network/client_replication.hpp"

#include <algorithm>
#include <chrono>
#include <any>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>

#include "core/network/conditions.hpp"
#include "core/network/connect_ticket.hpp"
#include "core/network/entity_map.hpp"
#include "core/network/frames.hpp"
#include "core/network/registration.hpp"
#include "core/network/server_replication.hpp"
#include "core/network/wire.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network::replication"};
inline constexpr engine::log::Logger connect_logger{"mechanics_core::network"};

using engine::Entity;
using engine::wire::Bytes;
using engine::wire::Reader;

// Updates that wait for structure, and events that wait for state, are capped: a server that
// never sends the structure they need cannot make the client hoard.
inline constexpr std::size_t kMaxWaitingUpdates = 1024;
inline constexpr std::size_t kMaxHeldEvents = 4096;

// Acknowledgements travel unreliably: each update id goes out in the ACK of the frame that applied
// its update and again in the ACKs of the next three frames, so that one lost datagram costs
// nothing (the server takes an id it already has as a no-op). An ACK holds at most this many ids,
// so that it stays one datagram; more make several.
inline constexpr uint8_t kAckSends = 4;
inline constexpr std::size_t kIdsPerAck = 128;

struct RecentAck {
  uint64_t id = 0;
  uint8_t sends_left = kAckSends;
};

struct WaitingUpdate {
  uint64_t id = 0;
  uint64_t needs = 0;
  uint64_t tick = 0;
  Bytes body;  // count, entities
};

struct HeldEvent {
  uint64_t needs = 0;
  std::function<void(engine::World&)> deliver;
};

// A replicated entity's component numbers with the tick of the value the client holds.
struct EntityTicks {
  std::vector<std::pair<uint16_t, uint64_t>> components;

  uint64_t* find(uint16_t number) {
    for (auto& [n, tick] : components) {
      if (n == number) return &tick;
    }
    return nullptr;
  }
  void set(uint16_t number, uint64_t tick) {
    if (uint64_t* existing = find(number)) {
      *existing = tick;
    } else {
      components.emplace_back(number, tick);
    }
  }
  void erase(uint16_t number) {
    std::erase_if(components, [&](const auto& c) { return c.first == number; });
  }
};

// The component values on this client that name server entities, kept as they arrived (with the
// server's ids), by the entity that holds them and by the entities they name. A value that names
// an entity the client has no copy of holds the null entity there; whenever a named entity
// arrives (shown again after being hidden, or spawned after the value came) or leaves, the values
// that name it are mapped and inserted again, so that they name the client's current copy or
// nothing. Only values whose type can hold an entity are kept, and only while they name one.
class References {
 public:
  struct Slot {
    Entity holder;  // the server entity holding the value
    uint16_t number;
    bool operator==(const Slot&) const = default;
  };

  // Keeps the value of `holder`'s component `number`, which names `targets` (no duplicates);
  // naming nothing, it is forgotten.
  void record(Entity holder, uint16_t number, std::span<const uint8_t> bytes, const std::vector<Entity>& targets) {
    forget(holder, number);
    if (targets.empty()) return;
    for (Entity target : targets) by_target_[target].push_back(Slot{holder, number});
    by_holder_[holder].push_back(Value{number, Bytes(bytes.begin(), bytes.end()), targets});
  }

  void forget(Entity holder, uint16_t number) {
    auto it = by_holder_.find(holder);
    if (it == by_holder_.end()) return;
    auto& values = it->second;
    auto value = std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.number == number; });
    if (value == values.end()) return;
    unlink(holder, *value);
    values.erase(value);
    if (values.empty()) by_holder_.erase(it);
  }

  void forget_all(Entity holder) {
    auto it = by_holder_.find(holder);
    if (it == by_holder_.end()) return;
    for (const Value& value : it->second) unlink(holder, value);
    by_holder_.erase(it);
  }

  // Appends the values that name `target`.
  void naming(Entity target, std::vector<Slot>& out) const {
    auto it = by_target_.find(target);
    if (it != by_target_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }

  const Bytes* bytes(Slot slot) const {
    auto it = by_holder_.find(slot.holder);
    if (it == by_holder_.end()) return nullptr;
    for (const Value& value : it->second) {
      if (value.number == slot.number) return &value.bytes;
    }
    return nullptr;
  }

  std::size_t size() const {
    std::size_t count = 0;
    for (const auto& [holder, values] : by_holder_) count += values.size();
    return count;
  }

 private:
  struct Value {
    uint16_t number;
    Bytes bytes;
    std::vector<Entity> targets;
  };

  void unlink(Entity holder, const Value& value) {
    for (Entity target : value.targets) {
      auto it = by_target_.find(target);
      if (it == by_target_.end()) continue;
      std::erase(it->second, Slot{holder, value.number});
      if (it->second.empty()) by_target_.erase(it);
    }
  }

  std::unordered_map<Entity, std::vector<Value>> by_holder_;
  std::unordered_map<Entity, std::vector<Slot>> by_target_;
};

}  // namespace

struct ReplicationClient::Impl {
  ConnectionStatus status = ConnectionStatus::Connecting;
  std::optional<ClientDisconnect> disconnect;
  uint64_t changes_tick = 0;
  Bytes changes_parts;
  std::deque<WaitingUpdate> waiting;
  std::deque<HeldEvent> held;
  std::unordered_map<Entity, EntityTicks> ticks;  // by server entity
  References references;
  std::vector<Entity> targets;  // scratch: the entities one value names
  std::vector<RecentAck> acks;  // the ids applied lately, oldest first, with the ACKs each still goes in
  Bytes ack_message;
  std::vector<uint64_t> event_cursors;
  std::vector<udp::ClientMessage> received;
  bool planned = false;
  std::vector<const ReplicatedComponent*> components;  // by number; 0, the parent link, has none
};

ReplicationClient::ReplicationClient() : impl_(std::make_unique<Impl>()) {}
ReplicationClient::~ReplicationClient() = default;
ReplicationClient::ReplicationClient(ReplicationClient&&) noexcept = default;
ReplicationClient& ReplicationClient::operator=(ReplicationClient&&) noexcept = default;
ConnectionStatus ReplicationClient::status() const { return impl_->status; }
const std::optional<ClientDisconnect>& ReplicationClient::disconnect() const { return impl_->disconnect; }
uint64_t ReplicationClient::changes_tick() const { return impl_->changes_tick; }
std::size_t ReplicationClient::held_events() const { return impl_->held.size(); }
std::size_t ReplicationClient::referring_values() const { return impl_->references.size(); }

uint64_t client_id_at(uint64_t millis, uint32_t suffix) {
  const uint64_t id = millis * 1000 + suffix % 1000;
  return id == 0 ? 1 : id;
}

uint64_t client_id_now() {
  // The suffixes of one program follow each other from a random start, so that its connections
  // in one millisecond differ too; other programs start elsewhere.
  static std::atomic<uint32_t> next_suffix{std::random_device{}() % 1000};
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return client_id_at(millis < 0 ? 0 : static_cast<uint64_t>(millis), next_suffix.fetch_add(1) % 1000);
}

udp::UserData create_user_data(const std::optional<std::vector<uint8_t>>& ticket) {
  if (ticket) {
    const std::size_t length = ticket->size();
    connect_logger.info("Packing ticket: {} bytes into {} byte buffer", length, udp::kUserDataSize);
    if (length > kMaxTicketBytes) connect_logger.warn("Ticket truncated from {} to {} bytes", length, kMaxTicketBytes);
  }
  return pack_ticket(ticket);
}

engine::Expected<void, std::string> start_connection(engine::World& world, const ConnectRequest& request) {
  const Protocol& protocol = world.init_resource<Protocol>();
  udp::ClientSettings settings;
  settings.server_ip = request.ip;
  settings.port = request.port;
  settings.client_id = request.client_id;
  settings.user_data = request.user_data;
  settings.fingerprint = protocol_fingerprint(protocol);
  settings.channels = channel_layout(protocol);
  auto link = udp::UdpClient::connect(std::move(settings));
  if (!link) return link.error();
  world.insert_resource(ReplicationClient{});
  world.insert_resource(UdpClientTransport{std::move(*link)});
  world.insert_resource(ServerEntityMap{});
  return {};
}

void close_connection(engine::World& world) {
  if (auto* transport = world.resource_ptr<UdpClientTransport>(); transport && transport->client) {
    transport->client->disconnect();
  }
}

namespace {

void plan(ReplicationClient::Impl& impl, const Protocol& protocol) {
  if (impl.planned) return;
  impl.planned = true;
  impl.components.push_back(nullptr);
  for (const ReplicatedComponent& component : protocol.components) impl.components.push_back(&component);
}

// Inserts the value of component `number` on `local`, the copy of `server`, with the entities it
// names rewritten to this client's copies (the null entity, or no parent, for those it has none
// of), and keeps the value while it names any.
std::optional<engine::wire::Error> insert_number(ReplicationClient::Impl& impl, engine::World& world,
                                                 const ServerEntityMap& entities, Entity server, Entity local,
                                                 uint64_t number, std::span<const uint8_t> bytes) {
  const auto slot = static_cast<uint16_t>(number);
  if (number == 0) {
    auto parent = engine::wire::decode<Entity>(bytes);
    if (!parent) return parent.error();
    impl.references.record(server, slot, bytes, {*parent});
    if (auto mapped = entities.local_of(*parent)) {
      world.add_child(*mapped, local);
    } else {
      world.remove_parent(local);
    }
    return std::nullopt;
  }
  const ReplicatedComponent& component = *impl.components[number];
  engine::wire::Reader reader(bytes);
  Decoded value = component.decode(reader);
  if (!value) return value.error();
  if (!reader.at_end()) return engine::wire::Error{engine::wire::ErrorKind::TrailingBytes, reader.position(), component.name, {}};
  if (component.holds_entities) {
    impl.targets.clear();
    component.map_entities(*value, [&](Entity named) {
      if (std::find(impl.targets.begin(), impl.targets.end(), named) == impl.targets.end()) impl.targets.push_back(named);
      return entities.local_of(named).value_or(Entity::null());
    });
    impl.references.record(server, slot, bytes, impl.targets);
  }
  component.insert(world, local, std::move(*value));
  return std::nullopt;
}

void remove_number(ReplicationClient::Impl& impl, engine::World& world, Entity server, Entity local, uint64_t number) {
  impl.references.forget(server, static_cast<uint16_t>(number));
  if (number == 0) {
    world.remove_parent(local);
    return;
  }
  impl.components[number]->remove(world, local);
}

void log_component_error(uint64_t number, const engine::wire::Error& error) {
  logger.error("Ignoring replicated component {}: {}", number, error.message());
}

// The values that name any of `changed` (server entities that just arrived or left) are inserted
// again from what arrived, so that they name the copies the client holds now.
void remap_references(ReplicationClient::Impl& impl, engine::World& world, const ServerEntityMap& entities,
                      const std::vector<Entity>& changed) {
  std::vector<References::Slot> slots;
  for (Entity entity : changed) impl.references.naming(entity, slots);
  std::sort(slots.begin(), slots.end(), [](const References::Slot& a, const References::Slot& b) {
    return a.holder != b.holder ? a.holder < b.holder : a.number < b.number;
  });
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  for (const References::Slot& slot : slots) {
    const auto local = entities.local_of(slot.holder);
    const Bytes* kept = impl.references.bytes(slot);
    if (!local || !kept) continue;
    const Bytes bytes = *kept;  // inserting keeps the value again
    if (auto error = insert_number(impl, world, entities, slot.holder, *local, slot.number, bytes)) {
      log_component_error(slot.number, *error);
    }
  }
}

struct ParsedComponent {
  uint64_t number = 0;
  std::span<const uint8_t> bytes;
};

bool read_components(frames::Cursor& cursor, std::size_t components, std::vector<ParsedComponent>& out) {
  std::size_t count = 0;
  if (!frames::read_count(cursor.reader(), count, 2)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    ParsedComponent c;
    uint64_t length = 0;
    if (!cursor.reader().varint(c.number, UINT16_MAX) || !cursor.reader().varint(length, UINT32_MAX)) return false;
    if (c.number >= components) return cursor.reader().fail(engine::wire::ErrorKind::InvalidValue, 0);
    auto bytes = cursor.take(static_cast<std::size_t>(length));
    if (!bytes) return false;
    c.bytes = *bytes;
    out.push_back(c);
  }
  return true;
}

// Applies one tick's structural changes; false when the message does not read.
bool apply_changes(ReplicationClient::Impl& impl, engine::World& world, std::span<const uint8_t> body) {
  auto& entities = world.init_resource<ServerEntityMap>();
  frames::Cursor cursor(body);
  auto r = [&]() -> Reader& { return cursor.reader(); };
  uint64_t tick = 0;
  if (!r().varint(tick, UINT64_MAX)) return false;

  struct Parsed {
    Entity server;
    std::vector<ParsedComponent> components;
  };
  // Spawns: every entity first, so that values may name one another.
  std::size_t count = 0;
  if (!frames::read_count(r(), count, 3)) return false;
  std::vector<Parsed> spawns(count);
  for (Parsed& spawn : spawns) {
    if (!frames::read_entity(r(), spawn.server) || !read_components(cursor, impl.components.size(), spawn.components)) return false;
  }
  std::vector<Entity> arrived;
  for (const Parsed& spawn : spawns) {
    if (entities.local_of(spawn.server)) continue;
    entities.insert(spawn.server, world.spawn(Replicated{}));
    arrived.push_back(spawn.server);
  }
  // Values the client already holds that name an arriving entity now name its new copy.
  remap_references(impl, world, entities, arrived);
  for (const Parsed& spawn : spawns) {
    const Entity local = *entities.local_of(spawn.server);
    EntityTicks& ticks = impl.ticks[spawn.server];
    ticks.components.clear();
    impl.references.forget_all(spawn.server);
    for (const ParsedComponent& c : spawn.components) {
      if (auto error = insert_number(impl, world, entities, spawn.server, local, c.number, c.bytes)) {
        log_component_error(c.number, *error);
        continue;
      }
      ticks.set(static_cast<uint16_t>(c.number), tick);
    }
  }
  // Insertions.
  if (!frames::read_count(r(), count, 3)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    Parsed insertion;
    if (!frames::read_entity(r(), insertion.server) || !read_components(cursor, impl.components.size(), insertion.components)) return false;
    auto local = entities.local_of(insertion.server);
    if (!local) continue;
    EntityTicks& ticks = impl.ticks[insertion.server];
    for (const ParsedComponent& c : insertion.components) {
      if (auto error = insert_number(impl, world, entities, insertion.server, *local, c.number, c.bytes)) {
        log_component_error(c.number, *error);
        continue;
      }
      ticks.set(static_cast<uint16_t>(c.number), tick);
    }
  }
  // Removals.
  if (!frames::read_count(r(), count, 3)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    Entity server;
    std::size_t numbers = 0;
    if (!frames::read_entity(r(), server) || !frames::read_count(r(), numbers)) return false;
    auto local = entities.local_of(server);
    for (std::size_t n = 0; n < numbers; ++n) {
      uint64_t number = 0;
      if (!r().varint(number, UINT16_MAX)) return false;
      if (number >= impl.components.size() || !local) continue;
      remove_number(impl, world, server, *local, number);
      impl.ticks[server].erase(static_cast<uint16_t>(number));
    }
  }
  // Despawns (hidden from this client, or gone); the values that name them then name nothing.
  if (!frames::read_count(r(), count, 2)) return false;
  std::vector<Entity> left;
  bool read = true;
  for (std::size_t i = 0; i < count && read; ++i) {
    Entity server;
    read = frames::read_entity(r(), server);
    if (!read) break;
    if (auto local = entities.remove(server)) {
      world.despawn(*local);
      left.push_back(server);
    }
    impl.ticks.erase(server);
    impl.references.forget_all(server);
  }
  remap_references(impl, world, entities, left);
  if (!read) return false;
  impl.changes_tick = std::max(impl.changes_tick, tick);
  return true;
}

// Applies what is newer than the values held; false when the message does not read.
bool apply_update(ReplicationClient::Impl& impl, engine::World& world, uint64_t tick, std::span<const uint8_t> body) {
  auto& entities = world.init_resource<ServerEntityMap>();
  frames::Cursor cursor(body);
  auto r = [&]() -> Reader& { return cursor.reader(); };
  std::size_t count = 0;
  if (!frames::read_count(r(), count, 3)) return false;
  std::vector<ParsedComponent> components;
  for (std::size_t i = 0; i < count; ++i) {
    Entity server;
    components.clear();
    if (!frames::read_entity(r(), server) || !read_components(cursor, impl.components.size(), components)) return false;
    auto local = entities.local_of(server);
    auto ticks = impl.ticks.find(server);
    if (!local || ticks == impl.ticks.end()) continue;
    for (const ParsedComponent& c : components) {
      uint64_t* held = ticks->second.find(static_cast<uint16_t>(c.number));
      if (!held || *held >= tick) continue;  // removed, or what the client holds is newer
      if (auto error = insert_number(impl, world, entities, server, *local, c.number, c.bytes)) {
        log_component_error(c.number, *error);
        continue;
      }
      *held = tick;
    }
  }
  return true;
}

void release(ReplicationClient::Impl& impl, engine::World& world) {
  while (!impl.waiting.empty()) {
    auto ready = std::find_if(impl.waiting.begin(), impl.waiting.end(),
                              [&](const WaitingUpdate& u) { return u.needs <= impl.changes_tick; });
    if (ready == impl.waiting.end()) break;
    WaitingUpdate update = std::move(*ready);
    impl.waiting.erase(ready);
    if (apply_update(impl, world, update.tick, update.body)) impl.acks.push_back(RecentAck{update.id});
  }
  while (!impl.held.empty() && impl.held.front().needs <= impl.changes_tick) {
    impl.held.front().deliver(world);
    impl.held.pop_front();
  }
}

void handle_message(ReplicationClient::Impl& impl, engine::World& world, const Protocol& protocol,
                    const udp::ClientMessage& message) {
  if (message.channel == frames::kReliableChannel) {
    if (message.bytes.size() < 2 || message.bytes[0] != frames::kChanges) {
      logger.error("Ignoring an unreadable message on the replication channel");
      return;
    }
    impl.changes_parts.insert(impl.changes_parts.end(), message.bytes.begin() + 2, message.bytes.end());
    if (message.bytes[1] == 0) return;
    Bytes body = std::move(impl.changes_parts);
    impl.changes_parts.clear();
    if (!apply_changes(impl, world, body)) logger.error("Ignoring the rest of an unreadable CHANGES message");
    release(impl, world);
    return;
  }
  if (message.channel == frames::kUnreliableChannel) {
    Reader r(message.bytes);
    WaitingUpdate update;
    if (!r.varint(update.id, UINT64_MAX) || !r.varint(update.needs, UINT64_MAX) || !r.varint(update.tick, UINT64_MAX)) {
      logger.error("Ignoring an unreadable UPDATE message");
      return;
    }
    update.body.assign(message.bytes.begin() + static_cast<std::ptrdiff_t>(r.position()), message.bytes.end());
    if (update.needs <= impl.changes_tick) {
      if (apply_update(impl, world, update.tick, update.body)) {
        impl.acks.push_back(RecentAck{update.id});
      } else {
        logger.error("Ignoring the rest of an unreadable UPDATE message");
      }
      return;
    }
    if (impl.waiting.size() == kMaxWaitingUpdates) impl.waiting.pop_front();
    impl.waiting.push_back(std::move(update));
    return;
  }
  const std::size_t index = message.channel - 2;
  if (index >= protocol.server_events.size()) return;
  const EventChannel& channel = protocol.server_events[index].entry;
  frames::Cursor cursor(message.bytes);
  uint64_t needs = 0;
  if (!cursor.reader().varint(needs, UINT64_MAX)) {
    logger.error("Ignoring {}: its stamp does not read", channel.name);
    return;
  }
  while (cursor.remaining() > 0) {
    uint64_t length = 0;
    std::optional<std::span<const uint8_t>> bytes;
    if (!cursor.reader().varint(length, cursor.remaining()) || !(bytes = cursor.take(length))) {
      logger.error("Ignoring the rest of the {} message: a length does not read", channel.name);
      return;
    }
    Decoded event = channel.decode(*bytes);
    if (!event) {
      logger.error("Ignoring {}: {}", channel.name, event.error().message());
      continue;
    }
    HeldEvent held;
    held.needs = needs;
    held.deliver = [receive = channel.receive, value = std::move(*event)](engine::World& w) mutable {
      receive(w, std::move(value), 0);
    };
    if (held.needs <= impl.changes_tick && impl.held.empty()) {
      held.deliver(world);
      continue;
    }
    if (impl.held.size() == kMaxHeldEvents) {
      logger.warn("Dropping a held server event: more than {} wait for their state", kMaxHeldEvents);
      impl.held.pop_front();
    }
    impl.held.push_back(std::move(held));
  }
}

void set_client_status(engine::World& world, ClientStatus status) {
  if (auto current = world.get_resource_mut<NetworkStatus>()) {
    if (current.get().client != status) current->client = status;
  } else {
    world.insert_resource(NetworkStatus{status, false});
  }
}

ClientDisconnect disconnect_of(udp::CloseCode code) {
  const auto kind = code == udp::CloseCode::ClosedByClient ? ClientDisconnectKind::ClosedByClient : ClientDisconnectKind::Transport;
  return ClientDisconnect{kind, std::string(udp::close_text(code))};
}

void receive_from_server(engine::World& world, engine::Local<bool> had_connection) {
  auto* transport = world.resource_ptr<UdpClientTransport>();
  auto* client = world.resource_ptr<ReplicationClient>();
  auto* protocol = world.resource_ptr<Protocol>();
  if (!transport || !transport->client || !client || !protocol) {
    if (*had_connection) set_client_status(world, ClientStatus::Disconnected);
    *had_connection = false;
    return;
  }
  *had_connection = true;
  ReplicationClient::Impl& impl = client->impl();
  plan(impl, *protocol);
  impl.received.clear();
  transport->client->poll(impl.received);
  std::vector<udp::ClientMessage> messages = std::move(impl.received);
  impl.received.clear();
  for (const udp::ClientMessage& message : messages) handle_message(impl, world, *protocol, message);

  switch (transport->client->status()) {
    case udp::LinkStatus::Connecting: impl.status = ConnectionStatus::Connecting; break;
    case udp::LinkStatus::Connected: impl.status = ConnectionStatus::Connected; break;
    case udp::LinkStatus::Disconnected:
      if (impl.status != ConnectionStatus::Disconnected) {
        impl.status = ConnectionStatus::Disconnected;
        impl.disconnect = disconnect_of(transport->client->close_code().value_or(udp::CloseCode::TimedOut));
      }
      break;
  }
  set_client_status(world, impl.status == ConnectionStatus::Connected    ? ClientStatus::Connected
                           : impl.status == ConnectionStatus::Connecting ? ClientStatus::Connecting
                                                                          : ClientStatus::Disconnected);
}

// The ACKs of this frame: every id applied in the last few frames, the newest last.
void send_acks(ReplicationClient::Impl& impl, udp::UdpClient& link) {
  for (std::size_t first = 0; first < impl.acks.size(); first += kIdsPerAck) {
    const std::size_t count = std::min(kIdsPerAck, impl.acks.size() - first);
    Bytes& message = impl.ack_message;
    message.clear();
    engine::wire::Writer w(message);
    w.u8(frames::kAck);
    w.varint(count);
    for (std::size_t i = first; i < first + count; ++i) w.varint(impl.acks[i].id);
    link.send(frames::kUnreliableChannel, message);
  }
  for (RecentAck& ack : impl.acks) --ack.sends_left;
  std::erase_if(impl.acks, [](const RecentAck& ack) { return ack.sends_left == 0; });
}

void send_to_server(engine::World& world) {
  auto* transport = world.resource_ptr<UdpClientTransport>();
  auto* client = world.resource_ptr<ReplicationClient>();
  auto* protocol = world.resource_ptr<Protocol>();
  if (!transport || !transport->client || !client || !protocol) return;
  ReplicationClient::Impl& impl = client->impl();
  udp::UdpClient& link = *transport->client;
  const bool connected = link.status() == udp::LinkStatus::Connected;

  if (connected) {
    send_acks(impl, link);
  } else {
    impl.acks.clear();
  }

  auto& channels = protocol->client_events;
  impl.event_cursors.resize(channels.size(), 0);
  std::vector<std::any> written;
  Bytes encoded;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const EventChannel& channel = channels[i].entry;
    written.clear();
    channel.collect_written(world, impl.event_cursors[i], written);
    if (!connected) continue;
    for (const std::any& event : written) {
      encoded.clear();
      channel.encode(event, encoded);
      link.send(channel.channel, encoded);
    }
  }
  link.flush();
}

}  // namespace

void ClientReplicationPlugin::build(engine::App& app) {
  app.world().init_resource<Protocol>();
  app.add_systems(engine::PreUpdate, receive_from_server);
  app.add_systems(engine::PostUpdate, send_to_server);
}

}  // namespace mechanics_core::network
