#include "core/chat/plugin.hpp"

#include "core/chat/messages.hpp"
#include "core/network/registration.hpp"

namespace mechanics_core::chat {

void Plugin::build(engine::App& app) const {
  network::add_server_event<ChatMessageReceive>(app);
  app.add_event<ChatMessageStoreEvent>();
  network::add_client_event<ChatMessageSend>(app, network::Delivery::ReliableOrdered);
}

}  // namespace mechanics_core::chat
