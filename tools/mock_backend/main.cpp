// mock_backend: the matchmaking backend's stand-in as a program, for trying the lobby by hand and
// for the lobby's end-to-end test. It listens on 127.0.0.1 only and prints where:
//
//   target/debug/mock_backend --port 8000 --server-port 5000
//   listening on http://127.0.0.1:8000
//
// Point the clients' backend.api_url at that address (their settings.yaml). Options:
//   --port N              the port (0, the default: a free one)
//   --region CODE:NAME[:STATUS]   a region and its probe's answer (repeat; default ewr, ams, sgp)
//   --steps S,S,...       the queue's states, one per answer (default searching,matched,ready)
//   --server-ip IP        the match server's address (default 127.0.0.1)
//   --server-port N       the match server's UDP port (default 5000)
//   --join-status N       answer every join with this status (default 200)
//
// It ends on SIGINT or SIGTERM.

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <thread>

#include "engine/json/reader.hpp"
#include "tools/mock_backend/mock_backend.hpp"

namespace {

httplib::Server* running = nullptr;

void stop(int) {
  if (running) running->stop();
}

}  // namespace

int main(int argc, char** argv) {
  namespace mb = tools::mock_backend;
  CLI::App cli{"Answers the matchmaking requests of the game's clients", "mock_backend"};
  int port = 0;
  std::vector<std::string> regions;
  std::string steps = "searching,matched,ready";
  mb::Config config;
  uint16_t server_port = 5000;
  cli.add_option("--port", port, "Port on 127.0.0.1 (0: a free one)")->capture_default_str();
  cli.add_option("--region", regions, "CODE:NAME[:STATUS], repeatable");
  cli.add_option("--steps", steps, "The queue's states, one per answer")->capture_default_str();
  cli.add_option("--server-ip", config.server_ip, "The match server's address");
  cli.add_option("--server-port", server_port, "The match server's UDP port")->capture_default_str();
  cli.add_option("--join-status", config.join_status, "The status of every join reply")->capture_default_str();
  CLI11_PARSE(cli, argc, argv);
  config.server_port = server_port;

  if (!regions.empty()) {
    config.regions.clear();
    for (const std::string& text : regions) {
      const auto first = text.find(':');
      if (first == std::string::npos) {
        std::fprintf(stderr, "--region %s: expected CODE:NAME[:STATUS]\n", text.c_str());
        return 2;
      }
      mb::Region region{text.substr(0, first), text.substr(first + 1)};
      if (const auto second = region.name.rfind(':'); second != std::string::npos) {
        try {
          region.probe_status = std::stoi(region.name.substr(second + 1));
        } catch (const std::exception&) {
          std::fprintf(stderr, "--region %s: the status must be a number\n", text.c_str());
          return 2;
        }
        region.name.resize(second);
      }
      config.regions.push_back(region);
    }
  }
  config.steps.clear();
  for (std::size_t start = 0; start <= steps.size();) {
    const std::size_t comma = std::min(steps.find(',', start), steps.size());
    auto state = engine::json::read<mb::mm::QueueState>("\"" + steps.substr(start, comma - start) + "\"");
    if (!state) {
      std::fprintf(stderr, "--steps: %s\n", state.error().message.c_str());
      return 2;
    }
    config.steps.push_back(*state);
    start = comma + 1;
  }

  httplib::Server server;
  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  mb::Backend backend(config);
  const std::string base = "http://127.0.0.1:" + std::to_string(bound);
  backend.install(server, base);
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::printf("%s %s -> %d\n", request.method.c_str(), request.target.c_str(), response.status);
    std::fflush(stdout);
  });
  running = &server;
  std::signal(SIGINT, stop);
  std::signal(SIGTERM, stop);
  std::printf("listening on %s\n", base.c_str());
  std::fflush(stdout);
  server.listen_after_bind();
  backend.release_held_probes();
  return 0;
}
