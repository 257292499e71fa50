// The in-match quick menu, driven through the GUI and the keyboard.

#include "game/ui/hud/settings/quick_menu.hpp"

#include <gtest/gtest.h>

#include "game/ui/hud/chat/chat.hpp"
#include "game/ui/hud/hovering.hpp"
#include "game/ui/tests/gui_driver.hpp"

namespace game::ui::hud::settings {
namespace {

using mechanics_core::state::AppState;

// Runs the quick menu with only the settings, chat and input plugins, in a practice match that has
// a local player but no network client. Tests open the menu by Escape or its corner button, click
// an entry, and then check the open flag, the drawn items or the state change the entry asked for.
// Such a change is only pending until a later frame applies it, so requested() has to be read
// before running on. Escape reaches the GUI and the game's keys separately, and escape() feeds
// both.
class MenuDriver : public testing::GuiDriver {
 public:
  MenuDriver() {
    app().add_plugins(engine::input::InputPlugin{}, SettingsPlugin{}, chat::ChatPlugin{});
    // Inserted only if no plugin has done so, which keeps an existing state from being replaced.
    if (!world().has_resource<engine::State<HudState>>()) app().insert_state(HudState::Normal);
    // HudPlugin is not part of this driver, so the hover system is registered by hand.
    app().add_systems(engine::PreUpdate, engine::system(monitor_hovering).after(engine::gui::begin_gui_frame));
    enter_menu();
    // Practice: a match without a network client.
    world().spawn(mechanics_core::network::LocalPlayer{}, mechanics_core::player::PlayerName{"Ana"});
    world().resource_ptr<engine::NextState<AppState>>()->set(AppState::Connected);
    world().resource_ptr<engine::NextState<menu::MenuState>>()->set(menu::MenuState::None);
    run(2);  // a window sized by its content takes its place in its second frame
  }
  bool is_open() { return world().resource<SettingsState>().is_open; }
  // Escape as a keyboard gives it: to the GUI and to the game's keys, up again a frame later.
  void escape() {
    key(ImGuiKey_Escape);
    world().resource_ptr<engine::Events<engine::input::KeyboardInput>>()->send({engine::input::KeyCode::Escape, true});
    run();
    // The release lets the next escape() count as a new press.
    world().resource_ptr<engine::Events<engine::input::KeyboardInput>>()->send({engine::input::KeyCode::Escape, false});
    run();
  }
  template <class S>
  std::optional<S> requested() {
    // Empty when no change is waiting, so a comparison with a state fails if nothing was
    // requested.
    return world().resource<engine::NextState<S>>().pending();
  }
};

TEST(QuickMenu, EscapeOpensAndClosesIt) {
  MenuDriver d;
  EXPECT_TRUE(d.item("quick-menu-button")) << "the corner button is there";
  EXPECT_FALSE(d.item("quick-menu"));
  d.escape();
  EXPECT_TRUE(d.is_open());
  EXPECT_TRUE(d.item("quick-menu"));
  EXPECT_TRUE(d.item("resume") && d.item("open-settings") && d.item("disconnect") && d.item("quit-game"));
  d.escape();
  EXPECT_FALSE(d.is_open());
  // The flag falls at once, but the item lookup follows what was drawn, so one more frame is
  // needed.
  d.run();
  EXPECT_FALSE(d.item("quick-menu"));
}

TEST(QuickMenu, TheCornerButtonAndResume) {
  MenuDriver d;
  ASSERT_TRUE(d.click("quick-menu-button"));
  EXPECT_TRUE(d.is_open());
  d.run();
  ASSERT_TRUE(d.click("resume"));
  EXPECT_FALSE(d.is_open());
}

TEST(QuickMenu, EscapeWhileTheChatLineIsOpenOnlyClosesTheLine) {
  MenuDriver d;
  d.key(ImGuiKey_Enter);
  d.run(3);
  // Without an open chat line the first Escape would open the menu and the test would prove
  // nothing.
  ASSERT_TRUE(d.world().resource<chat::Chat>().is_typing);
  d.escape();
  EXPECT_FALSE(d.world().resource<chat::Chat>().is_typing);
  EXPECT_FALSE(d.is_open()) << "the chat's Escape";
  d.escape();
  EXPECT_TRUE(d.is_open()) << "the next Escape is the menu's";
}

TEST(QuickMenu, DisconnectInPracticeGoesBackToTheMainMenu) {
  MenuDriver d;
  d.escape();
  ASSERT_TRUE(d.item("disconnect"));
  const auto rect = *d.item("disconnect");
  // The click is staged step by step so that exactly one update follows the release, leaving both
  // requested states still pending for the checks.
  d.pointer_at(rect.center().x, rect.center().y);
  d.press();
  d.run();
  d.release();
  d.app().update();  // the click lands; look before the states change
  EXPECT_EQ(d.requested<AppState>(), AppState::Disconnecting);
  EXPECT_EQ(d.requested<menu::MenuState>(), menu::MenuState::MainMenu);
  EXPECT_FALSE(d.is_open());
}

TEST(QuickMenu, SettingsOpensTheSettingsScreenAndHidesTheMenu) {
  MenuDriver d;
  d.escape();
  ASSERT_TRUE(d.click("open-settings"));
  // Read before run(2), which applies the request.
  EXPECT_EQ(d.requested<menu::MenuState>(), menu::MenuState::Settings);
  EXPECT_FALSE(d.is_open());
  d.run(2);
  EXPECT_EQ(d.world().resource<engine::State<menu::MenuState>>().get(), menu::MenuState::Settings);
  EXPECT_FALSE(d.item("quick-menu-button")) << "nothing of the menu over the settings screen";
  d.escape();
  EXPECT_FALSE(d.is_open()) << "Escape belongs to the settings screen then";
}

TEST(QuickMenu, QuitEndsTheProgram) {
  MenuDriver d;
  d.escape();
  ASSERT_TRUE(d.item("quit-game"));
  const auto rect = *d.item("quit-game");
  d.pointer_at(rect.center().x, rect.center().y);
  d.press();
  d.run();
  d.release();
  d.app().update();
  const auto& exits = d.world().resource<engine::Events<engine::AppExit>>();
  // Equal ids mean an empty queue. With first_id() 0 and end_id() 1 the newest event is at 0, so
  // this check also guards the subtraction below.
  ASSERT_GT(exits.end_id(), exits.first_id());
  EXPECT_TRUE(exits.at(exits.end_id() - 1).is_success());
}

}  // namespace
}  // namespace game::ui::hud::settings
