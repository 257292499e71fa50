#pragma once
// The command line of `game`:
//
//   game [-h] [-V] [client [--host HOST] [-u UDP_PORT] [-s STATE] [-l] | version | help]
//
// `client` names the match server (host, default 127.0.0.1; UDP port, default 5000) and the base
// folder of the stored state (default "local"), and `--local` asks for the local development
// settings. `version` prints the version and ends the program from the first frame. Parse errors
// print a message and the usage and end the program with status 2; help and -V print and end it
// with status 0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "game/network/client.hpp"

namespace game::cli {

inline constexpr std::string_view kVersion = "2.8.6";

namespace command {
struct Client {
  std::string host = "127.0.0.1";
  uint16_t udp_port = 5000;
  std::string state = "local";
  bool local = false;
  bool operator==(const Client&) const = default;
};
struct Version {
  bool operator==(const Version&) const = default;
};
}  // namespace command

using CliCommand = std::variant<command::Client, command::Version>;

// Resource: the parsed command line.
struct Cli {
  std::optional<CliCommand> command;

  // The `client` options, when given.
  const command::Client* client() const {
    return command ? std::get_if<command::Client>(&*command) : nullptr;
  }
};

// The process ends with this status (help, version, or a parse error, already printed).
struct ParseExit {
  int status;
};

engine::Expected<Cli, ParseExit> parse(int argc, const char* const* argv);

// Before start-up: answers `version`, else turns the server address into a connect event.
engine::Result read_cli(engine::Res<Cli> cli, engine::EventWriter<network::Client> connects);

struct CliPlugin {
  void build(engine::App& app);
};

}  // namespace game::cli
