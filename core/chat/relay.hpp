#pragma once
// The chat relay: every line a client says is cleaned, stamped with the server's clock and the
// sender's name, delivered to its channel's readers and handed to the chat store.
//
//   app.add_systems(engine::Update, engine::system(handle_chat_messages).run_if(in_state(ServerState::Connected)));
//
// Lines from a client that has no player entity yet (connected, not admitted) are dropped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/chat/messages.hpp"
#include "core/map/membership.hpp"
#include "core/network/events.hpp"
#include "core/network/sending.hpp"
#include "core/network/system_time.hpp"
#include "core/player/components.hpp"
#include "core/team/teams.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/u128.hpp"

namespace mechanics_core::chat {

// The longest relayed text, in bytes of UTF-8.
inline constexpr std::size_t kMaxTextBytes = 240;

// The text as relayed: invalid UTF-8 replaced, leading and trailing white space (Unicode
// White_Space) removed, then cut to at most kMaxTextBytes at the last character boundary that
// fits, so that no character is split.
std::string clean_text(std::string_view text);

// The chat store's keys: "{timestamp}_{client}" for a sender's first line of one timestamp, then
// "{timestamp}_{client}_1", "_2", ... for the later ones, so that no stored line replaces another.
class StoreKeys {
 public:
  std::string next(engine::u128 timestamp, uint64_t client_id);

 private:
  engine::u128 timestamp_ = 0;
  std::unordered_map<uint64_t, uint32_t> lines_;  // lines of each sender under timestamp_
};

// Per frame, while the server serves: relays every received line in arrival order. Global lines
// go to every connected client, team lines through team::send_message; every relayed line is also
// written as a ChatMessageStoreEvent. Empty lines (after trimming) are dropped silently.
void handle_chat_messages(engine::EventReader<network::FromClient<ChatMessageSend>> lines,
                          engine::Query<const player::Player&, const player::PlayerName&, const map::MapMarker&> players,
                          std::optional<engine::Res<team::Teams>> teams, engine::Res<network::SystemTime> clock,
                          network::ServerEventWriter<ChatMessageReceive> chat,
                          engine::EventWriter<ChatMessageStoreEvent> store, engine::Local<StoreKeys> keys);

}  // namespace mechanics_core::chat
