#pragma once
// The chat commands a player types: "/global" and "/team" pick the channel of the lines that
// follow. The chat panel hands a line that begins with "/" to apply_command instead of sending it.
//
//   CommandHandler commands = CommandHandler::create();
//   if (!commands.apply_command(line, composing)) show("System: Unrecognized command");

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/chat/messages.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::chat {

enum class ChatCommand : uint8_t { SwitchChannel };

constexpr auto describe(ChatCommand) {
  return engine::reflect::enumeration<ChatCommand>("ChatCommand", {{"SwitchChannel", ChatCommand::SwitchChannel}});
}

struct CommandHandler {
  // Command word (compared byte for byte, so case matters) → command.
  std::map<std::string, ChatCommand, std::less<>> commands;

  // "/global" and "/team", both SwitchChannel.
  static CommandHandler create();

  // The command of the line's command word (the text before its first space, or all of it).
  std::optional<ChatCommand> parse_command(std::string_view input) const;

  // True when the whole line is a channel command; the message's channel is then set. Anything
  // else (an unknown word, words after the command) leaves the message as it is.
  bool apply_command(std::string_view input, ChatMessageSend& message) const;

  bool operator==(const CommandHandler&) const = default;

  static constexpr std::string_view type_name = "CommandHandler";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("commands", &CommandHandler::commands)}; }
};

}  // namespace mechanics_core::chat
