#include "core/network/server_replication.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

// The client's messages: 64 bytes for an input or request, a little over 1 KiB for a chat line,
// 2 KiB for an ACK (at most 128 ids). Channel 0 carries only the HELLO, which the link reads
// before the client is connected: anything on it afterwards is over its limit.
inline constexpr std::size_t kEventLimit = 64;
inline constexpr std::size_t kChatLimit = 1024 + 16;
inline constexpr std::size_t kAckLimit = 2 * 1024;

// Per-entity records live in arrays by entity index; a record names the generation it is about
// (0: none, as no live entity has generation 0).
template <class T>
T& slot_at(std::vector<T>& records, uint32_t index) {
  if (index >= records.size()) records.resize(std::size_t{index} + 1);
  return records[index];
}

// One replicated entity's components as last encoded: the numbers its rules cover (ascending),
// their bytes, and the tick at which each value last changed. Kept between ticks, re-read only
// for entities that changed; a free record has the null entity and keeps its buffers for reuse.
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

// What one client was sent of one entity.
struct KnownEntity {
  uint32_t generation = 0;  // 0: the client holds no entity of this index
  uint64_t since = 0;       // the tick at which the client was sent its spawn
  std::vector<KnownComponent> components;  // ascending numbers
  uint64_t visited = 0;     // the last tick this entity was looked at for the client

  bool unacknowledged() const {
    return std::any_of(components.begin(), components.end(), [](const KnownComponent& c) { return c.sent > c.acked; });
  }
};

struct PendingUpdate {
  uint64_t id = 0;
  uint64_t tick = 0;
  Duration sent_at;
  bool acknowledged = false;
  struct Entry {
    Entity entity;
    uint16_t number;
    uint16_t position;  // where the number was in the entity's known components when sent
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
  uint64_t connection = 0;
  std::vector<KnownEntity> known;          // by entity index
  std::vector<uint32_t> hidden;            // by entity index: the generation hidden (0: none)
  std::size_t hidden_count = 0;
  std::size_t hidden_pruned_to = 0;        // the count after the last pruning of dead entities
  std::vector<Entity> visibility_changes;  // shown or hidden since the last tick
  std::vector<Entity> unacknowledged;      // held entities with values sent and not acknowledged
  // False until the client was served at a tick, and again after a tick it was not served at:
  // the next tick then looks at every entity for it instead of at what changed.
  bool caught_up = false;
  uint64_t changes_tick = 0;  // the tick of the last CHANGES message sent
  uint64_t next_update = 1;
  std::deque<PendingUpdate> pending;  // ascending, consecutive update ids
  std::vector<OutgoingEvent> events;

  KnownEntity* known_entity(Entity e) {
    if (e.index >= known.size() || known[e.index].generation != e.generation) return nullptr;
    return &known[e.index];
  }
  bool is_hidden(Entity e) const { return e.index < hidden.size() && hidden[e.index] == e.generation; }
  void forget_hidden(Entity e) {
    if (!is_hidden(e)) return;
    hidden[e.index] = 0;
    --hidden_count;
  }
};

// A component number's place in the protocol: what moves it (the parent link is the layer's own).
struct NumberedComponent {
  const ReplicatedComponent* component = nullptr;
  engine::TypeId type = 0;
  bool parent_link = false;
};

// An entity to look at again at the next tick, and whether its set of components may have
// changed (an insertion or a removal) or only values.
struct Dirty {
  Entity entity;
  bool structure = false;
};

struct Section {
  Bytes bytes;
  uint64_t count = 0;
  void clear() {
    bytes.clear();
    count = 0;
  }
};

}  // namespace

struct ReplicationServer::Impl {
  ReplicationSettings settings;
  ReplicationServer::Stats stats;
  bool running = false;
  std::vector<uint64_t> client_order;
  std::unordered_map<uint64_t, ClientState> clients;
  uint64_t tick = 0;
  uint64_t connections = 0;
  Duration accumulated;

  // The protocol, flattened: component numbers, each rule's numbers, and the component types
  // whose storages are watched (the marker, the parent link, then every replicated type once).
  bool planned = false;
  std::vector<NumberedComponent> components;
  std::vector<std::vector<uint16_t>> rules;
  std::vector<engine::TypeId> watched_types;
  std::vector<uint64_t> removal_cursors;  // by watched type
  std::vector<engine::ErasedStorage*> storages;  // by number
  std::vector<engine::ErasedStorage*> watched_storages;
  const engine::World* storages_of = nullptr;  // the world they were looked up in
  bool storages_complete = false;              // none missing: no need to look again

  // The world as last encoded, by entity index.
  std::vector<CachedEntity> cache;
  bool cache_built = false;
  engine::Tick scanned_through = 0;  // writes at later ticks are not in the cache yet
  std::vector<Dirty> dirty;          // entities to look at again, gathered frame by frame
  // This tick's changes, the same for every client.
  std::vector<Entity> gone;     // no longer replicated (despawned, or the marker removed)
  std::vector<Entity> touched;  // spawned, or their components or values changed

  // Buffers reused from tick to tick.
  std::vector<uint16_t> covered;
  std::vector<engine::TypeId> covered_types;
  Bytes value;
  std::vector<Bytes> next_values;
  std::vector<uint64_t> next_ticks;
  std::vector<uint16_t> next_numbers;
  std::vector<KnownComponent> merged;
  std::vector<Entity> visits;
  std::vector<Entity> still_unacknowledged;
  std::vector<std::vector<PendingUpdate::Entry>> spare_entries;
  Section spawns, insertions, removals, despawns;
  Bytes insert_body, remove_body, entity_changes, update_body, body, message;
  uint64_t update_count = 0;
  std::vector<PendingUpdate::Entry> update_entries;

  std::vector<EncodedCursor> event_cursors;
  std::vector<EncodedCopy> scratch;
  std::vector<udp::ServerEvent> received;

  // The client looked up last: visibility is set for many entities of one client in a row.
  uint64_t last_client_id = kServerClientId;
  ClientState* last_client = nullptr;

  ClientState* client(uint64_t id) {
    if (last_client && last_client_id == id) return last_client;
    auto it = clients.find(id);
    if (it == clients.end()) return nullptr;
    last_client_id = id;
    last_client = &it->second;
    return last_client;
  }
  void forget_client(uint64_t id) {
    clients.erase(id);
    std::erase(client_order, id);
    last_client = nullptr;
  }

  const CachedEntity* cached(Entity e) const {
    return e.index < cache.size() && cache[e.index].entity == e && !e.is_null() ? &cache[e.index] : nullptr;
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
  if (entity.is_null()) return;
  ClientState* client = impl_->client(client_id);
  if (!client) return;
  if (visible) {
    if (!client->is_hidden(entity)) return;
    client->forget_hidden(entity);
  } else {
    uint32_t& slot = slot_at(client->hidden, entity.index);
    // Generations only grow: a newer one in the slot means this entity is gone already.
    if (slot >= entity.generation) return;
    if (slot == 0) ++client->hidden_count;  // otherwise it named an entity of that index now gone
    slot = entity.generation;
  }
  if (client->caught_up) client->visibility_changes.push_back(entity);
}

bool ReplicationServer::is_visible(uint64_t client_id, Entity entity) const {
  ClientState* client = impl_->client(client_id);
  return client && !client->is_hidden(entity);
}

std::size_t ReplicationServer::hidden_entities(uint64_t client_id) const {
  ClientState* client = impl_->client(client_id);
  return client ? client->hidden_count : 0;
}

uint64_t ReplicationServer::connection(uint64_t client_id) const {
  ClientState* client = impl_->client(client_id);
  return client ? client->connection : 0;
}

const std::vector<uint64_t>& ReplicationServer::clients() const { return impl_->client_order; }
bool ReplicationServer::is_connected(uint64_t client_id) const { return impl_->clients.contains(client_id); }
uint64_t ReplicationServer::tick() const { return impl_->tick; }
const ReplicationServer::Stats& ReplicationServer::stats() const { return impl_->stats; }

udp::ChannelLayout channel_layout(const Protocol& protocol) {
  udp::ChannelLayout layout;
  layout.server = {Delivery::ReliableOrdered, Delivery::Unreliable};
  layout.client = {Delivery::ReliableOrdered, Delivery::Unreliable};
  layout.client_limits = {0, kAckLimit};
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

void plan(ReplicationServer::Impl& impl, engine::World& world, const Protocol& protocol) {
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
  impl.watched_types = {engine::type_id<Replicated>()};
  for (const NumberedComponent& component : impl.components) {
    if (std::find(impl.watched_types.begin(), impl.watched_types.end(), component.type) == impl.watched_types.end()) {
      impl.watched_types.push_back(component.type);
    }
  }
  // Removals are logged from now on; the cache is built from the whole world at the first tick.
  impl.removal_cursors.clear();
  for (engine::TypeId type : impl.watched_types) impl.removal_cursors.push_back(world.removed_log(type).end_id());
}

// ---- Following the world ----------------------------------------------------------------------

void find_storages(ReplicationServer::Impl& impl, engine::World& world) {
  // A world keeps its storages once made: they are looked up again only while one is missing, or
  // for another world.
  if (impl.storages_of == &world && impl.storages_complete) return;
  const std::size_t count = impl.components.size();
  impl.storages.assign(count, nullptr);
  impl.storages[0] = world.find_storage<engine::Parent>();
  for (std::size_t n = 1; n < count; ++n) impl.storages[n] = impl.components[n].component->storage(world);
  impl.watched_storages.assign(impl.watched_types.size(), nullptr);
  impl.watched_storages[0] = world.find_storage<Replicated>();
  for (std::size_t t = 1; t < impl.watched_types.size(); ++t) {
    for (std::size_t n = 0; n < count; ++n) {
      if (impl.components[n].type == impl.watched_types[t]) {
        impl.watched_storages[t] = impl.storages[n];
        break;
      }
    }
  }
  impl.storages_of = &world;
  impl.storages_complete = std::find(impl.storages.begin(), impl.storages.end(), nullptr) == impl.storages.end() &&
                           std::find(impl.watched_storages.begin(), impl.watched_storages.end(), nullptr) ==
                               impl.watched_storages.end();
}

// Every frame: the entities that lost a watched component since the last frame (the logs keep an
// entry for two frames only).
void gather_removals(ReplicationServer::Impl& impl, engine::World& world) {
  for (std::size_t t = 0; t < impl.watched_types.size(); ++t) {
    engine::EventReader<Entity> reader(world.removed_log(impl.watched_types[t]), impl.removal_cursors[t]);
    for (const Entity& e : reader.read()) impl.dirty.push_back(Dirty{e, true});
  }
}

// The numbers the rules cover for an entity, ascending: a rule covers its numbers when the entity
// has all of them, and a type that an earlier rule covers is not covered again.
void cover(ReplicationServer::Impl& impl, Entity entity) {
  impl.covered.clear();
  impl.covered_types.clear();
  auto take = [&](uint16_t number) {
    const engine::TypeId type = impl.components[number].type;
    if (std::find(impl.covered_types.begin(), impl.covered_types.end(), type) != impl.covered_types.end()) return;
    impl.covered_types.push_back(type);
    impl.covered.push_back(number);
  };
  if (impl.storages[0] && impl.storages[0]->contains(entity)) take(0);
  for (const auto& rule : impl.rules) {
    bool all = !rule.empty();
    for (uint16_t number : rule) {
      if (!impl.storages[number] || !impl.storages[number]->contains(entity)) {
        all = false;
        break;
      }
    }
    if (all) {
      for (uint16_t number : rule) take(number);
    }
  }
  std::sort(impl.covered.begin(), impl.covered.end());
}

void encode_number(engine::World& world, const NumberedComponent& component, Entity entity, Bytes& out) {
  if (component.parent_link) {
    if (const auto* parent = world.get<engine::Parent>(entity)) engine::wire::encode(parent->entity, out);
    return;
  }
  component.component->encode_from(world, entity, out);
}

bool written_since(const engine::ErasedStorage* storage, Entity entity, engine::Tick since) {
  const uint32_t slot = storage->slot(entity);
  return slot != engine::kNoSlot && storage->ticks(slot).changed > since;
}

// Frees the cache record of an entity that is no longer replicated.
void drop_cached(ReplicationServer::Impl& impl, CachedEntity& record) {
  impl.gone.push_back(record.entity);
  record.entity = Entity::null();
  record.numbers.clear();
  record.ticks.clear();
}

// Reads a replicated entity again: which numbers its rules cover (when its components may have
// changed) and the values written since the last tick. Returns whether anything the clients are
// sent changed.
bool reread(ReplicationServer::Impl& impl, engine::World& world, Entity entity, bool structure, engine::Tick since) {
  CachedEntity& record = slot_at(impl.cache, entity.index);
  const bool fresh = record.entity != entity;
  if (!fresh && !structure) {
    // The same components as at the last tick: only the values written since are encoded again,
    // and kept with this tick when their bytes differ.
    bool changed = false;
    Bytes& value = impl.value;
    for (std::size_t c = 0; c < record.numbers.size(); ++c) {
      const uint16_t number = record.numbers[c];
      if (!written_since(impl.storages[number], entity, since)) continue;
      value.clear();
      encode_number(world, impl.components[number], entity, value);
      if (value == record.values[c]) continue;
      std::swap(value, record.values[c]);
      record.ticks[c] = impl.tick;
      changed = true;
    }
    return changed;
  }
  if (fresh && !record.entity.is_null()) drop_cached(impl, record);  // its index was taken again
  cover(impl, entity);
  const std::size_t count = impl.covered.size();
  bool changed = fresh || impl.covered != record.numbers;
  if (impl.next_values.size() < count) impl.next_values.resize(count);
  impl.next_ticks.resize(count);
  std::size_t p = 0;
  for (std::size_t c = 0; c < count; ++c) {
    const uint16_t number = impl.covered[c];
    while (p < record.numbers.size() && record.numbers[p] < number) ++p;
    const bool had = !fresh && p < record.numbers.size() && record.numbers[p] == number;
    Bytes& value = impl.next_values[c];
    if (had && !written_since(impl.storages[number], entity, since)) {
      std::swap(value, record.values[p]);
      impl.next_ticks[c] = record.ticks[p];
      continue;
    }
    value.clear();
    encode_number(world, impl.components[number], entity, value);
    if (had && value == record.values[p]) {
      impl.next_ticks[c] = record.ticks[p];
    } else {
      impl.next_ticks[c] = impl.tick;
      changed = true;
    }
  }
  record.entity = entity;
  record.numbers.assign(impl.covered.begin(), impl.covered.end());
  // The record's old buffers go back to the spare ones.
  if (record.values.size() < count) record.values.resize(count);
  for (std::size_t c = 0; c < count; ++c) std::swap(record.values[c], impl.next_values[c]);
  record.values.resize(count);
  record.ticks.assign(impl.next_ticks.begin(), impl.next_ticks.end());
  return changed;
}

// Brings the cache up to date at a tick: the first time from every replicated entity, then from
// the entities written, given or stripped of a watched component since the last tick. Fills
// `gone` and `touched`.
void refresh(ReplicationServer::Impl& impl, engine::World& world) {
  impl.gone.clear();
  impl.touched.clear();
  find_storages(impl, world);
  // This runs inside a system: writes made before it carry at most the tick before the world's
  // current one, and every write after it a later tick.
  const engine::Tick since = impl.scanned_through;
  impl.scanned_through = world.change_tick() - 1;
  engine::ErasedStorage* marked = impl.watched_storages[0];

  if (!impl.cache_built) {
    impl.cache_built = true;
    impl.dirty.clear();
    impl.cache.clear();
    if (!marked) return;
    marked->prepare();
    for (std::size_t i = 0; i < marked->size(); ++i) {
      const Entity e = marked->entities()[i];
      if (reread(impl, world, e, true, 0)) impl.touched.push_back(e);
    }
    return;
  }

  for (engine::ErasedStorage* storage : impl.watched_storages) {
    if (!storage) continue;
    storage->prepare();
    // The stored ticks count from the storage's epoch: `since` is counted the same way once.
    const int64_t after = static_cast<int64_t>(since) - static_cast<int64_t>(storage->epoch());
    const Entity* entities = storage->entities();
    const engine::StoredTick* changed = storage->stored_changed();
    const engine::StoredTick* added = storage->stored_added();
    const std::size_t size = storage->size();
    for (std::size_t i = 0; i < size; ++i) {
      if (int64_t{changed[i]} > after) impl.dirty.push_back(Dirty{entities[i], int64_t{added[i]} > after});
    }
  }
  std::sort(impl.dirty.begin(), impl.dirty.end(),
            [](const Dirty& a, const Dirty& b) { return a.entity.to_bits() < b.entity.to_bits(); });
  // One entry per entity, structural if any of its entries is.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < impl.dirty.size(); ++i) {
    if (kept > 0 && impl.dirty[kept - 1].entity == impl.dirty[i].entity) {
      impl.dirty[kept - 1].structure |= impl.dirty[i].structure;
    } else {
      impl.dirty[kept++] = impl.dirty[i];
    }
  }
  impl.dirty.resize(kept);

  const auto replicated = [&](Entity e) { return world.contains(e) && marked && marked->contains(e); };
  // The gone first: an index freed and taken again within one tick is both.
  for (const Dirty& d : impl.dirty) {
    if (replicated(d.entity)) continue;
    if (d.entity.index < impl.cache.size() && impl.cache[d.entity.index].entity == d.entity) {
      drop_cached(impl, impl.cache[d.entity.index]);
    }
  }
  // The cache records lie all over the heap: each is asked for a few entities ahead, then its
  // arrays, so that their loads overlap.
  constexpr std::size_t kRecordAhead = 8;
  constexpr std::size_t kArraysAhead = 4;
  for (std::size_t i = 0; i < impl.dirty.size(); ++i) {
    if (i + kRecordAhead < impl.dirty.size() && impl.dirty[i + kRecordAhead].entity.index < impl.cache.size()) {
      __builtin_prefetch(&impl.cache[impl.dirty[i + kRecordAhead].entity.index]);
    }
    if (i + kArraysAhead < impl.dirty.size() && impl.dirty[i + kArraysAhead].entity.index < impl.cache.size()) {
      const CachedEntity& ahead = impl.cache[impl.dirty[i + kArraysAhead].entity.index];
      __builtin_prefetch(ahead.values.data());
      __builtin_prefetch(ahead.ticks.data());
      __builtin_prefetch(ahead.numbers.data());
    }
    const Dirty& d = impl.dirty[i];
    if (replicated(d.entity) && reread(impl, world, d.entity, d.structure, since)) impl.touched.push_back(d.entity);
  }
  impl.dirty.clear();
}

// ---- Building one client's messages -----------------------------------------------------------

void write_component(Writer& w, uint16_t number, const Bytes& value) {
  w.varint(number);
  w.varint(value.size());
  w.out().insert(w.out().end(), value.begin(), value.end());
}

void send_changes(ReplicationServer::Impl& impl, udp::UdpServer& link, ClientState& client) {
  Bytes& body = impl.body;
  body.clear();
  Writer w(body);
  w.varint(impl.tick);
  for (Section* section : {&impl.spawns, &impl.insertions, &impl.removals, &impl.despawns}) {
    w.varint(section->count);
    body.insert(body.end(), section->bytes.begin(), section->bytes.end());
  }
  std::size_t offset = 0;
  do {
    const std::size_t part = std::min(frames::kChangesPart, body.size() - offset);
    Bytes& message = impl.message;
    message.clear();
    message.push_back(frames::kChanges);
    message.push_back(offset + part == body.size() ? 1 : 0);
    message.insert(message.end(), body.begin() + static_cast<std::ptrdiff_t>(offset),
                   body.begin() + static_cast<std::ptrdiff_t>(offset + part));
    link.send(client.id, frames::kReliableChannel, message);
    impl.stats.changes_bytes += message.size();
    offset += part;
  } while (offset < body.size());
  client.changes_tick = impl.tick;
}

void send_update(ReplicationServer::Impl& impl, udp::UdpServer& link, ClientState& client, Duration now) {
  if (impl.update_count == 0) return;
  const uint64_t id = client.next_update++;
  Bytes& message = impl.message;
  message.clear();
  Writer w(message);
  w.varint(id);
  w.varint(client.changes_tick);
  w.varint(impl.tick);
  w.varint(impl.update_count);
  message.insert(message.end(), impl.update_body.begin(), impl.update_body.end());
  link.send(client.id, frames::kUnreliableChannel, message);
  impl.stats.update_bytes += message.size();
  impl.stats.values_sent += impl.update_entries.size();

  PendingUpdate pending;
  pending.id = id;
  pending.tick = impl.tick;
  pending.sent_at = now;
  if (!impl.spare_entries.empty()) {
    pending.entries = std::move(impl.spare_entries.back());
    impl.spare_entries.pop_back();
  }
  // Copied into a kept buffer, which soon holds as many as updates carry: the entries being
  // gathered keep theirs for the next update.
  pending.entries.assign(impl.update_entries.begin(), impl.update_entries.end());
  impl.update_entries.clear();
  client.pending.push_back(std::move(pending));
  impl.update_body.clear();
  impl.update_count = 0;
}

void write_despawn(ReplicationServer::Impl& impl, Entity entity) {
  Writer w(impl.despawns.bytes);
  frames::write_entity(w, entity);
  ++impl.despawns.count;
}

void forget_known(KnownEntity& known) {
  known.generation = 0;
  known.components.clear();
}

// What one client is sent of one replicated entity: a despawn when it is hidden from it, its
// spawn when the client does not hold it, else the components inserted and removed and the
// values newer than what the client acknowledged (sent again after `resend_after`).
void visit(ReplicationServer::Impl& impl, udp::UdpServer& link, ClientState& client, const CachedEntity& cached,
           Duration now) {
  const Entity entity = cached.entity;
  const uint64_t tick = impl.tick;
  KnownEntity& known = slot_at(client.known, entity.index);
  known.visited = tick;
  const bool held = known.generation == entity.generation;
  if (client.is_hidden(entity)) {
    if (held) {
      forget_known(known);
      write_despawn(impl, entity);
    }
    return;
  }
  if (!held) {
    if (known.generation != 0) {  // an entity of this index the client still holds is gone
      write_despawn(impl, Entity{entity.index, known.generation});
      forget_known(known);
    }
    known.generation = entity.generation;
    known.since = tick;
    known.components.clear();
    Writer w(impl.spawns.bytes);
    frames::write_entity(w, entity);
    w.varint(cached.numbers.size());
    for (std::size_t c = 0; c < cached.numbers.size(); ++c) {
      write_component(w, cached.numbers[c], cached.values[c]);
      known.components.push_back(KnownComponent{cached.numbers[c], cached.ticks[c], cached.ticks[c], now});
    }
    ++impl.spawns.count;
    return;
  }

  uint64_t inserted = 0, removed = 0, changed = 0;
  impl.entity_changes.clear();
  Writer change_part(impl.entity_changes);
  // A value goes when it is newer than what the client acknowledged, and either newer than what
  // it was sent or sent long enough ago.
  const auto offer = [&](KnownComponent& kc, std::size_t c, std::size_t position) {
    const uint64_t value_tick = cached.ticks[c];
    if (value_tick <= kc.acked || (value_tick <= kc.sent && now - kc.sent_at < impl.settings.resend_after)) return;
    write_component(change_part, kc.number, cached.values[c]);
    ++changed;
    if (value_tick <= kc.sent) ++impl.stats.values_sent_again;
    kc.sent = value_tick;
    kc.sent_at = now;
    impl.update_entries.push_back(
        PendingUpdate::Entry{entity, kc.number, static_cast<uint16_t>(position), value_tick});
  };
  const std::size_t count = cached.numbers.size();
  bool same = known.components.size() == count;
  for (std::size_t c = 0; same && c < count; ++c) same = known.components[c].number == cached.numbers[c];
  if (same) {
    // The components the client holds are those the rules cover (the usual case): only values.
    for (std::size_t c = 0; c < count; ++c) offer(known.components[c], c, c);
  } else {
    auto& merged = impl.merged;
    merged.clear();
    impl.insert_body.clear();
    impl.remove_body.clear();
    Writer insert_part(impl.insert_body), remove_part(impl.remove_body);
    std::size_t k = 0;
    for (std::size_t c = 0; c < count; ++c) {
      const uint16_t number = cached.numbers[c];
      while (k < known.components.size() && known.components[k].number < number) {
        remove_part.varint(known.components[k].number);
        ++removed;
        ++k;
      }
      if (k < known.components.size() && known.components[k].number == number) {
        offer(known.components[k], c, merged.size());
        merged.push_back(known.components[k++]);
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
    std::swap(known.components, merged);
  }
  if (inserted) {
    Writer w(impl.insertions.bytes);
    frames::write_entity(w, entity);
    w.varint(inserted);
    impl.insertions.bytes.insert(impl.insertions.bytes.end(), impl.insert_body.begin(), impl.insert_body.end());
    ++impl.insertions.count;
  }
  if (removed) {
    Writer w(impl.removals.bytes);
    frames::write_entity(w, entity);
    w.varint(removed);
    impl.removals.bytes.insert(impl.removals.bytes.end(), impl.remove_body.begin(), impl.remove_body.end());
    ++impl.removals.count;
  }
  if (changed) {
    Writer body(impl.update_body);
    frames::write_entity(body, entity);
    body.varint(changed);
    impl.update_body.insert(impl.update_body.end(), impl.entity_changes.begin(), impl.entity_changes.end());
    ++impl.update_count;
  }
  if (known.unacknowledged()) impl.still_unacknowledged.push_back(entity);
  // Updates need only the structure sent before this tick: each goes out as soon as it is full,
  // and the last one before this tick's CHANGES, so that none waits for it.
  if (impl.update_body.size() >= frames::kUpdateBudget) send_update(impl, link, client, now);
}

// Drops hidden entries of entities that are gone, once they are many: the entries of replicated
// entities go with their despawn, these are entities hidden without ever being replicated.
void prune_hidden(ClientState& client, engine::World& world) {
  if (client.hidden_count <= std::max<std::size_t>(64, 2 * client.hidden_pruned_to)) return;
  for (uint32_t index = 0; index < client.hidden.size(); ++index) {
    const uint32_t generation = client.hidden[index];
    if (generation != 0 && !world.contains(Entity{index, generation})) {
      client.hidden[index] = 0;
      --client.hidden_count;
    }
  }
  client.hidden_pruned_to = client.hidden_count;
}

void replicate_to(ReplicationServer::Impl& impl, engine::World& world, udp::UdpServer& link, ClientState& client,
                  Duration now) {
  const uint64_t tick = impl.tick;
  for (Section* section : {&impl.spawns, &impl.insertions, &impl.removals, &impl.despawns}) section->clear();
  impl.update_body.clear();
  impl.update_count = 0;
  impl.update_entries.clear();
  impl.still_unacknowledged.clear();

  for (Entity entity : impl.gone) {
    if (KnownEntity* known = client.known_entity(entity)) {
      forget_known(*known);
      write_despawn(impl, entity);
    }
  }
  prune_hidden(client, world);

  if (client.caught_up) {
    // What changed: in the world, in what this client may see, and what it has not acknowledged.
    impl.visits.clear();
    impl.visits.insert(impl.visits.end(), impl.touched.begin(), impl.touched.end());
    impl.visits.insert(impl.visits.end(), client.visibility_changes.begin(), client.visibility_changes.end());
    impl.visits.insert(impl.visits.end(), client.unacknowledged.begin(), client.unacknowledged.end());
    // The client's records of the entities, a few ahead (see refresh).
    constexpr std::size_t kKnownAhead = 8;
    constexpr std::size_t kComponentsAhead = 4;
    const std::vector<Entity>& visits = impl.visits;
    for (std::size_t i = 0; i < visits.size(); ++i) {
      if (i + kKnownAhead < visits.size()) {
        const uint32_t index = visits[i + kKnownAhead].index;
        if (index < client.known.size()) __builtin_prefetch(&client.known[index]);
        if (index < client.hidden.size()) __builtin_prefetch(&client.hidden[index]);
      }
      if (i + kComponentsAhead < visits.size() && visits[i + kComponentsAhead].index < client.known.size()) {
        __builtin_prefetch(client.known[visits[i + kComponentsAhead].index].components.data(), 1);
      }
      const Entity entity = visits[i];
      const CachedEntity* cached = impl.cached(entity);
      if (!cached) continue;
      if (entity.index < client.known.size() && client.known[entity.index].visited == tick) continue;
      visit(impl, link, client, *cached, now);
    }
  } else {
    // Everything: what the client still holds of entities gone since, then every replicated
    // entity in spawn order.
    for (uint32_t index = 0; index < client.known.size(); ++index) {
      KnownEntity& known = client.known[index];
      if (known.generation == 0) continue;
      const Entity entity{index, known.generation};
      if (impl.cached(entity)) continue;
      forget_known(known);
      write_despawn(impl, entity);
    }
    if (engine::ErasedStorage* marked = impl.watched_storages[0]) {
      marked->prepare();
      for (std::size_t i = 0; i < marked->size(); ++i) {
        if (const CachedEntity* cached = impl.cached(marked->entities()[i])) visit(impl, link, client, *cached, now);
      }
    }
    client.caught_up = true;
  }
  client.visibility_changes.clear();
  std::swap(client.unacknowledged, impl.still_unacknowledged);

  send_update(impl, link, client, now);
  if (impl.spawns.count || impl.insertions.count || impl.removals.count || impl.despawns.count) {
    send_changes(impl, link, client);
  }
}

// A client not served at this tick (it has no player): it learns nothing of what changed, so it
// is brought up to date from everything once it is served again.
void skip(ClientState& client) {
  client.caught_up = false;
  client.visibility_changes.clear();
  client.unacknowledged.clear();
}

// ---- Acknowledgements -------------------------------------------------------------------------

void acknowledge(ClientState& client, uint64_t update_id) {
  if (client.pending.empty() || update_id < client.pending.front().id || update_id > client.pending.back().id) return;
  PendingUpdate& pending = client.pending[update_id - client.pending.front().id];
  if (pending.acknowledged) return;
  pending.acknowledged = true;
  // The known entities and their components lie all over the heap, and an update lists many of
  // them: each entry's places are asked for a few entries ahead (the entity first, then the
  // component where it was sent), so that their loads overlap instead of waiting one by one.
  const std::vector<PendingUpdate::Entry>& entries = pending.entries;
  constexpr std::size_t kEntityAhead = 16;
  constexpr std::size_t kComponentAhead = 8;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + kEntityAhead < entries.size() && entries[i + kEntityAhead].entity.index < client.known.size()) {
      __builtin_prefetch(&client.known[entries[i + kEntityAhead].entity.index]);
    }
    if (i + kComponentAhead < entries.size()) {
      const PendingUpdate::Entry& ahead = entries[i + kComponentAhead];
      const KnownEntity* known = client.known_entity(ahead.entity);
      if (known && !known->components.empty()) {
        __builtin_prefetch(&known->components[std::min<std::size_t>(ahead.position, known->components.size() - 1)], 1);
      }
    }
    const PendingUpdate::Entry& entry = entries[i];
    KnownEntity* known = client.known_entity(entry.entity);
    if (!known || known->since > pending.tick) continue;
    auto& components = known->components;
    // Where it was when sent, unless the entity's components changed since.
    auto kc = components.begin() + std::min<std::ptrdiff_t>(entry.position, std::ssize(components));
    if (kc == components.end() || kc->number != entry.number) {
      kc = std::lower_bound(components.begin(), components.end(), entry.number,
                            [](const KnownComponent& c, uint16_t n) { return c.number < n; });
    }
    // A late acknowledgement of an older update never lowers what a newer one acknowledged.
    if (kc != components.end() && kc->number == entry.number) kc->acked = std::max(kc->acked, entry.value_tick);
  }
}

// Drops the updates acknowledged or older than `timeout` from the front; their entry buffers are
// kept for the next updates.
void expire_pending(ReplicationServer::Impl& impl, ClientState& client, Duration now, Duration timeout) {
  while (!client.pending.empty()) {
    PendingUpdate& front = client.pending.front();
    if (!front.acknowledged && now - front.sent_at <= timeout) break;
    front.entries.clear();
    impl.spare_entries.push_back(std::move(front.entries));
    client.pending.pop_front();
  }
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
  if (message.channel == frames::kUnreliableChannel) {
    // An ACK: each id comes in a few of them in a row (they travel unreliably), so an id already
    // taken is nothing new.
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
  plan(impl, world, *protocol);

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
        current.forget_client(event.client_id);
        current.clients[event.client_id].id = event.client_id;
        current.clients[event.client_id].connection = ++current.connections;
        current.client_order.push_back(event.client_id);
        world.trigger(ClientConnected{event.client_id});
        break;
      case udp::ServerEvent::Kind::Disconnected:
        if (current.clients.contains(event.client_id)) {
          current.forget_client(event.client_id);
          world.trigger(ClientDisconnected{event.client_id, std::string(udp::close_text(event.close))});
        }
        break;
      case udp::ServerEvent::Kind::Message:
        handle_client_message(world, *server, *transport->server, *protocol, event, now);
        break;
    }
  }
  // Hand the buffer back, with its capacity, for the next frame.
  events.clear();
  if (auto* still = world.resource_ptr<ReplicationServer>()) still->impl().received = std::move(events);
}

void collect_server_events(ReplicationServer::Impl& impl, engine::World& world, Protocol& protocol) {
  auto& channels = protocol.server_events;
  impl.event_cursors.resize(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const EventChannel& channel = channels[i].entry;
    impl.scratch.clear();
    channel.collect_encoded(world, impl.event_cursors[i], impl.scratch);
    for (EncodedCopy& copy : impl.scratch) {
      if (copy.mode.kind == SendMode::Kind::Direct) {
        ClientState* client = copy.mode.client_id == kServerClientId ? nullptr : impl.client(copy.mode.client_id);
        if (client) client->events.push_back(OutgoingEvent{channel.channel, std::move(copy.bytes)});
        continue;
      }
      for (uint64_t id : impl.client_order) {
        if (copy.mode.reaches(id)) impl.client(id)->events.push_back(OutgoingEvent{channel.channel, copy.bytes});
      }
    }
  }
}

// The client's events, one message per channel holding that channel's events in order: the
// CHANGES tick they need first (the same for all), then each event's length and bytes. Only where
// the next event would take a message past its channel's budget does a new one start.
void send_events(ReplicationServer::Impl& impl, udp::UdpServer& link, ClientState& client, const Protocol& protocol) {
  auto& events = client.events;
  if (events.empty()) return;
  // A channel's events of one update lie together, but those held from updates without a tick
  // come first: gather each channel's, keeping their order.
  const auto by_channel = [](const OutgoingEvent& a, const OutgoingEvent& b) { return a.channel < b.channel; };
  if (!std::is_sorted(events.begin(), events.end(), by_channel)) std::stable_sort(events.begin(), events.end(), by_channel);

  Bytes& message = impl.message;
  std::size_t channel = 0;  // of the message being filled; none before the first event
  std::size_t budget = 0;
  const auto send = [&] {
    link.send(client.id, channel, message);
    impl.stats.event_bytes += message.size();
  };
  for (const OutgoingEvent& event : events) {
    const std::size_t length = event.bytes->size();
    if (event.channel != channel || message.size() + frames::kLengthRoom + length > budget) {
      if (channel != 0) send();
      channel = event.channel;
      budget = frames::events_budget(protocol.server_events[channel - kLayerChannels].entry.delivery);
      message.clear();
      Writer(message).varint(client.changes_tick);
    }
    Writer(message).varint(length);
    message.insert(message.end(), event.bytes->begin(), event.bytes->end());
  }
  send();
  events.clear();
}

void send_to_clients(engine::World& world) {
  auto* transport = world.resource_ptr<UdpServerTransport>();
  auto* server = world.resource_ptr<ReplicationServer>();
  auto* protocol = world.resource_ptr<Protocol>();
  if (!server || !protocol) return;
  ReplicationServer::Impl& impl = server->impl();
  if (!transport || !transport->server) {
    // Not serving: what the cache holds goes stale; it is built again when serving starts.
    impl.cache_built = false;
    impl.dirty.clear();
    return;
  }
  plan(impl, world, *protocol);
  gather_removals(impl, world);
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
  refresh(impl, world);
  for (uint64_t id : impl.client_order) {
    ClientState& client = impl.clients[id];
    for (Entity entity : impl.gone) client.forget_hidden(entity);
    expire_pending(impl, client, now, impl.settings.ack_timeout);
    if (admitted(*server, world, id)) {
      replicate_to(impl, world, *transport->server, client, now);
    } else {
      skip(client);
    }
    send_events(impl, *transport->server, client, *protocol);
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
