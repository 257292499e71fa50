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

#include <any>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/network/events.hpp"
#include "core/network/protocol.hpp"
#include "core/network/replication.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/events.hpp"
#include "engine/ecs/registry.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::network {

// One copy of a server event as written, type-erased (the event is a T of its channel).
struct SentCopy {
  std::string_view name;  // the event's protocol name
  SendMode mode;
  std::any event;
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
  // The debug text of an event held by a SentCopy of this channel.
  std::string (*debug_text)(const std::any& event) = nullptr;
};

struct RegisteredRule {
  RuleKind kind = RuleKind::Single;
  std::vector<std::string_view> components;  // protocol names, in group order
};

// Resource: the protocol as this app registered it.
struct Protocol {
  engine::Registry<EventChannel> client_events;
  engine::Registry<EventChannel> server_events;
  std::vector<RegisteredRule> rules;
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

template <class T>
std::string debug_text_of(const std::any& event) {
  const T* value = std::any_cast<T>(&event);
  return value ? engine::debug_string(*value) : std::string();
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
  list.template add<T>(EventChannel{name, delivery, detail::next_channel(list, name),
                                    &detail::deliver_client_event<T>, nullptr, nullptr});
}

// Server events travel reliably and in order unless told otherwise.
template <class T>
void add_server_event(engine::App& app, Delivery delivery = Delivery::ReliableOrdered) {
  app.add_event<T>();
  app.add_event<ToClients<T>>();
  auto& list = protocol_of(app).server_events;
  if (list.template contains<T>()) return;
  constexpr std::string_view name = engine::reflect::type_name_of<T>();
  list.template add<T>(EventChannel{name, delivery, detail::next_channel(list, name),
                                    &detail::deliver_server_event<T>, &detail::collect_server_event<T>,
                                    &detail::debug_text_of<T>});
}

// A single rule: C is sent for every replicated entity that has it.
template <class C>
void replicate(engine::App& app) {
  protocol_of(app).rules.push_back(RegisteredRule{RuleKind::Single, {engine::reflect::type_name_of<C>()}});
}

// A group rule: the components are sent together, for replicated entities that have all of them.
template <class... C>
  requires(sizeof...(C) > 1)
void replicate_group(engine::App& app) {
  protocol_of(app).rules.push_back(RegisteredRule{RuleKind::Group, {engine::reflect::type_name_of<C>()...}});
}

}  // namespace mechanics_core::network
