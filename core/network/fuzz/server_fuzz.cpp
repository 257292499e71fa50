// Fuzz target: the client's decoders of server events and replicated components. The first byte
// picks the decoder: below 128 a server channel (its position among the game's server events),
// from 128 on a component number (128 is the first game component). The rest is the message, or
// for a component the bytes its value is read from (a value need not use them all).

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/network/fuzz/game_protocol.hpp"
#include "core/network/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace mechanics_core::network;
  if (size == 0) return 0;
  const Protocol& protocol = fuzz::game_protocol();
  const std::span<const uint8_t> message(data + 1, size - 1);

  if (data[0] < 128) {
    const EventChannel* channel = server_channel(protocol, kLayerChannels + data[0] % protocol.server_events.size());
    Decoded event = channel->decode(message);
    if (!event) return 0;
    fuzz::check_round_trip(
        *event, [&](const std::any& v, engine::wire::Bytes& out) { return channel->encode(v, out); },
        [&](const engine::wire::Bytes& bytes) { return channel->decode(bytes); });
    return 0;
  }

  const ReplicatedComponent* component =
      replicated_component(protocol, kLayerComponents + (data[0] - 128u) % protocol.components.size());
  engine::wire::Reader reader(message);
  Decoded value = component->decode(reader);
  if (!value) return 0;
  if (reader.position() > message.size()) __builtin_trap();
  fuzz::check_round_trip(
      *value, [&](const std::any& v, engine::wire::Bytes& out) { return component->encode(v, out); },
      [&](const engine::wire::Bytes& bytes) -> Decoded {
        engine::wire::Reader again(bytes);
        Decoded read = component->decode(again);
        if (read && !again.at_end()) __builtin_trap();  // a value reads exactly its own bytes
        return read;
      });
  return 0;
}
