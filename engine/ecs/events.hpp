#pragma once
// Event parameters and the event registry.
//
//   void handle_kills(EventReader<KillEvent> kills) { for (const KillEvent& kill : kills.read()) ... }
//   void announce(EventWriter<ChatMessage> chat) { chat.send({...}); }
//
// Each reader instance keeps its own position: it sees each event once, in write order, and may
// stop midway (next() takes one event at a time), leaving the rest for its next run. Types are
// registered with add_event (App::add_event); a system that uses an unregistered type fails the
// build when the app finishes building.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "engine/ecs/event_queue.hpp"
#include "engine/ecs/registry.hpp"
#include "engine/ecs/system_param.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

template <class T>
class EventReader {
 public:
  EventReader(const Events<T>& events, uint64_t& cursor) : events_(&events), cursor_(&cursor) {}

  // The next unread event, or nullptr; advances by one.
  const T* next() {
    skip_dropped();
    if (*cursor_ == events_->end_id()) return nullptr;
    return &events_->at((*cursor_)++);
  }

  // Walks the unread events in order; each counts as read once the loop reaches it, so a loop
  // that breaks leaves the events after the current one for the next run.
  class Iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    explicit Iterator(EventReader* reader) : reader_(reader), current_(reader->next()) {}
    const T& operator*() const { return *current_; }
    const T* operator->() const { return current_; }
    Iterator& operator++() {
      current_ = reader_->next();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.current_ == nullptr; }

   private:
    EventReader* reader_ = nullptr;
    const T* current_ = nullptr;
  };
  struct Range {
    EventReader* reader;
    Iterator begin() const { return Iterator(reader); }
    std::default_sentinel_t end() const { return {}; }
  };
  Range read() { return Range{this}; }

  std::size_t len() const {
    uint64_t from = std::max(*cursor_, events_->first_id());
    return static_cast<std::size_t>(events_->end_id() - from);
  }
  bool is_empty() const { return len() == 0; }
  // Marks every unread event read.
  void clear() { *cursor_ = events_->end_id(); }
  // Whether events this reader had not read yet were dropped (it did not run for a while).
  bool missed() const { return *cursor_ < events_->first_id(); }

 private:
  void skip_dropped() { *cursor_ = std::max(*cursor_, events_->first_id()); }

  const Events<T>* events_;
  uint64_t* cursor_;
};

template <class T>
class EventWriter {
 public:
  explicit EventWriter(Events<T>& events) : events_(&events) {}
  void send(T event) { events_->send(std::move(event)); }

 private:
  Events<T>* events_;
};

// One entry of the app's event registry.
struct EventInfo {
  EventOptions options;
  // Updates the queue (binding it to `live` first) and says whether it still holds events.
  bool (*update)(World&, const std::shared_ptr<bool>& live);
  // Up while the queue may hold events: raised by each send, lowered by an update that leaves the
  // queue empty. An update passes over queues whose flag is down.
  std::shared_ptr<bool> live = std::make_shared<bool>(true);
};
struct EventRegistry : Registry<EventInfo> {
  uint64_t queue_changes_seen = 0;  // World::event_queue_changes() at the last update

  // A raised flag for a new entry. The flags of the registry's entries lie side by side in a few
  // blocks, so the update that reads all of them each frame touches little memory.
  std::shared_ptr<bool> new_live_flag() {
    if (!flags_ || flags_used_ == kFlagsPerBlock) {
      flags_ = std::shared_ptr<bool[]>(new bool[kFlagsPerBlock]());
      flags_used_ = 0;
    }
    bool* flag = &flags_[flags_used_++];
    *flag = true;
    return std::shared_ptr<bool>(flags_, flag);  // keeps the block alive
  }

 private:
  static constexpr std::size_t kFlagsPerBlock = 64;
  std::shared_ptr<bool[]> flags_;
  std::size_t flags_used_ = 0;
};

// Registers event type T: its queue and its place in the registry. A second registration keeps
// the first (queue, options and position); returns whether this one was the first.
template <class T>
bool add_event(World& world, EventOptions options = {}) {
  auto& registry = world.init_resource<EventRegistry>();
  if (registry.template contains<T>()) return false;
  auto update = [](World& w, const std::shared_ptr<bool>& live) {
    auto* events = w.resource_ptr<Events<T>>();
    if (!events) return false;
    if (!events->watched_by(live)) events->watch(live);
    events->update();
    return !events->empty();
  };
  registry.template add<T>(EventInfo{options, update, registry.new_live_flag()});
  world.insert_resource(Events<T>(options));
  return true;
}

// One event update: every registered queue in registration order, then the removal logs. Queues
// nothing was sent to since they last emptied are passed over, unless a queue was inserted or
// removed since the previous update (a new queue is not yet watched).
inline void update_events(World& world) {
  if (auto* registry = world.resource_ptr<EventRegistry>()) {
    const bool every_queue = registry->queue_changes_seen != world.event_queue_changes();
    registry->queue_changes_seen = world.event_queue_changes();
    for (auto& slot : *registry) {
      EventInfo& info = slot.entry;
      if (every_queue || *info.live) *info.live = info.update(world, info.live);
    }
  }
  world.update_removed_logs();
}

namespace detail {
template <class T>
void require_event(World& world, const SystemInit& init) {
  if (!world.has_resource<Events<T>>()) {
    throw BuildError(fmt::format("system {} uses event {}, which was never registered with add_event",
                                 init.system_name, type_name<T>()));
  }
}
}  // namespace detail

template <class T>
struct SystemParam<EventReader<T>> {
  using ReadEvent = T;
  struct State {
    std::shared_ptr<uint64_t> cursor;
    TypeId queue;
  };
  static constexpr bool read_only = true;  // the position belongs to the reader
  static State init(World& world, SystemInit& init) {
    detail::require_event<T>(world, init);
    return {world.resource_ptr<Events<T>>()->add_cursor(), type_id<Events<T>>()};
  }
  static std::optional<std::string_view> missing(State& state, World& world) {
    return world.resource_slot(state.queue) ? std::nullopt : std::optional{type_name<Events<T>>()};
  }
  static EventReader<T> fetch(State& state, World& world, const SystemTicks&, const RunContext&) {
    return EventReader<T>(*world.resource_ptr<Events<T>>(state.queue), *state.cursor);
  }
};

template <class T>
struct SystemParam<EventWriter<T>> {
  using WrittenEvent = T;
  using State = TypeId;  // of the queue
  static constexpr bool read_only = false;
  static State init(World& world, SystemInit& init) {
    detail::require_event<T>(world, init);
    return type_id<Events<T>>();
  }
  static std::optional<std::string_view> missing(State queue, World& world) {
    return world.resource_slot(queue) ? std::nullopt : std::optional{type_name<Events<T>>()};
  }
  static EventWriter<T> fetch(State queue, World& world, const SystemTicks&, const RunContext&) {
    return EventWriter<T>(*world.resource_ptr<Events<T>>(queue));
  }
};

// Entities that lost component T (removed or despawned) since this reader's previous run. Entries
// live as long as events do.
template <class T>
class RemovedComponents {
 public:
  explicit RemovedComponents(EventReader<Entity> reader) : reader_(reader) {}
  auto read() { return reader_.read(); }
  const Entity* next() { return reader_.next(); }
  bool is_empty() const { return reader_.is_empty(); }
  std::size_t len() const { return reader_.len(); }
  void clear() { reader_.clear(); }
  // Whether removals this reader had not read yet were dropped: it did not run for a while.
  bool missed() const { return reader_.missed(); }

 private:
  EventReader<Entity> reader_;
};

template <class T>
struct SystemParam<RemovedComponents<T>> {
  using State = std::shared_ptr<uint64_t>;
  static constexpr bool read_only = true;
  static State init(World& world, SystemInit&) {
    world.removed_log(type_id<T>());       // removals are recorded from now on
    return std::make_shared<uint64_t>(0);  // a position from the oldest entry held
  }
  static RemovedComponents<T> fetch(State& cursor, World& world, const SystemTicks&, const RunContext&) {
    return RemovedComponents<T>(EventReader<Entity>(world.removed_log(type_id<T>()), *cursor));
  }
};

}  // namespace engine
