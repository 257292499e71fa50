// The matchmaking flow with two clients on one Steam hub and the backend's stand-in: the whole path
// from PLAY! to both clients asking to connect, cancelling, each way a join fails, the queue polls
// (never an old queue, one at a time, replies of another queue or after a cancel dropped), the
// lobby keys as members read them, and the lobby waiting again after a match.

#include <gtest/gtest.h>

#include "engine/json/writer.hpp"
#include "game/lobby/tests/lobby_apps.hpp"

namespace game::lobby {
namespace {

using namespace testing;
namespace mm = shared::models::matchmaking;
namespace mb = tools::mock_backend;

// Two clients already in one lobby, Ana as the host and Bo as a member. The hub is declared first
// because members are initialised in declaration order and both clients take it. Bo is in Ana's
// friend list, which the invitation in form_lobby needs.
struct Lobby {
  std::shared_ptr<steam::LobbyHub> hub = std::make_shared<steam::MemoryLobbyHub>();
  LobbyApp ana;
  LobbyApp bo;
  explicit Lobby(const std::string& api_url)
      : ana(hub, "Ana", kAna, api_url, {kBo}), bo(hub, "Bo", kBo, api_url) {
    form_lobby(ana, bo);
  }
  // Only for use while Ana is in the lobby: the optional is read without a check, so after she has
  // left, take the id from Bo.
  uint64_t id() { return *ana.lobby().lobby_id; }
  bool until(const std::function<bool()>& done) { return testing::until({&ana, &bo}, done); }
  void run(int frames) { testing::run({&ana, &bo}, frames); }
};

// The backend's replies follow the steps. The default list leads to a ready server on the given
// port; a list of Searching alone offers no match, which keeps the lobby queued for the tests
// about cancelling and leaving.
mb::Config ready_at(uint16_t port, std::vector<mm::QueueState> steps = {mm::QueueState::Searching, mm::QueueState::Matched,
                                                                       mm::QueueState::Ready}) {
  mb::Config config;
  config.server_port = port;
  config.steps = std::move(steps);
  return config;
}

TEST(Matchmaking, FromPlayToBothMembersConnectingToTheMatchServer) {
  MockBackend mock(ready_at(7777));
  Lobby lobby(mock.base());
  lobby.ana.regions().best_region = "ams";
  lobby.ana.send(StartMatchmakingEvent{mm::QueueMode::Mix});
  lobby.ana.app().update();
  EXPECT_TRUE(lobby.ana.lobby().status.is(LobbyStatus::Kind::FindingMatch));
  ASSERT_TRUE(lobby.until([&] { return lobby.ana.connects.size() == 1 && lobby.bo.connects.size() == 1; }));

  const auto joins = mock.backend.joins();
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0], (mm::JoinQueueRequest{std::to_string(lobby.id()), "ams", mm::QueueMode::Mix,
                                            {{std::to_string(kAna), "Ana"}, {std::to_string(kBo), "Bo"}}}));
  for (LobbyApp* member : {&lobby.ana, &lobby.bo}) {
    const network::Client& connect = member->connects[0];
    EXPECT_EQ(connect.ip, network::IpAddress::v4(127, 0, 0, 1));
    EXPECT_EQ(connect.port, 7777);
    EXPECT_EQ(connect.ticket, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(member->lobby().status, LobbyStatus::server_ready("127.0.0.1", 7777));
  }
  lobby.run(1);
  EXPECT_EQ(lobby.ana.app_state(), AppState::Loading);
  EXPECT_EQ(lobby.bo.app_state(), AppState::Loading);
  // What the host published, as the member read it.
  EXPECT_TRUE(lobby.bo.lobby().mix_mode);
  EXPECT_EQ(lobby.bo.regions().lobby_region, "ams");
  EXPECT_EQ(lobby.bo.key("mode"), "Mix");
  EXPECT_EQ(lobby.bo.key("queue_id"), "q-1");
  // Still the state from the start of the queue, though the backend has gone on to Matched and
  // Ready: the later steps are not written to this key.
  EXPECT_EQ(lobby.bo.key("queue_state"), "Searching");
  EXPECT_EQ(lobby.bo.key("match_id"), "m-2");
}

TEST(Matchmaking, WithoutARegionTheLobbyQueuesInEwr) {
  MockBackend mock(ready_at(7777, {mm::QueueState::Searching}));
  Lobby lobby(mock.base());
  // No best region is set here. The fallback must reach both the join request and the region key,
  // so that the members see the region that was really queued for.
  lobby.ana.send(StartMatchmakingEvent{mm::QueueMode::Matchmaking});
  ASSERT_TRUE(lobby.until([&] { return mock.backend.joins().size() == 1; }));
  EXPECT_EQ(mock.backend.joins()[0].region, "ewr");
  EXPECT_EQ(lobby.ana.key("region"), "ewr");
}

TEST(Matchmaking, OnlyTheHostQueuesOrCancels) {
  MockBackend mock(ready_at(7777, {mm::QueueState::Searching}));
  Lobby lobby(mock.base());
  lobby.bo.send(StartMatchmakingEvent{mm::QueueMode::Matchmaking});
  lobby.bo.send(CancelMatchmakingEvent{});
  lobby.run(5);
  EXPECT_TRUE(mock.backend.joins().empty());
  EXPECT_EQ(mock.backend.count("/matchmaking/leave"), 0);
  EXPECT_TRUE(lobby.bo.lobby().status.is(LobbyStatus::Kind::Waiting));
}

TEST(Matchmaking, CancelTakesTheLobbyOutOfTheQueueForEveryMember) {
  MockBackend mock(ready_at(7777, {mm::QueueState::Searching}));
  Lobby lobby(mock.base());
  lobby.ana.send(StartMatchmakingEvent{});
  // A second poll shows that the join was answered and the queue id is known, so the cancel below
  // hits a queue that is being polled.
  ASSERT_TRUE(lobby.until([&] { return mock.backend.count("/matchmaking/status") >= 2; }));
  EXPECT_TRUE(lobby.bo.lobby().status.is(LobbyStatus::Kind::FindingMatch));
  lobby.ana.send(CancelMatchmakingEvent{});
  ASSERT_TRUE(lobby.until([&] { return lobby.bo.lobby().status.is(LobbyStatus::Kind::Waiting); }));
  EXPECT_TRUE(lobby.ana.lobby().status.is(LobbyStatus::Kind::Waiting));
  EXPECT_EQ(mock.backend.left_lobbies(), std::vector<std::string>{std::to_string(lobby.id())});
  EXPECT_EQ(lobby.ana.key("queue_id"), "");
  EXPECT_EQ(lobby.ana.key("match_id"), "");
  const int polls = mock.backend.count("/matchmaking/status");
  // Thirty frames of 16 ms are 480 ms of game time, fifteen periods of the 32 ms polling timer, so
  // a poller still running would show in the count.
  lobby.run(30);
  EXPECT_EQ(mock.backend.count("/matchmaking/status"), polls) << "no polls after the cancel";
  EXPECT_TRUE(lobby.ana.connects.empty());
}

// A backend of our own making for the replies the stand-in does not give.
struct ScriptedBackend {
  std::function<void(const httplib::Request&, httplib::Response&)> join = [](const auto&, auto& r) { r.status = 500; };
  std::function<void(const httplib::Request&, httplib::Response&)> status = [](const auto&, auto& r) { r.status = 404; };
  std::function<void(const httplib::Request&, httplib::Response&)> match = [](const auto&, auto& r) { r.status = 404; };
  engine::http::testing::LoopbackServer server;  // last: it stops before the handlers go
  ScriptedBackend() {
    // The routes capture this and look up the handler at each request, so a test can replace one
    // after construction. The object must therefore stay where it is while the server runs.
    server.server().Post("/matchmaking/join", [this](const auto& q, auto& r) { join(q, r); });
    server.server().Get("/matchmaking/status", [this](const auto& q, auto& r) { status(q, r); });
    server.server().Get("/match/status", [this](const auto& q, auto& r) { match(q, r); });
    server.server().Delete("/matchmaking/leave", [](const auto&, auto& r) { r.status = 200; });
  }
  int count(std::string_view prefix) {
    int n = 0;
    // Targets are compared as sent, with the query still percent-encoded: a bare path counts all
    // requests to it, a path with an id those of one queue. An id that is the start of another
    // would count both.
    for (const auto& t : server.targets()) n += t.starts_with(prefix) ? 1 : 0;
    return n;
  }
};

std::string queue_json(std::string id, mm::QueueState state, std::optional<std::string> match = std::nullopt) {
  return engine::json::to_string(mm::MatchmakingQueue{std::move(id), "1", "ewr", {}, state, mm::QueueMode::Matchmaking, 1, 1,
                                                      std::move(match)});
}

TEST(Matchmaking, AJoinThatFailsFailsTheLobbyForEveryMember) {
  // A server is started just to be given a port and is destroyed at the end of the block, so that
  // nothing listens there and a connection is refused.
  int closed_port = 0;
  {
    engine::http::testing::LoopbackServer gone;
    gone.start();
    closed_port = gone.port();
  }
  struct Case {
    const char* name;
    std::function<void(httplib::Response&)> reply;  // none: the URL below is used as it is
    std::string api_url;
    std::string host_error;
  };
  // The cases fail at different stages: an error status, valid JSON that lacks the queue's other
  // fields, no listener, and a URL that gives no request. The last expected text comes from
  // url_error for the same joined URL, so it stays in step with the HTTP layer's wording.
  const Case cases[] = {
      {"refused", [](httplib::Response& r) { r.status = 503; }, "", "Failed to join queue: 503 Service Unavailable"},
      {"unreadable", [](httplib::Response& r) { r.set_content("{\"id\":\"q\"}", "application/json"); }, "",
       "Failed to join queue: the backend's reply does not read"},
      {"unanswered", nullptr, "http://127.0.0.1:" + std::to_string(closed_port),
       "Failed to join queue: Couldn't connect to server"},
      {"cannot be built", nullptr, "backend without a scheme",
       "Failed to create request: " + *engine::http::url_error("backend without a scheme/matchmaking/join")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend backend;
    if (c.reply) backend.join = [&](const auto&, auto& r) { c.reply(r); };
    backend.server.start();
    Lobby lobby(c.reply ? backend.server.base() : c.api_url);
    lobby.ana.send(StartMatchmakingEvent{});
    ASSERT_TRUE(lobby.until([&] { return lobby.bo.lobby().status.is(LobbyStatus::Kind::Error); }));
    lobby.run(5);
    EXPECT_EQ(lobby.ana.lobby().status, LobbyStatus::error(c.host_error));
    // The members get a fixed text: the status key carries just failed, and the reason stays with
    // the host.
    EXPECT_EQ(lobby.bo.lobby().status, LobbyStatus::error("Matchmaking failed"));
    EXPECT_EQ(lobby.ana.key("status"), "failed");
    EXPECT_EQ(backend.count("/matchmaking/status"), 0);
  }
}

TEST(Matchmaking, PollsOnlyThisRoundsQueueOneAtATime) {
  std::atomic<int> queue_number{0};
  std::atomic<int> inside{0}, most_inside{0};
  std::atomic<bool> failing{false};
  ScriptedBackend backend;
  backend.join = [&](const auto&, auto& r) {
    // Each join gives a new id, the first being q 1&x. The space and the ampersand must be escaped
    // in the poll's query, giving q%201%26x; unescaped, the ampersand would end the id parameter.
    r.set_content(queue_json("q " + std::to_string(++queue_number) + "&x", mm::QueueState::Searching), "application/json");
  };
  backend.status = [&](const httplib::Request& q, auto& r) {
    const int now = ++inside;
    most_inside = std::max(most_inside.load(), now);
    // The reply is held back far longer than a polling period lasts here: a frame moves 16 ms of
    // game time but sleeps about 2 ms, so 150 ms can cover dozens of periods. Polls that did not
    // wait for an answer would overlap and raise most_inside above 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    --inside;
    r.set_content(queue_json(q.get_param_value("id"), failing ? mm::QueueState::Failed : mm::QueueState::Searching),
                  "application/json");
  };
  backend.server.start();
  Lobby lobby(backend.server.base());
  lobby.ana.send(StartMatchmakingEvent{});
  ASSERT_TRUE(lobby.until([&] { return backend.count("/matchmaking/status?id=q%201%26x") >= 3; }));
  EXPECT_EQ(most_inside, 1) << "a poll waits for the last one's answer";

  // The queue fails: the polls stop; the next start queues again and only the new queue is polled.
  failing = true;
  ASSERT_TRUE(lobby.until([&] { return lobby.bo.lobby().status.is(LobbyStatus::Kind::Error); }));
  EXPECT_EQ(lobby.ana.key("queue_id"), "");
  failing = false;
  // Read once the polls have stopped; the equality below then shows that the second round does not
  // ask for the first queue.
  const int old_polls = backend.count("/matchmaking/status?id=q%201%26x");
  lobby.ana.send(StartMatchmakingEvent{});
  ASSERT_TRUE(lobby.until([&] { return backend.count("/matchmaking/status?id=q%202%26x") >= 2; }));
  EXPECT_EQ(backend.count("/matchmaking/status?id=q%201%26x"), old_polls);
  EXPECT_TRUE(lobby.bo.lobby().status.is(LobbyStatus::Kind::FindingMatch));
}

TEST(Matchmaking, RepliesOfAnotherQueueOrMatchOrAfterACancelAreDropped) {
  std::atomic<int> script{0};
  // Keeps the last status handler from answering until the test lets go. It must be false before
  // the server stops, as that handler loops until then.
  std::atomic<bool> held{true};
  ScriptedBackend backend;
  backend.join = [](const auto&, auto& r) { r.set_content(queue_json("q-1", mm::QueueState::Searching), "application/json"); };  // 0: another queue's status; 1: ready with a match whose status names another
  backend.status = [&](const auto&, auto& r) {
    r.set_content(script == 0 ? queue_json("q-9", mm::QueueState::Ready, "m-9") : queue_json("q-1", mm::QueueState::Ready, "m 1"),
                  "application/json");
  };
  // Whatever match is asked for, the answer names m-other with a ready server, so only the
  // comparison of ids keeps the host from publishing that address.
  backend.match = [](const auto&, auto& r) {
    r.set_content(engine::json::to_string(mm::MatchStatusResponse{"m-other", mm::MatchState::Ready, "s", "127.0.0.1", 7000, {}, {}, 1}),
                  "application/json");
  };
  backend.server.start();
  Lobby lobby(backend.server.base());
  lobby.ana.send(StartMatchmakingEvent{});
  // Polls go out one at a time, so by the third at least two replies about q-9 have been taken in,
  // and either would have been enough to start asking for m-9.
  ASSERT_TRUE(lobby.until([&] { return backend.count("/matchmaking/status") >= 3; }));
  EXPECT_EQ(backend.count("/match/status"), 0) << "another queue's match is never asked for";
  script = 1;
  ASSERT_TRUE(lobby.until([&] { return backend.count("/match/status?id=m%201") >= 2; }));
  lobby.run(10);
  EXPECT_EQ(lobby.ana.key("status"), "finding_match") << "another match's server is never published";
  EXPECT_TRUE(lobby.ana.connects.empty());

  // A poll in flight when the host cancels: its answer is dropped.
  backend.status = [&](const auto&, auto& r) {
    while (held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The right queue with a new match: without the cancel this reply would count, so the test
    // turns on the cancel alone.
    r.set_content(queue_json("q-1", mm::QueueState::Matched, "m-1"), "application/json");
  };
  const int before = backend.count("/matchmaking/status");
  // One more request means a poll is now waiting in the handler, so the cancel is sent with its
  // answer still to come.
  ASSERT_TRUE(lobby.until([&] { return backend.count("/matchmaking/status") > before; }));
  lobby.ana.send(CancelMatchmakingEvent{});
  ASSERT_TRUE(lobby.until([&] { return lobby.bo.lobby().status.is(LobbyStatus::Kind::Waiting); }));
  held = false;
  lobby.run(40);
  // The stepping loop does not sleep, so its 40 frames may end before the handler wakes and
  // replies. The pause gives the late reply time to arrive, and the frames after it let the host
  // take it in.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  lobby.run(10);
  EXPECT_EQ(lobby.ana.key("status"), "waiting");
  EXPECT_EQ(lobby.ana.key("match_id"), "");
}

TEST(Matchmaking, MembersReadTheLobbyKeys) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> keys;
    LobbyStatus expected;
    bool connects;
  };
  // A port must be plain digits within 16 bits: 70000 exceeds 65535 and +7000 has a sign, so both
  // leave the member waiting, as a missing port does. A host that fails to resolve still shows as
  // ready but makes no connect. The byte ff spoils the whole value, not just its end.
  const Case cases[] = {
      {"ready", {{"server_ip", "127.0.0.1"}, {"server_port", "7000"}, {"status", "server_ready"}},
       LobbyStatus::server_ready("127.0.0.1", 7000), true},
      {"ready without a port", {{"server_ip", "127.0.0.1"}, {"status", "server_ready"}}, LobbyStatus::waiting(), false},
      {"ready with a port out of range", {{"server_ip", "127.0.0.1"}, {"server_port", "70000"}, {"status", "server_ready"}},
       LobbyStatus::waiting(), false},
      {"ready with a port with a sign", {{"server_ip", "127.0.0.1"}, {"server_port", "+7000"}, {"status", "server_ready"}},
       LobbyStatus::waiting(), false},
      {"ready at a host that does not resolve",
       {{"server_ip", "no-such-host.invalid"}, {"server_port", "7000"}, {"status", "server_ready"}},
       LobbyStatus::server_ready("no-such-host.invalid", 7000), false},
      {"deploying", {{"status", "server_deploying"}}, LobbyStatus::server_deploying(), false},
      {"failed", {{"status", "failed"}}, LobbyStatus::error("Matchmaking failed"), false},
      {"unknown", {{"status", "paused"}}, LobbyStatus::waiting(), false},
      {"not UTF-8", {{"status", "finding_match\xff"}}, LobbyStatus::waiting(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh lobby for each case, so no key of the last one remains. The empty URL is enough,
    // since the keys are set directly through Ana's Steam with no queue involved.
    Lobby lobby("");
    for (const auto& [key, value] : c.keys) lobby.ana.steam().set_lobby_data(lobby.id(), key, value);
    lobby.run(3);
    EXPECT_EQ(lobby.bo.lobby().status, c.expected);
    EXPECT_EQ(lobby.bo.connects.size(), c.connects ? 1u : 0u);
  }

  // The mode: only "Mix" is mix; a member that is already ready follows a new address without
  // connecting again.
  Lobby lobby("");
  lobby.ana.steam().set_lobby_data(lobby.id(), "mode", "mix");
  lobby.run(2);
  EXPECT_FALSE(lobby.bo.lobby().mix_mode);
  lobby.ana.steam().set_lobby_data(lobby.id(), "mode", "Mix");
  lobby.ana.steam().set_lobby_data(lobby.id(), "server_ip", "127.0.0.1");
  lobby.ana.steam().set_lobby_data(lobby.id(), "server_port", "7000");
  lobby.ana.steam().set_lobby_data(lobby.id(), "status", "server_ready");
  // Bo alone is stepped, for the one frame in which he sees the ready server and asks to connect;
  // the next line then replaces the state change that came with it.
  lobby.bo.app().update();
  lobby.bo.set_app_state(AppState::Menu);  // stays in the menu
  lobby.ana.steam().set_lobby_data(lobby.id(), "server_ip", "127.0.0.2");
  lobby.run(2);
  EXPECT_TRUE(lobby.bo.lobby().mix_mode);
  EXPECT_EQ(lobby.bo.lobby().status, LobbyStatus::server_ready("127.0.0.2", 7000));
  EXPECT_EQ(lobby.bo.connects.size(), 1u);
}

TEST(Matchmaking, BackFromAMatchTheLobbyWaitsAgain) {
  MockBackend mock(ready_at(7777));
  Lobby lobby(mock.base());
  lobby.ana.send(StartMatchmakingEvent{});
  ASSERT_TRUE(lobby.until([&] { return lobby.ana.connects.size() == 1 && lobby.bo.connects.size() == 1; }));
  lobby.run(2);
  ASSERT_EQ(lobby.ana.app_state(), AppState::Loading);

  // The match is over: both come back to the menu, the member first.
  lobby.bo.set_app_state(AppState::Menu);
  // Bo enters the menu ahead of Ana. The hub still holds the old server's keys, as clearing them
  // is the host's job, and reading them again must not make him connect.
  lobby.bo.app().update();
  lobby.run(5);
  EXPECT_EQ(lobby.bo.lobby().status, LobbyStatus::server_ready("127.0.0.1", 7777)) << "until the host says otherwise";
  lobby.ana.set_app_state(AppState::Menu);
  ASSERT_TRUE(lobby.until([&] { return lobby.bo.lobby().status.is(LobbyStatus::Kind::Waiting); }));
  EXPECT_TRUE(lobby.ana.lobby().status.is(LobbyStatus::Kind::Waiting));
  // Ana is still in the lobby, so an empty text means a cleared key and not the answer given
  // without a lobby.
  for (const char* key : {"server_ip", "server_port", "queue_id", "match_id"}) EXPECT_EQ(lobby.ana.key(key), "") << key;
  EXPECT_EQ(lobby.ana.connects.size(), 1u);
  EXPECT_EQ(lobby.bo.connects.size(), 1u);

  // A friend who enters now is not sent to the old server, and the host can queue again.
  LobbyApp cy(lobby.hub, "Cy", kCy, mock.base());
  cy.send(JoinLobbyEvent{lobby.id()});
  ASSERT_TRUE(until({&lobby.ana, &lobby.bo, &cy}, [&] { return cy.lobby().members.size() == 3; }));
  run({&lobby.ana, &lobby.bo, &cy}, 5);
  EXPECT_TRUE(cy.connects.empty());
  lobby.ana.send(StartMatchmakingEvent{});
  ASSERT_TRUE(until({&lobby.ana, &lobby.bo, &cy}, [&] { return cy.connects.size() == 1; }));
  EXPECT_EQ(mock.backend.joins().size(), 2u);
  EXPECT_EQ(mock.backend.joins()[1].players.size(), 3u);
}

TEST(Matchmaking, TheHostLeavingAQueuedLobbyTakesItOutOfTheQueue) {
  MockBackend mock(ready_at(7777, {mm::QueueState::Searching}));
  Lobby lobby(mock.base());
  lobby.ana.send(StartMatchmakingEvent{});
  ASSERT_TRUE(lobby.until([&] { return mock.backend.count("/matchmaking/status") >= 1; }));
  lobby.ana.send(LeaveLobbyEvent{});
  ASSERT_TRUE(lobby.until([&] { return mock.backend.left_lobbies().size() == 1; }));
  // Ana's own id is gone once she has left, so Bo's copy is compared.
  EXPECT_EQ(mock.backend.left_lobbies()[0], std::to_string(lobby.bo.lobby().lobby_id.value()));
  // The lobby stays, out of the queue, with Bo as its host.
  ASSERT_TRUE(lobby.until([&] { return lobby.bo.lobby().is_host && lobby.bo.lobby().status.is(LobbyStatus::Kind::Waiting); }));
  // A member leaving a lobby that waits sends nothing.
  lobby.bo.send(LeaveLobbyEvent{});
  lobby.run(10);
  EXPECT_EQ(mock.backend.left_lobbies().size(), 1u);
}

}  // namespace
}  // namespace game::lobby
