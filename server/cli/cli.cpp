/*
 * Turns the command line and a few environment variables into one start request for the server.
 * parse yields either a Start or a Version command, CliPlugin::build keeps it as a resource, and
 * read_cli takes it up in PreStartup, answering Version itself and completing Start through
 * start_request and steam_web_api_setting. Text options whose absence matters stay optional until
 * then, so that an option given empty still differs from one not given. The environment comes in
 * as a function, so the completing steps can run on any set of values.
 */
#include "server/cli/cli.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <span>

#include "core/network/server/admission.hpp"
#include "engine/log/log.hpp"
#include "engine/msgpack/reader.hpp"

namespace server::cli {

namespace {

inline constexpr engine::log::Logger logger{"server::cli"};

constexpr std::string_view kLocalApi = "http://127.0.0.1:8080";
constexpr std::string_view kLocalDbPath = "./rocksdb";

// The result is a view into the caller's text, so it lives no longer than that text. For " a b "
// first is 1 and last is 3, which gives substr(1, 3), "a b"; inner spaces stay.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  // Empty or all-blank text has to leave here: substr would throw for a start of npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

engine::Expected<Cli, ParseExit> parse(int argc, const char* const* argv) {
  CLI::App app{"Tovrin dedicated match server", "server"};
  // Exactly one subcommand must be given, which is why parse can take anything that is not
  // `version` as `start`.
  app.require_subcommand(1, 1);

  command::Start start;
  std::optional<std::string> api, db_path, public_ips, steam_api_key;
  CLI::App* start_cmd = app.add_subcommand("start", "Start the match server");
  // CLI11 writes through references, so the bound variables must outlive app.parse. The uint16_t
  // target sets the range: 65535 passes, 65536 is a usage error. The default shown in the help is
  // read from start.port at this moment.
  start_cmd->add_option("-p,--port", start.port)->option_text("PORT")->capture_default_str();
  start_cmd->add_option("-a,--api", api)->option_text("API");
  start_cmd->add_option("--db-path", db_path)->option_text("DB_PATH");
  start_cmd->add_flag("--local", start.local, "Use local development configuration");
  start_cmd->add_option("--public-ips", public_ips, "Public IP addresses that clients can connect to (comma-separated)")
      ->option_text("PUBLIC_IPS");
  start_cmd->add_option("--bind-address", start.bind_address, "Bind address for the server")
      ->option_text("BIND_ADDRESS")
      ->capture_default_str();
  start_cmd->add_option("--steam-api-key", steam_api_key, "Steam Web API key")->option_text("STEAM_API_KEY");
  start_cmd->add_option("--steam-app-id", start.steam_app_id, "Steam App ID")
      ->option_text("STEAM_APP_ID")
      ->capture_default_str();
  start_cmd->add_flag("--dev-admission", start.dev_admission,
                      "Admit clients without a Steam ticket under a development identity (local testing only)");
  CLI::App* version_cmd = app.add_subcommand("version", "Print the version");

  // argc is 1 when only the program name is there. The help then goes to stderr with status 2,
  // unlike a requested help.
  if (argc <= 1) {
    std::cerr << app.help();
    return ParseExit{2};
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a help request as an exception too, with exit code 0, so this branch also
    // serves --help.
    const int code = app.exit(e);  // help to stdout, errors with the usage to stderr
    // CLI11 has a separate code for each kind of error; they are folded into 2.
    return ParseExit{code == 0 ? 0 : 2};
  }
  if (version_cmd->parsed()) return Cli{command::Version{}};
  start.api = std::move(api);
  start.db_path = std::move(db_path);
  start.public_ips = std::move(public_ips);
  start.steam_api_key = std::move(steam_api_key);
  return Cli{start};
}

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    const std::string_view text(value);
    // check_utf8 gives a true value for bad text, so such a variable counts as not set.
    if (engine::msgpack::check_utf8(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
      return std::nullopt;
    }
    // The copy is needed because getenv's storage may change with a later change to the
    // environment.
    return std::string(text);
  };
}

// "a,,b" gives a, an empty piece and b with keep_empty, and a and b without. Empty text still has
// one piece, so the result is one empty string or an empty list.
std::vector<std::string> split_list(std::string_view text, bool keep_empty) {
  std::vector<std::string> pieces;
  for (;;) {
    const auto comma = text.find(',');
    const std::string_view piece = trim(text.substr(0, comma));
    if (keep_empty || !piece.empty()) pieces.emplace_back(piece);
    // The check comes after the piece is stored, so the text behind the last comma is not lost:
    // "a," ends with an empty piece.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return pieces;
}

// Both required settings are checked before the first log line, so a refused start logs nothing
// here. The local defaults must be filled in before the database check, or --local alone would
// fail it.
engine::Expected<mechanics_core::network::server::Server, std::string> start_request(const command::Start& start,
                                                                                      const Environment& env) {
  mechanics_core::network::server::Server request;
  request.port = start.port;
  request.api = start.api;
  request.db_path = start.db_path;
  request.bind_address = start.bind_address;
  if (start.local) {
    if (!request.api) request.api = std::string(kLocalApi);
    if (!request.db_path) request.db_path = std::string(kLocalDbPath);
  }
  if (start.public_ips) request.public_ips = split_list(*start.public_ips, true);

  // Presence decides, not content: an empty key given as an option still wins over the
  // environment.
  if (start.steam_api_key) {
    request.steam_api_key = *start.steam_api_key;
  } else if (auto key = env("STEAM_WEB_API_KEY")) {
    request.steam_api_key = std::move(*key);
  } else {
    return std::string("Steam Web API key must be provided via --steam-api-key or STEAM_WEB_API_KEY environment variable");
  }
  if (!request.db_path) {
    return std::string("A database path must be provided via --db-path (or --local, which uses ./rocksdb): "
                       "without one no player could be loaded or saved");
  }
  request.steam_app_id = start.steam_app_id;
  // The value is compared, not whether the option was given, so an explicit 480 is replaced as
  // well, even by an empty STEAM_APP_ID.
  if (request.steam_app_id == "480") {
    if (auto app_id = env("STEAM_APP_ID")) request.steam_app_id = std::move(*app_id);
  }
  if (start.local) logger.info("Using local development configuration");
  logger.info("Using Steam App ID: {}", request.steam_app_id);

  // A variable that is set but empty gives a present, empty list, which differs from a team that
  // was never named.
  if (auto team_a = env("TEAM_A")) request.team_a = split_list(*team_a, false);
  if (auto team_b = env("TEAM_B")) request.team_b = split_list(*team_b, false);
  if (request.team_a || request.team_b) {
    logger.info("Team A: {} players, Team B: {} players", request.team_a ? request.team_a->size() : 0,
                request.team_b ? request.team_b->size() : 0);
  }
  return request;
}

engine::Expected<std::optional<mechanics_core::network::server::SteamWebApi>, std::string> steam_web_api_setting(
    const Environment& env) {
  // There are three outcomes: an error for a refused address, an empty optional when the variable
  // is unset, and a filled one for an accepted mock.
  const std::optional<std::string> mock = env(kSteamWebApiMockVariable);
  if (!mock) return std::optional<mechanics_core::network::server::SteamWebApi>{};
  auto api = mechanics_core::network::server::SteamWebApi::loopback_mock(*mock);
  if (!api) return fmt::format("{}: {}", kSteamWebApiMockVariable, api.error());
  return std::optional{std::move(*api)};
}

engine::Result read_cli(engine::Res<Cli> cli, engine::EventWriter<mechanics_core::network::server::Server> requests,
                        engine::Commands commands) {
  const auto* start = std::get_if<command::Start>(&cli->command);
  if (start == nullptr) {
    std::fputs((std::string(kVersion) + "\n").c_str(), stdout);
    std::fflush(stdout);
    // _Exit runs no destructors or exit handlers and need not flush streams, hence the fflush
    // before it.
    std::_Exit(0);
  }
  const Environment env = process_environment();
  auto request = start_request(*start, env);
  if (!request) return engine::Error{request.error()};
  // Both settings are resolved before anything is inserted or sent, so an error leaves no
  // half-made start behind.
  auto steam_web_api = steam_web_api_setting(env);
  if (!steam_web_api) return engine::Error{steam_web_api.error()};
  if (*steam_web_api) {
    // The address has to be logged before the next line moves the object away.
    logger.warn("⚠️  Steam Web API requests go to the test mock at {}, not to Steam", (*steam_web_api)->base_address);
    commands.insert_resource(std::move(**steam_web_api));
  }
  if (start->dev_admission) {
    logger.warn("⚠️  Development admission is on: clients without a Steam ticket join as development players");
    commands.insert_resource(mechanics_core::network::server::DevelopmentAdmission{true});
  }
  requests.send(std::move(*request));
  return {};
}

void CliPlugin::build(engine::App& app) {
  // A Cli inserted earlier wins, and argc and argv are then not looked at, so a default-made
  // plugin is enough.
  if (!app.world().has_resource<Cli>()) {
    auto parsed = parse(argc, argv);
    if (!parsed) {
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(parsed.error().status);
    }
    app.insert_resource(std::move(*parsed));
  }
  app.add_event<mechanics_core::network::server::Server>(engine::EventOptions{.retained = true, .capacity = 16});
  app.add_systems(engine::PreStartup, read_cli);
}

}  // namespace server::cli
