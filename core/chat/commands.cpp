/*
 * Looks a typed line up in a small table of command words, then changes the channel of the message
 * being composed when the line is one of them.
 */
#include "core/chat/commands.hpp"

namespace mechanics_core::chat {

CommandHandler CommandHandler::create() {
  CommandHandler handler;
  handler.commands.emplace("/global", ChatCommand::SwitchChannel);
  handler.commands.emplace("/team", ChatCommand::SwitchChannel);
  return handler;
}

std::optional<ChatCommand> CommandHandler::parse_command(std::string_view input) const {
  // Without a space, find gives npos and substr keeps the whole line.
  const std::string_view word = input.substr(0, input.find(' '));
  const auto it = commands.find(word);
  if (it == commands.end()) return std::nullopt;
  return it->second;
}

bool CommandHandler::apply_command(std::string_view input, ChatMessageSend& message) const {
  const std::optional<ChatCommand> command = parse_command(input);
  if (!command) return false;
  switch (*command) {
    case ChatCommand::SwitchChannel:
      // The whole line is compared, not its first word, so "/team hi" parses as SwitchChannel yet
      // returns false.
      if (input == "/global") {
        message.channel = ChatChannel::Global;
        return true;
      }
      if (input == "/team") {
        message.channel = ChatChannel::Team;
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace mechanics_core::chat
