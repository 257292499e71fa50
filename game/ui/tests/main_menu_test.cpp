// The main menu with the headless GUI: which paths can be used in which state, what each button
// asks for, the join action on a resolvable and an unresolvable host, the server-address editor
// with its port rules and file, the menu errors, and the layout in a narrow window.

#include "game/ui/menu/main_menu/main_menu.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <sstream>

#include "engine/log/log.hpp"
#include "game/ui/tests/gui_driver.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::main_menu {
namespace {

using engine::gui::Color32;
using mechanics_core::state::AppState;
using testing::GuiDriver;

// Nothing here clears the vector, so a size counts every event of that type since the fixture was
// built, and an empty vector means that no earlier click sent one either.
template <class E>
struct Sent {
  std::vector<E> events;
};

// Runs as a system in Update, once for each event type. The tests' exact counts rely on the reader
// handing over each event a single time.
template <class E>
void collect(engine::EventReader<E> reader, engine::ResMut<Sent<E>> sent) {
  for (const E& event : reader.read()) sent->events.push_back(event);
}

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, not an error of its own.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The texts show as their keys in brackets, so the buttons are named "##[join-server]" and so on.
constexpr std::string_view kPractice = "##[practice-mode]";
constexpr std::string_view kLobby = "##[start-lobby]";
constexpr std::string_view kJoin = "##[join-server]";
constexpr std::string_view kSettings = "##[settings]";
constexpr std::string_view kExit = "##[exit]";

// Premultiplied: the colour channels already contain the alpha of 153, which is 0.6 of 255. Tests
// look for this exact fill to tell usable path buttons from faded ones.
const Color32 kPrimaryFill = Color32::rgba_premultiplied(169, 139, 42, 153);
// The colour of the line that says why the paths are locked. Its absence is how the tests see that
// the line is gone.
const Color32 kGrey = Color32::rgb(160, 160, 160);

// The menu is about 780 points high: the window of the tests is 900 high, as a full-screen one.
struct MainMenu {
  GuiDriver driver;

  // The resources and collectors are in place before the first menu frame, so no request can be
  // missed. Setting NextState only asks for the change; the two frames let it take effect and the
  // menu be drawn before a test looks up an item.
  explicit MainMenu(engine::Vec2 display = {1600.0f, 900.0f}) : driver(display) {
    auto& app = driver.app();
    app.init_resource<Sent<network::Client>>();
    app.init_resource<Sent<network::StartLocalServerEvent>>();
    app.init_resource<Sent<game::lobby::CreateLobbyEvent>>();
    app.add_systems(engine::Update, engine::group(collect<network::Client>, collect<network::StartLocalServerEvent>,
                                                  collect<game::lobby::CreateLobbyEvent>));
    driver.enter_menu();  // without Steam in the app: no ticket
    driver.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::MainMenu);
    driver.run(2);
  }

  // Fills the login resource by hand, as no Steam is present. The bytes 7, 8, 9 are checked again
  // in the join request, and the extra frame redraws the buttons as enabled before a test clicks
  // them.
  void log_in() {
    auto& auth = *driver.world().resource_ptr<auth::AuthData>();
    auth.persona_name = "Ana";
    auth.session_ticket = std::vector<uint8_t>{7, 8, 9};
    auth.is_authenticated = true;
    driver.run();
  }
  // Returns the live resource, so a test can set the input texts directly instead of typing them,
  // and the next click on Save works on those values.
  MainMenuData& data() { return *driver.world().resource_ptr<MainMenuData>(); }
  PersistedServerConfig& config() { return *driver.world().resource_ptr<PersistedServerConfig>(); }
  std::filesystem::path config_file() { return driver.state_folder() / "state" / "server_config.json"; }
  // The ASSERT returns only from this helper: the test is marked as failed but its body goes on.
  // The same holds for click().
  void save_address(std::string host, uint16_t port) { ASSERT_TRUE(config().set(ServerConfig{std::move(host), port})); }

  template <class E>
  const std::vector<E>& sent() {
    // This refers to the collector's own vector, which may reallocate when another event arrives,
    // so an element's reference should not be kept across further frames.
    return driver.world().resource<Sent<E>>().events;
  }
  AppState app_state() { return driver.world().resource<engine::State<AppState>>().get(); }
  MenuState menu_state() { return driver.world().resource<engine::State<MenuState>>().get(); }
  // Clicks, then lets the requested states take effect.
  void click(std::string_view name) {
    ASSERT_TRUE(driver.click(name)) << "no item " << name;
    // With the pointer off the button, the checks on drawn fills see it at rest and not hovered.
    driver.pointer_away();
    driver.run();
  }
};

// Calls the two rule functions directly, without an app or a drawn menu. Each locked row expects a
// reason and the usable row expects none, so the flag and the text key cannot drift apart.
TEST(MainMenuPaths, NeedTheTicketAndAClosedEditor) {
  struct Case {
    bool authenticated;
    bool ticket;
    bool editing;
    bool enabled;
    std::optional<std::string_view> reason;
  };
  const Case cases[] = {
      {true, true, false, true, std::nullopt},
      {false, false, false, false, "waiting-steam-auth"},
      {true, false, false, false, "waiting-steam-auth"},
      {false, true, false, false, "waiting-steam-auth"},
      {true, true, true, false, "save-server-settings"},
      {false, false, true, false, "waiting-steam-auth"},  // both: the login comes first
  };
  for (const Case& c : cases) {
    auth::AuthData auth;
    auth.is_authenticated = c.authenticated;
    if (c.ticket) auth.session_ticket = std::vector<uint8_t>{1};
    MainMenuData data;
    data.editing_server = c.editing;
    // The three flags are printed as digits to name the failing row: a login without a ticket and
    // with the editor closed shows as 100.
    EXPECT_EQ(paths_enabled(auth, data), c.enabled) << c.authenticated << c.ticket << c.editing;
    EXPECT_EQ(paths_locked_reason(auth, data), c.reason) << c.authenticated << c.ticket << c.editing;
  }
}

TEST(MainMenu, BeforeTheLoginThePathsAreFadedAndDoNothing) {
  MainMenu menu;
  ASSERT_TRUE(menu.driver.item(kJoin).has_value());
  EXPECT_FALSE(menu.driver.draws(kPrimaryFill));
  // The faded colour is worked out from the current ImGui style, so a changed DisabledAlpha does
  // not break the test. The full fill must be absent at the same time, or one path would still
  // look usable.
  EXPECT_TRUE(menu.driver.draws(kPrimaryFill.gamma_multiply(ImGui::GetStyle().DisabledAlpha)));
  EXPECT_TRUE(menu.driver.draws(kGrey));
  // The buttons exist while locked, so each click finds its item; what must be missing is the
  // effect, checked below for all three requests and both states.
  for (std::string_view path : {kPractice, kLobby, kJoin}) menu.click(path);
  EXPECT_TRUE(menu.sent<network::StartLocalServerEvent>().empty());
  EXPECT_TRUE(menu.sent<game::lobby::CreateLobbyEvent>().empty());
  EXPECT_TRUE(menu.sent<network::Client>().empty());
  EXPECT_EQ(menu.app_state(), AppState::Menu);
  EXPECT_EQ(menu.menu_state(), MenuState::MainMenu);

  menu.log_in();
  EXPECT_TRUE(menu.driver.draws(kPrimaryFill));
  EXPECT_FALSE(menu.driver.draws(kGrey));
}

// Practice goes first because it leaves the menu state alone. The lobby click moves to
// MenuState::Lobby, after which there would be no practice button to press.
TEST(MainMenu, PracticeAndLobbyWriteTheirRequests) {
  MainMenu menu;
  menu.log_in();
  menu.click(kPractice);
  EXPECT_EQ(menu.sent<network::StartLocalServerEvent>().size(), 1u);
  EXPECT_EQ(menu.menu_state(), MenuState::MainMenu);  // practice leaves the menu by itself
  EXPECT_EQ(menu.app_state(), AppState::Menu);

  menu.click(kLobby);
  EXPECT_EQ(menu.sent<game::lobby::CreateLobbyEvent>().size(), 1u);
  EXPECT_EQ(menu.menu_state(), MenuState::Lobby);
  // Runs one more frame after the state change, so that the lookup below sees a frame drawn wholly
  // in the lobby state.
  menu.driver.run();
  EXPECT_FALSE(menu.driver.item(kJoin).has_value());  // the main menu is gone
}

TEST(MainMenu, SettingsAndExitWorkWithoutTheLogin) {
  MainMenu menu;
  menu.click(kSettings);
  EXPECT_EQ(menu.menu_state(), MenuState::Settings);

  // Needs a second menu, as the first one has already moved to the settings screen and no longer
  // offers Exit.
  MainMenu other;
  // Uses the driver's click and not the fixture's, which would run another frame after the exit
  // was requested.
  ASSERT_TRUE(other.driver.click(kExit));
  ASSERT_TRUE(other.driver.app().exit_requested().has_value());
  EXPECT_TRUE(other.driver.app().exit_requested()->is_success());
}

TEST(MainMenu, JoinConnectsToTheSavedAddressWithTheTicket) {
  MainMenu menu;
  menu.log_in();
  // Port 5000 differs from the default 27015, so the request can only match if Join reads the
  // saved address.
  menu.save_address("127.0.0.1", 5000);
  menu.click(kJoin);
  ASSERT_EQ(menu.sent<network::Client>().size(), 1u);
  const network::Client& request = menu.sent<network::Client>()[0];
  EXPECT_EQ(request.ip, network::IpAddress::v4(127, 0, 0, 1));
  EXPECT_EQ(request.port, 5000);
  EXPECT_EQ(request.ticket, (std::vector<uint8_t>{7, 8, 9}));
  // Join also moves the app to Loading, and that takes the main menu off the screen, as the next
  // check confirms.
  EXPECT_EQ(menu.app_state(), AppState::Loading);
  EXPECT_FALSE(menu.driver.item(kJoin).has_value());
}

TEST(MainMenu, JoinWithAHostThatDoesNotResolveDoesNothing) {
  MainMenu menu;
  menu.log_in();
  // Names the resolver refuses without asking the network, and one with a NUL inside, which must
  // not resolve as the part before it.
  for (std::string host : {std::string("no such host!"), std::string("127.0.0.1:5000"), std::string("127.0.0.1\0x", 11)}) {
    menu.save_address(host, 5000);
    menu.click(kJoin);
    // The collected events are kept between rounds, so this also proves that none of the earlier
    // hosts connected late.
    EXPECT_TRUE(menu.sent<network::Client>().empty()) << host;
    EXPECT_EQ(menu.app_state(), AppState::Menu);
    EXPECT_EQ(menu.menu_state(), MenuState::MainMenu);
    EXPECT_FALSE(menu.data().menu_error.has_value());
  }
  // The player can still edit the address and join.
  menu.save_address("127.0.0.1", 27015);
  // Ends with a good address in the same menu: a total of exactly one request shows that the
  // failed attempts neither sent anything nor blocked a later join.
  menu.click(kJoin);
  EXPECT_EQ(menu.sent<network::Client>().size(), 1u);
}

TEST(ServerEditor, ShowsTheSavedAddressAndEditsIt) {
  engine::log::CaptureSink logs;
  MainMenu menu;
  menu.log_in();
  EXPECT_EQ(read(menu.config_file()), R"({"host":"127.0.0.1","port":27015})");  // created at start-up
  EXPECT_FALSE(menu.driver.item("host-input").has_value());

  // Opening the editor copies the saved address into the two text inputs; the port becomes text
  // there and is turned back into a number only on Save.
  menu.click("edit-server");
  EXPECT_TRUE(menu.data().editing_server);
  EXPECT_EQ(menu.data().host_input, "127.0.0.1");
  EXPECT_EQ(menu.data().port_input, "27015");
  ASSERT_TRUE(menu.driver.item("host-input").has_value());
  // The paths wait for the editor: faded, with the grey line.
  EXPECT_FALSE(menu.driver.draws(kPrimaryFill));
  EXPECT_TRUE(menu.driver.draws(kGrey));
  menu.click(kJoin);
  EXPECT_TRUE(menu.sent<network::Client>().empty());

  // Typing goes into the field.
  ASSERT_TRUE(menu.driver.click("port-input"));
  // End puts the cursor behind the existing text, so typing 9 turns 27015 into 270159. That is no
  // valid port, but only the typing is checked here and the value is replaced before Save.
  menu.driver.key(ImGuiKey_End);
  menu.driver.type("9");
  menu.driver.run();
  menu.driver.key(ImGuiKey_Enter);  // leaves the field
  menu.driver.run();
  EXPECT_EQ(menu.data().port_input, "270159");

  // The fields are set directly only after Enter has left the port field, because ImGui edits an
  // active text field in a buffer of its own and could write the old text back.
  menu.data().host_input = "play.example.org";
  // The plus sign and the leading zero are accepted and dropped: the text +027016 is stored,
  // written and logged as the number 27016.
  menu.data().port_input = "+027016";
  menu.click("save-server");
  EXPECT_FALSE(menu.data().editing_server);
  EXPECT_EQ(menu.config().get(), (ServerConfig{"play.example.org", 27016}));
  EXPECT_EQ(read(menu.config_file()), R"({"host":"play.example.org","port":27016})");
  EXPECT_TRUE(logs.contains("Server configuration saved: play.example.org:27016"));
  EXPECT_FALSE(menu.driver.draws(kGrey));

  // An empty host and port 0 are saved as they are.
  menu.click("edit-server");
  menu.data().host_input = "";
  menu.data().port_input = "0";
  menu.click("save-server");
  EXPECT_EQ(read(menu.config_file()), R"({"host":"","port":0})");
}

// There is no login in this test, so it also shows that the editor can be opened, used and
// cancelled before the ticket arrives.
TEST(ServerEditor, AnInvalidPortKeepsTheEditorOpenUntilCancelled) {
  MainMenu menu;
  // Gives the error key a real sentence, so the check below compares what the player would read
  // and not the key.
  menu.driver.set_texts("invalid-port = The port must be a whole number from 0 to 65535.\n");
  menu.click("edit-server");
  // These are no digits at all, a sign alone, a negative number, a space on either side, and one
  // more than the largest port. The editor stays open after each refusal, so the loop can press
  // Save again without reopening it.
  for (std::string_view port : {"", "+", "-1", " 27015", "27015 ", "65536"}) {
    // The host changes along with the bad port, so the config check below proves that a refused
    // port holds back the host as well.
    menu.data().host_input = "elsewhere";
    menu.data().port_input = std::string(port);
    menu.click("save-server");
    EXPECT_TRUE(menu.data().editing_server) << port;
    EXPECT_EQ(menu.data().menu_error, "The port must be a whole number from 0 to 65535.") << port;
    EXPECT_EQ(menu.config().get(), (ServerConfig{"127.0.0.1", 27015}));
  }
  EXPECT_TRUE(menu.driver.draws(themes::tovrin::ThemePalette::dark_red));
  // Cancel closes the editor and clears the error but does not restore the input texts; the next
  // edit fills them again from the saved address.
  menu.click("cancel-server");
  EXPECT_FALSE(menu.data().editing_server);
  EXPECT_FALSE(menu.data().menu_error.has_value());
  EXPECT_EQ(menu.data().host_input, "elsewhere");  // kept until the next edit
  EXPECT_EQ(menu.config().get(), (ServerConfig{"127.0.0.1", 27015}));
  EXPECT_EQ(read(menu.config_file()), R"({"host":"127.0.0.1","port":27015})");
  EXPECT_FALSE(menu.driver.draws(themes::tovrin::ThemePalette::dark_red));
}

TEST(ServerEditor, AFailedWriteIsLoggedAndTheNewAddressStaysForThisRun) {
  engine::log::CaptureSink logs;
  MainMenu menu;
  menu.log_in();
  std::filesystem::remove(menu.config_file());
  // A directory with something in it now stands where the file should be, so the file can neither
  // be opened for writing nor moved into place. Unlike a read-only folder, this also stops a test
  // run by root.
  std::filesystem::create_directories(menu.config_file() / "in-the-way");
  menu.click("edit-server");
  menu.data().port_input = "5000";
  menu.click("save-server");
  EXPECT_FALSE(menu.data().editing_server);
  EXPECT_EQ(menu.config().get().port, 5000);
  auto errors = logs.messages(engine::log::Level::Error, "game::ui::menu::main_menu");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Failed to persist server config: ")) << errors[0];
  // Join reads the address in memory, so it uses port 5000 although the file was never written.
  menu.click(kJoin);
  ASSERT_EQ(menu.sent<network::Client>().size(), 1u);
  EXPECT_EQ(menu.sent<network::Client>()[0].port, 5000);
}

TEST(MenuErrors, NetworkErrorsOpenTheDialogAndInvalidResponsesTheErrorLine) {
  MainMenu menu;
  auto& errors = *menu.driver.world().resource_ptr<engine::Events<MenuErrorEvent>>();
  // Both errors are sent before a single frame runs. They are taken in order and the later one
  // replaces the earlier, so the dialog shows only the last message.
  errors.send(MenuErrorEvent::network("Connection lost"));
  errors.send(MenuErrorEvent::network("Disconnected by server"));
  menu.driver.run();
  EXPECT_EQ(menu.data().disconnect_message, "network error: Disconnected by server");
  EXPECT_TRUE(menu.data().show_disconnected);
  EXPECT_FALSE(menu.data().menu_error.has_value());

  errors.send(MenuErrorEvent::invalid_response("bad json"));
  menu.driver.run(2);  // the error is taken in one frame and drawn in the next
  EXPECT_EQ(menu.data().menu_error, "invalid response: bad json");
  // The two kinds keep separate texts: an invalid response fills the error line and leaves the
  // message of the dialog as it was.
  EXPECT_EQ(menu.data().disconnect_message, "network error: Disconnected by server");
  EXPECT_TRUE(menu.driver.draws(themes::tovrin::ThemePalette::dark_red));
}

TEST(MainMenuLayout, TheColumnShrinksInANarrowWindowAndStaysCentred) {
  for (float width : {1280.0f, 400.0f}) {
    MainMenu menu({width, 900.0f});
    auto path_box = menu.driver.item("path_box");
    auto server_box = menu.driver.item("server_box");
    auto settings = menu.driver.item(kSettings);
    auto exit = menu.driver.item(kExit);
    auto join = menu.driver.item(kJoin);
    // Guards the dereferences below, since a missing item would be an empty optional.
    ASSERT_TRUE(path_box && server_box && settings && exit && join);
    float box_width = path_box->max.x - path_box->min.x;
    // The box is 500 wide unless the window leaves less after 32 points of margin: at 1280 it is
    // 500, at 400 it is 368.
    EXPECT_FLOAT_EQ(box_width, std::min(500.0f, width - 32.0f)) << width;
    EXPECT_NEAR(path_box->center().x, width / 2, 0.5f) << width;
    EXPECT_FLOAT_EQ(server_box->max.x - server_box->min.x, box_width);
    EXPECT_GT(server_box->min.y, path_box->max.y);
    EXPECT_NEAR(join->center().x, width / 2, 0.5f);
    EXPECT_FLOAT_EQ(join->max.x - join->min.x, 300.0f);
    // Equal space left of Settings and right of Exit means that the pair is centred as one row,
    // including the 20-point gap between them.
    EXPECT_NEAR(settings->min.x - path_box->min.x, path_box->max.x - exit->max.x, 1.0f) << width;
    EXPECT_FLOAT_EQ(exit->min.x - settings->max.x, 20.0f);
    EXPECT_FLOAT_EQ(settings->max.y - settings->min.y, 35.0f);
    // The box holds all of its content.
    EXPECT_LT(exit->max.y, path_box->max.y);
  }
}

TEST(MainMenuLayout, AWindowShorterThanTheMenuScrollsToItsBottom) {
  // 1366 x 768, the default window, is shorter than the menu (most of all with the editor open and
  // the error line); 900 is tall enough.
  for (float height : {900.0f, 768.0f}) {
    MainMenu menu({1366.0f, height});
    menu.click("edit-server");
    // The port is one too large, so Save is refused: the editor stays open and the error line
    // appears, which makes the menu as tall as this test needs.
    menu.data().port_input = "65536";
    menu.click("save-server");
    menu.driver.run();
    ASSERT_TRUE(menu.data().menu_error.has_value());
    // The ImGui calls below work on the current context, so this menu's own context has to be
    // selected first.
    menu.driver.gui().make_current();
    ImGuiWindow* panel = ImGui::FindWindowByName("main_menu");
    ASSERT_NE(panel, nullptr);
    auto server_box = menu.driver.item("server_box");
    ASSERT_TRUE(server_box.has_value());
    if (height == 900.0f) {
      EXPECT_FALSE(panel->ScrollbarY);
      EXPECT_LT(server_box->max.y, height);
      continue;
    }
    EXPECT_TRUE(panel->ScrollbarY);
    EXPECT_GT(server_box->max.y, height);
    // Scrolled to the end, the error line is inside the window.
    ImGui::SetScrollY(panel, panel->ScrollMax.y);
    // ImGui applies a requested scroll when the window next begins, so the item positions must be
    // read again after new frames.
    menu.driver.run(2);
    server_box = menu.driver.item("server_box");
    // The error line is not looked up as an item; its lower edge is reckoned as 20 + 16 = 36
    // points below the server box.
    EXPECT_LT(server_box->max.y + 20.0f + 16.0f, height);
  }
}

// The bundles of one language, read from the source tree.
std::string bundle_source(std::string_view language) {
  // The newline after each bundle keeps the last line of one file from running into the first of
  // the next when a file does not end with one. The order in which the directory is listed is
  // unspecified.
  std::string source;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets" /
                                                                "locales" / std::string(language))) {
    if (entry.path().extension() == ".ftl") source += read(entry.path()) + "\n";
  }
  return source;
}

// Measures the translated texts with the GUI's own fonts as single lines, without drawing the
// menu. The limits come to 292 points for the path buttons, 72 for the small ones and 468 for the
// messages in the 500-wide box.
TEST(MainMenuTexts, FitTheirButtonsInEveryLanguage) {
  MainMenu menu;
  const auto& gui = menu.driver.gui();
  for (std::string_view language : {"en-US", "es-ES", "es-AR"}) {
    menu.driver.set_texts(bundle_source(language), language);
    const auto& l10n = menu.driver.world().resource<engine::fluent::Localization>();
    // The path buttons (300 wide, 18-point text) and the small ones (80 wide, 16-point text),
    // with a few points of air on each side.
    for (std::string_view key : {"practice-mode", "start-lobby", "join-server"}) {
      std::string text = l10n.format(key);
      EXPECT_LE(engine::gui::text_size(gui, text, {18.0f, engine::gui::FontFamily::Proportional}).x, 300.0f - 8.0f)
          << language << " " << text;
    }
    for (std::string_view key : {"settings", "exit"}) {
      std::string text = l10n.format(key);
      EXPECT_LE(engine::gui::text_size(gui, text, {16.0f, engine::gui::FontFamily::Proportional}).x, 80.0f - 8.0f)
          << language << " " << text;
    }
    for (std::string_view key : {"waiting-steam-auth", "save-server-settings", "invalid-port"}) {
      std::string text = l10n.format(key);
      EXPECT_LE(engine::gui::text_size(gui, text, {16.0f, engine::gui::FontFamily::Proportional}).x, 500.0f - 32.0f)
          << language << " " << text;
    }
  }
}

TEST(MainMenu, IsOnlyDrawnInTheMainMenuOfTheMenu) {
  MainMenu menu;
  ASSERT_TRUE(menu.driver.item(kJoin).has_value());
  menu.driver.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::None);
  menu.driver.run(2);
  EXPECT_FALSE(menu.driver.item(kJoin).has_value());
  // The menu state goes back to MainMenu together with the change to Connected, so only the app
  // state can be what hides the menu in the second half.
  menu.driver.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::MainMenu);
  menu.driver.world().resource_ptr<engine::NextState<AppState>>()->set(AppState::Connected);
  menu.driver.run(2);
  EXPECT_FALSE(menu.driver.item(kJoin).has_value());
}

}  // namespace
}  // namespace game::ui::menu::main_menu
