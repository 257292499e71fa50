#pragma once
// The replication layer's own messages, on channels 0 (reliable, ordered) and 1 (unreliable) of
// each direction. Numbers are the wire's variable-length integers; an entity travels in its
// compact form, index then generation, each a variable-length integer (two bytes for most).
//
// Server to client:
//   channel 0  WELCOME (the link's, link.hpp)
//              CHANGES  0x02, last u8 (0: more parts follow), part of the body; the parts of one
//                       tick, joined, are: tick, then spawns, insertions, removals, despawns:
//                         spawns      count, { entity, count, { component, length, bytes } }
//                         insertions  count, { entity, count, { component, length, bytes } }
//                         removals    count, { entity, count, { component } }
//                         despawns    count, { entity }
//   channel 1  UPDATE   update id, the CHANGES tick it needs first, tick,
//                       count, { entity, count, { component, length, bytes } }
//   channel n  EVENTS   the CHANGES tick they need first, then { length, bytes } for each of the
//                       channel's events to the client in one update, in order (in more than one
//                       message only where one would pass the channel's budget, below)
// Client to server:
//   channel 0  HELLO (link.hpp), nothing after it
//   channel 1  ACK      0x02, count, { update id }: the UPDATE messages applied; each id goes in
//                       the ACKs of four frames in a row, as one of them may be lost
//   channel n  a client event: the event's bytes
//
// A component is named by its number in the protocol's registration order; 0 is the layer's own
// rule, the parent link of child entities.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/network/replication.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/wire/reader.hpp"
#include "engine/wire/writer.hpp"

namespace mechanics_core::network::frames {

// The revision of this framing: it goes into the protocol fingerprint, so that programs that
// frame differently refuse each other at the HELLO.
inline constexpr uint32_t kFramingRevision = 3;

inline constexpr uint8_t kChanges = 0x02;
inline constexpr uint8_t kAck = 0x02;

// The layer's channels in each direction.
inline constexpr std::size_t kReliableChannel = 0;
inline constexpr std::size_t kUnreliableChannel = 1;

// The largest UPDATE message: one datagram after ENet's headers.
inline constexpr std::size_t kUpdateBudget = 1100;
// The largest part of a CHANGES message.
inline constexpr std::size_t kChangesPart = 60 * 1024;

// The most bytes of server events in one message: on a reliable channel what the link takes
// (ENet splits it into datagrams and joins them again), on an unreliable one a datagram, so that
// a lost datagram loses no more events than ENet would have packed into it anyway. One event
// larger than that goes alone.
inline constexpr std::size_t kReliableEventsBudget = 60 * 1024;
inline constexpr std::size_t kUnreliableEventsBudget = kUpdateBudget;
// Room for an event's length in front of it: the longest variable-length integer.
inline constexpr std::size_t kLengthRoom = 9;

inline constexpr std::size_t events_budget(Delivery delivery) {
  return delivery == Delivery::Unreliable ? kUnreliableEventsBudget : kReliableEventsBudget;
}

inline void write_entity(engine::wire::Writer& w, engine::Entity entity) {
  w.varint(entity.index);
  w.varint(entity.generation);
}

inline bool read_entity(engine::wire::Reader& r, engine::Entity& out) {
  uint64_t index = 0;
  uint64_t generation = 0;
  if (!r.varint(index, UINT32_MAX) || !r.varint(generation, UINT32_MAX)) return false;
  if (generation == 0) return r.fail(engine::wire::ErrorKind::InvalidEntity, r.position());
  out = engine::Entity{static_cast<uint32_t>(index), static_cast<uint32_t>(generation)};
  return true;
}

// A reader over a message that can also hand out and step over raw byte runs (the component
// values inside a frame, which the codec reads on its own).
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> message) : message_(message), reader_(message) {}

  engine::wire::Reader& reader() { return reader_; }
  std::size_t position() const { return base_ + reader_.position(); }
  std::size_t remaining() const { return message_.size() - position(); }
  std::span<const uint8_t> rest() const { return message_.subspan(position()); }
  // The next `length` bytes, stepped over; nothing (and the reader failed) when fewer remain.
  std::optional<std::span<const uint8_t>> take(std::size_t length) {
    if (length > remaining()) {
      reader_.fail(engine::wire::ErrorKind::UnexpectedEnd, reader_.position());
      return std::nullopt;
    }
    auto bytes = message_.subspan(position(), length);
    base_ = position() + length;
    reader_ = engine::wire::Reader(message_.subspan(base_));
    return bytes;
  }

 private:
  std::span<const uint8_t> message_;
  std::size_t base_ = 0;
  engine::wire::Reader reader_;
};

// A count of things each at least `min_size` bytes long (never more than the message can hold).
inline bool read_count(engine::wire::Reader& r, std::size_t& out, std::size_t min_size = 1) {
  return r.count(out, min_size);
}

}  // namespace mechanics_core::network::frames
