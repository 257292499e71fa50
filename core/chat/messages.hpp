#pragma once
// Chat messages: what a client says, what the server relays, and what the server stores.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/math/u128.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::chat {

// Who reads a message: every connected player, or the connected members of the sender's team.
// The variant index is the wire value.
enum class ChatChannel : uint8_t { Global, Team };

constexpr auto describe(ChatChannel) {
  return engine::reflect::enumeration<ChatChannel>("ChatChannel",
                                                   {{"Global", ChatChannel::Global}, {"Team", ChatChannel::Team}});
}

// Client event: one line as typed.
struct ChatMessageSend {
  std::string text;
  ChatChannel channel = ChatChannel::Global;

  bool operator==(const ChatMessageSend&) const = default;

  static constexpr std::string_view type_name = "ChatMessageSend";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("text", &ChatMessageSend::text),
                      engine::reflect::field("channel", &ChatMessageSend::channel)};
  }
};

// Server event: a relayed line, stamped with the server's clock in milliseconds since the Unix
// epoch.
struct ChatMessageReceive {
  std::string player_name;
  std::string text;
  engine::u128 timestamp = 0;
  ChatChannel channel = ChatChannel::Global;

  bool operator==(const ChatMessageReceive&) const = default;

  static constexpr std::string_view type_name = "ChatMessageReceive";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("player_name", &ChatMessageReceive::player_name),
                      r::field("text", &ChatMessageReceive::text), r::field("timestamp", &ChatMessageReceive::timestamp),
                      r::field("channel", &ChatMessageReceive::channel)};
  }
};

// Local, on the server: a relayed line for the chat store, under "<timestamp>_<client id>".
struct ChatMessageStoreEvent {
  std::string key;
  ChatMessageReceive message;

  bool operator==(const ChatMessageStoreEvent&) const = default;

  static constexpr std::string_view type_name = "ChatMessageStoreEvent";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("key", &ChatMessageStoreEvent::key),
                      engine::reflect::field("message", &ChatMessageStoreEvent::message)};
  }
};

}  // namespace mechanics_core::chat
