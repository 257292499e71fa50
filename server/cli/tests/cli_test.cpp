// The server's command line: parsing, and the start request completed from the local defaults
// and the environment.

#include "server/cli/cli.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/log/log.hpp"

namespace server::cli {
namespace {

using engine::log::CaptureSink;
using engine::log::Level;
using mechanics_core::network::server::Server;

// The program name goes in front as argv[0], so an empty list gives argc 1, the case without
// arguments. The pointers borrow from args, which must not change once they are collected.
engine::Expected<Cli, ParseExit> parse_args(std::vector<std::string> args) {
  args.insert(args.begin(), "server");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parse(static_cast<int>(argv.size()), argv.data());
}

// Meant for `start` lines: std::get throws if the parsed command is a Version.
command::Start start_of(std::vector<std::string> args) {
  auto cli = parse_args(std::move(args));
  EXPECT_TRUE(cli);
  return std::get<command::Start>(cli->command);
}

// The map moves into the closure, so the returned function depends on nothing outside it. A name
// mapped to "" is set but empty; a name not in the map is unset.
Environment env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Runs the real parser and then start_request, so the tests cover both together. The error text is
// read only when the expectation fails, and a default Server then lets the test go on.
Server request_of(std::vector<std::string> args, std::map<std::string, std::string> env) {
  auto request = start_request(start_of(std::move(args)), env_of(std::move(env)));
  EXPECT_TRUE(request) << request.error();
  return request ? *request : Server{};
}

// The help for a bare call goes to stderr, so that stream is captured; finding both subcommand
// names shows that the whole help was printed.
TEST(ServerCli, NoArgumentsPrintTheHelpAndEndWithStatusTwo) {
  ::testing::internal::CaptureStderr();
  auto cli = parse_args({});
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(cli);
  EXPECT_EQ(cli.error().status, 2);
  EXPECT_NE(printed.find("start"), std::string::npos);
  EXPECT_NE(printed.find("version"), std::string::npos);
}

TEST(ServerCli, UsageErrorsEndWithStatusTwo) {
  // One case for each way to fail: a port one above the 16-bit limit, a port that is no number, an
  // option without its value, an unknown option and an unknown subcommand.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"start", "--port", "65536"}, {"start", "-p", "abc"}, {"start", "--port"}, {"start", "--nope"}, {"stop"}}) {
    auto cli = parse_args(args);
    ASSERT_FALSE(cli) << args.back();
    EXPECT_EQ(cli.error().status, 2) << args.back();
  }
  // Help also comes back on the error side of the result; only the status sets it apart from a
  // usage error.
  EXPECT_EQ(parse_args({"--help"}).error().status, 0);
  EXPECT_EQ(parse_args({"start", "--help"}).error().status, 0);
}

TEST(ServerCli, StartDefaultsAndEveryOption) {
  // With no options the parser must leave each field at its initial value, which the defaulted
  // comparison checks in one go.
  EXPECT_EQ(start_of({"start"}), command::Start{});
  const command::Start all = start_of({"start", "-p", "0", "-a", "http://backend", "--db-path", "/srv/db", "--local",
                                       "--public-ips", "1.2.3.4", "--bind-address", "127.0.0.1", "--steam-api-key",
                                       "K", "--steam-app-id", "77", "--dev-admission"});
  // The values follow the declaration order of Start's fields, so reordering those fields changes
  // what this line compares.
  EXPECT_EQ(all, (command::Start{0, "http://backend", "/srv/db", true, "1.2.3.4", "127.0.0.1", "K", "77", true}));
  // Together with port 0 above, this covers both ends of the accepted range.
  EXPECT_EQ(start_of({"start", "--port", "65535"}).port, 65535);
  EXPECT_TRUE(std::holds_alternative<command::Version>(parse_args({"version"})->command));
}

TEST(ServerCli, LocalFillsInTheBackendAndTheDatabaseOnly) {
  CaptureSink logs;
  const Server local = request_of({"start", "--local"}, {{"STEAM_WEB_API_KEY", "k"}});
  EXPECT_EQ(local.api, "http://127.0.0.1:8080");
  EXPECT_EQ(local.db_path, "./rocksdb");
  EXPECT_EQ(local.port, 5000);
  EXPECT_EQ(local.bind_address, "0.0.0.0");
  EXPECT_FALSE(local.public_ips);
  EXPECT_TRUE(logs.contains("Using local development configuration"));
  // Values given explicitly must survive --local, and an empty key from the environment is enough
  // to start.
  EXPECT_EQ(request_of({"start", "--local", "--db-path", "/srv/db", "-a", "http://x"}, {{"STEAM_WEB_API_KEY", ""}}).db_path,
            "/srv/db");
}

TEST(ServerCli, PublicAddressesKeepTheirEmptyPieces) {
  // Two commas make three pieces. The middle one is empty and stays, and the blanks around the
  // outer two go.
  const Server request = request_of({"start", "--local", "--public-ips", " 203.0.113.5 ,, 198.51.100.7 "},
                                    {{"STEAM_WEB_API_KEY", "k"}});
  EXPECT_EQ(request.public_ips, (std::vector<std::string>{"203.0.113.5", "", "198.51.100.7"}));
  // Empty text is still one piece, so the option given empty yields one empty string, not an empty
  // list.
  EXPECT_EQ(request_of({"start", "--local", "--public-ips", ""}, {{"STEAM_WEB_API_KEY", "k"}}).public_ips,
            (std::vector<std::string>{""}));
}

TEST(ServerCli, TheSteamKeyAndAppId) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string key;
    std::string app_id;
  };
  // In order: the option beats the environment; an empty option counts as given; the environment
  // supplies key and app id; an explicit 480 is replaced even by an empty value; any other id,
  // here 12, ignores STEAM_APP_ID.
  const std::vector<Case> cases = {
      {{"start", "--local", "--steam-api-key", "option"}, {{"STEAM_WEB_API_KEY", "env"}}, "option", "480"},
      {{"start", "--local", "--steam-api-key", ""}, {}, "", "480"},
      {{"start", "--local"}, {{"STEAM_WEB_API_KEY", "env"}, {"STEAM_APP_ID", "9"}}, "env", "9"},
      {{"start", "--local", "--steam-app-id", "480"}, {{"STEAM_WEB_API_KEY", ""}, {"STEAM_APP_ID", ""}}, "", ""},
      {{"start", "--local", "--steam-app-id", "12"}, {{"STEAM_WEB_API_KEY", "k"}, {"STEAM_APP_ID", "9"}}, "k", "12"},
  };
  for (const Case& c : cases) {
    // A new sink for each case keeps the lines of earlier cases out of the checks.
    CaptureSink logs;
    const Server request = request_of(c.args, c.env);
    EXPECT_EQ(request.steam_api_key, c.key);
    EXPECT_EQ(request.steam_app_id, c.app_id);
    EXPECT_TRUE(logs.contains("Using Steam App ID: " + c.app_id));
    // The key is a secret: no line shows it.
    if (!c.key.empty()) {
      // This is a plain substring search, and the last case's key is the single letter "k", so a
      // new log line in start_request with a lower-case k would fail here. Empty keys are skipped
      // because an empty string is found in every message.
      for (const auto& record : logs.records()) EXPECT_EQ(record.message.find(c.key), std::string::npos);
    }
  }
}

TEST(ServerCli, MissingKeyOrDatabaseStopTheStartBeforeAnyLine) {
  CaptureSink logs;
  // --local supplies the database path, so only the key is missing; the second call has the key
  // but no path.
  auto no_key = start_request(start_of({"start", "--local"}), env_of({}));
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error(),
            "Steam Web API key must be provided via --steam-api-key or STEAM_WEB_API_KEY environment variable");
  auto no_database = start_request(start_of({"start"}), env_of({{"STEAM_WEB_API_KEY", "k"}}));
  ASSERT_FALSE(no_database);
  EXPECT_NE(no_database.error().find("--db-path"), std::string::npos);
  // Neither failure may log anything, which holds as long as both checks in start_request stay
  // ahead of its first logger call.
  EXPECT_TRUE(logs.records().empty());
}

TEST(ServerCli, TeamListsFromTheEnvironment) {
  CaptureSink logs;
  // " 11 ,  , 12 " splits into three pieces; the blank one is dropped, so the count is 2.
  const Server both = request_of({"start", "--local"}, {{"STEAM_WEB_API_KEY", "k"}, {"TEAM_A", " 11 ,  , 12 "}, {"TEAM_B", "13"}});
  EXPECT_EQ(both.team_a, (std::vector<std::string>{"11", "12"}));
  EXPECT_EQ(both.team_b, (std::vector<std::string>{"13"}));
  EXPECT_EQ(logs.count(Level::Info, "Team A: 2 players, Team B: 1 players"), 1u);

  // Clearing the sink makes the following count cover just the next request.
  logs.clear();
  // TEAM_A set to nothing gives a present, empty list, and that alone brings out the log line,
  // with the unset Team B counted as 0.
  const Server empty = request_of({"start", "--local"}, {{"STEAM_WEB_API_KEY", "k"}, {"TEAM_A", ""}});
  EXPECT_EQ(empty.team_a, std::vector<std::string>{});
  EXPECT_FALSE(empty.team_b);
  EXPECT_EQ(logs.count(Level::Info, "Team A: 0 players, Team B: 0 players"), 1u);

  logs.clear();
  const Server none = request_of({"start", "--local"}, {{"STEAM_WEB_API_KEY", "k"}});
  EXPECT_FALSE(none.team_a);
  EXPECT_FALSE(none.team_b);
  EXPECT_FALSE(logs.contains("Team A: 0 players, Team B: 0 players"));
}

TEST(ServerCli, TheSteamWebApiMockIsALoopbackAddressOrNothing) {
  auto unset = steam_web_api_setting([](const char*) -> std::optional<std::string> { return std::nullopt; });
  // The outer result is a success and the inner optional is empty: an unset variable is no error.
  ASSERT_TRUE(unset);
  EXPECT_FALSE(*unset);

  auto mock = steam_web_api_setting([](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "TOVRIN_STEAM_WEB_API_MOCK") return "http://127.0.0.1:4711";
    return std::nullopt;
  });
  ASSERT_TRUE(mock);
  ASSERT_TRUE(*mock);
  EXPECT_EQ((*mock)->base_address, "http://127.0.0.1:4711");

  // These are refused for a public host, an address that is not loopback, a path after the port,
  // and an empty value. Empty is therefore not the same as unset.
  for (const char* refused : {"https://api.steampowered.com", "http://10.1.2.3:80", "http://127.0.0.1:80/x", ""}) {
    // The lambda ignores the name and answers with the refused value whatever is asked.
    auto error = steam_web_api_setting([refused](const char*) -> std::optional<std::string> { return refused; });
    ASSERT_FALSE(error) << refused;
    EXPECT_TRUE(error.error().starts_with("TOVRIN_STEAM_WEB_API_MOCK: a mock Steam Web API must be at "
                                          "http://127.0.0.1:<port>"))
        << error.error();
  }
}

}  // namespace
}  // namespace server::cli
