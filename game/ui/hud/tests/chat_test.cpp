// The chat, driven through the GUI as a player would: opening the line on either channel, channel
// words, commands, sending, closing, the history's cap and fade, the length limit, and that the
// HUD knows the player is typing.

#include "game/ui/hud/chat/chat.hpp"

#include <gtest/gtest.h>

#include "core/state/app_state.hpp"
#include "game/ui/hud/hovering.hpp"
#include "game/ui/tests/gui_driver.hpp"

namespace game::ui::hud::chat {
namespace {

using mechanics_core::chat::ChatChannel;
using mechanics_core::chat::ChatMessageReceive;
using mechanics_core::chat::ChatMessageSend;

// Builds on the plain GUI driver, so it adds the chat plugin, the HUD state and the hovering
// system itself. The tests read and sometimes write the Chat resource directly, next to real key
// presses.
class ChatDriver : public testing::GuiDriver {
 public:
  ChatDriver() {
    app().add_plugins(ChatPlugin{});
    // The guard keeps a state that is already there from being inserted a second time.
    if (!world().has_resource<engine::State<HudState>>()) app().insert_state(HudState::Normal);
    // Placed after begin_gui_frame so that it judges typing and hovering within the frame just
    // opened.
    app().add_systems(engine::PreUpdate, engine::system(monitor_hovering).after(engine::gui::begin_gui_frame));
    enter_menu();
    // The chat needs exactly one local player with a name, so one is spawned before the match
    // state is entered. The state change is only requested on the next line and takes effect in
    // the run after it.
    world().spawn(mechanics_core::network::LocalPlayer{}, mechanics_core::player::PlayerName{"Ana"});
    world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(mechanics_core::state::AppState::Connected);
    run();
  }
  Chat& chat() { return *world().resource_ptr<Chat>(); }
  HudState hud() { return world().resource<engine::State<HudState>>().get(); }
  void enter() {
    key(ImGuiKey_Enter);
    run();
  }
  // Opens the line and lets the field take the keyboard (it asks for it when drawn).
  void open_line() {
    enter();
    run();
  }
  // Types into the open line; the chat looks at what was typed in the next frame.
  void type_line(std::string_view text) {
    type(text);
    run(2);
  }
  // Only queues the event; nothing reaches the history until the test runs a frame. Several lines
  // can thus arrive in one frame.
  void receive(std::string name, std::string text, ChatChannel channel = ChatChannel::Global) {
    world().resource_ptr<engine::Events<ChatMessageReceive>>()->send(ChatMessageReceive{std::move(name), std::move(text), 0, channel});
  }
  // Everything sent since the last call.
  std::vector<ChatMessageSend> sent() {
    std::vector<ChatMessageSend> out;
    auto& events = *world().resource_ptr<engine::Events<ChatMessageSend>>();
    // Older events may have been dropped, so reading starts at the later of the last position and
    // the first id still held. With read_ 0, first_id 3 and end_id 5 it returns events 3 and 4;
    // end_id is one past the last.
    for (uint64_t id = std::max(read_, events.first_id()); id < events.end_id(); ++id) out.push_back(events.at(id));
    read_ = events.end_id();
    return out;
  }

 private:
  uint64_t read_ = 0;
};

TEST(Chat, EnterOpensTheGlobalLineTeamWordSwitchesAndSendsTheRestToTheTeam) {
  ChatDriver d;
  EXPECT_FALSE(d.item("chat-input"));
  d.enter();
  EXPECT_TRUE(d.chat().is_typing);
  EXPECT_EQ(d.chat().channel, ChatChannel::Global);
  // Enter sets is_typing at once, but the input line and the HUD's state are looked at one frame
  // later.
  d.run();
  EXPECT_TRUE(d.item("chat-input")) << "the line is drawn";
  EXPECT_TRUE(d.draws(kGlobalColour)) << "[Global] in its colour";
  EXPECT_EQ(d.hud(), HudState::Typing);

  d.type_line("/team hi");
  // The channel word is taken out as soon as it is typed, before Enter, so what is sent later is
  // just "hi".
  EXPECT_EQ(d.chat().channel, ChatChannel::Team);
  EXPECT_EQ(d.chat().input, "hi");
  d.run();
  EXPECT_TRUE(d.draws(kTeamColour)) << "[Team] now";
  d.enter();
  EXPECT_EQ(d.sent(), (std::vector<ChatMessageSend>{{"hi", ChatChannel::Team}}));
  EXPECT_FALSE(d.chat().is_typing);
  EXPECT_EQ(d.chat().input, "");
  // The HUD state follows the closed line a frame later. The check excludes Typing and leaves open
  // which of the other states applies.
  d.run();
  EXPECT_NE(d.hud(), HudState::Typing);
}

TEST(Chat, ChannelWordsAreWholeWords) {
  struct Case {
    std::string_view typed;
    std::optional<ChatChannel> channel;
    std::string_view left;
  };
  // Only one word is taken per call: "/global  /team x " picks Global and leaves "/team x",
  // trimmed at both ends. The word must stand first, be whole and be in lower case. Where no
  // channel is expected, the last field is not compared.
  const Case cases[] = {
      {"/team", ChatChannel::Team, ""},
      {"/team hi there", ChatChannel::Team, "hi there"},
      {"/global  /team x ", ChatChannel::Global, "/team x"},
      {"/teammate hi", std::nullopt, ""},
      {"/globals", std::nullopt, ""},
      {"say /team", std::nullopt, ""},
      {"/Team hi", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto taken = take_channel_word(c.typed);
    // Has to stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(taken.has_value(), c.channel.has_value()) << c.typed;
    if (!taken) continue;
    EXPECT_EQ(taken->first, *c.channel) << c.typed;
    EXPECT_EQ(taken->second, c.left) << c.typed;
  }

  // Typed into the line, a longer word stays as it is.
  ChatDriver d;
  d.open_line();
  d.type_line("/teammates rock");
  EXPECT_EQ(d.chat().input, "/teammates rock");
  EXPECT_EQ(d.chat().channel, ChatChannel::Global);
}

TEST(Chat, AnUnknownCommandIsRefusedInRedAndTheLineStaysOpen) {
  ChatDriver d;
  d.open_line();
  d.type_line("/help");
  d.enter();
  // back() on an empty vector is undefined, so the test stops here if no refusal was written.
  ASSERT_FALSE(d.chat().messages.empty());
  EXPECT_EQ(d.chat().messages.back(), (std::pair<std::string, Color32>{"System: Unrecognized command", kSystemColour}));
  EXPECT_TRUE(d.chat().is_typing);
  EXPECT_EQ(d.chat().input, "/help");
  EXPECT_TRUE(d.sent().empty());
  d.run();
  EXPECT_TRUE(d.draws(kSystemColour));

  // A channel command typed whole and sent switches and closes without sending.
  d.chat().input = "/global";
  // The text is set directly and not typed: typed, the word would be taken out of the line in the
  // next frame, and Enter would find the line empty. This way Enter itself meets the command.
  d.chat().channel = ChatChannel::Team;
  d.enter();
  EXPECT_FALSE(d.chat().is_typing);
  EXPECT_TRUE(d.sent().empty());
}

TEST(Chat, EnterOnAnEmptyLineClosesItAndEscapeClosesItToo) {
  ChatDriver d;
  d.enter();
  d.run();
  // The first Enter opened the line and the frame between drew it; this one finds no text, so it
  // closes without sending.
  d.enter();
  EXPECT_FALSE(d.chat().is_typing);
  EXPECT_TRUE(d.sent().empty());
  d.run();
  EXPECT_FALSE(d.item("chat-input"));

  d.open_line();
  d.type_line("half a thought");
  EXPECT_EQ(d.chat().input, "half a thought");
  // Unlike Enter, Escape throws the typed text away: the input is emptied and nothing goes out.
  d.key(ImGuiKey_Escape);
  d.run();
  EXPECT_FALSE(d.chat().is_typing);
  EXPECT_EQ(d.chat().input, "");
  EXPECT_TRUE(d.sent().empty());
  d.run();
  EXPECT_EQ(d.hud(), HudState::Normal);
}

TEST(Chat, TheLineHoldsAtMost240BytesCutAtACharacter) {
  // "é" takes two bytes, so the text is 241 long and a cut at 240 would split it; the whole
  // character goes and 239 bytes remain. In the next case it ends exactly at 240 and stays, and
  // only the "b" is lost. The three-byte character after 238 would end at 241, so it goes too.
  EXPECT_EQ(cut_at_character(std::string(239, 'a') + "\xC3\xA9", 240), std::string(239, 'a')) << "é across byte 240";
  EXPECT_EQ(cut_at_character(std::string(238, 'a') + "\xC3\xA9" + "b", 240), std::string(238, 'a') + "\xC3\xA9");
  EXPECT_EQ(cut_at_character(std::string(238, 'a') + "\xE2\x82\xAC", 240), std::string(238, 'a')) << "three bytes";
  EXPECT_EQ(cut_at_character("short", 240), "short");

  ChatDriver d;
  d.open_line();
  d.type_line(std::string(180, 'a'));
  EXPECT_FALSE(d.item("chat-counter")) << "no counter below 181 bytes";
  // One more byte makes 181, the first length that shows the counter.
  d.type_line("a");
  EXPECT_TRUE(d.item("chat-counter"));
  EXPECT_TRUE(d.draws(Color32::rgb(255, 255, 0)));
  // 181 + 58 = 239 bytes, and the two of "é" would make 241, so the character is dropped whole and
  // the line stays one byte short of its limit.
  d.type_line(std::string(58, 'a') + "\xC3\xA9");  // 239 a's, then é over byte 240
  EXPECT_EQ(d.chat().input, std::string(239, 'a'));
  // One byte is free, so "b" fits and "c" is cut.
  d.type_line("bc");
  EXPECT_EQ(d.chat().input.size(), 240u);
  EXPECT_TRUE(d.draws(Color32::rgb(255, 0, 0))) << "the counter in red at 240";
}

TEST(Chat, ReceivedLinesKeepTheLast100AndTheRefusalCountsToo) {
  ChatDriver d;
  for (int i = 1; i <= 101; ++i) d.receive("Bo", "line " + std::to_string(i), i % 2 ? ChatChannel::Global : ChatChannel::Team);
  d.run();
  ASSERT_EQ(d.chat().messages.size(), 100u);
  EXPECT_EQ(d.chat().messages.front().first, "[Team] Bo: line 2");
  EXPECT_EQ(d.chat().messages.back(), (std::pair<std::string, Color32>{"[Global] Bo: line 101", kGlobalColour}));

  d.open_line();
  d.type_line("/nope");
  d.enter();
  EXPECT_EQ(d.chat().messages.size(), 100u);
  EXPECT_EQ(d.chat().messages.front().first, "[Global] Bo: line 3");
}

TEST(Chat, TheHistoryFadesOutFiveSecondsAfterTheLastLine) {
  ChatDriver d;
  d.receive("Bo", "hello");
  d.run();
  EXPECT_EQ(window_alpha(d.chat()), 150);
  const Color32 bright = Color32::rgba_premultiplied(150, 150, 106, 150);  // pale yellow at 150
  d.run();
  EXPECT_TRUE(d.draws(bright));
  // The driver's frames are a sixtieth of a second, so 150 of them make 2.5 s, half of the fade:
  // 150 * 0.5 = 75. The tolerance of 2 covers the frame already run before.
  d.run(150);  // 2.5 s
  EXPECT_NEAR(window_alpha(d.chat()), 75, 2);
  // Brings the total to a little over 310 frames, about 5.2 s and past the end of the fade.
  d.run(160);
  EXPECT_EQ(window_alpha(d.chat()), 0);
  EXPECT_FALSE(d.draws(bright));
  // A new line brings it back.
  d.receive("Bo", "again");
  d.run();
  EXPECT_EQ(window_alpha(d.chat()), 150);
}

TEST(Chat, WithoutExactlyOneNamedLocalPlayerNothingIsReadOrDrawn) {
  ChatDriver d;
  // Removes the player the constructor spawned. The event sent next is then not taken into the
  // history, and not even the history's window is drawn.
  engine::Query<engine::Entity, engine::With<mechanics_core::network::LocalPlayer>> players(d.world());
  for (engine::Entity e : players) d.world().despawn(e);
  d.receive("Bo", "unseen");
  d.run();
  EXPECT_TRUE(d.chat().messages.empty());
  EXPECT_FALSE(d.item("chat-history"));
}

}  // namespace
}  // namespace game::ui::hud::chat
