#pragma once
// The recorder of sent server events, for tests: every copy written through a ServerEventWriter,
// in the order written within each kind, with its send mode, its value and the fixed-step time.
// It records at the end of every fixed step and in Last, so add it after the plugins whose
// events it records; within one fixed step, kinds follow their channel order.
//
//   app.add_plugins(GamePlugin{}, RecordSentEventsPlugin{});
//   ...
//   for (const auto& sent : app.world().resource<SentEvents>().entries) ...
//   std::vector<GameStateEvent> states = app.world().resource<SentEvents>().events_of<GameStateEvent>();

#include <any>
#include <string>
#include <string_view>
#include <vector>

#include "core/network/events.hpp"
#include "core/network/replication.hpp"
#include "engine/app/app.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"

namespace mechanics_core::network {

struct SentEvent {
  std::string_view name;  // the event's protocol name
  SendMode mode;
  std::any event;
  std::string text;  // its debug text: "GameStateEvent(Live(1, 0))"
  engine::Duration at;  // the fixed-step clock when recorded

  template <class T>
  const T* as() const {
    return std::any_cast<T>(&event);
  }
};

// Resource: what was sent so far.
struct SentEvents {
  std::vector<SentEvent> entries;

  // The copies of one kind, in order.
  template <class T>
  std::vector<ToClients<T>> copies_of() const {
    std::vector<ToClients<T>> out;
    for (const SentEvent& sent : entries) {
      if (const T* event = sent.as<T>()) out.push_back(ToClients<T>{sent.mode, *event});
    }
    return out;
  }
  template <class T>
  std::vector<T> events_of() const {
    std::vector<T> out;
    for (const SentEvent& sent : entries) {
      if (const T* event = sent.as<T>()) out.push_back(*event);
    }
    return out;
  }
  void clear() { entries.clear(); }
};

struct RecordSentEventsPlugin {
  void build(engine::App& app);
};

}  // namespace mechanics_core::network
