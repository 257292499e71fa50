#pragma once
// The command line of `server` and the start request made from it.
//
//   server start [-p PORT] [-a API] [--db-path DB_PATH] [--local] [--public-ips PUBLIC_IPS]
//                [--bind-address BIND_ADDRESS] [--steam-api-key STEAM_API_KEY]
//                [--steam-app-id STEAM_APP_ID] [--dev-admission]
//   server version
//
// Parsing happens once, before the app runs: usage errors (and no arguments at all, which prints
// the help) end the program with status 2, the help flags with status 0. In the first update,
// before start-up, read_cli answers `version` (prints "2.8.6" and ends the program with status 0)
// or completes the start options from the local defaults and the environment and sends the one
// Server start request:
//
//   STEAM_WEB_API_KEY  the Steam Web API key when --steam-api-key is not given (one of the two is
//                      required; an empty value is accepted)
//   STEAM_APP_ID       replaces the app id when it is the default 480
//   TEAM_A, TEAM_B     comma-separated SteamIDs of the two teams (trimmed, empty pieces dropped)
//
// --local fills in the backend address http://127.0.0.1:8080 and the database path ./rocksdb
// when they are not given; without either a database path the start stops (a server that admits
// players it can neither load nor save is of no use). --dev-admission lets clients without a Steam ticket join under a
// development identity (local testing only; it is announced at WARN).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/network/server/plugin.hpp"
#include "core/network/server/steam_web_api.hpp"
#include "engine/app/app.hpp"
#include "engine/base/expected.hpp"
#include "engine/ecs/ecs.hpp"

namespace server::cli {

inline constexpr std::string_view kVersion = "2.8.6";

namespace command {
struct Start {
  uint16_t port = 5000;
  std::optional<std::string> api;
  std::optional<std::string> db_path;
  bool local = false;
  std::optional<std::string> public_ips;
  std::string bind_address = "0.0.0.0";
  std::optional<std::string> steam_api_key;
  std::string steam_app_id = "480";
  bool dev_admission = false;
  bool operator==(const Start&) const = default;
};
struct Version {
  bool operator==(const Version&) const = default;
};
}  // namespace command

// Resource: the parsed command line.
struct Cli {
  std::variant<command::Start, command::Version> command;
};

// The process ends with this status (help or a usage error, already printed).
struct ParseExit {
  int status;
};

engine::Expected<Cli, ParseExit> parse(int argc, const char* const* argv);

// Reads one environment variable; nothing when it is not set or not valid UTF-8.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

// The start request for the `start` options: local defaults, the split public addresses, the
// Steam key and app id, the team lists, with their log lines. The error is the missing-key or the
// missing-database message.
engine::Expected<mechanics_core::network::server::Server, std::string> start_request(const command::Start& start,
                                                                                      const Environment& env);

// The test-only setting of the Steam Web API's address: TOVRIN_STEAM_WEB_API_MOCK, which may
// name only a mock on this machine (http://127.0.0.1:<port>); any other value is an error. Unset:
// nothing (the requests go to the real Steam Web API).
inline constexpr const char* kSteamWebApiMockVariable = "TOVRIN_STEAM_WEB_API_MOCK";
engine::Expected<std::optional<mechanics_core::network::server::SteamWebApi>, std::string> steam_web_api_setting(
    const Environment& env);

// Splits at every comma and trims each piece; `keep_empty` keeps the pieces that end up empty.
std::vector<std::string> split_list(std::string_view text, bool keep_empty);

// Before start-up, once: `version` prints and ends the program; `start` sends the start request
// (and switches development admission on when asked, and points the Steam Web API at a test mock
// when TOVRIN_STEAM_WEB_API_MOCK says so, both announced at WARN). An error stops the server.
engine::Result read_cli(engine::Res<Cli> cli, engine::EventWriter<mechanics_core::network::server::Server> requests,
                        engine::Commands commands);

// Inserts Cli unless present (parsing these arguments then; a parse exit ends the program) and
// adds read_cli before start-up.
struct CliPlugin {
  int argc = 0;
  const char* const* argv = nullptr;
  void build(engine::App& app);
};

}  // namespace server::cli
