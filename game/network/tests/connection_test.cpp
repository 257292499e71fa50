// The client's connection to the game's server on 127.0.0.1: joining with a ticket, the local
// player, the server closing, and the attempts that fail (refused, an IPv6 target, cancelled).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/network/connect_ticket.hpp"
#include "core/player/components.hpp"
#include "engine/log/log.hpp"
#include "game/network/tests/harness.hpp"

namespace game::network {
namespace {

using namespace testing;
using mechanics_core::player::Player;
using mechanics_core::player::PlayerName;
using ui::menu::MenuState;

const IpAddress kLoopback = IpAddress::v4(127, 0, 0, 1);

// The marked players are kept as a list, not as one optional, so that a test can tell no mark, one
// mark and several marks apart.
struct Players {
  std::size_t all = 0;
  std::vector<std::pair<uint64_t, std::string>> local;  // id and name of each LocalPlayer
};
// Counts the entities that carry both Player and PlayerName; one with only one of the two is
// passed over. Ids and names are copied out, so the result stays a snapshot while the app goes on
// updating.
Players players_of(engine::App& app) {
  Players seen;
  auto& world = app.world();
  for (auto [entity, player, name] : engine::Query<engine::Entity, const Player&, const PlayerName&>(world)) {
    ++seen.all;
    if (world.has<net::LocalPlayer>(entity)) seen.local.emplace_back(player.value, name.value);
  }
  return seen;
}
// Reads the id from the transport resource, so the app must hold a connection; the test asks for
// it only after both clients are Connected.
uint64_t client_id_of(engine::App& app) { return app.world().resource<net::UdpClientTransport>().client_id(); }

class Connection : public ClientServer {};

// Two clients join one server by the two ways of admission: "ana" with a Steam ticket, "dev" with
// none. Both see two players, so a mark on the wrong one, or on both, would show in the size and
// content of `local`.
TEST_F(Connection, JoinsWithItsTicketAndMarksOnlyItsOwnPlayer) {
  start_server();
  // Steam knows the 234-byte ticket only whole: a cut or padded one would be answered 404.
  const std::vector<uint8_t> ticket = net::server::testing::ticket_bytes(234, 7);
  // The mock has to know both answers before the join: the verdict, found by the hex of the
  // ticket, yields Steam id "100", and the summary of "100" yields the name "Ana" expected below.
  steam_.verdict(net::server::hex_lower(ticket), {200, net::server::testing::ok_verdict("100")});
  steam_.summaries("100", {200, net::server::testing::summaries_of({{"100", "Ana"}})});

  engine::App& ana = client();
  engine::App& dev = client();
  join(ana, kLoopback, port_, ticket);
  join(dev, kLoopback, port_);
  // Being Connected says nothing about which entities have been replicated, so the wait also asks
  // for both players and the local mark on each side.
  ASSERT_TRUE(until([&] {
    return state_of<AppState>(ana) == AppState::Connected && state_of<AppState>(dev) == AppState::Connected &&
           players_of(ana).all == 2 && players_of(dev).all == 2 && !players_of(ana).local.empty() &&
           !players_of(dev).local.empty();
  }));
  // Twenty more frames give a late second mark or a late disconnect the time to show before the
  // snapshots are taken.
  run(20);

  const Players at_ana = players_of(ana), at_dev = players_of(dev);
  ASSERT_EQ(at_ana.local.size(), 1u);
  EXPECT_EQ(at_ana.local[0], std::make_pair(client_id_of(ana), std::string("Ana")));
  ASSERT_EQ(at_dev.local.size(), 1u);
  EXPECT_EQ(at_dev.local[0], std::make_pair(client_id_of(dev), std::string("dev")));
  EXPECT_NE(client_id_of(ana), client_id_of(dev));
  EXPECT_FALSE(ana.world().resource<DisconnectionInfo>().reason);
}

TEST_F(Connection, AServerThatClosesSendsThePlayerBackToTheMenuWithTheReason) {
  start_server();
  engine::App& app = client();
  request(app, MenuState::Settings);  // where the player was does not matter
  // A present but empty ticket, unlike the default nullopt; the wait below needs the server to
  // admit this client as well.
  join(app, kLoopback, port_, std::vector<uint8_t>{});
  ASSERT_TRUE(until([&] { return players_of(app).local.size() == 1; }));

  // Created after the join and before the close, so that the sink is there when the client logs
  // its disconnection.
  engine::log::CaptureSink logs;
  // Closes at the transport, below the server's app; the client learns of it in the updates that
  // until() runs.
  server_->world().resource_mut<net::UdpServerTransport>()->server->disconnect_all();
  ASSERT_TRUE(until([&] { return state_of<AppState>(app) == AppState::Menu; }));
  run(3);

  EXPECT_EQ(state_of<MenuState>(app), MenuState::MainMenu);
  EXPECT_TRUE(logs.contains("Client disconnected: Connection lost"));
  const auto& errors = app.world().resource<SeenMenuErrors>().all;
  // SeenMenuErrors gathers events from all frames, so a reason sent again during the three extra
  // frames would make this 2.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].kind, ui::menu::MenuErrorEvent::Kind::Network);
  EXPECT_EQ(errors[0].text, "Connection lost");
  EXPECT_FALSE(has_connection(app));
  EXPECT_EQ(players_of(app).all, 0u) << "the copies of the server's entities are gone";
  EXPECT_FALSE(app.world().resource<DisconnectionInfo>().reason) << "handed to the menu once";
}

// An attempt that cannot succeed ends on the menu with the dialog's reason, whatever the cause.
TEST_F(Connection, AnAttemptThatFailsEndsInTheMenuWithItsReason) {
  // A server of another protocol version refuses the HELLO.
  net::udp::ServerSettings other;
  other.bind_address = "127.0.0.1";
  // The harness derives the real fingerprint from the protocol; 42 only has to differ from what
  // the client sends.
  other.fingerprint = 42;
  auto refusing = net::udp::UdpServer::bind(other);
  ASSERT_TRUE(refusing) << refusing.error();
  IpAddress v6;
  v6.family = IpAddress::Family::V6;
  v6.octets[15] = 1;  // ::1

  // `reason_start` is a prefix, so a case can leave out the detail that follows "Failed to
  // connect: ".
  struct Case {
    const char* name;
    IpAddress ip;
    uint16_t port;
    const char* reason_start;
  };
  const Case cases[] = {
      {"refused by the server", kLoopback, (*refusing)->port(), "Connection lost"},
      {"an IPv6 address", v6, 5000, "Failed to connect: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::App& app = client();
    join(app, c.ip, c.port);
    // until() updates server_ and the clients, but this server belongs to no app. The condition
    // therefore polls it each frame, or the HELLO would go unanswered; the events it reports are
    // not looked at.
    std::vector<net::udp::ServerEvent> ignored;
    ASSERT_TRUE(until([&] {
      (*refusing)->poll(engine::Duration::from_nanos(0), ignored);
      // Menu is also the state the client starts from, so the wait asks for an error too;
      // otherwise it could end before the attempt had run.
      return state_of<AppState>(app) == AppState::Menu && !app.world().resource<SeenMenuErrors>().all.empty();
    }));
    EXPECT_EQ(state_of<MenuState>(app), MenuState::MainMenu);
    // rfind with position 0 can only match at the start, so a result of 0 means "begins with" and
    // anything else is npos.
    EXPECT_EQ(app.world().resource<SeenMenuErrors>().all[0].text.rfind(c.reason_start, 0), 0u)
        << app.world().resource<SeenMenuErrors>().all[0].text;
    EXPECT_FALSE(has_connection(app));
    // Drops this case's client, as until() would go on updating it in the next case. `app` refers
    // into this list, so nothing may use it after this.
    clients_.clear();
  }
}

TEST_F(Connection, CancellingWhileConnectingDropsTheAttempt) {
  start_server();
  engine::App& app = client();
  join(app, kLoopback, port_);
  // The server does not answer yet: the client waits on the connecting screen.
  for (int i = 0; i < 5; ++i) app.update();
  // The five frames called app.update() directly because run() would update server_ too, and an
  // answer could then move the client past Connecting.
  ASSERT_EQ(state_of<AppState>(app), AppState::Connecting);
  ASSERT_TRUE(has_connection(app));

  // The connecting screen's cancel.
  request(app, MenuState::MainMenu);
  // Both requests only fill NextState; the states themselves change in the updates that follow.
  request(app, AppState::Menu);
  app.update();
  app.update();
  EXPECT_EQ(state_of<AppState>(app), AppState::Menu);
  EXPECT_FALSE(has_connection(app));

  // The server, answering late, admits nobody.
  run(100);
  EXPECT_EQ(state_of<AppState>(app), AppState::Menu);
  std::size_t server_players = 0;
  // Counted in the server's world: the client's would hold no players after the cancel even if the
  // server had admitted one.
  for ([[maybe_unused]] const Player& p : engine::Query<const Player&>(server_->world())) ++server_players;
  EXPECT_EQ(server_players, 0u);
  EXPECT_TRUE(app.world().resource<SeenMenuErrors>().all.empty()) << "a cancel is no error";
}

TEST(ResolveHostname, GivesTheFirstIpv4AddressOrAnError) {
  struct Case {
    const char* host;
    std::optional<IpAddress> expected;  // none: an error
  };
  // The last case needs a name that fails to resolve, and .invalid is a top-level domain reserved
  // for that. A port or brackets within the host are errors, as the port is an argument of its
  // own.
  const Case cases[] = {
      {"127.0.0.1", IpAddress::v4(127, 0, 0, 1)},
      {"10.1.2.3", IpAddress::v4(10, 1, 2, 3)},
      {"localhost", IpAddress::v4(127, 0, 0, 1)},  // never ::1, which the transport cannot reach
      {"::1", std::nullopt},
      {"127.0.0.1:5000", std::nullopt},
      {"[127.0.0.1]", std::nullopt},
      {"no-such-host.invalid", std::nullopt},
  };
  for (const Case& c : cases) {
    // Without a third argument the default resolver is used; the next test passes its own.
    auto ip = resolve_hostname(c.host, 5000);
    if (c.expected) {
      ASSERT_TRUE(ip) << c.host << ": " << ip.error().message;
      EXPECT_EQ(*ip, *c.expected) << c.host;
    } else {
      ASSERT_FALSE(ip) << c.host << " gave " << ip->to_string();
      EXPECT_FALSE(ip.error().message.empty()) << c.host;
    }
  }
  // The explicit length carries the NUL into the view: 9 characters of address, the NUL and 4 more
  // make 14. Built from the pointer alone, the view would end after 9 and be a valid address.
  auto nul = resolve_hostname(std::string_view("127.0.0.1\0evil", 14), 5000);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message, "Failed to resolve hostname");
}

TEST(ResolveHostname, AnAddressIsTakenAsItIsWithoutAskingTheResolver) {
  std::vector<std::string> asked;
  Resolver counting = [&](std::string_view host, uint16_t) -> engine::Expected<IpAddress, ResolveError> {
    asked.emplace_back(host);
    return IpAddress::v4(192, 0, 2, 1);
  };
  struct Case {
    const char* host;
    IpAddress expected;
    bool resolved;
  };
  // The dotted cases mark the edges of what counts as an address: 0 and 255 are taken as they are,
  // while 256, a missing part or a leading space turns the text into a name for the resolver.
  const Case cases[] = {
      {"203.0.113.7", IpAddress::v4(203, 0, 113, 7), false},
      {"0.0.0.0", IpAddress::v4(0, 0, 0, 0), false},
      {"255.255.255.255", IpAddress::v4(255, 255, 255, 255), false},
      {"match-3.example.com", IpAddress::v4(192, 0, 2, 1), true},
      {"127.1", IpAddress::v4(192, 0, 2, 1), true},  // not an address as written: a name to look up
      {"203.0.113.256", IpAddress::v4(192, 0, 2, 1), true},
      {" 203.0.113.7", IpAddress::v4(192, 0, 2, 1), true},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the size below counts this call's lookups only.
    asked.clear();
    auto ip = resolve_hostname(c.host, 5000, counting);
    ASSERT_TRUE(ip) << c.host;
    EXPECT_EQ(*ip, c.expected) << c.host;
    EXPECT_EQ(asked.size(), c.resolved ? 1u : 0u) << c.host;
  }
}

TEST(ClientIds, DifferWithinOneMillisecondAndAreNeverZero) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::set<uint64_t> ids;
  for (int i = 0; i < 500; ++i) ids.insert(net::client_id_now());
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The set drops duplicates, so 500 entries mean that 500 calls gave 500 different ids.
  EXPECT_EQ(ids.size(), 500u);
  // An id is the milliseconds times 1000 plus a number below 1000, so dividing by 1000 gives the
  // time back. The set is sorted: checking its smallest and largest id against the two clock
  // readings bounds them all.
  EXPECT_GE(*ids.begin() / 1000, static_cast<uint64_t>(before));
  EXPECT_LE(*ids.rbegin() / 1000, static_cast<uint64_t>(after));
  // Time 0 and number 0 would make 0, and the result is 1 instead.
  EXPECT_EQ(net::client_id_at(0, 0), 1u);
  EXPECT_EQ(net::client_id_at(1'700'000'000'123, 7), 1'700'000'000'123'007u);
  // The second argument adds at most 999: 5 * 1000 + 999 = 5999, whereas adding 1999 in full would
  // give 6999 and run into the next millisecond.
  EXPECT_EQ(net::client_id_at(5, 1999), 5999u);
}

TEST(DisconnectReason, NamesEachEnd) {
  using Kind = net::ClientDisconnectKind;
  struct Case {
    Kind kind;
    const char* detail;
    const char* text;
  };
  // A transport failure reads "Connection lost" whatever its detail, the text the menu tests above
  // expect. The two closing kinds have fixed texts as well; the others put the detail after their
  // own words, so "3 error: Full" becomes "Send channel 3 error: Full".
  const Case cases[] = {
      {Kind::Transport, "refused: a client with this id is already connected", "Connection lost"},
      {Kind::ClosedByClient, "", "Disconnected by client"},
      {Kind::ClosedByServer, "", "Disconnected by server"},
      {Kind::Serialization, "Overflow", "Packet serialization error: Overflow"},
      {Kind::Deserialization, "Truncated", "Packet deserialization error: Truncated"},
      {Kind::InvalidChannel, "9", "Invalid channel ID: 9"},
      {Kind::SendChannel, "3 error: Full", "Send channel 3 error: Full"},
      {Kind::ReceiveChannel, "2 error: Bad", "Receive channel 2 error: Bad"},
  };
  for (const Case& c : cases) EXPECT_EQ(disconnect_reason({c.kind, c.detail}), c.text);
}

}  // namespace
}  // namespace game::network
