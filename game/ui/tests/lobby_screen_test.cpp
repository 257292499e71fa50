// The lobby screen with the headless GUI: the host's and the members' views, what each control
// asks for and when it is disabled, the region panel, the columns in a narrow window, the waiting
// dots, and the way back to the lobby screen after a match.

#include "game/ui/menu/lobby/lobby.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "game/ui/menu/auth/auth.hpp"
#include "game/ui/tests/gui_driver.hpp"

namespace game::ui::menu::lobby {
namespace {

using game::lobby::LobbyData;
using game::lobby::LobbyMember;
using game::lobby::LobbyStatus;
using mechanics_core::state::AppState;
using testing::GuiDriver;
namespace mm = shared::models::matchmaking;

// The tests fill LobbyData and RegionTestState directly, run frames, click named controls, and
// check which items are drawn and which events come out. LobbyScreen builds that world: a
// collector system per event type copies what the screen sends into a Sent resource, which
// outlives the frame, and a Steam client records invitations. Events pile up for the life of one
// LobbyScreen, so counts within a test are running totals. Data written by a test shows only after
// further frames, which is why show() runs two.
template <class E>
struct Sent {
  std::vector<E> events;
};
// One instance of this system is registered for each event type, and it needs the matching Sent<E>
// resource to exist before the first frame.
template <class E>
void collect(engine::EventReader<E> reader, engine::ResMut<Sent<E>> sent) {
  for (const E& event : reader.read()) sent->events.push_back(event);
}

// A Steam client that remembers the invite dialogs it opened.
struct InvitingSteam : steam::LocalClient {
  using LocalClient::LocalClient;
  std::vector<steam::LobbyId> invited;
  // Replaces the base behaviour without calling it, so nothing but the list changes; an empty list
  // means that no dialog was requested.
  void activate_game_overlay_invite_dialog(steam::LobbyId lobby) override { invited.push_back(lobby); }
};

struct LobbyScreen {
  GuiDriver driver;
  // Shared with the SteamClient resource, so the tests read `invited` from the very object the
  // screen calls.
  std::shared_ptr<InvitingSteam> steam = std::make_shared<InvitingSteam>(steam::LocalUser{"Ana", 1, {}, {}});

  explicit LobbyScreen(engine::Vec2 display = {1366.0f, 900.0f}) : driver(display) {
    auto& app = driver.app();
    // One Sent resource for each of the four collected types. sent<E>() dereferences its pointer
    // unchecked, so a test that asks for another event type needs it added both here and to the
    // systems below.
    app.init_resource<Sent<game::lobby::LeaveLobbyEvent>>();
    app.init_resource<Sent<game::lobby::StartMatchmakingEvent>>();
    app.init_resource<Sent<game::lobby::CancelMatchmakingEvent>>();
    app.init_resource<Sent<network::StartLatencyTestEvent>>();
    app.add_systems(engine::Update,
                    engine::group(collect<game::lobby::LeaveLobbyEvent>, collect<game::lobby::StartMatchmakingEvent>,
                                  collect<game::lobby::CancelMatchmakingEvent>, collect<network::StartLatencyTestEvent>));
    driver.world().insert_resource(steam::SteamClient{steam});
    driver.enter_menu();
    // The lobby is filled before its screen is requested, so the first lobby frame already has a
    // host with two members, the smallest lobby that can play.
    lobby() = host_lobby(2);
    driver.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::Lobby);
    // These frames apply the state change and lay out the screen, so that the tests can look up
    // items at once.
    driver.run(3);
  }
  // `members` may be 0 to 3, as the range is taken from a three-element array: 2 gives Ana and Bo.
  // Ana has id 1, the same as the local Steam user, so the player is in any lobby that is not
  // empty.
  static LobbyData host_lobby(std::size_t members) {
    LobbyData data;
    data.lobby_id = 109775240939000001ull;
    data.is_host = true;
    const LobbyMember all[] = {{"Ana", 1}, {"Bo", 2}, {"Cy", 3}};
    data.members.assign(all, all + members);
    return data;
  }
  LobbyData& lobby() { return *driver.world().resource_ptr<LobbyData>(); }
  network::RegionTestState& regions() { return *driver.world().resource_ptr<network::RegionTestState>(); }
  template <class E>
  std::vector<E>& sent() {
    return driver.world().resource_ptr<Sent<E>>()->events;
  }
  MenuState menu() { return driver.world().resource_ptr<engine::State<MenuState>>()->get(); }
  bool shows(std::string_view item) { return driver.item(item).has_value(); }
  // Replaces the whole LobbyData, so anything changed by earlier clicks, such as the mode, is
  // reset too.
  void show(LobbyData data) {
    lobby() = std::move(data);
    driver.run(2);
  }
};

TEST(LobbyScreen, PlayNeedsTwoMembersWaitingAndSendsTheChosenMode) {
  LobbyScreen screen;
  ASSERT_TRUE(screen.shows("play"));
  EXPECT_FALSE(screen.shows("need-more-members"));
  EXPECT_TRUE(screen.shows("host-crown"));
  ASSERT_TRUE(screen.driver.click("mode-mix"));
  EXPECT_TRUE(screen.lobby().mix_mode);
  ASSERT_TRUE(screen.driver.click("play"));
  // An ASSERT, because the next line indexes the first event.
  ASSERT_EQ(screen.sent<game::lobby::StartMatchmakingEvent>().size(), 1u);
  EXPECT_EQ(screen.sent<game::lobby::StartMatchmakingEvent>()[0].mode, mm::QueueMode::Mix);
  ASSERT_TRUE(screen.driver.click("mode-matchmaking"));
  ASSERT_TRUE(screen.driver.click("play"));
  EXPECT_EQ(screen.sent<game::lobby::StartMatchmakingEvent>().back().mode, mm::QueueMode::Matchmaking);

  // Alone in the lobby: PLAY! does nothing and the grey line says why.
  screen.show(LobbyScreen::host_lobby(1));
  EXPECT_TRUE(screen.shows("need-more-members"));
  // click() succeeds whenever the item was drawn, enabled or not. What proves the button disabled
  // is the count below, still 2 from the two earlier games.
  ASSERT_TRUE(screen.driver.click("play"));
  EXPECT_EQ(screen.sent<game::lobby::StartMatchmakingEvent>().size(), 2u);
  EXPECT_FALSE(screen.shows("cancel-matchmaking"));
}

TEST(LobbyScreen, WhatEachStatusOffersTheHost) {
  // `cancel` tells whether the host may still call the search off: yes while searching and once a
  // match is found, no longer from deployment on, and not after a failure.
  struct Case {
    const char* name;
    LobbyStatus status;
    bool cancel;
  };
  const Case cases[] = {
      {"finding a match", LobbyStatus::finding_match(), true},
      {"match found", LobbyStatus::match_found(), true},
      {"deploying", LobbyStatus::server_deploying(), false},
      {"ready", LobbyStatus::server_ready("127.0.0.1", 5000), false},
      {"failed", LobbyStatus::error("Matchmaking failed"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LobbyScreen screen;
    // Two members are enough to play, so a PLAY! that does nothing here is held back by the status
    // and not by the member count.
    LobbyData data = LobbyScreen::host_lobby(2);
    data.status = c.status;
    screen.show(data);
    EXPECT_EQ(screen.shows("cancel-matchmaking"), c.cancel);
    EXPECT_TRUE(screen.shows("cannot-invite"));
    EXPECT_TRUE(screen.shows("lobby-status"));
    // The mode, PLAY! and the invitations are closed.
    ASSERT_TRUE(screen.driver.click("mode-mix"));
    ASSERT_TRUE(screen.driver.click("play"));
    ASSERT_TRUE(screen.driver.click("invite-friends"));
    // A click that got through would have set this to true, as it does in the test above.
    EXPECT_FALSE(screen.lobby().mix_mode);
    EXPECT_TRUE(screen.sent<game::lobby::StartMatchmakingEvent>().empty());
    EXPECT_TRUE(screen.steam->invited.empty());
    if (c.cancel) {
      ASSERT_TRUE(screen.driver.click("cancel-matchmaking"));
      EXPECT_EQ(screen.sent<game::lobby::CancelMatchmakingEvent>().size(), 1u);
    }
  }
}

TEST(LobbyScreen, InviteAndBack) {
  LobbyScreen screen;
  EXPECT_FALSE(screen.shows("cannot-invite"));
  ASSERT_TRUE(screen.driver.click("invite-friends"));
  // Comparing the whole list also shows that the dialog was opened just once, with the id from
  // host_lobby().
  EXPECT_EQ(screen.steam->invited, std::vector<steam::LobbyId>{109775240939000001ull});
  ASSERT_TRUE(screen.driver.click("back"));
  EXPECT_EQ(screen.sent<game::lobby::LeaveLobbyEvent>().size(), 1u);
  // The event is already collected, but the change of menu state needs a further frame to apply.
  screen.driver.run();
  EXPECT_EQ(screen.menu(), MenuState::MainMenu);

  // Back while the lobby is still being created leaves it too; invite does nothing without a lobby.
  LobbyScreen creating;
  LobbyData data = LobbyScreen::host_lobby(1);
  // No id yet stands for a lobby still being created.
  data.lobby_id.reset();
  creating.show(data);
  ASSERT_TRUE(creating.driver.click("invite-friends"));
  EXPECT_TRUE(creating.steam->invited.empty());
  ASSERT_TRUE(creating.driver.click("back"));
  EXPECT_EQ(creating.sent<game::lobby::LeaveLobbyEvent>().size(), 1u);
}

TEST(LobbyScreen, AMemberSeesTheModeAndRegionAsText) {
  LobbyScreen screen;
  LobbyData data = LobbyScreen::host_lobby(3);
  data.is_host = false;
  // The mode is set to mix so that the member's view is drawn with a value other than the one
  // host_lobby() leaves.
  data.mix_mode = true;
  screen.show(data);
  // The host's controls must be absent for a member, not merely disabled, so the check is on the
  // items and no clicks are needed.
  for (const char* item : {"play", "cancel-matchmaking", "mode-mix", "mode-matchmaking", "region_selector",
                           "test-regions", "host-crown"}) {
    EXPECT_FALSE(screen.shows(item)) << item;
  }
  EXPECT_TRUE(screen.shows("region-line"));
  EXPECT_TRUE(screen.shows("invite-friends"));
  EXPECT_TRUE(screen.shows("member-2"));
}

TEST(LobbyScreen, TheHostsRegionPanel) {
  LobbyScreen screen;
  network::RegionTestState& regions = screen.regions();
  regions.regions = {{"ewr", "New Jersey", "http://a"}, {"ams", "Amsterdam", "http://b"}, {"sgp", "Singapore", "http://c"}};
  // Three different situations: ams has a result with a value, sgp has a result without one, and
  // ewr has no result at all.
  regions.results = {{31, regions.regions[1], 5, 5}, {std::nullopt, regions.regions[2], 0, 5}};
  // Starts on another region than the one clicked below, so that the test can see the choice
  // overwrite it.
  regions.best_region = "ewr";
  screen.driver.run(2);
  EXPECT_FALSE(screen.shows("region-latency")) << "no region chosen";
  ASSERT_TRUE(screen.driver.click("region_selector"));
  // The click opens the list; this frame lays out its entries, so that region-ams can be found and
  // clicked.
  screen.driver.run();
  ASSERT_TRUE(screen.driver.click("region-ams"));
  EXPECT_EQ(regions.lobby_region, "ams");
  EXPECT_EQ(regions.lobby_region_name, "Amsterdam");
  EXPECT_EQ(regions.best_region, "ams");
  EXPECT_EQ(regions.best_region_name, "Amsterdam");
  // The latency appears only after the next frame, now that the chosen region has a result.
  screen.driver.run();
  EXPECT_TRUE(screen.shows("region-latency"));

  ASSERT_TRUE(screen.driver.click("test-regions"));
  EXPECT_EQ(screen.sent<network::StartLatencyTestEvent>().size(), 1u);

  // While a test runs: its progress instead of the button, and the selector closed.
  regions.is_testing = true;
  regions.pending_requests = 3;
  screen.driver.run(2);
  EXPECT_FALSE(screen.shows("test-regions"));
  EXPECT_TRUE(screen.shows("region-progress"));
  ASSERT_TRUE(screen.driver.click("region_selector"));
  // Gives a list that did open the frame it needs to name its entries; without it the check below
  // would prove little.
  screen.driver.run();
  EXPECT_FALSE(screen.shows("region-sgp")) << "the selector does not open";
}

TEST(LobbyScreen, ANarrowWindowShrinksBothColumnsAlike) {
  // Two columns of 480 with a gap of 30 take 990, which fits in 1366 but not in 900. There each
  // column can have at most (900 - 30) / 2 = 435, hence the limit of 440 below.
  for (float width : {1366.0f, 900.0f}) {
    LobbyScreen screen({width, 900.0f});
    const auto members = screen.driver.item("members_box");
    const auto settings = screen.driver.item("settings_box");
    ASSERT_TRUE(members && settings);
    const float c = members->max.x - members->min.x;
    EXPECT_NEAR(c, settings->max.x - settings->min.x, 0.5f);
    EXPECT_NEAR(settings->min.x - members->max.x, 30.0f, 0.5f);
    if (width < 1000.0f) {
      EXPECT_LT(c, 440.0f);
      EXPECT_GE(members->min.x, 0.0f);
      EXPECT_LE(settings->max.x, width);
    } else {
      EXPECT_NEAR(c, 480.0f, 0.5f);
    }
    // At 1366 the pair runs from 188 to 1178, whose middle is 683; the tolerance leaves room for
    // rounding.
    EXPECT_NEAR((members->min.x + settings->max.x) * 0.5f, width * 0.5f, 2.0f) << "centred";
  }
}

TEST(LobbyScreen, EveryStateFitsAWindowOf720Points) {
  const LobbyStatus statuses[] = {LobbyStatus::waiting(),          LobbyStatus::finding_match(),
                                  LobbyStatus::match_found(),      LobbyStatus::server_deploying(),
                                  LobbyStatus::server_ready("127.0.0.1", 5000),
                                  LobbyStatus::error("Matchmaking failed")};
  // Each width has one screen that is taken through 48 combinations: host or member, one or three
  // members, six statuses, testing or not.
  for (float width : {1280.0f, 1366.0f}) {
    LobbyScreen screen({width, 720.0f});
    network::RegionTestState& regions = screen.regions();
    regions.regions = {{"ewr", "New Jersey", "http://a"}, {"ams", "Amsterdam", "http://b"}};
    regions.lobby_region = "ams";
    regions.lobby_region_name = "Amsterdam";
    // A result for the chosen region, so that the host's panel has its latency to show as well.
    regions.results = {{31, regions.regions[1], 5, 5}};
    for (bool host : {true, false}) {
      for (std::size_t members : {std::size_t{1}, std::size_t{3}}) {
        for (const LobbyStatus& status : statuses) {
          // The region panel at its tallest: a test running, or the error of the last one.
          for (bool testing : {false, true}) {
            regions.is_testing = testing;
            regions.pending_requests = testing ? 1 : 0;
            regions.test_error = testing ? std::nullopt : std::optional<std::string>("No region answered");
            LobbyData data = LobbyScreen::host_lobby(members);
            data.is_host = host;
            data.status = status;
            // Two frames pass, so the rectangles and the scroll range read below belong to this
            // combination and not to the one before.
            screen.show(data);
            // Names the combination in each failure message, since the loops set no trace of their
            // own.
            const std::string where = fmt::format("{}x720 host {} members {} status {} testing {}", width, host, members,
                                                  static_cast<int>(status.kind), testing);
            std::vector<std::string_view> names = {"lobby-title", "back",           "members_box",   "settings_box",
                                                   "lobby-status", "invite-friends"};
            if (host) {
              // While a test runs, its progress takes the place of the button, so only one of the
              // two can be required.
              for (auto name : {"play", "region_selector", testing ? "region-progress" : "test-regions"}) {
                names.push_back(name);
              }
            } else {
              names.push_back("region-line");
            }
            for (std::string_view name : names) {
              auto rect = screen.driver.item(name);
              // Ends the whole test when an item is missing, because the lines below dereference
              // the rectangle.
              ASSERT_TRUE(rect) << where << " " << name;
              EXPECT_GE(rect->min.y, 0.0f) << where << " " << name;
              EXPECT_LE(rect->max.y, 720.0f) << where << " " << name;
            }
            // ImGui keeps its windows by the hash of their name, reachable only through its
            // internal header; the lookup gives null for an unknown name. The scroll range catches
            // what the rectangles cannot: content without a name that makes the page taller than
            // the window.
            auto* page = static_cast<ImGuiWindow*>(screen.driver.gui().raw()->WindowsById.GetVoidPtr(ImHashStr("lobby")));
            ASSERT_TRUE(page);
            EXPECT_EQ(page->ScrollMax.y, 0.0f) << where << ": the page itself does not scroll";
          }
        }
      }
    }
  }
}

TEST(LobbyScreen, TheDotsChangeEveryThirtyFrames) {
  // Both edges of each step are tried. The text follows frame / 30 modulo 4: 29 gives step 0 and
  // one dot, 30 gives step 1 and two, 90 gives step 3 and none, and 120 is back at step 0.
  const std::pair<uint64_t, std::string_view> cases[] = {{0, "."}, {29, "."}, {30, ".."}, {59, ".."}, {60, "..."},
                                                         {89, "..."}, {90, ""}, {119, ""}, {120, "."}};
  for (const auto& [frame, dots] : cases) EXPECT_EQ(loading_dots(frame), dots) << frame;
}

TEST(LobbyScreen, BackFromAMatchThePlayerInALobbySeesTheLobbyScreen) {
  // Uses the bare driver, since LobbyScreen would already have put the menu on the lobby screen.
  GuiDriver driver;
  driver.world().insert_resource(steam::SteamClient{std::make_shared<steam::LocalClient>(steam::LocalUser{"Ana", 1, {}, {}})});
  driver.enter_menu();
  driver.run(2);
  // The starting point for comparison: without a lobby, entering the menu leads to the main menu.
  EXPECT_EQ(driver.world().resource_ptr<engine::State<MenuState>>()->get(), MenuState::MainMenu);

  // Only the id is set; the menu state is left alone, so nothing but the lobby itself can lead to
  // the lobby screen later.
  driver.world().resource_ptr<LobbyData>()->lobby_id = 7;
  driver.world().resource_ptr<engine::NextState<AppState>>()->set(AppState::Connected);
  driver.run(2);
  driver.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::MainMenu);  // as the clean-up does
  driver.world().resource_ptr<engine::NextState<AppState>>()->set(AppState::Menu);
  // MainMenu was requested together with the return to the menu, so ending in Lobby shows that
  // entering the menu with a lobby id overrides that request.
  driver.run(3);
  EXPECT_EQ(driver.world().resource_ptr<engine::State<MenuState>>()->get(), MenuState::Lobby);
}

}  // namespace
}  // namespace game::ui::menu::lobby
