/*
 * Turns the program's arguments into a Cli value and, in the app's first frame, turns that value
 * into one connect event. parse does not end the process itself but returns either the command or
 * the status to end with. read_cli runs in PreStartup, so the Cli resource has to be inserted
 * before the first update.
 */
#include "game/cli/cli.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace game::cli {

engine::Expected<Cli, ParseExit> parse(int argc, const char* const* argv) {
  CLI::App app{"Tovrin, the game client", "game"};
  app.set_version_flag("-V,--version", std::string("game ") + std::string(kVersion));
  app.require_subcommand(0, 1);

  command::Client client;
  CLI::App* client_cmd = app.add_subcommand("client", "Connect to a match server and keep the stored state in a folder");
  // The options write straight into client during parsing; its initial values are the defaults and
  // also what the help text shows.
  client_cmd->add_option("--host", client.host, "Host name or address of the match server")
      ->option_text("HOST")
      ->capture_default_str();
  client_cmd->add_option("-u,--udp-port", client.udp_port, "UDP port of the match server")
      ->option_text("UDP_PORT")
      ->capture_default_str();
  client_cmd->add_option("-s,--state", client.state, "Base folder of the stored state")
      ->option_text("STATE")
      ->capture_default_str();
  client_cmd->add_flag("-l,--local", client.local, "Use the local development settings");
  CLI::App* version_cmd = app.add_subcommand("version", "Print the version and end");
  CLI::App* help_cmd = app.add_subcommand("help", "Print this help");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);  // prints help and version to stdout, errors to stderr
    // The library has a different code for each kind of error; all non-zero ones become 2.
    return ParseExit{code == 0 ? 0 : 2};
  }
  if (help_cmd->parsed()) {
    std::cout << app.help();
    return ParseExit{0};
  }
  Cli cli;
  // At most one subcommand is accepted, so these two never compete; with none given, command stays
  // empty.
  if (client_cmd->parsed()) cli.command = client;
  if (version_cmd->parsed()) cli.command = command::Version{};
  return cli;
}

engine::Result read_cli(engine::Res<Cli> cli, engine::EventWriter<network::Client> connects) {
  if (cli->command && std::holds_alternative<command::Version>(*cli->command)) {
    std::fputs((std::string(kVersion) + "\n").c_str(), stdout);
    std::fflush(stdout);
    std::exit(0);
  }
  command::Client target = cli->client() ? *cli->client() : command::Client{};
  auto ip = network::resolve_hostname(target.host, target.udp_port);
  // On a failed lookup the error goes back to the app and no connect event is sent.
  if (!ip) return engine::Error{ip.error().message};
  connects.send(network::Client{std::nullopt, target.udp_port, *ip});
  return {};
}

void CliPlugin::build(engine::App& app) {
  app.add_event<network::Client>();
  app.add_systems(engine::PreStartup, read_cli);
}

}  // namespace game::cli
