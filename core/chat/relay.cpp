/*
 * Turns received chat lines into relayed ones. Each run looks up the sender's name, cleans the
 * text, delivers the message to its channel and then moves it into a store event. Cleaning makes
 * the text valid UTF-8 first, because the trimming and cutting steps find characters by their lead
 * and continuation bytes. The key counter is kept between frames, so it goes on counting while the
 * timestamp stays the same.
 */
#include "core/chat/relay.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/team/plugin.hpp"
#include "core/util/text.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::chat {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::chat"};

// Unicode's White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// UTF-8 continuation bytes have 10 as their top two bits: 0xA9 is one, the lead byte 0xC3 is not.
constexpr bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The code point of the valid UTF-8 sequence `bytes`.
char32_t decode(std::string_view bytes) {
  // Needs one to four bytes. The cast through unsigned char prevents sign extension of bytes above
  // 0x7F; "é", 0xC3 0xA9, gives (0x03 << 6) | 0x29 = 0xE9.
  const auto at = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
  switch (bytes.size()) {
    case 1: return at(0);
    case 2: return ((at(0) & 0x1F) << 6) | (at(1) & 0x3F);
    case 3: return ((at(0) & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    default: return ((at(0) & 0x07) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
  }
}

// The length of the character starting at text[i] (text is valid UTF-8).
std::size_t length_at(std::string_view text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && is_continuation(text[i + n])) ++n;
  return n;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = length_at(text, begin);
    if (!is_white_space(decode(text.substr(begin, n)))) break;
    begin += n;
  }
  std::size_t end = text.size();
  // From the back, each step walks over continuation bytes to the character's lead byte. For text
  // that is all white space, begin has already reached the end and the result is empty.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(text[start])) --start;
    if (!is_white_space(decode(text.substr(start, end - start)))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::string clean_text(std::string_view text) {
  std::string valid = util::to_utf8_lossy(text);
  std::string cleaned(trim(valid));
  if (cleaned.size() > kMaxTextBytes) {
    // cleaned[cut] is the first byte dropped; if it continues a character, the cut moves back to
    // that character's lead byte. With 239 ASCII bytes and then "é" at bytes 239 and 240, the cut
    // goes from 240 to 239.
    std::size_t cut = kMaxTextBytes;
    while (cut > 0 && is_continuation(cleaned[cut])) --cut;
    cleaned.resize(cut);
  }
  return cleaned;
}

std::string StoreKeys::next(engine::u128 timestamp, uint64_t client_id) {
  if (timestamp != timestamp_) {
    timestamp_ = timestamp;
    lines_.clear();
  }
  // A new sender's count starts at 0, so the first line gets no suffix and the third, with two
  // earlier ones, gets "_2".
  const uint32_t earlier = lines_[client_id]++;
  if (earlier == 0) return fmt::format("{}_{}", timestamp, client_id);
  return fmt::format("{}_{}_{}", timestamp, client_id, earlier);
}

void handle_chat_messages(engine::EventReader<network::FromClient<ChatMessageSend>> lines,
                          engine::Query<const player::Player&, const player::PlayerName&, const map::MapMarker&> players,
                          std::optional<engine::Res<team::Teams>> teams, engine::Res<network::SystemTime> clock,
                          network::ServerEventWriter<ChatMessageReceive> chat,
                          engine::EventWriter<ChatMessageStoreEvent> store, engine::Local<StoreKeys> keys) {
  // Used when there is no Teams resource, so that team lines still go through send_message.
  static const team::Teams kNoTeams;
  for (const auto& [sender, line] : lines.read()) {
    const player::PlayerName* name = nullptr;
    for (auto [player, player_name, marker] : players) {
      if (player.value == sender) {
        name = &player_name;
        break;
      }
    }
    if (name == nullptr) {
      // Connected but not admitted (or gone): nobody to speak for.
      logger.error("Unable to retrieve name and map from chat sender");
      continue;
    }
    std::string text = clean_text(line.text);
    if (text.empty()) continue;

    const engine::u128 timestamp = clock->value;
    // Names and texts are the players' own: the debug form keeps each on one log line.
    logger.debug("💬 [{}] {}: {}", engine::reflect::variant_name(line.channel), engine::debug_string(name->value),
                 engine::debug_string(text));
    ChatMessageReceive message{name->value, std::move(text), timestamp, line.channel};
    switch (line.channel) {
      case ChatChannel::Team:
        team::send_message(sender, message.player_name, message.text, message.channel, timestamp,
                           teams ? teams->get() : kNoTeams, chat);
        break;
      case ChatChannel::Global: chat.broadcast(message); break;
    }
    // The message is moved only here, after the delivery above has read it.
    store.send(ChatMessageStoreEvent{keys->next(timestamp, sender), std::move(message)});
  }
}

}  // namespace mechanics_core::chat
