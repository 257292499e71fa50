// The chat plugin's part of the protocol.

#include "core/chat/plugin.hpp"

#include <gtest/gtest.h>

#include "core/chat/messages.hpp"
#include "core/network/registration.hpp"

namespace mechanics_core::chat {
namespace {

TEST(ChatPlugin, RegistersTheRelayedLineTheStoreEventAndTheSentLine) {
  engine::App app;
  app.add_event<ChatMessageStoreEvent>();  // already there: kept as it is
  app.add_plugins(Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  // One server event and one client event: the store event stays out of the protocol, since build
  // registers it with the plain add_event.
  ASSERT_EQ(protocol.server_events.size(), 1u);
  EXPECT_EQ(protocol.server_events[0].entry.name, "ChatMessageReceive");
  // build names no delivery for the server event; this pins the one it gets.
  EXPECT_EQ(protocol.server_events[0].entry.delivery, network::Delivery::ReliableOrdered);
  ASSERT_EQ(protocol.client_events.size(), 1u);
  EXPECT_EQ(protocol.client_events[0].entry.name, "ChatMessageSend");
  EXPECT_EQ(protocol.client_events[0].entry.delivery, network::Delivery::ReliableOrdered);
  // The store event still exists as a local queue.
  EXPECT_TRUE(app.world().has_resource<engine::Events<ChatMessageStoreEvent>>());
  EXPECT_TRUE(protocol.rules.empty());
}

}  // namespace
}  // namespace mechanics_core::chat
