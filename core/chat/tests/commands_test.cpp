// The chat commands a player types.

#include "core/chat/commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace mechanics_core::chat {
namespace {

// One typed line with its parse result, whether it applies, and the message's channel before and
// after.
struct Case {
  const char* line;
  std::optional<ChatCommand> parsed;
  bool applied;
  ChatChannel before;
  ChatChannel after;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class ChatCommands : public testing::TestWithParam<Case> {};

// A line can parse and still not apply, so both results are checked. The whole message is
// compared, which also shows that its text stays "draft".
TEST_P(ChatCommands, ParseAndApply) {
  const CommandHandler handler = CommandHandler::create();
  const Case& c = GetParam();
  EXPECT_EQ(handler.parse_command(c.line), c.parsed);
  ChatMessageSend message{"draft", c.before};
  EXPECT_EQ(handler.apply_command(c.line, message), c.applied);
  EXPECT_EQ(message, (ChatMessageSend{"draft", c.after}));
}

constexpr auto kSwitch = ChatCommand::SwitchChannel;
using enum ChatChannel;

// The first two cases start on the opposite channel, so that a switch shows; in the rejected ones
// before and after are equal. Only a space ends the command word: "/global\t" keeps its tab and
// matches no entry, while "/team hello all" parses by its first word but is not applied.
INSTANTIATE_TEST_SUITE_P(Lines, ChatCommands,
                         testing::Values(Case{"/team", kSwitch, true, Global, Team},
                                         Case{"/global", kSwitch, true, Team, Global},
                                         Case{"/team", kSwitch, true, Team, Team},
                                         Case{"/team hello all", kSwitch, false, Global, Global},
                                         Case{"/Team", std::nullopt, false, Global, Global},
                                         Case{" /team", std::nullopt, false, Global, Global},
                                         Case{"/whisper", std::nullopt, false, Team, Team},
                                         Case{"/", std::nullopt, false, Team, Team},
                                         Case{"", std::nullopt, false, Team, Team},
                                         Case{"/global\t", std::nullopt, false, Team, Team}));

// The full map is compared, so a command added to create fails here until it is listed.
TEST(ChatCommands, ANewHandlerHoldsTheTwoChannelCommands) {
  EXPECT_EQ(CommandHandler::create().commands,
            (std::map<std::string, ChatCommand, std::less<>>{{"/global", kSwitch}, {"/team", kSwitch}}));
}

}  // namespace
}  // namespace mechanics_core::chat
