// The saved dedicated-server address: the file below the state folder (created, read strictly,
// refused), and the port rule of the editor.

#include "game/ui/menu/main_menu/server_config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

namespace game::ui::menu::main_menu {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folder name joins the process id and the test name, so tests running side by side do not
// share files. It is removed before and after, so what an aborted run left behind cannot pass for
// a saved config. The file member is built from the folder and must be declared after it.
struct SessionStart : ::testing::Test {
  fs::path folder = fs::temp_directory_path() / ("server-config-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path file = folder / "state" / "server_config.json";
  SessionStart() { fs::remove_all(folder); }
  ~SessionStart() override { fs::remove_all(folder); }

  // Makes the folder first, as a test may write before any start has created it. The temporary
  // stream closes at the end of the statement, so the text is in the file before start() reads it.
  void write(std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Runs the start-up step in an app of its own; the status when it stopped the app.
  std::optional<int> start() {
    // Replaces the app of the previous start, so the config can only come from disk and pointers
    // from an earlier config() call are no longer valid.
    app = std::make_unique<engine::App>();
    std::optional<int> fatal;
    // The handler records the status and returns, so the test process lives on. It refers to a
    // local variable, so the app must not be updated again once start() has returned.
    app->set_fatal_handler([&fatal](int status) { fatal = status; });
    cli::Cli cli;
    cli.command = cli::command::Client{.state = folder.string()};
    app->insert_resource(std::move(cli));
    app->add_systems(engine::PreStartup, initialize_session_state);
    app->update();
    return fatal;
  }
  const PersistedServerConfig* config() { return app->world().get_resource<PersistedServerConfig>(); }

  std::unique_ptr<engine::App> app;
};

TEST_F(SessionStart, TheFirstStartWritesTheDefaultsAndLaterStartsReadTheFile) {
  EXPECT_EQ(start(), std::nullopt);
  ASSERT_NE(config(), nullptr);
  EXPECT_EQ(config()->get(), (ServerConfig{"127.0.0.1", 27015}));
  EXPECT_EQ(config()->name(), "server config");
  EXPECT_EQ(read(file), R"({"host":"127.0.0.1","port":27015})");

  // The keys are in the other order and one is unknown: neither matters, and an empty host with
  // port 0 is taken as it is.
  write(R"({"port":0,"host":"","comment":"kept by hand"})");
  EXPECT_EQ(start(), std::nullopt);
  EXPECT_EQ(config()->get(), (ServerConfig{"", 0}));
  // The array form is accepted too, with the values in the order host, port.
  write(R"(["play.example.org",7777])");
  EXPECT_EQ(start(), std::nullopt);
  EXPECT_EQ(config()->get(), (ServerConfig{"play.example.org", 7777}));
}

TEST_F(SessionStart, AFileThatDoesNotReadStopsTheStart) {
  // In turn: a missing port, one above 65535, a port given as text, a repeated key, text that is
  // no JSON, and an empty file.
  for (std::string_view text : {R"({"host":"h"})", R"({"host":"h","port":70000})", R"({"host":"h","port":"1"})",
                                R"({"host":"a","host":"b","port":1})", "not json", ""}) {
    write(text);
    engine::log::CaptureSink logs;
    EXPECT_EQ(start(), 101) << text;
    EXPECT_EQ(config(), nullptr);
    auto errors = logs.messages(engine::log::Level::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.back().starts_with("failed to initialize server config: cannot parse ")) << errors.back();
    EXPECT_EQ(read(file), text);  // left as it was
  }
  // A state folder that cannot be made.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // An ordinary file takes the name of the state folder, so the directory cannot be created.
  std::ofstream(folder / "state") << "a file where the folder goes";
  EXPECT_EQ(start(), 101);
}

TEST(ServerConfigPath, FollowsTheStateOption) {
  cli::Cli without;
  // The option replaces only the leading local folder; state/server_config.json is appended in
  // both cases.
  EXPECT_EQ(server_config_path(without), fs::path("local/state/server_config.json"));
  cli::Cli with;
  with.command = cli::command::Client{.state = "/tmp/somewhere"};
  EXPECT_EQ(server_config_path(with), fs::path("/tmp/somewhere/state/server_config.json"));
}

// The value decides and not the length: 23 digits that are mostly leading zeros still give 65535,
// while 65536 is refused and not wrapped round to 0.
TEST(ParsePort, AcceptsDigitsWithAnOptionalPlusUpTo65535) {
  struct Case {
    std::string_view text;
    std::optional<uint16_t> port;
  };
  const Case cases[] = {
      {"27015", 27015},  {"+27015", 27015}, {"027015", 27015}, {"0", 0},       {"65535", 65535},
      {"00000000000000000065535", 65535},   {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
      {" 27015", std::nullopt},             {"27015 ", std::nullopt}, {"65536", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"++1", std::nullopt}, {"1e3", std::nullopt},
      {"0x10", std::nullopt},               {"27 015", std::nullopt}, {"\xEF\xBC\x92", std::nullopt},  // a full-width 2
  };
  for (const Case& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace game::ui::menu::main_menu
