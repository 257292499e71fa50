// The connection and match dialogs with the headless GUI: the connecting screen's cancel, the
// disconnected dialog, the match-in-progress dialog's reconnect and abandon, and the active-match
// lookup against a mock backend on 127.0.0.1.

#include "game/ui/menu/main_menu/dialogs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/http/testing/loopback_server.hpp"
#include "game/ui/tests/gui_driver.hpp"

namespace game::ui::menu::main_menu {
namespace {

using mechanics_core::state::AppState;
using testing::GuiDriver;
namespace mm = shared::models::matchmaking;

// Each test sets up a menu world, steers it through state requests or by writing MainMenuData
// directly, runs frames, clicks items by name and reads the resources back. Menu gives a signed-in
// main menu and records the network::Client events sent; LookupMenu adds settings, a Steam user
// and the HTTP plugin, with a mock server that outlives the menu. A requested state takes effect
// only when a frame runs, and an item can be found only if the last frame drew it, so most checks
// follow a run().
constexpr engine::Vec2 kDisplay{1366.0f, 768.0f};

struct Menu {
  GuiDriver driver{kDisplay};
  std::vector<network::Client> connects;

  Menu() {
    auto& app = driver.app();
    // The system keeps a pointer to this Menu, so a Menu has to stay where it was built;
    // GuiDriver's deleted copy constructor already prevents copying.
    app.add_systems(engine::Update, [this](engine::EventReader<network::Client> events) {
      for (const auto& e : events.read()) connects.push_back(e);
    });
    driver.enter_menu();
    next_menu(MenuState::MainMenu);
    auto& auth = *driver.world().resource_ptr<auth::AuthData>();
    // These three bytes are what the reconnect case expects to find as the ticket of its connect
    // event.
    auth.session_ticket = std::vector<uint8_t>{7, 8, 9};
    auth.is_authenticated = true;
    driver.run(2);
  }
  MainMenuData& data() { return *driver.world().resource_ptr<MainMenuData>(); }
  AppState app_state() { return driver.world().resource_ptr<engine::State<AppState>>()->get(); }
  MenuState menu_state() { return driver.world().resource_ptr<engine::State<MenuState>>()->get(); }
  void next_app(AppState s) { driver.world().resource_ptr<engine::NextState<AppState>>()->set(s); }
  void next_menu(MenuState s) { driver.world().resource_ptr<engine::NextState<MenuState>>()->set(s); }
  // value() throws when the last frame had no such item, so a missing dialog fails the test
  // instead of giving a made-up position.
  ImVec2 centre_of(std::string_view item) { return driver.item(item).value().center(); }
};

// Only the address and port differ between cases; the remaining fields are fixed and describe a
// match in progress.
mm::MatchStatusResponse match(std::optional<std::string> ip, std::optional<uint16_t> port) {
  return {"m-17", mm::MatchState::InProgress, "ewr-3", std::move(ip), port, {}, {}, 0};
}

TEST(ConnectingScreen, CancelReturnsToTheMainMenuFromWhereverThePlayerCame) {
  Menu menu;
  // Starting from Lobby gives the last check its meaning: MainMenu can only appear if cancelling
  // sets the menu state as well as the app state.
  menu.next_menu(MenuState::Lobby);
  menu.next_app(AppState::Connecting);
  menu.driver.run(2);
  ASSERT_TRUE(menu.driver.item("cancel")) << "the connecting screen shows its cancel";
  ASSERT_TRUE(menu.driver.click("cancel"));
  menu.driver.run();
  EXPECT_EQ(menu.app_state(), AppState::Menu);
  EXPECT_EQ(menu.menu_state(), MenuState::MainMenu);
  EXPECT_FALSE(menu.driver.item("cancel"));
}

TEST(DisconnectedDialog, ShowsTheReasonUntilOk) {
  Menu menu;
  menu.driver.world().resource_ptr<engine::Events<MenuErrorEvent>>()->send(MenuErrorEvent::network("Connection lost"));
  menu.driver.run(3);  // the event is read; the dialog is laid out, then placed
  ASSERT_TRUE(menu.data().show_disconnected);
  EXPECT_EQ(menu.data().disconnect_message, "network error: Connection lost");
  // The middle of the 1366 by 768 display is (683, 384); one pixel of rounding is allowed.
  const ImVec2 centre = menu.centre_of("connection-lost");
  EXPECT_NEAR(centre.x, kDisplay.x / 2, 1.0f);
  EXPECT_NEAR(centre.y, kDisplay.y / 2, 1.0f);
  // The dialog lies over the menu and takes the click.
  ASSERT_TRUE(menu.driver.click("ok"));
  // The release frame inside click() has already cleared the data, but the item list still belongs
  // to that frame, so the check that the dialog is gone needs one more run.
  EXPECT_FALSE(menu.data().show_disconnected);
  EXPECT_FALSE(menu.data().disconnect_message);
  menu.driver.run();
  EXPECT_FALSE(menu.driver.item("connection-lost"));
}

TEST(ActiveMatchDialog, ReconnectAndAbandon) {
  // `connects` means exactly one connect event and a move to Loading; `keeps_match` means
  // active_match is still set afterwards. Only abandoning drops the match, a reconnect that gets
  // nowhere does not.
  struct Case {
    const char* name;
    mm::MatchStatusResponse match;
    const char* button;
    bool connects;
    bool keeps_match;
  };
  // The top-level domain "invalid" is reserved and never resolves, so that case fails the same way
  // on every machine.
  const Case cases[] = {
      {"reconnect with an address", match("127.0.0.1", 7000), "reconnect", true, true},
      {"reconnect without a port", match("127.0.0.1", std::nullopt), "reconnect", false, true},
      {"reconnect to a host that does not resolve", match("no-such-host.invalid", 7000), "reconnect", false, true},
      {"abandon", match("127.0.0.1", 7000), "abandon", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each case keeps recorded events and dialog flags from carrying over to the
    // next.
    Menu menu;
    menu.data().active_match = c.match;
    menu.data().show_active_match = true;
    menu.data().show_disconnected = true;  // both may be open at once, both in the centre
    menu.driver.run(2);
    EXPECT_NEAR(menu.centre_of("active-match-found").x, kDisplay.x / 2, 1.0f);
    EXPECT_NEAR(menu.centre_of("active-match-found").y, kDisplay.y / 2, 1.0f);
    EXPECT_NEAR(menu.centre_of("connection-lost").x, kDisplay.x / 2, 1.0f);
    // Closed before the click, because both dialogs share the centre and this one could take the
    // click meant for the other.
    menu.data().show_disconnected = false;
    menu.driver.run();
    ASSERT_TRUE(menu.driver.click(c.button));
    menu.driver.run();
    EXPECT_FALSE(menu.data().show_active_match);
    EXPECT_EQ(menu.data().active_match.has_value(), c.keeps_match);
    if (c.connects) {
      // An ASSERT, since the lines below index the first element.
      ASSERT_EQ(menu.connects.size(), 1u);
      EXPECT_EQ(menu.connects[0].ip, network::IpAddress::v4(127, 0, 0, 1));
      EXPECT_EQ(menu.connects[0].port, 7000);
      EXPECT_EQ(menu.connects[0].ticket, (std::vector<uint8_t>{7, 8, 9}));
      EXPECT_EQ(menu.app_state(), AppState::Loading);
    } else {
      EXPECT_TRUE(menu.connects.empty());
      EXPECT_EQ(menu.app_state(), AppState::Menu);
    }
  }
}

// The backend's answers to the lookup, one per entry into the menu.
class Backend {
 public:
  Backend() {
    // The handler runs on a server thread while the test thread calls answer() and queries(), so
    // all three take the mutex. The route is registered before the server starts.
    http_.server().Get("/matchmaking/find", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      queries_.push_back(request.get_param_value("steamid"));
      response.status = status_;
      response.set_content(body_, "application/json");
    });
    http_.start();
  }
  // Status and body change under one lock, so a request never gets the new status with the old
  // body.
  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::vector<std::string> queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }
  std::string base() const { return http_.base(); }

 private:
  std::mutex mutex_;
  int status_ = 404;
  std::string body_;
  std::vector<std::string> queries_;
  // Declared last and so destroyed first, while the mutex and strings its handler uses still
  // exist.
  engine::http::testing::LoopbackServer http_;
};

// The backend outlives the client's connections to it (the menu goes first), so that stopping it
// does not wait for a kept-alive connection to time out.
struct WithBackend {
  Backend backend;
};

struct LookupMenu : WithBackend, Menu {
  std::filesystem::path settings_file = driver.state_folder() / "settings.yaml";

  // The Menu base has already entered the menu when this body runs, so a lookup using these
  // resources needs another entry, which lookup() makes.
  explicit LookupMenu(std::string api_url) {
    settings::Settings s = settings::Settings::defaults();
    s.backend.api_url = std::move(api_url);
    driver.world().insert_resource(
        *settings::PersistedSettings::build("settings", engine::persist::Format::Yaml, settings_file, s));
    // This id must come back as the steamid parameter of the request.
    driver.world().insert_resource(steam::SteamClient{std::make_shared<steam::LocalClient>(
        steam::LocalUser{"Ana", 76561198000000001ull, {}, {}})});
    driver.app().add_plugins(engine::http::Plugin{});
  }
  explicit LookupMenu() : LookupMenu("") {
    auto& persisted = *driver.world().resource_ptr<settings::PersistedSettings>();
    settings::Settings s = persisted.get();
    s.backend.api_url = backend.base();
    EXPECT_TRUE(persisted.set(s));
  }
  // Leaves the menu and enters it again: one lookup; waits for its reply.
  void lookup() {
    // Each state gets its own frame, so that the menu is really left before it is entered again.
    next_app(AppState::Loading);
    driver.run();
    next_app(AppState::Menu);
    driver.run();
    EXPECT_TRUE(data().checking_active_match);
    // Frames take no real time, so the sleep gives the server thread room to answer. After 2000
    // rounds, at least two seconds, the loop gives up and the check below reports it.
    for (int i = 0; i < 2000 && data().checking_active_match; ++i) {
      driver.run();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(data().checking_active_match);
  }
};

TEST(ActiveMatchLookup, OpensTheDialogOnlyForAnActiveMatch) {
  const std::string active = R"({"id":"m-17","state":"inprogress","server":"s","ip":"10.0.0.7","port":7000,)"
                             R"("team_a":[],"team_b":[],"created_at":1})";
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool opens;
  };
  // "not found" carries the body of an active match, so the status alone must reject it. "an empty
  // id" uses the state "ready", which is accepted for m-18 further down, so there the id is what
  // counts.
  const Case cases[] = {
      {"an active match", 200, active, true},
      {"a finished match", 200, R"({"id":"m","state":"finished","server":"s","team_a":[],"team_b":[],"created_at":1})",
       false},
      {"a failed match", 200, R"({"id":"m","state":"failed","server":"s","team_a":[],"team_b":[],"created_at":1})",
       false},
      {"an empty id", 200, R"({"id":"","state":"ready","server":"s","team_a":[],"team_b":[],"created_at":1})", false},
      {"not found", 404, active, false},
      {"not a record", 200, "<html>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupMenu menu;
    menu.backend.answer(c.status, c.body);
    menu.lookup();
    EXPECT_EQ(menu.data().show_active_match, c.opens);
    EXPECT_EQ(menu.data().active_match.has_value(), c.opens);
    // Exactly one request: the entry made by the constructor did not reach this backend, and
    // lookup() causes one.
    EXPECT_EQ(menu.backend.queries(), std::vector<std::string>{"76561198000000001"});
  }

  // A later reply replaces the stored match; one that is dropped leaves it.
  LookupMenu menu;
  menu.backend.answer(200, active);
  menu.lookup();
  menu.backend.answer(200, R"({"id":"m-18","state":"ready","server":"s","team_a":[],"team_b":[],"created_at":2})");
  menu.lookup();
  EXPECT_EQ(menu.data().active_match->id, "m-18");
  menu.backend.answer(500, "");
  menu.lookup();
  EXPECT_EQ(menu.data().active_match->id, "m-18");
}

TEST(ActiveMatchLookup, AnAddressThatIsNoUrlSendsNothing) {
  // lookup() cannot be used here, as it expects the checking flag to be set after the entry. The
  // mock server still runs, but the settings do not point to it.
  LookupMenu menu("not a url");
  menu.next_app(AppState::Loading);
  menu.driver.run();
  menu.next_app(AppState::Menu);
  menu.driver.run();
  EXPECT_FALSE(menu.data().checking_active_match);
  EXPECT_TRUE(menu.backend.queries().empty());
}

}  // namespace
}  // namespace game::ui::menu::main_menu
