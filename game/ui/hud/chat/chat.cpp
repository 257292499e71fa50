/*
 * Runs the chat from received message to drawn line and from keystroke to sent message. In a frame
 * chat_ui first ages the idle clock and takes in messages, then acts on Enter, and draws last, so
 * the history and the input field already show what the key did. The Chat resource carries
 * everything between frames: idle_time drives the fade and whether the window takes the pointer,
 * and is_typing decides whether the field exists. The channel word and byte limit are enforced in
 * chat_ui as well as in the field's callback, because an active ImGui field edits its own copy of
 * the text.
 */
#include "game/ui/hud/chat/chat.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "core/state/app_state.hpp"

namespace game::ui::hud::chat {

namespace {

using mechanics_core::chat::ChatChannel;
using mechanics_core::chat::ChatMessageSend;

constexpr engine::gui::FontId kLineFont{18.0f, engine::gui::FontFamily::Proportional};
constexpr engine::gui::FontId kSmallFont{12.0f, engine::gui::FontFamily::Proportional};

Color32 channel_colour(ChatChannel channel) { return channel == ChatChannel::Team ? kTeamColour : kGlobalColour; }

// The colour at another alpha (the GUI's colours carry their alpha multiplied in).
Color32 with_alpha(Color32 c, uint8_t alpha) {
  // Adding 127 before the division rounds to the nearest value: 180 at alpha 150 is (27000 + 127)
  // / 255 = 106. The channels must shrink along with the alpha, or a premultiplied colour would
  // glow while it fades. This expects an opaque colour, as the chat's constants are.
  auto scale = [&](uint8_t v) { return static_cast<uint8_t>((v * alpha + 127) / 255); };
  return Color32::rgba_premultiplied(scale(c.r), scale(c.g), scale(c.b), alpha);
}

// Key repeat is off: a held Enter would otherwise open the line and close it again on the repeats.
bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\n\r\f\v");
  return s.substr(first, last - first + 1);
}

// Pushes the GUI's proportional font at a size; pair with ImGui::PopFont.
void push_font(const engine::gui::GuiContext& gui, engine::gui::FontId id) {
  auto [font, size] = gui.font(id);
  ImGui::PushFont(font);
  // A baked size other than the one asked for is scaled to it.
  const float baked = font->FontSize * ImGui::GetIO().FontGlobalScale;
  // The scale makes up the difference between baked and wanted size: a font baked at 36 and asked
  // for at 18 gets 0.5. A baked size of 0 falls back to 1 instead of dividing by zero.
  ImGui::SetWindowFontScale(baked > 0.0f ? size / baked : 1.0f);
}
// The font scale belongs to the window and not to ImGui's font stack, so PopFont alone would leave
// the text that follows scaled.
void pop_font() {
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

// The line's rules applied inside the text field while it edits, so that the field's own copy of
// the text changes with them: a leading channel word switches the channel and goes, and the text
// stays within its byte limit.
int keep_line_rules(ImGuiInputTextCallbackData* data) {
  // The field passes its Chat as user data, so the callback can switch the channel in the middle
  // of an edit.
  Chat& chat = *static_cast<Chat*>(data->UserData);
  std::string text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  std::string kept = text;
  // The bare word already matches, so the switch happens as soon as the last letter of "/team" is
  // typed, and the field is left empty.
  if (auto switched = take_channel_word(kept)) {
    chat.channel = switched->first;
    kept = std::move(switched->second);
  }
  kept = cut_at_character(std::move(kept), kMaxInputBytes);
  // The buffer is rewritten just when a rule changed something. Replacing the text puts the cursor
  // at its end, which would make editing in the middle of the line impossible if it happened each
  // frame.
  if (kept != text) {
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, kept.data(), kept.data() + kept.size());
  }
  return 0;
}

// Setting Normal replaces the Typing request of the frame before, which monitor_hovering leaves
// standing. The channel is kept here, since opening the line chooses it anew.
void close_line(Chat& chat, engine::NextState<HudState>& hud) {
  chat.input.clear();
  chat.is_typing = false;
  hud.set(HudState::Normal);
}

}  // namespace

void Chat::push(std::string line, Color32 colour) {
  // The new line is added before trimming, so a max_messages of 0 leaves the history empty.
  messages.emplace_back(std::move(line), colour);
  while (messages.size() > max_messages) messages.pop_front();
}

std::string cut_at_character(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte to be dropped. If it continues a character, that character
  // straddles the limit and goes entirely: with limit 240 and a two-byte character at bytes 239
  // and 240, end steps back to 239 and 239 bytes remain.
  std::size_t end = limit;
  // Back to the first byte of the character that would be cut (continuation bytes are 10xxxxxx).
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::optional<std::pair<ChatChannel, std::string>> take_channel_word(std::string_view input) {
  for (auto [word, channel] : {std::pair{std::string_view("/global"), ChatChannel::Global},
                               std::pair{std::string_view("/team"), ChatChannel::Team}}) {
    // The match is exact: other capitals or a space before the slash leave the line untouched.
    if (!input.starts_with(word)) continue;
    const std::string_view rest = input.substr(word.size());
    if (!rest.empty() && rest.front() != ' ') continue;  // "/teammate" is not the channel word
    // Copied into a string because the view points into the caller's line, which chat_ui then
    // overwrites with the result.
    return std::pair{channel, std::string(trim(rest))};
  }
  return std::nullopt;
}

uint8_t window_alpha(const Chat& chat) {
  if (chat.is_typing) return 255;
  // A fade_time of zero or less counts as fully faded, which also avoids dividing by zero.
  float share = chat.fade_time > 0.0f ? chat.idle_time / chat.fade_time : 1.0f;
  if (!(share >= 0.0f)) share = share < 0.0f ? 0.0f : 1.0f;  // not a number: faded
  share = std::min(share, 1.0f);
  // Halfway through the fade, idle_time 2.5 of 5 seconds, share is 0.5 and the alpha 150 - 75 =
  // 75. The clamping above keeps the result within 0 to 150, so the cast cannot wrap.
  return static_cast<uint8_t>(150 - static_cast<int>(std::floor(150.0f * share)));
}

void chat_ui(engine::ResMut<engine::gui::GuiContext> gui, engine::ResMut<Chat> chat_res, engine::NextState<HudState>& hud,
             engine::Query<const mechanics_core::player::PlayerName&, engine::With<mechanics_core::network::LocalPlayer>>
                 players,
             engine::EventWriter<ChatMessageSend> sends,
             engine::EventReader<mechanics_core::chat::ChatMessageReceive> received, engine::Res<engine::Time<>> time,
             engine::Local<bool> field_active) {
  if (!gui->in_frame()) return;
  if (!players.single()) return;  // no local player (or several): nothing read, nothing drawn
  gui->make_current();
  Chat& chat = *chat_res;

  chat.idle_time += time->delta_secs();
  // Checked before the loop below, as reading the messages uses them up.
  if (!received.is_empty()) chat.idle_time = 0.0f;
  for (const auto& message : received.read()) {
    const bool team = message.channel == ChatChannel::Team;
    chat.push((team ? "[Team] " : "[Global] ") + message.player_name + ": " + message.text, channel_colour(message.channel));
  }

  // Comes before Enter is handled, so "/team hello" is sent as "hello" on the team channel and is
  // not taken for a command.
  if (auto switched = take_channel_word(chat.input)) {
    chat.channel = switched->first;
    chat.input = std::move(switched->second);
  }

  const auto commands = mechanics_core::chat::CommandHandler::create();
  // Shift matters just for the Enter that opens the line. Sending uses chat.channel, which a
  // channel word may have changed since.
  const bool shift = ImGui::GetIO().KeyShift;
  const bool enter = key_pressed(ImGuiKey_Enter);
  if (enter) {
    chat.idle_time = 0.0f;
    if (!chat.is_typing) {
      chat.is_typing = true;
      chat.channel = shift ? ChatChannel::Team : ChatChannel::Global;
    } else if (chat.input.empty()) {
      close_line(chat, hud);
    } else if (chat.input.starts_with('/')) {
      // The handler works on a message of its own, from which only the channel is taken back. An
      // accepted command closes the line without sending anything; a refused one leaves the text
      // in place for correction.
      ChatMessageSend command{chat.input, chat.channel};
      if (commands.apply_command(chat.input, command)) {
        chat.channel = command.channel;
        close_line(chat, hud);
      } else {
        chat.push("System: Unrecognized command", kSystemColour);
      }
    } else {
      sends.send(ChatMessageSend{chat.input, chat.channel});
      close_line(chat, hud);
    }
  }

  // The field's callback runs only while the field is active, so the limit is applied here too.
  chat.input = cut_at_character(std::move(chat.input), kMaxInputBytes);

  const uint8_t alpha = window_alpha(chat);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // One second after the last activity the window stops taking the pointer, so that a fading chat
  // does not swallow clicks or count as hovered.
  const bool takes_pointer = chat.is_typing || chat.idle_time < 1.0f;
  // The top edge is fixed 440 points above the bottom of the screen. While typing, the history
  // gives up 60 points, 210 down to 150, to make room for the input line below it.
  ImGui::SetNextWindowPos(ImVec2(10.0f, display.y - 440.0f), ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_AlwaysAutoResize;
  if (!takes_pointer) flags |= ImGuiWindowFlags_NoInputs;
  const bool open = ImGui::Begin("Chat", nullptr, flags);
  // Popped right after Begin, so that the window's zero padding and border don't carry over to
  // what is drawn inside, and the stack is balanced even if the window is not open.
  ImGui::PopStyleVar(2);
  if (open) {
    const ImVec2 window_min = ImGui::GetWindowPos();
    const ImVec2 window_max(window_min.x + ImGui::GetWindowWidth(), window_min.y + ImGui::GetWindowHeight());
    const bool hovered = ImGui::IsMouseHoveringRect(window_min, window_max, false);
    // A pointer resting on the window holds off the fade, but cannot bring the window back once it
    // has stopped taking the pointer.
    if (hovered && takes_pointer) chat.idle_time = 0.0f;

    // The history, kept scrolled to the newest line.
    const float height = chat.is_typing ? 150.0f : 210.0f;
    const std::size_t lines_before = ImGui::GetStateStorage()->GetInt(ImGui::GetID("lines"), 0);
    ImGui::BeginChild("chat-history", ImVec2(400.0f, height), false,
                      ImGuiWindowFlags_NoBackground | (takes_pointer ? 0 : ImGuiWindowFlags_NoInputs));
    for (const auto& [text, colour] : chat.messages) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      engine::gui::label(*gui, text, kLineFont, with_alpha(colour, alpha));
      // Below 5 the backdrop's alpha, alpha / 5, would be 0, so measuring the text is spared. At
      // 150 it is 30.
      if (alpha >= 5) {
        const ImVec2 size = engine::gui::text_size(*gui, text, kLineFont);
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x - 4.0f, at.y - 4.0f),
                                                  ImVec2(at.x + size.x + 4.0f, at.y + size.y + 4.0f),
                                                  Color32::rgba_premultiplied(0, 0, 0, alpha / 5).packed(), 4.0f);
      }
      ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    if (chat.messages.size() != lines_before) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    ImGui::GetStateStorage()->SetInt(ImGui::GetID("lines"), static_cast<int>(chat.messages.size()));
    engine::gui::name_rect("chat-history", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());

    if (chat.is_typing) {
      // Escape is handled before the field is submitted, so the closed line is not drawn again in
      // this frame.
      if (key_pressed(ImGuiKey_Escape)) {
        close_line(chat, hud);
      } else {
        // Requested in each frame the line is open, because monitor_hovering sets Hovering or
        // Normal unless a Typing is pending.
        hud.set(HudState::Typing);
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        // The channel, and the line.
        engine::gui::label(*gui, chat.channel == ChatChannel::Team ? "[Team]" : "[Global]", kLineFont,
                           channel_colour(chat.channel));
        ImGui::SameLine();
        push_font(*gui, kLineFont);
        ImGui::PushStyleColor(ImGuiCol_Text, Color32::rgb(255, 255, 255).to_vec4());
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
        ImGui::SetNextItemWidth(300.0f);
        // Focus is asked for until the field reports itself active, and again whenever it loses
        // focus, so typing goes on after a refused command or a click elsewhere.
        if (!*field_active) ImGui::SetKeyboardFocusHere();
        ImGui::InputTextWithHint("##chat-input", "Type a message...", &chat.input, ImGuiInputTextFlags_CallbackAlways,
                                 keep_line_rules, &chat);
        *field_active = ImGui::IsItemActive();
        engine::gui::name_last_item("chat-input");
        const ImVec2 field_min = ImGui::GetItemRectMin(), field_max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(field_min.x - 2.0f, field_min.y - 2.0f),
                                                  ImVec2(field_max.x + 2.0f, field_max.y + 2.0f),
                                                  Color32::rgba_premultiplied(0, 0, 0, 30).packed(), 4.0f);
        ImGui::PopStyleColor(2);
        pop_font();
        engine::gui::label(*gui, "Enter: Global \xE2\x80\xA2 Shift+Enter: Team", kSmallFont, Color32::rgb(200, 200, 200));
        if (chat.input.size() >= kCounterFromBytes) {
          // An empty item 320 points wide pushes the counter to the right.
          ImGui::Dummy(ImVec2(320.0f, 0.0f));
          ImGui::SameLine(0.0f, 0.0f);
          const bool full = chat.input.size() >= kMaxInputBytes;
          // The limit is spelled out in the text, so it has to change together with
          // kMaxInputBytes.
          engine::gui::label(*gui, std::to_string(chat.input.size()) + "/240", kSmallFont,
                             full ? Color32::rgb(255, 0, 0) : Color32::rgb(255, 255, 0));
          engine::gui::name_last_item("chat-counter");
        }
      }
    }
    // Forgotten when the line closes; otherwise the next opening would not ask for the keyboard
    // focus.
    if (!chat.is_typing) *field_active = false;
  }
  // ImGui wants End for each Begin, whatever Begin returned, so this stands outside the block.
  ImGui::End();
}

void ChatPlugin::build(engine::App& app) {
  // A Chat already inserted, with its own limits or fade time, is kept.
  if (!app.world().has_resource<Chat>()) app.insert_resource(Chat{});
  app.add_event<mechanics_core::chat::ChatMessageSend>();
  app.add_event<mechanics_core::chat::ChatMessageReceive>();
  app.add_systems(engine::Update,
                  engine::system(chat_ui).run_if(engine::in_state(mechanics_core::state::AppState::Connected)));
}

}  // namespace game::ui::hud::chat
