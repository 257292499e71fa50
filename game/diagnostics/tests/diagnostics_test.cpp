// The performance overlay of a match: created on entering Connected with its three rows, gone on
// entering the menu; the latency row shows the connection's round trip in milliseconds, "N/A"
// without a connection or before its round trip is known.

#include "game/diagnostics/diagnostics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/network/client_replication.hpp"
#include "core/network/udp/server.hpp"
#include "core/state/app_state.hpp"
#include "engine/gui/gui.hpp"
#include "engine/window/window.hpp"

namespace game::diagnostics {
namespace {

using mechanics_core::state::AppState;
namespace udp = mechanics_core::network::udp;

// Checks the latency row's pure functions on a default PerfUiRtt, with no app or connection.
TEST(PerfUiRtt, FormatsColoursAndHighlightsMilliseconds) {
  const PerfUiRtt rtt;
  EXPECT_EQ(rtt.label(), "Network Latency");
  EXPECT_EQ(rtt.format(42.37), "42.37 ms");
  // 42.37 is about three quarters of the way from 20 to 50. Between green and yellow only red
  // rises, so green stays at 255 and blue at 0.
  auto between = rtt.color(42.37)->to_srgba_bytes();  // between green (20) and yellow (50)
  EXPECT_GT(between[0], 0);
  EXPECT_EQ(between[1], 255);
  EXPECT_EQ(between[2], 0);
  EXPECT_FALSE(rtt.highlight(42.37));
  EXPECT_EQ(rtt.format(150.0), "150.00 ms");
  EXPECT_EQ(rtt.color(150.0)->to_srgba_bytes(), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_TRUE(rtt.highlight(150.0));
  // The limit itself is not highlighted: the comparison is strictly greater, although the colour
  // is already full red at 100.
  EXPECT_FALSE(rtt.highlight(100.0));
}

// Time for the server's poll, taken from the steady clock so that it cannot jump back when the
// system time is changed.
engine::Duration now() {
  return engine::Duration::from_nanos(static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()));
}

// Fixture that runs the overlay without a real window or GUI backend. The first update settles the
// app in Menu, so each test starts outside a match.
struct Match : ::testing::Test {
  engine::App app;
  Match() {
    app.add_plugins(engine::StatesPlugin{}, engine::window::WindowPlugin{.backend = engine::window::Backend::None},
                    engine::gui::GuiPlugin{engine::gui::Backend::Headless}, DiagnosticsPlugin{});
    app.insert_state(AppState::Menu);
    app.update();
  }
  void go(AppState state) {
    app.world().resource_ptr<engine::NextState<AppState>>()->set(state);
    app.update();
  }
  // Gives null unless exactly one overlay exists, which lets the tests check both presence and
  // removal. The pointer leads into the world's data, so ask again after each update.
  const engine::perf_ui::PerfUiRows* rows() {
    engine::Query<const engine::perf_ui::PerfUiRows&> overlays(app.world());
    auto single = overlays.single();
    return single ? &*single : nullptr;
  }
  // Needs an existing overlay, since rows() is dereferenced directly. "no row" keeps a missing
  // latency entry apart from one that shows "N/A".
  std::string latency() {
    for (const auto& [key, row] : rows()->rows) {
      if (row.label == "Network Latency") return row.text;
    }
    return "no row";
  }
};

TEST_F(Match, TheOverlayLivesFromConnectedToTheMenu) {
  EXPECT_EQ(rows(), nullptr);
  go(AppState::Connected);
  app.update();
  ASSERT_NE(rows(), nullptr);
  std::vector<std::string> labels;
  for (const auto& [key, row] : rows()->rows) labels.push_back(row.label);
  // The order follows from the order in which setup makes the entries, so moving one there changes
  // this list.
  EXPECT_EQ(labels, (std::vector<std::string>{"FPS", "Frame Time", "Network Latency"}));
  EXPECT_EQ(latency(), "N/A") << "practice: no connection";
  go(AppState::Menu);
  EXPECT_EQ(rows(), nullptr);
  go(AppState::Connected);
  // A match can also end without the menu, so the overlay is created anew and removed through
  // Disconnected as well.
  go(AppState::Disconnected);
  EXPECT_EQ(rows(), nullptr);
}

TEST_F(Match, LatencyIsNotAvailableUntilTheRoundTripIsKnown) {
  // Client and server are given the same channel layout and the same fingerprint, 7, so that the
  // two ends match.
  udp::ChannelLayout channels;
  channels.server = {mechanics_core::network::Delivery::ReliableOrdered};
  channels.client = {mechanics_core::network::Delivery::ReliableOrdered};
  channels.client_limits = {1024};
  auto server = udp::UdpServer::bind(udp::ServerSettings{.bind_address = "127.0.0.1", .port = 0, .channels = channels,
                                                         .fingerprint = 7});
  ASSERT_TRUE(server);
  udp::ClientSettings settings;
  settings.server_ip = "127.0.0.1";
  // The server was bound to port 0, which lets the system choose a free port; the client has to be
  // told which one it got.
  settings.port = (*server)->port();
  settings.client_id = 5;
  settings.fingerprint = 7;
  settings.channels = channels;
  auto client = udp::UdpClient::connect(settings);
  ASSERT_TRUE(client);
  // Ownership moves into the app's resource below. This plain pointer still reaches the client
  // afterwards, as long as the resource lives.
  udp::UdpClient* link = client->get();
  app.insert_resource(mechanics_core::network::UdpClientTransport{std::move(*client)});
  go(AppState::Connected);
  app.update();
  // The transport has a client by now, but no packets have been exchanged, so there is no round
  // trip to show.
  EXPECT_EQ(latency(), "N/A") << "connecting";

  std::vector<udp::ServerEvent> events;
  std::vector<udp::ClientMessage> received;
  // One thread drives both ends in turn. The loop stops once connected, or after 3000 rounds of at
  // least 1 ms each, so a failed handshake ends in the assertion below and not in a hang.
  for (int i = 0; i < 3000 && link->status() != udp::LinkStatus::Connected; ++i) {
    (*server)->poll(now(), events);
    (*server)->flush();
    link->poll(received);
    link->flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(link->status(), udp::LinkStatus::Connected);
  // The row still holds the text from before the handshake; this update refreshes it.
  app.update();
  const std::string shown = latency();
  EXPECT_NE(shown, "N/A");
  // The time itself varies from run to run, so only the unit is checked.
  EXPECT_TRUE(shown.ends_with(" ms")) << shown;
}

}  // namespace
}  // namespace game::diagnostics
