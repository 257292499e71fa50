// The command line: the grammar's defaults and short forms, the exits, and the connect event.

#include "game/cli/cli.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace game::cli {
namespace {

// Puts the program name in front, because the parser takes the first argument as that name and
// does not read it as an option.
engine::Expected<Cli, ParseExit> parse_args(std::vector<const char*> args) {
  args.insert(args.begin(), "game");
  return parse(static_cast<int>(args.size()), args.data());
}

TEST(Cli, ClientOptionsAndTheirDefaults) {
  struct Case {
    std::vector<const char*> args;
    command::Client expected;
  };
  // An option left out must keep its default, so each expected value is a complete Client. 65535
  // is the largest port that fits in uint16_t.
  const Case cases[] = {
      {{"client"}, {}},
      {{"client", "--host", "example.org", "-u", "7000"}, {"example.org", 7000, "local", false}},
      {{"client", "-l"}, {"127.0.0.1", 5000, "local", true}},
      {{"client", "--udp-port", "65535", "-s", "other", "--local"}, {"127.0.0.1", 65535, "other", true}},
  };
  for (const Case& c : cases) {
    auto cli = parse_args(c.args);
    ASSERT_TRUE(cli);
    ASSERT_NE(cli->client(), nullptr);
    EXPECT_EQ(*cli->client(), c.expected);
  }
  // No subcommand is a success with an empty command, not an error; read_cli then falls back to
  // the defaults.
  auto none = parse_args({});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->command.has_value());
  auto version = parse_args({"version"});
  ASSERT_TRUE(version);
  EXPECT_TRUE(std::holds_alternative<command::Version>(*version->command));
}

TEST(Cli, ErrorsEndWithTwoAndHelpWithZero) {
  struct Case {
    std::vector<const char*> args;
    int status;
  };
  // The failing cases cover a port above 65535, a negative port, a missing value, an unknown
  // option, an unknown subcommand and a number with trailing text.
  const Case cases[] = {
      {{"client", "--udp-port", "70000"}, 2}, {{"client", "-u", "-1"}, 2}, {{"client", "--udp-port"}, 2},
      {{"client", "--port", "1"}, 2},         {{"serve"}, 2},              {{"--help"}, 0},
      {{"-h"}, 0},                            {{"help"}, 0},               {{"-V"}, 0},
      {{"client", "-u", "12x"}, 2},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto cli = parse_args(c.args);
    // Both captures end before the first assertion, so a failing case cannot leave one open for
    // the next round.
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(cli) << c.args.back();
    EXPECT_EQ(cli.error().status, c.status) << c.args.back();
    // Status 0 must write to stdout and leave stderr empty; status 2 must do the reverse.
    EXPECT_EQ(out.empty(), c.status != 0);
    EXPECT_EQ(err.empty(), c.status != 2);
  }
  testing::internal::CaptureStdout();
  (void)parse_args({"-V"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "game 2.8.6\n");
}

TEST(Cli, ReadCliWritesOneConnectEvent) {
  struct Case {
    Cli cli;
    uint16_t port;
  };
  // The first case has no command and must reach the default port; the second proves that given
  // options are passed on.
  for (const Case& c : {Case{Cli{}, 5000}, Case{Cli{command::Client{"localhost", 7000, "local", false}}, 7000}}) {
    engine::App app;
    app.add_plugins(CliPlugin{});
    app.insert_resource(c.cli);
    app.update();
    const auto& events = app.world().resource<engine::Events<network::Client>>();
    // The ids count events, so their difference is the number sent: exactly one.
    ASSERT_EQ(events.end_id() - events.first_id(), 1u);
    const network::Client& connect = events.at(events.first_id());
    EXPECT_EQ(connect.port, c.port);
    EXPECT_FALSE(connect.ticket.has_value());
    // Only the numeric default address is compared, since what localhost resolves to depends on
    // the machine.
    if (c.port == 5000) {
      EXPECT_EQ(connect.ip, network::IpAddress::v4(127, 0, 0, 1));
    }
  }
}

TEST(Cli, AnUnresolvableHostStopsTheStart) {
  engine::App app;
  std::optional<int> status;
  // The handler records the status, so the failure can be checked inside the test process.
  app.set_fatal_handler([&](int s) { status = s; });
  app.add_plugins(CliPlugin{});
  // The .invalid top-level domain is reserved and never resolves, so the lookup fails on any
  // network.
  app.insert_resource(Cli{command::Client{"no-such-host.invalid", 5000, "local", false}});
  app.update();
  EXPECT_TRUE(status.has_value());
  EXPECT_NE(app.exit_requested(), std::nullopt);
}

TEST(CliDeathTest, VersionPrintsAndEndsWithZero) {
  // The block runs in a child process because read_cli really exits. Status 7 differs from the
  // expected 0, so an update that returned would fail the test.
  EXPECT_EXIT(
      {
        engine::App app;
        app.add_plugins(CliPlugin{});
        app.insert_resource(Cli{command::Version{}});
        app.update();
        std::exit(7);  // never reached
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace game::cli
