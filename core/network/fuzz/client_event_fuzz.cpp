// Fuzz target: the server's decoder of client events. The first byte picks the client channel
// (its position among the game's client events), the rest is the message as it arrives.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/network/fuzz/game_protocol.hpp"
#include "core/network/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace mechanics_core::network;
  if (size == 0) return 0;
  const Protocol& protocol = fuzz::game_protocol();
  const EventChannel* channel = client_channel(protocol, kLayerChannels + data[0] % protocol.client_events.size());
  const std::span<const uint8_t> message(data + 1, size - 1);
  Decoded event = channel->decode(message);
  if (!event) return 0;  // refused, as any malformed message must be
  fuzz::check_round_trip(
      *event, [&](const std::any& v, engine::wire::Bytes& out) { return channel->encode(v, out); },
      [&](const engine::wire::Bytes& bytes) { return channel->decode(bytes); });
  return 0;
}
