/*
 * Turns the channel and component numbers that travel into entries of the protocol's registries by
 * subtracting a fixed base, and renders the protocol as text to be hashed. The text lists client
 * events, server events and then rules, whose component numbers go through the same lookup that
 * callers use. The hash covers that text byte for byte, so a change of wording or order alters the
 * fingerprint as much as a change of layout.
 */
#include "core/network/wire.hpp"

#include <fmt/format.h>

#include <iterator>
#include <string_view>

#include "core/network/frames.hpp"

namespace mechanics_core::network {

namespace {

const EventChannel* channel_at(const engine::Registry<EventChannel>& list, std::size_t channel) {
  // The lower bound is tested before the subtraction because `channel` is unsigned and would wrap
  // to a huge index. With a base of 2 and three entries, channels 2 to 4 give entries 0 to 2,
  // while 1 and 5 give null.
  if (channel < kLayerChannels || channel - kLayerChannels >= list.size()) return nullptr;
  return &list[channel - kLayerChannels].entry;
}

std::string_view delivery_name(Delivery delivery) {
  switch (delivery) {
    case Delivery::Unreliable: return "unreliable";
    case Delivery::ReliableUnordered: return "reliable-unordered";
    case Delivery::ReliableOrdered: break;
  }
  return "reliable-ordered";
}

void channels_to(std::string& out, std::string_view direction, const engine::Registry<EventChannel>& list) {
  fmt::format_to(std::back_inserter(out), "{} events from channel {}\n", direction, kLayerChannels);
  for (const auto& slot : list) {
    const EventChannel& c = slot.entry;
    fmt::format_to(std::back_inserter(out), "{} {} {} {}\n", c.channel, c.name, delivery_name(c.delivery), c.layout());
  }
}

}  // namespace

const EventChannel* client_channel(const Protocol& protocol, std::size_t channel) {
  return channel_at(protocol.client_events, channel);
}

const EventChannel* server_channel(const Protocol& protocol, std::size_t channel) {
  return channel_at(protocol.server_events, channel);
}

const ReplicatedComponent* replicated_component(const Protocol& protocol, std::size_t number) {
  if (number < kLayerComponents || number - kLayerComponents >= protocol.components.size()) return nullptr;
  return &protocol.components[number - kLayerComponents];
}

std::string protocol_text(const Protocol& protocol) {
  std::string out = fmt::format("framing {}\n", frames::kFramingRevision);
  channels_to(out, "client", protocol.client_events);
  channels_to(out, "server", protocol.server_events);
  fmt::format_to(std::back_inserter(out), "rules from component {}\n", kLayerComponents);
  for (std::size_t i = 0; i < protocol.rules.size(); ++i) {
    const RegisteredRule& rule = protocol.rules[i];
    fmt::format_to(std::back_inserter(out), "{} {}", i + 1, rule.kind == RuleKind::Group ? "group" : "single");
    for (std::size_t number : rule.numbers) {
      // A number that resolves to no component is left out of the line; the rest of the rule is
      // still written.
      const ReplicatedComponent* component = replicated_component(protocol, number);
      if (component) fmt::format_to(std::back_inserter(out), " {}:{}", number, component->layout());
    }
    out += '\n';
  }
  return out;
}

uint64_t protocol_fingerprint(const Protocol& protocol) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
  for (char c : protocol_text(protocol)) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // give other hashes there.
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace mechanics_core::network
