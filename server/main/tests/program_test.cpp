// The real `server` program, started as a process: its command line, its fatal start-up errors,
// and an operator's stop.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "rocksdb_client/rocksdb.hpp"
#include "rocksdb_client/tests/temp_dir.hpp"
#include "engine/testing/process.hpp"

namespace server {
namespace {

using namespace std::chrono_literals;
using engine::testing::Process;

// Both paths are preprocessor definitions that the build has to supply; without them the file does
// not compile.
const std::filesystem::path kProgram = TOVRIN_SERVER_PROGRAM;
const std::filesystem::path kSource = TOVRIN_SOURCE_DIR;

// The environment of a run: no Steam key, no app id and no team lists unless given.
std::map<std::string, std::optional<std::string>> env(std::map<std::string, std::optional<std::string>> set = {}) {
  // Each variable is named with no value, so that one set in the shell of whoever runs the tests
  // does not leak into the server and change its result.
  std::map<std::string, std::optional<std::string>> all = {
      {"STEAM_WEB_API_KEY", std::nullopt}, {"STEAM_APP_ID", std::nullopt}, {"TEAM_A", std::nullopt},
      {"TEAM_B", std::nullopt},           {"TOVRIN_LOG", std::nullopt}};
  // Given entries replace the defaults or add to them: passing STEAM_WEB_API_KEY as "k" sets the
  // key and leaves the other four unset.
  for (auto& [k, v] : set) all[k] = v;
  return all;
}

struct Outcome {
  // An empty status equals no number, so a run without an exit status fails the comparisons in the
  // tests.
  std::optional<int> status;
  std::string output;
};

Outcome run(const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> environment = {},
            bool with_errors = true) {
  Process process(kProgram, args, kSource, env(std::move(environment)), with_errors);
  Outcome result;
  // The output is read only after the wait, so that it holds what the program printed up to its
  // end.
  result.status = process.wait_for_exit(120s);
  result.output = process.output();
  return result;
}

TEST(ServerProgram, NoArgumentsPrintTheHelpWithStatusTwo) {
  const Outcome r = run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("start"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("version"), std::string::npos);
}

TEST(ServerProgram, VersionPrintsTheVersionAlone) {
  const Outcome r = run({"version"}, {}, false);  // standard output alone
  EXPECT_EQ(r.status, 0);
  // The comparison is exact, so even one log line on standard output would break it. The text has
  // to follow the program's version.
  EXPECT_EQ(r.output, "2.8.6\n");
}

TEST(ServerProgram, UsageErrorsEndWithStatusTwo) {
  // One past the largest 16-bit port, one below zero, and a word. The key and --local are given,
  // so that the port is the only thing wrong.
  for (const char* port : {"65536", "-1", "port"}) {
    const Outcome r = run({"start", "--port", port, "--local"}, {{"STEAM_WEB_API_KEY", "k"}});
    EXPECT_EQ(r.status, 2) << port << r.output;
  }
}

TEST(ServerProgram, StartUpErrorsStopTheServerWithTheirMessage) {
  const Outcome no_key = run({"start", "--local"});
  EXPECT_EQ(no_key.status, 101);
  EXPECT_NE(no_key.output.find(
                "Steam Web API key must be provided via --steam-api-key or STEAM_WEB_API_KEY environment variable"),
            std::string::npos)
      << no_key.output;
  // The check for the key comes before the app id is announced, so that line must be absent.
  EXPECT_EQ(no_key.output.find("Using Steam App ID"), std::string::npos);

  // With a key but neither --local nor --db-path, the run gets past the first check and stops at
  // the database.
  const Outcome no_database = run({"start"}, {{"STEAM_WEB_API_KEY", "k"}});
  EXPECT_EQ(no_database.status, 101);
  EXPECT_NE(no_database.output.find("A database path must be provided via --db-path"), std::string::npos)
      << no_database.output;
}

TEST(ServerProgram, AnOperatorStopSavesAndClosesTheDatabase) {
  rocksdb_client::testing::TempDir dir;
  // A port that is free now keeps the test from colliding with another server on the same machine.
  const uint16_t port = engine::testing::free_udp_port();
  Process server(kProgram,
                 {"start", "--local", "--dev-admission", "--bind-address", "127.0.0.1", "--port",
                  std::to_string(port), "--db-path", dir / "db"},
                 kSource, env({{"STEAM_WEB_API_KEY", "the-secret-key"}}));
  // The database is opened on entering Connecting, so waiting for Connected makes sure that there
  // is an open database to close when the signal arrives.
  ASSERT_TRUE(server.read_until_contains("Server state changed: Connected", 120s)) << server.output();
  EXPECT_NE(server.output().find("Initialized RocksDB at " + dir / "db"), std::string::npos);
  EXPECT_NE(server.output().find("Development admission is on"), std::string::npos);
  server.signal(SIGTERM);
  // 143 is 128 + 15, the usual status for a process ended by SIGTERM.
  EXPECT_EQ(server.wait_for_exit(30s), 143) << server.output();
  EXPECT_NE(server.output().find("Received SIGTERM: stopping the server"), std::string::npos);
  EXPECT_EQ(server.output().find("the-secret-key"), std::string::npos) << "the key is never logged";
  // The database was closed: it opens again at once.
  rocksdb::Options options;
  // The options keep RocksDB's defaults, which do not create a missing database, so opening
  // succeeds only if the server left one behind with both families.
  EXPECT_TRUE(rocksdb_client::RocksDB::open_cf(options, dir / "db", {"players", "chat"}));
}

}  // namespace
}  // namespace server
