#pragma once
// The chat: a frameless window in the lower-left corner listing the received lines ("[Global]
// name: text" in pale yellow, "[Team] name: text" in pale blue) that fades out 5 s after the last
// activity, and an input line. Enter opens the line on the global channel, Shift+Enter on the
// team channel; "/global" or "/team" typed as the first word switches the channel; Enter sends
// (the text exactly as typed), closes on an empty line, and a line starting with another "/word"
// is refused with "System: Unrecognized command" (the line stays open). Escape closes the line.
// While the line is open the HUD is Typing, so the player's keys walk nobody.
//
// The history keeps the last 100 lines. The line holds at most 240 bytes, cut at a character
// boundary; from 181 bytes a counter shows the length. The texts are the chat's own (not
// localised).

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "core/chat/commands.hpp"
#include "core/chat/messages.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "engine/time/clock.hpp"
#include "game/ui/hud/state.hpp"

namespace game::ui::hud::chat {

using engine::gui::Color32;

inline constexpr Color32 kGlobalColour = Color32::rgb(255, 255, 180);
inline constexpr Color32 kTeamColour = Color32::rgb(180, 200, 255);
inline constexpr Color32 kSystemColour = Color32::rgb(255, 0, 0);
inline constexpr std::size_t kMaxInputBytes = 240;
inline constexpr std::size_t kCounterFromBytes = 181;

struct Chat {
  std::deque<std::pair<std::string, Color32>> messages;  // oldest first
  std::string input;
  std::size_t max_messages = 100;
  float idle_time = 0.0f;   // seconds since the last activity
  float fade_time = 5.0f;   // seconds the history takes to fade out
  bool is_typing = false;   // the input line is open
  mechanics_core::chat::ChatChannel channel = mechanics_core::chat::ChatChannel::Global;

  // Appends a line, dropping the oldest ones beyond max_messages.
  void push(std::string line, Color32 colour);
};

// `text` cut to at most `limit` bytes, ending on a whole UTF-8 character.
std::string cut_at_character(std::string text, std::size_t limit);

// A leading channel word ("/global" or "/team" followed by a space or the end): the channel it
// names, and the line without it (trimmed); nothing for any other line.
std::optional<std::pair<mechanics_core::chat::ChatChannel, std::string>> take_channel_word(std::string_view input);

// The window's alpha: 255 while typing, else from 150 down to 0 over fade_time of idleness.
uint8_t window_alpha(const Chat& chat);

// Each frame while connected: reads the received lines, handles Enter and Escape, draws the window.
void chat_ui(engine::ResMut<engine::gui::GuiContext> gui, engine::ResMut<Chat> chat, engine::NextState<HudState>& hud,
             engine::Query<const mechanics_core::player::PlayerName&, engine::With<mechanics_core::network::LocalPlayer>>
                 players,
             engine::EventWriter<mechanics_core::chat::ChatMessageSend> sends,
             engine::EventReader<mechanics_core::chat::ChatMessageReceive> received, engine::Res<engine::Time<>> time,
             engine::Local<bool> field_active);

struct ChatPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud::chat
