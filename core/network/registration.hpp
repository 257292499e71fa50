#pragma once
// Registering the protocol: every feature plugin registers its own client events, server events
// and replication rules, in its own order, and GamePlugin builds the plugins in one fixed order.
// The Protocol resource keeps the resulting global order per list; an event's channel is its
// position plus the layer's two channels, so client and server agree only when both registered
// exactly the same (compare with the tables of protocol.hpp).
//
//   add_client_event<Melee>(app, Delivery::Unreliable);   // read on the server as FromClient<Melee>
//   add_server_event<LevelUp>(app);                        // written as ToClients<LevelUp>
//   replicate<Dead>(app);
//   replicate_group<Player, PlayerName, PlayerXP, PlayerEmail, PlayerTeam>(app);
//
// Registering an event also registers its engine events: T and FromClient<T> for a client event,
// T and ToClients<T> for a server event. Registering the same event type again changes nothing;
// rules are a plain list, so a component may be named by two rules.
//
// Each registration also keeps the wire codec of its record (engine/wire): the transport encodes
// and decodes a channel's events, and each replicated component by its number, through the
// type-erased entries below (see wire.hpp). A record without a wire form does not compile here.

#include <algorithm>
#include <any>
#include <cstddef>
#include <cstdint>
#include <concepts>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/network/entity_map.hpp"
#include "core/network/events.hpp"
#include "core/network/protocol.hpp"
#include "core/network/replication.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/events.hpp"
#include "engine/ecs/registry.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/wire/codec.hpp"

namespace mechanics_core::network {

// The result of decoding one value off the wire: the record (a T of its channel or component,
// type-erased), or why its bytes were refused.
using Decoded = engine::Expected<std::any, engine::wire::Error>;

// One copy of a server event as written, type-erased (the event is a T of its channel).
struct SentCopy {
  std::string_view name;  // the event's protocol name
  SendMode mode;
  std::any event;
};

// One copy of a server event as it travels: where it goes, and its encoded bytes (copies of one
// event written one after the other share them).
struct EncodedCopy {
  SendMode mode;
  std::shared_ptr<const engine::wire::Bytes> bytes;
};

// Where collecting one server event's encoded copies left off: the cursor into its queue, and what
// the event kind keeps between collects (the encodings of the values it collected last, so that a
// value sent again unchanged is not encoded again).
struct EncodedCursor {
  uint64_t cursor = 0;
  std::shared_ptr<void> memo;
};

// One event kind of one direction, with what the layer needs to move it without knowing its type.
struct EventChannel {
  std::string_view name;  // the protocol name, as in protocol.hpp
  Delivery delivery = Delivery::ReliableOrdered;
  std::size_t channel = 0;
  // Delivers the copies written since `cursor` to this program's own side: a client event as
  // FromClient<T> from client 0, a server event as a plain T when its send mode reaches client 0.
  void (*deliver_locally)(engine::World& world, uint64_t& cursor) = nullptr;
  // Server events: appends the copies written since `cursor`, oldest first.
  void (*collect_sent)(engine::World& world, uint64_t& cursor, std::vector<SentCopy>& out) = nullptr;
  // Server events: the same, encoded, for sending; equal copies written one after the other (one
  // event sent to several clients) are encoded once, and so are copies equal to one of the last
  // collect's (a status sent unchanged at every step).
  void (*collect_encoded)(engine::World& world, EncodedCursor& from, std::vector<EncodedCopy>& out) = nullptr;
  // The debug text of an event held by a SentCopy of this channel.
  std::string (*debug_text)(const std::any& event) = nullptr;

  // The wire. Appends the encoded event held by `event`; false (nothing appended) when it holds
  // no event of this channel.
  bool (*encode)(const std::any& event, engine::wire::Bytes& out) = nullptr;
  // Decodes one whole message of this channel. Client events are taken only with finite numbers.
  Decoded (*decode)(std::span<const uint8_t> message) = nullptr;
  // Hands a decoded event to this program: a client event as FromClient<T> from `client_id` (on
  // the server), a server event as a plain T (on a client, where `client_id` is not used). False
  // when `event` holds no event of this channel.
  bool (*receive)(engine::World& world, std::any&& event, uint64_t client_id) = nullptr;
  // Client events: appends the events this program wrote since `cursor`, oldest first (a client
  // sends them).
  void (*collect_written)(engine::World& world, uint64_t& cursor, std::vector<std::any>& out) = nullptr;
  // The shape of the event's wire form, for the protocol fingerprint.
  std::string (*layout)() = nullptr;
};

// One replicated component as the wire numbers it, with its codec.
struct ReplicatedComponent {
  std::string_view name;  // the protocol name, as in protocol.hpp
  std::size_t number = 0;
  // Appends the encoded value held by `value`; false when it holds no value of this component.
  bool (*encode)(const std::any& value, engine::wire::Bytes& out) = nullptr;
  // Appends the encoded component of `entity`; false (nothing appended) when the entity lacks it.
  bool (*encode_from)(const engine::World& world, engine::Entity entity, engine::wire::Bytes& out) = nullptr;
  // Decodes one value at the reader's position; the reader stays after it (the framing around
  // component values is the transport's).
  Decoded (*decode)(engine::wire::Reader& reader) = nullptr;
  // Inserts (or replaces) a decoded value on `entity`; false when the entity does not exist or
  // `value` holds no value of this component.
  bool (*insert)(engine::World& world, engine::Entity entity, std::any&& value) = nullptr;
  // Removes the component; false when the entity or the component does not exist.
  bool (*remove)(engine::World& world, engine::Entity entity) = nullptr;
  std::string (*layout)() = nullptr;

  // What the replication layer needs besides the codec: the component's type, to send a
  // component that two matching rules name only once; its storage, whose change ticks say which
  // values to encode again; and the rewriting of the entities a decoded value refers to, from the
  // server's to the client's own (`holds_entities`: whether the type can refer to any at all).
  engine::TypeId type = 0;
  engine::ErasedStorage* (*storage)(engine::World& world) = nullptr;
  void (*map_entities)(std::any& value, const std::function<engine::Entity(engine::Entity)>& map) = nullptr;
  bool holds_entities = false;
};

struct RegisteredRule {
  RuleKind kind = RuleKind::Single;
  std::vector<std::string_view> components;  // protocol names, in group order
  std::vector<std::size_t> numbers;          // their component numbers, in the same order
};

// The replication layer numbers its own component (the parent link of child entities) first.
inline constexpr std::size_t kLayerComponents = 1;

// Resource: the protocol as this app registered it.
struct Protocol {
  engine::Registry<EventChannel> client_events;
  engine::Registry<EventChannel> server_events;
  std::vector<RegisteredRule> rules;
  // Every component registration in order, number kLayerComponents first: a component named by
  // two rules has two numbers.
  std::vector<ReplicatedComponent> components;
};

namespace detail {

template <class T>
void deliver_client_event(engine::World& world, uint64_t& cursor) {
  auto* written = world.resource_ptr<engine::Events<T>>();
  auto* received = world.resource_ptr<engine::Events<FromClient<T>>>();
  if (!written || !received) return;
  engine::EventReader<T> reader(*written, cursor);
  for (const T& event : reader.read()) received->send(FromClient<T>{kServerClientId, event});
}

// The local side is client 0: broadcasts reach it, and copies addressed to it.
constexpr bool reaches_local_side(const SendMode& mode) {
  switch (mode.kind) {
    case SendMode::Kind::Broadcast: return true;
    case SendMode::Kind::BroadcastExcept: return mode.client_id != kServerClientId;
    case SendMode::Kind::Direct: break;
  }
  return mode.client_id == kServerClientId;
}

template <class T>
void deliver_server_event(engine::World& world, uint64_t& cursor) {
  auto* sent = world.resource_ptr<engine::Events<ToClients<T>>>();
  auto* received = world.resource_ptr<engine::Events<T>>();
  if (!sent || !received) return;
  engine::EventReader<ToClients<T>> reader(*sent, cursor);
  for (const ToClients<T>& copy : reader.read()) {
    if (reaches_local_side(copy.mode)) received->send(copy.event);
  }
}

template <class T>
void collect_server_event(engine::World& world, uint64_t& cursor, std::vector<SentCopy>& out) {
  auto* sent = world.resource_ptr<engine::Events<ToClients<T>>>();
  if (!sent) return;
  engine::EventReader<ToClients<T>> reader(*sent, cursor);
  for (const ToClients<T>& copy : reader.read()) {
    out.push_back(SentCopy{engine::reflect::type_name_of<T>(), copy.mode, std::any(copy.event)});
  }
}

// The distinct values of one event kind in the last collect, with their encodings; at most kMost
// of them (the copies of a flood of distinct values are simply encoded).
template <class T>
struct EncodedMemo {
  static constexpr std::size_t kMost = 64;
  struct Entry {
    T value;
    std::shared_ptr<const engine::wire::Bytes> bytes;
    uint64_t collect = 0;  // the last collect that had this value
  };
  std::vector<Entry> entries;
  uint64_t collects = 0;
};

template <class T>
void collect_encoded_server_event(engine::World& world, EncodedCursor& from, std::vector<EncodedCopy>& out) {
  auto* sent = world.resource_ptr<engine::Events<ToClients<T>>>();
  if (!sent) return;
  engine::EventReader<ToClients<T>> reader(*sent, from.cursor);
  if constexpr (std::equality_comparable<T>) {
    if (!from.memo) from.memo = std::make_shared<EncodedMemo<T>>();
    auto& memo = *static_cast<EncodedMemo<T>*>(from.memo.get());
    const uint64_t collect = ++memo.collects;
    const T* previous = nullptr;
    std::shared_ptr<const engine::wire::Bytes> bytes;
    for (const ToClients<T>& copy : reader.read()) {
      if (!previous || !(*previous == copy.event)) {
        auto found = std::find_if(memo.entries.begin(), memo.entries.end(),
                                  [&](const typename EncodedMemo<T>::Entry& e) { return e.value == copy.event; });
        if (found != memo.entries.end()) {
          found->collect = collect;
          bytes = found->bytes;
        } else {
          auto encoded = std::make_shared<engine::wire::Bytes>();
          engine::wire::encode(copy.event, *encoded);
          bytes = std::move(encoded);
          if (memo.entries.size() < EncodedMemo<T>::kMost) memo.entries.push_back({copy.event, bytes, collect});
        }
      }
      previous = &copy.event;
      out.push_back(EncodedCopy{copy.mode, bytes});
    }
    std::erase_if(memo.entries, [&](const typename EncodedMemo<T>::Entry& e) { return e.collect != collect; });
  } else {
    for (const ToClients<T>& copy : reader.read()) {
      auto encoded = std::make_shared<engine::wire::Bytes>();
      engine::wire::encode(copy.event, *encoded);
      out.push_back(EncodedCopy{copy.mode, std::move(encoded)});
    }
  }
}

template <class T>
std::string debug_text_of(const std::any& event) {
  const T* value = std::any_cast<T>(&event);
  return value ? engine::debug_string(*value) : std::string();
}

template <class T>
bool encode_held(const std::any& value, engine::wire::Bytes& out) {
  const T* held = std::any_cast<T>(&value);
  if (!held) return false;
  engine::wire::encode(*held, out);
  return true;
}

template <class T, engine::wire::Options kOptions>
Decoded decode_message(std::span<const uint8_t> message) {
  auto decoded = engine::wire::decode<T>(message, kOptions);
  if (!decoded) return decoded.error();
  return std::any(std::move(decoded).value());
}

// What a client sends is outside input: its numbers must be finite.
inline constexpr engine::wire::Options kFromClients{.finite_floats_only = true};
inline constexpr engine::wire::Options kFromServer{};

template <class T>
bool receive_client_event(engine::World& world, std::any&& event, uint64_t client_id) {
  T* held = std::any_cast<T>(&event);
  if (!held) return false;
  return world.send_event(FromClient<T>{client_id, std::move(*held)});
}

template <class T>
bool receive_server_event(engine::World& world, std::any&& event, uint64_t) {
  T* held = std::any_cast<T>(&event);
  if (!held) return false;
  return world.send_event(std::move(*held));
}

template <class T>
void collect_written_event(engine::World& world, uint64_t& cursor, std::vector<std::any>& out) {
  auto* written = world.resource_ptr<engine::Events<T>>();
  if (!written) return;
  engine::EventReader<T> reader(*written, cursor);
  for (const T& event : reader.read()) out.emplace_back(event);
}

template <class C>
bool encode_component_of(const engine::World& world, engine::Entity entity, engine::wire::Bytes& out) {
  const C* component = world.get<C>(entity);
  if (!component) return false;
  engine::wire::encode(*component, out);
  return true;
}

template <class C>
Decoded decode_component(engine::wire::Reader& reader) {
  C value{};
  if (!engine::wire::read(reader, value)) return reader.error();
  return std::any(std::move(value));
}

template <class C>
bool insert_component(engine::World& world, engine::Entity entity, std::any&& value) {
  C* held = std::any_cast<C>(&value);
  return held && world.insert(entity, std::move(*held));
}

template <class C>
bool remove_component(engine::World& world, engine::Entity entity) {
  return world.remove<C>(entity);
}

template <class C>
engine::ErasedStorage* storage_of(engine::World& world) {
  return world.find_storage<C>();
}

template <class C>
void map_component_entities(std::any& value, const std::function<engine::Entity(engine::Entity)>& map) {
  if (C* held = std::any_cast<C>(&value)) map_entities(*held, map);
}

// Fails the build of a protocol record that has no wire form, naming the field at fault.
template <class T>
constexpr void require_wire_form() {
  static_assert(engine::wire::Encodable<T>, "a network event or replicated component needs a wire form");
}

template <class C>
std::size_t add_component(Protocol& protocol) {
  require_wire_form<C>();
  const std::size_t number = protocol.components.size() + kLayerComponents;
  protocol.components.push_back(ReplicatedComponent{
      .name = engine::reflect::type_name_of<C>(),
      .number = number,
      .encode = &encode_held<C>,
      .encode_from = &encode_component_of<C>,
      .decode = &decode_component<C>,
      .insert = &insert_component<C>,
      .remove = &remove_component<C>,
      .layout = &engine::wire::layout<C>,
      .type = engine::type_id<C>(),
      .storage = &storage_of<C>,
      .map_entities = &map_component_entities<C>,
      .holds_entities = network::holds_entities<C>(),
  });
  return number;
}

inline std::size_t next_channel(const engine::Registry<EventChannel>& list, std::string_view name) {
  std::size_t channel = channel_of(list.size());
  if (channel >= kMaxChannels) {
    throw engine::BuildError(fmt::format("event {} needs channel {}: a direction holds at most {} channels", name,
                                         channel, kMaxChannels));
  }
  return channel;
}

}  // namespace detail

inline Protocol& protocol_of(engine::App& app) { return app.world().init_resource<Protocol>(); }

template <class T>
void add_client_event(engine::App& app, Delivery delivery) {
  app.add_event<T>();
  app.add_event<FromClient<T>>();
  auto& list = protocol_of(app).client_events;
  if (list.template contains<T>()) return;
  constexpr std::string_view name = engine::reflect::type_name_of<T>();
  detail::require_wire_form<T>();
  list.template add<T>(EventChannel{
      .name = name,
      .delivery = delivery,
      .channel = detail::next_channel(list, name),
      .deliver_locally = &detail::deliver_client_event<T>,
      .encode = &detail::encode_held<T>,
      .decode = &detail::decode_message<T, detail::kFromClients>,
      .receive = &detail::receive_client_event<T>,
      .collect_written = &detail::collect_written_event<T>,
      .layout = &engine::wire::layout<T>,
  });
}

// Server events travel reliably and in order unless told otherwise.
template <class T>
void add_server_event(engine::App& app, Delivery delivery = Delivery::ReliableOrdered) {
  app.add_event<T>();
  app.add_event<ToClients<T>>();
  auto& list = protocol_of(app).server_events;
  if (list.template contains<T>()) return;
  constexpr std::string_view name = engine::reflect::type_name_of<T>();
  detail::require_wire_form<T>();
  list.template add<T>(EventChannel{
      .name = name,
      .delivery = delivery,
      .channel = detail::next_channel(list, name),
      .deliver_locally = &detail::deliver_server_event<T>,
      .collect_sent = &detail::collect_server_event<T>,
      .collect_encoded = &detail::collect_encoded_server_event<T>,
      .debug_text = &detail::debug_text_of<T>,
      .encode = &detail::encode_held<T>,
      .decode = &detail::decode_message<T, detail::kFromServer>,
      .receive = &detail::receive_server_event<T>,
      .layout = &engine::wire::layout<T>,
  });
}

// A single rule: C is sent for every replicated entity that has it.
template <class C>
void replicate(engine::App& app) {
  Protocol& protocol = protocol_of(app);
  const std::size_t number = detail::add_component<C>(protocol);
  protocol.rules.push_back(RegisteredRule{RuleKind::Single, {engine::reflect::type_name_of<C>()}, {number}});
}

// A group rule: the components are sent together, for replicated entities that have all of them.
template <class... C>
  requires(sizeof...(C) > 1)
void replicate_group(engine::App& app) {
  Protocol& protocol = protocol_of(app);
  RegisteredRule rule{RuleKind::Group, {engine::reflect::type_name_of<C>()...}, {}};
  (rule.numbers.push_back(detail::add_component<C>(protocol)), ...);
  protocol.rules.push_back(std::move(rule));
}

}  // namespace mechanics_core::network
