// The Steam login on entering the menu: with the stand-in, without Steam, a failed ticket, and a
// second entry.

#include "game/ui/menu/auth/auth.hpp"

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/ui/tests/gui_driver.hpp"

namespace game::ui::menu::auth {
namespace {

using engine::log::Level;
using mechanics_core::state::AppState;

struct Login {
  testing::GuiDriver driver;
  std::shared_ptr<steam::LocalClient> steam;

  explicit Login(bool with_steam = true) {
    // With false the Steam plugin is never added and the pointer stays null, so such a test must
    // not use steam.
    if (with_steam) {
      steam = std::make_shared<steam::LocalClient>(steam::LocalUser{"Ana", 76561198000000001ull, {1, 2, 3}, {}});
      driver.app().add_plugins(steam::SteamIntegrationPlugin{steam});
    }
  }
  const AuthData& auth() { return driver.world().resource<AuthData>(); }
  MenuState menu() { return driver.world().resource<engine::State<MenuState>>().get(); }
  void go(AppState state) {
    driver.world().resource_ptr<engine::NextState<AppState>>()->set(state);
    driver.run();
  }
};

TEST(Login, EnteringTheMenuLogsInAndShowsTheMainMenu) {
  // Created before the app so that it is already capturing when the login writes its messages.
  engine::log::CaptureSink logs;
  Login login;
  login.go(AppState::Menu);
  EXPECT_TRUE(login.auth().is_authenticated);
  EXPECT_TRUE(login.auth().auto_requested);
  EXPECT_FALSE(login.auth().is_authenticating);
  EXPECT_EQ(login.auth().persona_name, "Ana");
  EXPECT_EQ(login.auth().steam_id, 76561198000000001ull);
  EXPECT_EQ(login.auth().session_ticket, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(login.auth().ticket_handle, 1u);
  // The login data is complete after the entry frame, but the move to the main menu is checked one
  // frame later.
  login.driver.run();
  EXPECT_EQ(login.menu(), MenuState::MainMenu);
  EXPECT_TRUE(logs.contains("Auto-requesting Steam auth ticket for user: Ana (ID: 76561198000000001)"));
  EXPECT_TRUE(logs.contains("Successfully created auth ticket, length: 3 bytes"));
  EXPECT_TRUE(logs.contains("Authentication successful for user: Ana, transitioning to main menu"));

  // Back from a match: a second ticket replaces the first.
  login.go(AppState::Loading);
  login.go(AppState::Menu);
  // The handle went from 1 to 2, so entering the menu again asks for a fresh ticket even though
  // the player was already authenticated.
  EXPECT_EQ(login.auth().ticket_handle, 2u);
}

TEST(Login, WithoutSteamTheErrorIsKept) {
  engine::log::CaptureSink logs;
  Login login(false);
  login.go(AppState::Menu);
  login.driver.run();
  EXPECT_FALSE(login.auth().is_authenticated);
  EXPECT_FALSE(login.auth().auto_requested);
  EXPECT_EQ(login.auth().error,
            "Steam not available: Steam client not available. Please launch through Steam.");
  // Two frames have run and the message is counted once, so the error is logged when it arises and
  // not again for each frame it is kept.
  EXPECT_EQ(logs.count(Level::Error,
                       "Authentication error: Steam not available: Steam client not available. Please launch through Steam."),
            1u);
  // Without a login the menu state stays None, since the main menu opens only after authentication
  // succeeds.
  EXPECT_EQ(login.menu(), MenuState::None);
}

TEST(Login, AFailedTicketPendingOnEntryIsReported) {
  engine::log::CaptureSink logs;
  Login login;
  // Posted before the menu is entered, so the failure is already waiting when the login makes its
  // own request.
  login.steam->post(steam::SteamEvent{steam::AuthSessionTicketResponse{7, steam::SteamResult{"AccessDenied"}}});
  login.go(AppState::Menu);
  login.driver.run();
  EXPECT_EQ(login.auth().error, "Failed to get auth ticket: Steam auth ticket validation failed: Err(AccessDenied)");
  // The login's own request had delivered its data, but the reported failure still leaves the
  // player unauthenticated.
  EXPECT_FALSE(login.auth().is_authenticated);
  EXPECT_EQ(login.auth().persona_name, "Ana");  // what the request had stored stays
}

}  // namespace
}  // namespace game::ui::menu::auth
