// The server network plugin's start: binding the UDP socket from the start request on entering
// ServerState::Connecting, the public address list, the fatal bind failure, and the move to
// Connected once the server runs.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "core/network/conditions.hpp"
#include "core/network/server/plugin.hpp"
#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::server {
namespace {

using engine::log::Level;
using state::ServerState;

// A UDP port on 127.0.0.1 held open by the test.
struct HeldPort {
  // The leading :: is needed because inside the struct the plain name means this member, which
  // hides the function.
  int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  uint16_t port = 0;
  HeldPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, which lets the kernel choose a free one. Only
    // getsockname can then tell which it was, in network byte order.
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~HeldPort() { close(socket); }
};

// The temporary closes its socket at the end of the return statement, after its port has been
// read, so the caller gets a number that is no longer bound and the server can take it.
uint16_t free_port() { return HeldPort{}.port; }

Server request(uint16_t port, std::optional<std::vector<std::string>> public_ips = std::nullopt) {
  Server server;
  server.port = port;
  server.bind_address = "127.0.0.1";
  server.public_ips = std::move(public_ips);
  return server;
}

// A program with only the states and the server network plugin, started in Loading and moved on by
// hand through connect and update. The fatal handler stores the code instead of ending the
// process, so a test can read it afterwards; 0 means that no fatal error was reported.
struct ServerApp {
  engine::App app;
  int fatal = 0;
  explicit ServerApp(NetworkStatus status = {}) {
    app.add_plugins(engine::StatesPlugin{});
    app.insert_resource(status);
    app.add_plugins(Plugin{});
    app.insert_state(ServerState::Loading);
    // The handler keeps a pointer to this object, so a ServerApp has to stay where it was built.
    app.set_fatal_handler([this](int code) { fatal = code; });
  }
  ServerState state() { return app.world().resource<engine::State<ServerState>>().get(); }
  // Only asks for the change. The state moves during a later update, so a test has to update
  // before it looks.
  void connect() { app.world().resource_mut<engine::NextState<ServerState>>()->set(ServerState::Connecting); }
};

TEST(ServerStart, PublicAddressesKeepOnlyIpLiterals) {
  engine::log::CaptureSink logs;
  EXPECT_EQ(public_addresses({"203.0.113.5", "198.51.100.7"}, 5000),
            (std::vector<std::string>{"203.0.113.5:5000", "198.51.100.7:5000"}));
  // An IPv6 address gets brackets before the port is added, as its own colons would run into it:
  // ::1 with 5000 gives [::1]:5000. An entry that already carries a port is no plain address and
  // is dropped with a warning, as host names and empty strings are, while the rest of the list is
  // still used.
  EXPECT_EQ(public_addresses({"::1", "example.org", "10.0.0.1:7000", ""}, 5000), (std::vector<std::string>{"[::1]:5000"}));
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{
                                            "Failed to parse IP address 'example.org': invalid IP address syntax",
                                            "Failed to parse IP address '10.0.0.1:7000': invalid IP address syntax",
                                            "Failed to parse IP address '': invalid IP address syntax",
                                        }));
}

TEST(ServerStart, BindsOnEnteringConnectingAndMovesToConnected) {
  engine::log::CaptureSink logs;
  ServerApp server;
  const uint16_t port = free_port();
  server.app.world().send_event(request(port, std::vector<std::string>{"203.0.113.5"}));
  // Content loading takes a while: the request is still there when the server gets to Connecting.
  server.app.update(10);
  EXPECT_FALSE(logs.contains("Starting server"));
  server.connect();
  server.app.update(3);

  EXPECT_EQ(server.state(), ServerState::Connected);
  // The full list is compared, so a missing, added or reordered line fails. The addresses appear
  // twice: first with the port joined on, then quoted as the request gave them.
  const std::vector<std::string> expected = {
      "Starting server",
      "Using public addresses: [203.0.113.5:" + std::to_string(port) + "]",
      "Binding UDP to 127.0.0.1:" + std::to_string(port),
      "Starting Server on port " + std::to_string(port) + " with bind address 127.0.0.1",
      "Public IP addresses: [\"203.0.113.5\"]",
      "Server started: Setting state to connected",
  };
  EXPECT_EQ(logs.messages(Level::Info, "mechanics_core::network::server"), expected);
  EXPECT_TRUE(server.app.world().resource<NetworkStatus>().server_running);
  EXPECT_EQ(server.app.world().resource<UdpServerTransport>().server->port(), port);
}

TEST(ServerStart, ATakenPortStopsTheProgram) {
  engine::log::CaptureSink logs;
  // Lives to the end of the test, so the port stays bound during the updates and the server's own
  // bind has to fail.
  HeldPort held;
  ServerApp server;
  server.app.world().send_event(request(held.port));
  server.connect();
  server.app.update(3);
  EXPECT_EQ(server.fatal, 101);
  const auto errors = logs.messages(Level::Error);
  ASSERT_EQ(errors.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // any text after the system's message is allowed.
  EXPECT_EQ(errors[0].rfind("Failed to bind to 127.0.0.1:" + std::to_string(held.port) + ": Address already in use", 0), 0u)
      << errors[0];
}

TEST(ServerStart, IdleWithoutARequestAndInAConnectedClient) {
  engine::log::CaptureSink logs;
  ServerApp idle;
  idle.connect();
  idle.app.update(5);
  EXPECT_EQ(idle.state(), ServerState::Connecting);
  // The line is logged on entering Connecting even without a request, so it does not show that a
  // socket was bound.
  EXPECT_EQ(logs.messages(Level::Info, "mechanics_core::network::server"), std::vector<std::string>{"Starting server"});

  // Both halves share one capture; without this the idle server's line would fail the last check.
  logs.clear();
  // The program's client side is already connected, so neither the request nor the change of state
  // may start a server in it.
  ServerApp client(NetworkStatus{ClientStatus::Connected, false});
  client.app.world().send_event(request(free_port()));
  client.connect();
  client.app.update(5);
  EXPECT_FALSE(client.app.world().has_resource<UdpServerTransport>());
  EXPECT_FALSE(logs.contains("Starting server"));
}

}  // namespace
}  // namespace mechanics_core::network::server
