#pragma once
// Events<T>: the double-buffered queue behind one event type. Readers keep their own position
// (an event id), so each reader sees each event once, in write order, and may stop midway.
//
// update() drops the older buffer and starts a new one; the app calls it at the start of the
// frame (only after a fixed step ran, so fixed-step readers always get a step to read). Every
// event therefore lives through at least two updates.
//
// Retained types keep an event past that until every reader has read it, up to a capacity; past
// the capacity the oldest events are dropped with a WARN.
//
// A queue may be watched by a flag that every send raises (watch()): the event update passes over
// queues whose flag is down, which hold nothing and which update() would leave as they are.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ecs/type_id.hpp"
#include "engine/log/log.hpp"

namespace engine {

struct EventOptions {
  bool retained = false;
  std::size_t capacity = 1024;  // retained types only
};

template <class T>
class Events {
 public:
  explicit Events(EventOptions options = {}) : options_(options) {}

  void send(T event) {
    newer_.push_back(std::move(event));
    ++next_id_;
    if (watch_) *watch_ = true;
  }

  // Raises `flag` now and on every later send; the flag stays up until its owner lowers it.
  void watch(std::shared_ptr<bool> flag) {
    watch_ = std::move(flag);
    if (watch_) *watch_ = true;
  }
  bool watched_by(const std::shared_ptr<bool>& flag) const { return watch_ == flag; }

  // Events still held, read or not.
  std::size_t len() const { return older_.size() + newer_.size(); }
  bool empty() const { return len() == 0; }
  const EventOptions& options() const { return options_; }

  void update() {
    if (options_.retained) {
      retain_unread();
      return;
    }
    older_.clear();
    std::swap(older_, newer_);  // keeps both capacities: no allocation once warmed up
    older_start_ = newer_start_;
    newer_start_ = next_id_;
  }

  void clear() {
    older_.clear();
    newer_.clear();
    older_start_ = newer_start_ = next_id_;
  }

  // Event ids: [first_id(), end_id()) are held.
  uint64_t first_id() const { return older_start_; }
  uint64_t end_id() const { return next_id_; }
  const T& at(uint64_t id) const {
    return id < newer_start_ ? older_[static_cast<std::size_t>(id - older_start_)]
                             : newer_[static_cast<std::size_t>(id - newer_start_)];
  }

  // A new reader position. Readers start at the oldest event held. Retained types hold events
  // for as long as one of these positions has not passed them.
  std::shared_ptr<uint64_t> add_cursor() {
    auto cursor = std::make_shared<uint64_t>(0);
    if (options_.retained) cursors_.push_back(cursor);
    return cursor;
  }

 private:
  void retain_unread() {
    uint64_t keep_from = newer_start_;
    std::erase_if(cursors_, [](const auto& c) { return c.expired(); });
    for (const auto& c : cursors_) keep_from = std::min(keep_from, *c.lock());
    keep_from = std::max(keep_from, older_start_);
    older_.erase(older_.begin(), older_.begin() + static_cast<std::ptrdiff_t>(keep_from - older_start_));
    older_start_ = keep_from;
    for (auto& e : newer_) older_.push_back(std::move(e));
    newer_.clear();
    newer_start_ = next_id_;
    if (older_.size() > options_.capacity) {
      std::size_t excess = older_.size() - options_.capacity;
      logger().warn("Dropping {} unread {} events: more than {} are waiting", excess, type_name<T>(),
                    options_.capacity);
      older_.erase(older_.begin(), older_.begin() + static_cast<std::ptrdiff_t>(excess));
      older_start_ += excess;
    }
  }

  static const log::Logger& logger() {
    static constexpr log::Logger instance{"engine::ecs::event"};
    return instance;
  }

  EventOptions options_;
  std::vector<T> older_;
  std::vector<T> newer_;
  uint64_t older_start_ = 0;
  uint64_t newer_start_ = 0;
  uint64_t next_id_ = 0;
  std::vector<std::weak_ptr<uint64_t>> cursors_;  // retained types only
  std::shared_ptr<bool> watch_;
};

template <class T>
inline constexpr bool is_event_queue = false;
template <class T>
inline constexpr bool is_event_queue<Events<T>> = true;

}  // namespace engine
