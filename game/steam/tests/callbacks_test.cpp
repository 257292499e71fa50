// Steam's notifications in the menu: which kinds become lobby events, in what order, and what is
// only logged; nothing is looked at outside the menu; the lobby watch's second.

#include "game/steam/callbacks.hpp"

#include <gtest/gtest.h>

#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"

namespace game::steam {
namespace {

using mechanics_core::state::AppState;

// An app in the menu state with the Steam plugins, stepping 16 ms a frame. A PostUpdate system
// copies the lobby events into joins and updates, which grow over all frames. That system captures
// `this`, so a fixture must stay where it was built.
struct CallbackApp {
  engine::App app;
  std::shared_ptr<LocalClient> client = std::make_shared<LocalClient>(LocalUser{"Ana", 7, {}, {}});
  std::vector<lobby::JoinLobbyEvent> joins;
  std::vector<lobby::LobbyUpdateEvent> updates;

  explicit CallbackApp(bool with_steam = true) {
    app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(16)));
    app.add_plugins(engine::StatesPlugin{});
    app.insert_state(AppState::Menu);
    if (with_steam) {
      app.add_plugins(SteamIntegrationPlugin{client});
    } else {
      // SteamIntegrationPlugin would have registered the event; without it the type is added by
      // hand, so that send still finds its queue while no client resource exists.
      app.add_event<SteamEvent>();
    }
    app.add_plugins(SteamPlugin{});
    app.add_systems(engine::PostUpdate, [this](engine::EventReader<lobby::JoinLobbyEvent> j,
                                                 engine::EventReader<lobby::LobbyUpdateEvent> u) {
      for (const auto& e : j.read()) joins.push_back(e);
      for (const auto& e : u.read()) updates.push_back(e);
    });
    app.update();  // the stand-in's own first callback
  }
  void send(SteamEvent event) { app.world().resource_ptr<engine::Events<SteamEvent>>()->send(std::move(event)); }
};

TEST(SteamCallbacks, LobbyKindsBecomeLobbyEventsInArrivalOrder) {
  struct Case {
    const char* name;
    SteamEvent event;
    std::vector<uint64_t> joins;
    std::vector<uint64_t> updates;
  };
  const Case cases[] = {
      {"data update", {LobbyDataUpdate{11, 11, true}}, {}, {11}},
      {"data update without success", {LobbyDataUpdate{11, 11, false}}, {}, {}},
      {"member entered", {LobbyChatUpdate{12, 5, 5, kMemberEntered}}, {}, {12}},
      {"member left", {LobbyChatUpdate{12, 5, 5, kMemberLeft}}, {}, {12}},
      {"member disconnected", {LobbyChatUpdate{12, 5, 5, kMemberDisconnected}}, {}, {12}},
      {"member kicked", {LobbyChatUpdate{12, 5, 9, kMemberKicked}}, {}, {12}},
      {"member banned", {LobbyChatUpdate{12, 5, 9, kMemberBanned}}, {}, {12}},
      {"join request", {GameLobbyJoinRequested{13, 7}}, {13}, {}},
      {"ticket response", {AuthSessionTicketResponse{1, {}}}, {}, {}},
      {"P2P failure", {P2PSessionConnectFail{3, 1}}, {}, {}},
      {"P2P request", {P2PSessionRequest{3}}, {}, {}},
      {"persona", {PersonaStateChange{3, 1}}, {}, {}},
      {"server failure", {SteamServerConnectFailure{}}, {}, {}},
      {"servers connected", {SteamServersConnected{}}, {}, {}},
      {"servers disconnected", {SteamServersDisconnected{}}, {}, {}},
  };
  // Each case gets a fresh app, since the collected events would otherwise carry over into the
  // next comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallbackApp steam;
    steam.send(c.event);
    steam.app.update();
    std::vector<uint64_t> joins, updates;
    for (const auto& e : steam.joins) joins.push_back(e.lobby_id);
    for (const auto& e : steam.updates) updates.push_back(e.lobby_id);
    EXPECT_EQ(joins, c.joins);
    EXPECT_EQ(updates, c.updates);
  }

  // Two joins with a data update between them: the joins must keep their order, 21 before 22, and
  // the update must not be lost. Joins and updates are collected apart, so their order to each
  // other is not checked.
  CallbackApp steam;
  steam.send({GameLobbyJoinRequested{21, 7}});
  steam.send({LobbyDataUpdate{30, 30, true}});
  steam.send({GameLobbyJoinRequested{22, 7}});
  steam.app.update();
  ASSERT_EQ(steam.joins.size(), 2u);
  EXPECT_EQ(steam.joins[0].lobby_id, 21u);
  EXPECT_EQ(steam.joins[1].lobby_id, 22u);
  EXPECT_EQ(steam.updates.size(), 1u);
}

TEST(SteamCallbacks, LoggedWithTheirTexts) {
  // The filter is lowered before the app is built and set back to info once the frame has run,
  // because it is shared by the whole program.
  engine::log::set_filter("trace");
  engine::log::CaptureSink log;
  CallbackApp steam;
  steam.send({LobbyDataUpdate{11, 11, false}});
  steam.send({LobbyChatUpdate{12, 5, 5, kMemberLeft}});
  steam.send({GameLobbyJoinRequested{13, 7}});
  steam.send({SteamServersDisconnected{}});
  steam.send({AuthSessionTicketResponse{1, {"NoConnection"}}});
  steam.app.update();
  engine::log::set_filter("info");
  EXPECT_TRUE(log.contains("📊 LobbyDataUpdate: Lobby 11 - Success: false"));
  EXPECT_TRUE(log.contains("💬 LobbyChatUpdate: Lobby 12 - User 5 changed"));
  EXPECT_TRUE(log.contains("🎮 GameLobbyJoinRequested: 13"));
  // The request names friend 7, which is the fixture user's own id, so that user's name is the one
  // expected.
  EXPECT_TRUE(log.contains("📩 Auto-joining lobby from friend: Ana"));
  EXPECT_TRUE(log.contains("❌ SteamServersDisconnected"));
  EXPECT_TRUE(log.contains("🔐 AuthSessionTicketResponse: Err(NoConnection)"));
}

TEST(SteamCallbacks, AJoinRequestWithoutSteamOrOutsideTheMenuJoinsNothing) {
  CallbackApp no_steam(false);
  no_steam.send({GameLobbyJoinRequested{13, 7}});
  no_steam.app.update();
  EXPECT_TRUE(no_steam.joins.empty());

  CallbackApp in_match;
  // The state is only requested here. The frame after it makes the switch, so the events sent next
  // arrive when the app is already out of the menu.
  in_match.app.world().resource_ptr<engine::NextState<AppState>>()->set(AppState::Connected);
  in_match.app.update();
  in_match.send({GameLobbyJoinRequested{13, 7}});
  in_match.send({LobbyChatUpdate{12, 5, 5, kMemberLeft}});
  // Three frames, so that a join or update arriving late would be caught too.
  in_match.app.update(3);
  EXPECT_TRUE(in_match.joins.empty());
  EXPECT_TRUE(in_match.updates.empty());
}

TEST(SteamCallbacks, TheLobbyWatchLogsOncePerCompletedSecondOfFrames) {
  engine::log::set_filter("trace");
  engine::log::CaptureSink log;
  CallbackApp steam;
  // The cap on a frame's virtual time is raised to 5 s so that the 2.5 s frame below counts in
  // full.
  steam.app.world().resource_ptr<engine::Time<engine::Virtual>>()->context_mut().max_delta = engine::Duration::from_secs(5);
  steam.app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(2500)));
  steam.app.update();
  // One line, although 2.5 s holds two whole seconds: the watch logs at most once a frame and
  // carries the 0.5 s on.
  EXPECT_EQ(log.count(engine::log::Level::Trace, "Monitoring lobby state for user: 7"), 1u);
  steam.app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(200)));
  steam.app.update(2);  // 0.5 s left over from the long frame, then 0.2 and 0.2
  EXPECT_EQ(log.count(engine::log::Level::Trace, "Monitoring lobby state for user: 7"), 1u);
  // 0.5 + 0.2 + 0.2 = 0.9 s was still short of a second; this frame brings it to 1.1 s and the
  // second line.
  steam.app.update();
  EXPECT_EQ(log.count(engine::log::Level::Trace, "Monitoring lobby state for user: 7"), 2u);
  engine::log::set_filter("info");
}

}  // namespace
}  // namespace game::steam
