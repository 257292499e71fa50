// Admission against a mock Steam Web API on 127.0.0.1, with real clients on the UDP transport:
// the verdict and its rules, the summaries and the spawn request, the request targets, the time
// limits, late replies, and what is never logged.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/network/connect_ticket.hpp"
#include "core/network/server/tests/admission_harness.hpp"

namespace mechanics_core::network::server::testing {
namespace {

using engine::Duration;

// Takes clients through admission: the ticket goes to Steam for a verdict, an accepted player then
// needs a display name, and only after that is a spawn requested. A typical test scripts the
// mock's replies before connecting, waits until the admission has settled, compares the log lines
// as a whole list and then looks at the tables left behind. Where the order of replies matters, a
// socket that never answers takes the mock's place and the test delivers the replies itself. This
// id needs more than 32 bits, so one cut to that width would not match the expected lines.
constexpr uint64_t kClient = 1'700'000'000'123;

// The six lines logged, in this order, when a ticket check got an HTTP reply of whatever status.
// The raw length is that of the fixed-size user data, so it stays 256 for a short ticket too. The
// status is the full text, such as 200 OK.
std::vector<std::string> ticket_prefix(uint64_t client, std::size_t length, const std::string& status) {
  return {
      fmt::format("INFO Client {} attempting to connect", client),
      "INFO Raw user_data length: 256",
      fmt::format("INFO Parsed ticket length: {} bytes", length),
      fmt::format("INFO Final ticket length: {} bytes", length),
      fmt::format("INFO Starting Steam authentication for client {}", client),
      fmt::format("INFO Steam API Response Status: {} for client {}", status, client),
  };
}

// Takes the first list by value, so appending leaves the caller's list as it was.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Logged as soon as the verdict is read as OK, before the team and ban rules are applied, so these
// lines are also expected for a client that is then turned away.
std::vector<std::string> accepted(uint64_t client, const std::string& steam_id, bool vac = false, bool publisher = false) {
  return {
      fmt::format("INFO Steam authentication successful for client {} with SteamID: {}", client, steam_id),
      fmt::format("INFO VAC banned: {}, Publisher banned: {}", vac, publisher),
  };
}

// The team check comes before the ban check, so a banned player who is in a team still gets this
// line.
std::string whitelisted(uint64_t client, const std::string& steam_id) {
  return fmt::format("INFO Player {} (SteamID: {}) passed whitelist check", client, steam_id);
}

// Expects the client turned away with nothing of it left.
void expect_turned_away(AdmissionHarness& h, uint64_t client) {
  EXPECT_FALSE(h.connected(client));
  EXPECT_TRUE(h.spawned.empty());
  EXPECT_EQ(h.online().email_of(client), nullptr);
  EXPECT_FALSE(h.pending().awaiting_name(client));
  EXPECT_FALSE(h.under_way(client));
  // A turned-away player may well be a configured team member and remains one, so the check is on
  // the client id each member holds and not on membership.
  for (const auto& team : h.teams().teams) {
    for (const auto& member : team.members) EXPECT_NE(member.client_id, client) << member.id;
  }
}

// Expects exactly one spawn in the harness's list, so a test that has admitted someone before must
// clear h.spawned first. A failed ASSERT here leaves only this helper, which is enough to keep the
// null pointers from being read; the calling test goes on.
void expect_admitted(AdmissionHarness& h, uint64_t client, const std::string& steam_id, const std::string& name) {
  EXPECT_TRUE(h.connected(client));
  ASSERT_EQ(h.spawned.size(), 1u);
  EXPECT_EQ(h.spawned[0].client_id, client);
  EXPECT_EQ(h.spawned[0].name, name);
  EXPECT_EQ(h.spawned[0].email, steam_id + "@steam");
  ASSERT_NE(h.online().email_of(client), nullptr);
  EXPECT_EQ(*h.online().email_of(client), steam_id + "@steam");
  EXPECT_TRUE(h.pending().empty());
  EXPECT_FALSE(h.under_way(client));
  ASSERT_NE(h.member(steam_id), nullptr);
  EXPECT_EQ(h.member(steam_id)->client_id, client);
}

TEST(SteamAdmission, VerdictsAndTheRulesOfAdmission) {
  const auto ticket = ticket_bytes(234, 1);
  const std::string hex = hex_lower(ticket);
  const uint64_t c = kClient;
  const std::string refused = "Steam authentication failed for client " + std::to_string(c);
  struct Case {
    std::string name;
    int status;
    std::string body;
    // What follows the six lines of ticket_prefix. The whole log is compared, so an extra line
    // fails a case as well.
    std::vector<std::string> after_status;
    std::optional<std::string> admitted_as;  // the display name; none: turned away
  };
  // Also used next to an error object in one case, where the params win and the client is
  // admitted.
  const std::string params_ok = R"("params":{"result":"OK","steamid":"100","vacbanned":false,"publisherbanned":false})";
  // The result must be exactly OK: lower case or a trailing blank is refused. A missing or
  // repeated field is a parse failure, while unknown keys are skipped. In the array form fields go
  // by position: the outer list holds the response, the next one params and error, the inner one
  // result, steamid and the two bans. A player who is both banned and in no team gets only the
  // team line, which shows that this check comes first.
  const Case cases[] = {
      {"accepted", 200, ok_verdict("100"),
       joined(accepted(c, "100"), {whitelisted(c, "100"), fmt::format("INFO Got Steam username: Ann for SteamID: 100 (client {})", c)}),
       "Ann"},
      {"401", 401, "not read", {fmt::format("ERROR Steam API request failed with status 401 Unauthorized for client {}", c)}, {}},
      {"403", 403, "", {fmt::format("ERROR Steam API request failed with status 403 Forbidden for client {}", c)}, {}},
      {"500", 500, "", {fmt::format("ERROR Steam API request failed with status 500 Internal Server Error for client {}", c)}, {}},
      {"not JSON", 200, "<html>busy</html>",
       {fmt::format("ERROR Failed to parse Steam API response for client {}: {}", c,
                    engine::json::read<SteamAuthResponse>("<html>busy</html>").error().message),
        "ERROR Response status: 200 OK"},
       {}},
      {"no response", 200, R"({"result":"OK"})",
       {fmt::format("ERROR Failed to parse Steam API response for client {}: missing field `response`", c),
        "ERROR Response status: 200 OK"},
       {}},
      {"empty response", 200, R"({"response":{}})", {"ERROR " + refused + " - no params or error in response"}, {}},
      {"only an error", 200, R"({"response":{"error":{"errorcode":3,"errordesc":"Invalid parameter"}}})",
       {"ERROR " + refused + ": 3 - Invalid parameter"}, {}},
      {"params and error", 200, R"({"response":{)" + params_ok + R"(,"error":{"errorcode":3,"errordesc":"x"}}})",
       joined(accepted(c, "100"), {whitelisted(c, "100"), fmt::format("INFO Got Steam username: Ann for SteamID: 100 (client {})", c)}),
       "Ann"},
      {"result ok", 200, R"({"response":{"params":{"result":"ok","steamid":"100","vacbanned":false,"publisherbanned":false}}})",
       {"ERROR " + refused + ": result = ok"}, {}},
      {"result OK and a blank", 200, R"({"response":{"params":{"result":"OK ","steamid":"100","vacbanned":false,"publisherbanned":false}}})",
       {"ERROR " + refused + ": result = OK "}, {}},
      {"no vacbanned", 200, R"({"response":{"params":{"result":"OK","steamid":"100","publisherbanned":false}}})",
       {fmt::format("ERROR Failed to parse Steam API response for client {}: missing field `vacbanned`", c),
        "ERROR Response status: 200 OK"},
       {}},
      {"extra keys", 200, R"({"response":{"params":{"result":"OK","steamid":"100","vacbanned":false,"publisherbanned":false,"x":[1]},"y":{}},"z":0})",
       joined(accepted(c, "100"), {whitelisted(c, "100"), fmt::format("INFO Got Steam username: Ann for SteamID: 100 (client {})", c)}),
       "Ann"},
      {"a duplicate key", 200, R"({"response":{"params":{"result":"OK","steamid":"100","steamid":"101","vacbanned":false,"publisherbanned":false}}})",
       {fmt::format("ERROR Failed to parse Steam API response for client {}: duplicate field `steamid`", c),
        "ERROR Response status: 200 OK"},
       {}},
      {"the array form", 200, R"([[["OK","100",false,false],null]])",
       joined(accepted(c, "100"), {whitelisted(c, "100"), fmt::format("INFO Got Steam username: Ann for SteamID: 100 (client {})", c)}),
       "Ann"},
      {"VAC banned", 200, ok_verdict("100", true, false),
       joined(accepted(c, "100", true, false),
              {whitelisted(c, "100"), "WARN Rejecting banned player - SteamID: 100, VAC: true, Publisher: false"}),
       {}},
      {"publisher banned", 200, ok_verdict("100", false, true),
       joined(accepted(c, "100", false, true),
              {whitelisted(c, "100"), "WARN Rejecting banned player - SteamID: 100, VAC: false, Publisher: true"}),
       {}},
      {"not in a team", 200, ok_verdict("555"),
       joined(accepted(c, "555"), {fmt::format("WARN Player {} (SteamID: 555) not in any team - disconnecting", c)}), {}},
      {"banned and not in a team", 200, ok_verdict("555", true, true),
       joined(accepted(c, "555", true, true), {fmt::format("WARN Player {} (SteamID: 555) not in any team - disconnecting", c)}),
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AdmissionHarness h;
    h.steam().verdict(hex, Reply{k.status, k.body, {}});
    // Scripted for every case, including those to be refused, so that a client is turned away by
    // its verdict and not for want of a name.
    h.steam().summaries("100", {200, summaries_of({{"100", "Ann"}})});
    engine::log::CaptureSink logs;
    h.connect_with_ticket(c, ticket);
    // Connected says only that the transport let the client in; refused clients pass this wait
    // too, because the verdict comes later.
    ASSERT_TRUE(h.until_connected(c));
    ASSERT_TRUE(h.until_settled(c));
    // Further steps give a late disconnect or a second spawn request the chance to show before the
    // checks.
    h.steps(5);
    const std::string status = engine::http::status_text(static_cast<uint16_t>(k.status));
    EXPECT_EQ(admission_lines(logs), joined(ticket_prefix(c, 234, status), k.after_status));
    if (k.admitted_as) {
      expect_admitted(h, c, "100", *k.admitted_as);
    } else {
      expect_turned_away(h, c);
    }
  }
}

// Client 7 is admitted as player 100, then client 9 brings another ticket for the same player. The
// old connection is dropped before the ban rule is applied, so 7 goes even when 9 is then refused.
// The member's client id ends as 9 in the one round and as 0 in the banned one.
TEST(SteamAdmission, TheSamePlayerOnAnotherClientIsDroppedFirst) {
  for (const bool banned : {false, true}) {
    SCOPED_TRACE(banned ? "banned" : "not banned");
    AdmissionHarness h;
    const auto first = ticket_bytes(234, 1);
    const auto second = ticket_bytes(234, 2);
    h.steam().verdict(hex_lower(first), {200, ok_verdict("100")});
    h.steam().verdict(hex_lower(second), {200, ok_verdict("100", banned, false)});
    h.steam().summaries("100", {200, summaries_of({{"100", "Ann"}})});
    h.connect_with_ticket(7, first);
    ASSERT_TRUE(h.until_connected(7));
    ASSERT_TRUE(h.until_settled(7));
    ASSERT_EQ(h.member("100")->client_id, 7u);
    // Forgets 7's spawn request, since the helpers below count: one for 9 if admitted, none if
    // banned.
    h.spawned.clear();

    engine::log::CaptureSink logs;
    h.connect_with_ticket(9, second);
    ASSERT_TRUE(h.until_connected(9));
    ASSERT_TRUE(h.until_settled(9));
    // Settling 9 does not yet mean that 7 has gone from the transport, so that is waited for
    // separately.
    ASSERT_TRUE(h.until([&] { return !h.connected(7); }));
    h.steps(5);
    const std::vector<std::string> lines = admission_lines(logs);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "WARN Player 9 (SteamID: 100) already connected with client ID 7 - disconnecting old connection"),
              lines.end());
    EXPECT_EQ(h.online().email_of(7), nullptr);
    if (banned) {
      expect_turned_away(h, 9);
      EXPECT_EQ(h.member("100")->client_id, 0u);
    } else {
      expect_admitted(h, 9, "100", "Ann");
    }
  }
}

// A Steam Web API that takes every request and never answers: the kernel accepts the
// connections, nobody reads them. Replies are then delivered by the test itself, in the order it
// chooses, as the HTTP client would deliver them.
class SilentSteam {
 public:
  SilentSteam() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Once the socket listens, the kernel completes connections by itself and queues them, here up
    // to a backlog of 16, so requests hang instead of being refused.
    EXPECT_EQ(::listen(fd_, 16), 0);
    // The socket was bound to port 0, so the port the kernel picked must be read back before base
    // can name it.
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentSteam() { ::close(fd_); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// The request entity in flight whose address holds `part`.
std::optional<engine::Entity> request_to(engine::World& world, const std::string& part) {
  // Returns the first match, so the part has to tell requests apart: a ticket's hex for a check,
  // steamids= for a name.
  for (auto [entity, request] : engine::Query<engine::Entity, const engine::http::HttpRequest&>(world)) {
    if (request.request.url.find(part) != std::string::npos) return entity;
  }
  return std::nullopt;
}

// Delivers a reply to a request as the HTTP client does: triggered on its entity, which then goes.
void answer(engine::World& world, engine::Entity request, int status, std::string body) {
  // The reply is triggered on the request's entity, so this has to happen before the entity is
  // despawned.
  world.trigger_targets(engine::http::HttpResponse{static_cast<uint16_t>(status), std::move(body), {}}, request);
  world.despawn_recursive(request);
}

TEST(SteamAdmission, ANameReplyForTheOlderConnectionCannotTakeTheNewOnesPlace) {
  SilentSteam steam;
  // Replaces the API address with that of the silent socket. The socket is declared before the
  // harness and so outlives it.
  AdmissionHarness h([&](engine::App& app) { app.insert_resource(*SteamWebApi::loopback_mock(steam.base())); });
  const auto first = ticket_bytes(234, 11);
  const auto second = ticket_bytes(234, 12);
  engine::World& world = h.world();

  // Client 7: accepted by Steam, its name request in flight.
  h.connect_with_ticket(7, first);
  ASSERT_TRUE(h.until([&] { return request_to(world, hex_lower(first)).has_value(); }));
  answer(world, *request_to(world, hex_lower(first)), 200, ok_verdict("100"));
  // The verdict takes effect inside answer, without a step in between. The same holds further
  // down, where two replies follow each other directly.
  ASSERT_TRUE(h.pending().awaiting_name(7));
  h.step();
  // Kept now, because once 9 is accepted a second request for the same Steam id may exist and a
  // search by address could no longer tell them apart.
  const std::optional<engine::Entity> name_of_7 = request_to(world, "steamids=100");
  ASSERT_TRUE(name_of_7);

  // The same player on client 9: accepted, so 7 is turned away. 7's name arrives right after,
  // before anything else happens.
  h.connect_with_ticket(9, second);
  ASSERT_TRUE(h.until([&] { return request_to(world, hex_lower(second)).has_value(); }));
  answer(world, *request_to(world, hex_lower(second)), 200, ok_verdict("100"));
  engine::log::CaptureSink logs;
  answer(world, *name_of_7, 200, summaries_of({{"100", "Ann"}}));
  // Accepting 9 has already taken 7 out of the pending table within the previous call, so this
  // reply finds no entry and can admit nobody.
  EXPECT_TRUE(logs.contains("Client 7 no longer pending authentication, ignoring username response"));
  EXPECT_FALSE(h.pending().contains(7));
  h.steps(5);
  EXPECT_TRUE(h.spawned.empty());
  EXPECT_FALSE(h.connected(7));
  // 9 is halfway: the online entry is made when the verdict is accepted, while the member's client
  // id and the spawn request wait for the name, hence the 0 on the next line.
  EXPECT_EQ(h.online().client_of("100@steam"), 9u);
  EXPECT_EQ(h.member("100")->client_id, 0u);

  // 9's own name admits it.
  ASSERT_TRUE(request_to(world, "steamids=100"));
  // Answering 7's request has despawned it, so the same search text now finds the one made for 9.
  answer(world, *request_to(world, "steamids=100"), 200, summaries_of({{"100", "Ann"}}));
  h.steps(2);
  expect_admitted(h, 9, "100", "Ann");
}

TEST(SteamAdmission, SummariesGiveTheNameOrTurnTheClientAway) {
  const auto ticket = ticket_bytes(234, 3);
  const uint64_t c = kClient;
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::vector<std::string> lines;  // after the whitelist line
    std::optional<std::string> admitted_as;
  };
  // Of the failing statuses tried, only 429 still admits the client, with the Steam id as its
  // name; 403 and 503 turn it away. The first profile in the list is used without comparing its
  // id: asked for 100, a list that begins with 999 gives the name First. An empty name is accepted
  // as it is, but a missing name field is a parse failure.
  const Case cases[] = {
      {"429", 429, "not read",
       {fmt::format("WARN Steam username API rate limited for client {}, using SteamID as fallback", c)}, "100"},
      {"403", 403, "", {fmt::format("ERROR Steam username API request failed with status 403 Forbidden for client {}", c)}, {}},
      {"503", 503, "",
       {fmt::format("ERROR Steam username API request failed with status 503 Service Unavailable for client {}", c)}, {}},
      {"no players", 200, summaries_of({}), {fmt::format("ERROR No player data in Steam API response for client {}", c)}, {}},
      {"two profiles", 200, summaries_of({{"999", "First"}, {"100", "Second"}}),
       {fmt::format("INFO Got Steam username: First for SteamID: 100 (client {})", c)}, "First"},
      {"no persona name", 200, R"({"response":{"players":[{"steamid":"100"}]}})",
       {fmt::format("ERROR Failed to parse Steam username response for client {}: missing field `personaname`", c)}, {}},
      {"an empty persona name", 200, summaries_of({{"100", ""}}),
       {fmt::format("INFO Got Steam username:  for SteamID: 100 (client {})", c)}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AdmissionHarness h;
    h.steam().verdict(hex_lower(ticket), {200, ok_verdict("100")});
    h.steam().summaries("100", Reply{k.status, k.body, {}});
    engine::log::CaptureSink logs;
    h.connect_with_ticket(c, ticket);
    ASSERT_TRUE(h.until_connected(c));
    ASSERT_TRUE(h.until_settled(c));
    h.steps(5);
    // The lines up to the whitelist check are the same in each case, since the verdict is always
    // good; only the part about the name varies.
    EXPECT_EQ(admission_lines(logs),
              joined(joined(ticket_prefix(c, 234, "200 OK"), accepted(c, "100")), joined({whitelisted(c, "100")}, k.lines)));
    if (k.admitted_as) {
      expect_admitted(h, c, "100", *k.admitted_as);
    } else {
      expect_turned_away(h, c);
    }
  }
}

TEST(SteamAdmission, ANameFromAnEarlierConnectionStaysInTheTeam) {
  AdmissionHarness h;
  // This member is player 100, as the last line reads the name back by that id. A name already in
  // the team is not overwritten, so New reaches the spawn request while the team keeps Old.
  h.world().resource_mut<team::Teams>()->teams[0].members[0].name = "Old";
  const auto ticket = ticket_bytes(100, 4);
  h.steam().verdict(hex_lower(ticket), {200, ok_verdict("100")});
  h.steam().summaries("100", {200, summaries_of({{"100", "New"}})});
  h.connect_with_ticket(kClient, ticket);
  ASSERT_TRUE(h.until_connected(kClient));
  ASSERT_TRUE(h.until_settled(kClient));
  expect_admitted(h, kClient, "100", "New");
  EXPECT_EQ(h.member("100")->name, "Old");
}

TEST(SteamAdmission, RequestTargetsAsSteamReceivesThem) {
  // The key holds characters with a meaning in a query: the blank, the plus and the ampersand must
  // arrive as %20, %2B and %26. A bare ampersand would end the key and begin another parameter.
  AdmissionHarness h([](engine::App& app) { app.insert_resource(SteamConfig{"K Y+&", "480"}); });
  // A ticket that ends in zero bytes is sent whole.
  auto ticket = ticket_bytes(234, 5);
  // A byte below 16 must keep its leading zero in hex; without it each later digit would shift.
  ticket[0] = 0x0a;
  ticket[233] = 0;
  ticket[232] = 0;
  const std::string hex = hex_lower(ticket);
  // Two digits for each of the 234 bytes, so a ticket shortened by its trailing zeros would be
  // noticed here or in the target below.
  ASSERT_EQ(hex.size(), 468u);
  h.steam().verdict(hex, {200, ok_verdict("100")});
  h.steam().summaries("100", {200, summaries_of({{"100", "Ann"}})});
  h.connect_with_ticket(kClient, ticket);
  ASSERT_TRUE(h.until_connected(kClient));
  ASSERT_TRUE(h.until_settled(kClient));
  // The list is complete and ordered: one ticket check, then one request for the name, with no
  // repeats.
  EXPECT_EQ(h.steam().targets(), (std::vector<std::string>{
                                     "/ISteamUserAuth/AuthenticateUserTicket/v1/?key=K%20Y%2B%26&appid=480&ticket=" + hex,
                                     "/ISteamUser/GetPlayerSummaries/v2/?key=K%20Y%2B%26&steamids=100",
                                 }));
  EXPECT_TRUE(hex.starts_with("0a"));
  EXPECT_TRUE(hex.ends_with("0000"));
  expect_admitted(h, kClient, "100", "Ann");
}

TEST(SteamAdmission, TheTicketAndTheKeyAreNeverLoggedOnAnyPathAtAnyLevel) {
  const auto ticket = ticket_bytes(234, 6);
  const std::string hex = hex_lower(ticket);
  const std::string verdict_target = ticket_check_target("KEY123", "480", hex);
  const std::string summaries_target = player_summaries_target("KEY123", "100");
  // A reply may quote the request (a proxy's error page, an echoing server): the reader's
  // description of it must not carry the quote into the log.
  const auto echo = [](const std::string& target) { return fmt::format(R"({{"response":"{}"}})", target); };
  struct Case {
    std::string name;
    Reply verdict;
    Reply summaries;
    // When true, the server is pointed at a port with no listener and the scripted replies go
    // unused.
    bool nobody_there = false;
  };
  // An empty reply stands where the path ends before that request is made, as with the name after
  // a failed check.
  const Case cases[] = {
      {"admitted", {200, ok_verdict("100")}, {429, ""}},
      {"the check fails", {500, "KEY123 " + hex}, {}},
      {"an unreadable verdict", {200, echo(verdict_target)}, {}},
      {"Steam's error quotes the key", {200, R"({"response":{"error":{"errorcode":3,"errordesc":"bad key KEY123"}}})"}, {}},
      {"a result quoting the ticket", {200, R"({"response":{"params":{"result":")" + hex +
                                                R"(","steamid":"100","vacbanned":false,"publisherbanned":false}}})"},
       {}},
      {"the name request fails", {200, ok_verdict("100")}, {503, "KEY123"}},
      {"an unreadable name reply", {200, ok_verdict("100")}, {200, echo(summaries_target)}},
      {"no reply at all", {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0 keeps the harness's own mock.
    int closed_port = 0;
    if (c.nobody_there) {
      // Started only to learn a port number; at the end of this block the server is destroyed and
      // nothing listens there any more.
      engine::http::testing::LoopbackServer gone;
      gone.start();
      closed_port = gone.port();
    }
    AdmissionHarness h([&](engine::App& app) {
      if (closed_port != 0) {
        app.insert_resource(*SteamWebApi::loopback_mock("http://127.0.0.1:" + std::to_string(closed_port)));
      }
    });
    // Lets the most detailed lines through as well, so the search below covers every level.
    engine::log::set_filter("trace");
    h.steam().verdict(hex, c.verdict);
    h.steam().summaries("100", c.summaries);
    engine::log::CaptureSink logs;
    h.connect_with_ticket(kClient, ticket);
    ASSERT_TRUE(h.until_connected(kClient));
    ASSERT_TRUE(h.until_settled(kClient));
    h.steps(5);
    // Without any records the loop below would pass without checking anything.
    ASSERT_FALSE(logs.records().empty());
    const std::string base = closed_port != 0 ? "127.0.0.1:" + std::to_string(closed_port) : h.steam().base().substr(7);
    for (const auto& record : logs.records()) {
      // Sixteen hex digits are the first eight bytes of the ticket, so a shortened ticket is
      // caught as well as a whole one.
      for (const std::string& secret : {std::string("KEY123"), hex.substr(0, 16), std::string("AuthenticateUserTicket"),
                                        std::string("GetPlayerSummaries"), base}) {
        EXPECT_EQ(record.message.find(secret), std::string::npos) << record.target << ": " << record.message;
      }
    }
  }
  // The filter outlasts this test, so it is set to info for those that follow.
  engine::log::set_filter("info");
}

TEST(SteamAdmission, UserDataWithoutATicketOrWithAnImpossibleLength) {
  {
    // Development admission is off unless switched on.
    AdmissionHarness h;
    engine::log::CaptureSink logs;
    // Empty user data has a length of zero, which reads as no ticket at all.
    h.connect(kClient, udp::UserData{});
    // Waits for the log and not for a connection, because a ticketless client is turned away at
    // once. Five lines are the full set for this path.
    ASSERT_TRUE(h.until([&] { return admission_lines(logs).size() >= 5; }));
    h.steps(5);
    EXPECT_EQ(admission_lines(logs),
              (std::vector<std::string>{
                  fmt::format("INFO Client {} attempting to connect", kClient), "INFO Raw user_data length: 256",
                  "INFO Parsed ticket length: 0 bytes", "INFO Final ticket length: 0 bytes",
                  fmt::format("WARN Client {} brings no Steam ticket and development admission is off: turned away", kClient)}));
    expect_turned_away(h, kClient);
    // The decision falls before any request is made, so Steam hears nothing of this client.
    EXPECT_TRUE(h.steam().targets().empty());
  }
  {
    AdmissionHarness h;
    engine::log::CaptureSink logs;
    udp::UserData data{};
    // The length is read from the first two bytes, low byte first: ff 00 means 255, where the
    // other order would give 65280. Of the 256 bytes of user data 254 remain for the ticket, so
    // 255 is the smallest length that cannot fit.
    data[0] = 0xff;
    data[1] = 0x00;
    data[2] = 0x42;
    h.connect(kClient, data);
    ASSERT_TRUE(h.until([&] { return admission_lines(logs).size() >= 3; }));
    h.steps(5);
    EXPECT_EQ(admission_lines(logs).back(),
              fmt::format("ERROR Client {} names a ticket of 255 bytes, more than its user data holds - disconnecting", kClient));
    expect_turned_away(h, kClient);
    EXPECT_TRUE(h.steam().targets().empty());
  }
}

TEST(SteamAdmission, ARequestThatNeverAnswersEndsInATurnedAwayClient) {
  {
    // The request's own time-out.
    AdmissionHarness h([](engine::App& app) {
      // Far below the mock's delay of 1500 ms, so the time-out ends the request long before a
      // reply could.
      app.world().resource_mut<SteamWebApi>()->request_timeout = Duration::from_millis(300);
    });
    const auto ticket = ticket_bytes(234, 7);
    h.steam().verdict(hex_lower(ticket), {200, ok_verdict("100"), std::chrono::milliseconds(1500)});
    engine::log::CaptureSink logs;
    h.connect_with_ticket(kClient, ticket);
    ASSERT_TRUE(h.until_connected(kClient));
    ASSERT_TRUE(h.until_settled(kClient));
    EXPECT_EQ(admission_lines(logs).back(),
              fmt::format("ERROR Steam authentication request for client {} got no reply: Timeout was reached", kClient));
    expect_turned_away(h, kClient);
  }
  {
    // Nobody at the address at all.
    int closed_port = 0;
    {
      // Leaves a port on which nothing listens once the block ends, so the connection is refused
      // and the request need not run into its time-out.
      engine::http::testing::LoopbackServer gone;
      gone.start();
      closed_port = gone.port();
    }
    AdmissionHarness h([&](engine::App& app) {
      app.insert_resource(*SteamWebApi::loopback_mock("http://127.0.0.1:" + std::to_string(closed_port)));
    });
    engine::log::CaptureSink logs;
    h.connect_with_ticket(kClient, ticket_bytes(10, 8));
    ASSERT_TRUE(h.until_connected(kClient));
    ASSERT_TRUE(h.until_settled(kClient));
    EXPECT_EQ(admission_lines(logs).back(),
              fmt::format("ERROR Steam authentication request for client {} got no reply: Couldn't connect to server", kClient));
    expect_turned_away(h, kClient);
  }
}

TEST(SteamAdmission, AnAdmissionStillUnderWayThirtySecondsAfterConnectingEnds) {
  AdmissionHarness h;
  const auto ticket = ticket_bytes(234, 9);
  // The mock's delay runs in real time, while the limit is measured on the clock that the test
  // sets. The client can therefore be made 30 s old before the 800 ms are over.
  h.steam().verdict(hex_lower(ticket), {200, ok_verdict("100"), std::chrono::milliseconds(800)});
  h.steam().summaries("100", {200, summaries_of({{"100", "Ann"}})});
  engine::log::CaptureSink logs;
  h.connect_with_ticket(kClient, ticket);
  ASSERT_TRUE(h.until_connected(kClient));
  // The verdict must still be outstanding here, or the test would not reach the limit it is about.
  ASSERT_TRUE(h.under_way(kClient));
  const Duration connected_at = h.wall();
  h.set_wall(connected_at + Duration::from_secs(30));
  h.steps(3);
  EXPECT_TRUE(h.connected(kClient));  // exactly 30 s: not yet
  // One millisecond past the limit. The comparison is strict: 30,000 ms stays, 30,001 ms goes.
  h.set_wall(connected_at + Duration::from_millis(30'001));
  ASSERT_TRUE(h.until([&] { return !h.connected(kClient); }, 200));
  // The verdict arrives after the client has gone: it changes nothing.
  ASSERT_TRUE(h.until([&] { return h.steam().targets().size() == 1 && admission_lines(logs).size() >= 8; }));
  h.steps(20);
  const std::vector<std::string> lines = admission_lines(logs);
  // The first five lines are those of ticket_prefix without the status, which here comes only
  // after the disconnect. With the three below that makes the eight lines waited for above.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()),
            (std::vector<std::string>{
                fmt::format("WARN Client {} not admitted within 30 s of connecting - disconnecting", kClient),
                fmt::format("INFO Steam API Response Status: 200 OK for client {}", kClient),
                fmt::format("WARN Client {} is gone, ignoring its Steam authentication response", kClient),
            }));
  EXPECT_EQ(h.steam().targets().size(), 1u);  // no summaries asked for
  expect_turned_away(h, kClient);
  EXPECT_EQ(h.member("100")->client_id, 0u);
}

TEST(SteamAdmission, ANameReplyAfterTheClientLeftChangesNothing) {
  AdmissionHarness h;
  const auto ticket = ticket_bytes(234, 10);
  h.steam().verdict(hex_lower(ticket), {200, ok_verdict("100")});
  // The delay leaves time to close the connection while the request for the name is still in
  // flight.
  h.steam().summaries("100", {200, summaries_of({{"100", "Ann"}}), std::chrono::milliseconds(600)});
  engine::log::CaptureSink logs;
  engine::App& client = h.connect_with_ticket(kClient, ticket);
  ASSERT_TRUE(h.until_connected(kClient));
  ASSERT_TRUE(h.until([&] { return h.pending().awaiting_name(kClient); }));
  EXPECT_EQ(h.pending().find(kClient)->start_time, h.wall());
  EXPECT_EQ(h.pending().find(kClient)->steam_id, "100");
  // The online entry exists before the player is admitted, so leaving at this stage has to remove
  // it as well as the pending one.
  ASSERT_NE(h.online().email_of(kClient), nullptr);
  close_connection(client.world());
  ASSERT_TRUE(h.until([&] { return !h.connected(kClient); }));
  EXPECT_TRUE(h.pending().empty());
  EXPECT_EQ(h.online().email_of(kClient), nullptr);
  // Waits for the late reply itself; checking earlier would pass before there was anything to
  // ignore.
  ASSERT_TRUE(h.until([&] {
    const auto lines = admission_lines(logs);
    return !lines.empty() && lines.back().find("no longer pending") != std::string::npos;
  }));
  h.steps(5);
  EXPECT_EQ(admission_lines(logs).back(),
            fmt::format("WARN Client {} no longer pending authentication, ignoring username response", kClient));
  expect_turned_away(h, kClient);
}

// Puts connected clients into PendingAuthenticatedPlayers as if they had connected and Steam had
// accepted them `age` ago.
void make_pending(AdmissionHarness& h, const std::vector<std::pair<uint64_t, Duration>>& clients) {
  // All connections are started before any is waited for, so they come up together.
  for (const auto& [client, age] : clients) {
    h.connect(client, udp::UserData{});
  }
  // Ticketless clients are turned away at once; keep them by letting them in as developers.
  for (const auto& [client, age] : clients) {
    // Needs development admission switched on by the caller, or a ticketless client would not
    // stay. A failure here leaves only this helper, not the calling test.
    ASSERT_TRUE(h.until_connected(client));
  }
  for (const auto& [client, age] : clients) {
    auto pending = h.world().resource_mut<PendingAuthenticatedPlayers>();
    // The times are set back by the age instead of moving the clock, so clients of different ages
    // can stand side by side at one moment.
    pending->begin(client, h.wall() - age);
    pending->accept(client, "SteamID" + std::to_string(client), h.wall() - age);
  }
}

TEST(SteamAdmission, PendingClientsExpireAfterMoreThanTenSeconds) {
  AdmissionHarness h([](engine::App& app) { app.insert_resource(DevelopmentAdmission{true}); });
  // The limit is strict: 12 at exactly 10,000 ms stays, 14 at 10,001 ms goes. Client 13 is also
  // older than the 30 s allowed from connecting, yet only the lines of this limit appear for it.
  make_pending(h, {{11, Duration::from_millis(10'500)}, {12, Duration::from_secs(10)}, {13, Duration::from_secs(60)},
                   {14, Duration::from_millis(10'001)}});
  // A start time in the future (a clock that went backwards) counts as no time at all.
  h.world().resource_mut<PendingAuthenticatedPlayers>()->begin(15, h.wall() + Duration::from_secs(100));
  // No client 15 ever connects; it is only a table entry, so it is checked in the table alone.
  h.world().resource_mut<PendingAuthenticatedPlayers>()->accept(15, "future", h.wall() + Duration::from_secs(100));
  engine::log::CaptureSink logs;
  // A single server update has to find and report all the expired clients.
  h.server().update();
  const std::vector<std::string> lines = admission_lines(logs);
  ASSERT_EQ(lines.size(), 6u);
  // Three warn lines first, in the table's order, then for each its disconnect line.
  std::vector<std::string> warns(lines.begin(), lines.begin() + 3);
  // Splitting at three before sorting keeps one part of the order under test: every warning comes
  // before the first disconnect line.
  std::vector<std::string> infos(lines.begin() + 3, lines.end());
  // The order within each group follows the table, which the test does not fix, so both groups are
  // sorted before they are compared.
  std::sort(warns.begin(), warns.end());
  std::sort(infos.begin(), infos.end());
  EXPECT_EQ(warns, (std::vector<std::string>{"WARN Steam authentication timeout for client 11 (SteamID: SteamID11)",
                                             "WARN Steam authentication timeout for client 13 (SteamID: SteamID13)",
                                             "WARN Steam authentication timeout for client 14 (SteamID: SteamID14)"}));
  EXPECT_EQ(infos, (std::vector<std::string>{"INFO Disconnected client 11 due to Steam authentication timeout",
                                             "INFO Disconnected client 13 due to Steam authentication timeout",
                                             "INFO Disconnected client 14 due to Steam authentication timeout"}));
  // The expired entries are gone after that one update, leaving 12 and 15.
  EXPECT_EQ(h.pending().entries().size(), 2u);
  EXPECT_TRUE(h.pending().awaiting_name(12));
  EXPECT_TRUE(h.pending().awaiting_name(15));
  // The table changes at once, but the connections take further steps to close.
  ASSERT_TRUE(h.until([&] { return !h.connected(11) && !h.connected(13) && !h.connected(14); }));
  EXPECT_TRUE(h.connected(12));
}

TEST(SteamAdmission, TheTimeLimitsRunOnlyWhileTheServerIsConnected) {
  AdmissionHarness h([](engine::App& app) { app.insert_resource(DevelopmentAdmission{true}); });
  // Takes the server out of Connected before anyone is pending, so the limits have no update in
  // which to act. The transport goes on serving, as the client still connects.
  h.world().resource_mut<engine::NextState<state::ServerState>>()->set(state::ServerState::Connecting);
  h.server().update();
  // Sixty seconds is beyond both the 10 s and the 30 s limit, so either one would remove this
  // client if it ran.
  make_pending(h, {{21, Duration::from_secs(60)}});
  h.steps(10);
  EXPECT_TRUE(h.connected(21));
  EXPECT_TRUE(h.pending().awaiting_name(21));
}

}  // namespace
}  // namespace mechanics_core::network::server::testing
