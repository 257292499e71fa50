/*
 * Registers the chat events and the clock that the relay reads, then schedules the relay for
 * Update while the server is connected.
 */
#include "core/chat/plugin.hpp"

#include "core/chat/messages.hpp"
#include "core/chat/relay.hpp"
#include "core/network/registration.hpp"
#include "core/network/system_time.hpp"
#include "core/state/app_state.hpp"

namespace mechanics_core::chat {

void Plugin::build(engine::App& app) const {
  network::add_server_event<ChatMessageReceive>(app);
  app.add_event<ChatMessageStoreEvent>();
  network::add_client_event<ChatMessageSend>(app, network::Delivery::ReliableOrdered);
  // The relay takes SystemTime as a required resource, whereas its Teams are optional.
  app.init_resource<network::SystemTime>();
  app.add_systems(engine::Update,
                  engine::system(handle_chat_messages).run_if(engine::in_state(state::ServerState::Connected)));
}

}  // namespace mechanics_core::chat
