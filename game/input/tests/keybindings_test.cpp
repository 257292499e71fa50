// Key bindings: the key names both ways, the input map the settings make, and the local player's
// map put on and replaced when the settings change.

#include "game/input/keybindings.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/log/log.hpp"

namespace game::input {
namespace {

using engine::input::ButtonBinding;
using engine::input::DualAxisBinding;
using engine::input::GamepadStick;
using engine::input::KeyCode;
using engine::input::MouseButton;
using engine::input::VirtualDPad;
using mapping::PlayerAction;
using mapping::PlayerInputMap;

// A name must match in full and in case to be read as its own key, and string_to_keycode has no
// failure result: whatever it doesn't know becomes Space. The wrong names cover the near misses:
// "w" has the wrong case, "AA" starts with a valid letter, and the mouse names are not keys here.
TEST(KeyNames, ReadAsKeysWithSpaceForEverythingElse) {
  const std::vector<std::pair<std::string, KeyCode>> cases = {
      {"A", KeyCode::A},
      {"Z", KeyCode::Z},
      {"0", KeyCode::Digit0},
      {"1", KeyCode::Digit1},
      {"9", KeyCode::Digit9},
      {"Tab", KeyCode::Tab},
      {"Space", KeyCode::Space},
      {"Enter", KeyCode::Enter},
      {"Escape", KeyCode::Escape},
      {"AltLeft", KeyCode::AltLeft},
      {"AltRight", KeyCode::AltRight},
      {"ShiftLeft", KeyCode::ShiftLeft},
      {"ShiftRight", KeyCode::ShiftRight},
      {"ControlLeft", KeyCode::ControlLeft},
      {"ControlRight", KeyCode::ControlRight},
      // Anything else is Space.
      {"", KeyCode::Space},
      {"w", KeyCode::Space},
      {"F1", KeyCode::Space},
      {"Backspace", KeyCode::Space},
      {"space", KeyCode::Space},
      {"AA", KeyCode::Space},
      {"MouseLeft", KeyCode::Space},
      {"MouseRight", KeyCode::Space},
      {"MouseMiddle", KeyCode::Space},
  };
  // The quotes around the streamed name keep the empty string visible in a failure message.
  for (const auto& [name, key] : cases) EXPECT_EQ(string_to_keycode(name), key) << '"' << name << '"';
}

// The two directions are not full inverses. ShiftLeft and ControlRight can be read from a name,
// yet keycode_to_string gives no name for them.
TEST(KeyNames, KeysAsTheSettingsScreenNamesThem) {
  // The empty braces mean no name at all (an empty optional), which is different from an empty
  // string.
  const std::vector<std::pair<KeyCode, std::optional<std::string>>> cases = {
      {KeyCode::A, "A"},          {KeyCode::Q, "Q"},           {KeyCode::Z, "Z"},          {KeyCode::Digit0, "0"},
      {KeyCode::Digit1, "1"},     {KeyCode::Digit9, "9"},      {KeyCode::Escape, "Escape"}, {KeyCode::Tab, "Tab"},
      {KeyCode::Enter, "Enter"},  {KeyCode::Space, "Space"},   {KeyCode::ArrowUp, {}},     {KeyCode::Backspace, {}},
      {KeyCode::F1, {}},          {KeyCode::Delete, {}},       {KeyCode::Comma, {}},       {KeyCode::ShiftLeft, {}},
      {KeyCode::ControlRight, {}}, {KeyCode::NumpadEnter, {}},
  };
  for (const auto& [key, name] : cases) {
    SCOPED_TRACE(engine::debug_string(key));
    EXPECT_EQ(keycode_to_string(key), name);
    // Every name given reads back as its own key.
    if (name) {
      EXPECT_EQ(string_to_keycode(*name), key);
    }
  }
}

// The settings' map with some entries changed (an empty value removes the entry).
PlayerInputMap map_with(const std::vector<std::pair<std::string, std::string>>& changes, bool clear = false) {
  settings::Settings s = settings::Settings::defaults();
  // Clearing comes before the changes, so with clear set the map holds just the entries passed in.
  if (clear) s.keybindings.keyboard.clear();
  for (const auto& [key, name] : changes) {
    // Removal is asked for by the marker word in angle brackets. An empty string would be stored
    // as a key name like any other.
    if (name == "<removed>") {
      s.keybindings.keyboard.erase(key);
    } else {
      // Indexing adds the entry if it is missing, so a case can also pass an action key that the
      // defaults don't have, such as "slot_5".
      s.keybindings.keyboard[key] = name;
    }
  }
  return s.create_input_map();
}

TEST(KeyBindings, TheSettingsMakeTheMap) {
  struct Case {
    const char* name;
    PlayerInputMap map;
    PlayerAction action;
    std::vector<ButtonBinding> buttons;
    std::vector<DualAxisBinding> dual_axes;
    // The total over the whole map, not just this action, so a change that disturbs another
    // action's bindings is noticed too.
    std::size_t bindings;
  };
  // move_up fills the first place of the pad, so replacing it with Space leaves S, A and D as they
  // were.
  const VirtualDPad space_up{KeyCode::Space, KeyCode::S, KeyCode::A, KeyCode::D};
  // The default map has 28 bindings, 14 from the keyboard and mouse and 14 from the gamepad. The
  // four movement keys form one pad and count as one binding, so losing move_left drops the whole
  // pad: 28 - 1 = 27. Clearing the keyboard entries leaves 14. Rebinding a key replaces a binding
  // and keeps 28, even when another action already uses that key.
  const std::vector<Case> cases = {
      {"a missing movement key leaves only the stick", map_with({{"move_left", "<removed>"}}), PlayerAction::move(),
       {}, {GamepadStick::left()}, 27},
      {"a mouse name on a movement key is Space", map_with({{"move_up", "MouseLeft"}}), PlayerAction::move(), {},
       {space_up, GamepadStick::left()}, 28},
      {"a mouse name on melee", map_with({{"melee", "MouseMiddle"}}), PlayerAction::melee(),
       {MouseButton::Middle, engine::input::GamepadButton::West}, {}, 28},
      {"lower case is Space", map_with({{"dash", "w"}}), PlayerAction::dash(),
       {KeyCode::Space, engine::input::GamepadButton::South}, {}, 28},
      {"a key the names lack is Space", map_with({{"meditate", "F1"}}), PlayerAction::meditate(),
       {KeyCode::Space, engine::input::GamepadButton::North}, {}, 28},
      {"a modifier the settings screen cannot capture", map_with({{"block", "ControlRight"}}), PlayerAction::block(),
       {KeyCode::ControlRight, engine::input::GamepadButton::East}, {}, 28},
      {"one key for two actions", map_with({{"melee", "Space"}}), PlayerAction::melee(),
       {KeyCode::Space, engine::input::GamepadButton::West}, {}, 28},
      {"an unknown action key binds nothing", map_with({{"slot_5", "5"}, {"Dash", "J"}}), PlayerAction::use_slot(5),
       {}, {}, 28},
      {"spell keys count from 1 to indexes from 0", map_with({{"spell_1", "V"}}), PlayerAction::spell_select(0),
       {KeyCode::V}, {}, 28},
      {"no keyboard entries leaves the gamepad's", map_with({}, true), PlayerAction::dash(),
       {engine::input::GamepadButton::South}, {}, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists are compared in order, so this also checks that the keyboard or mouse binding
    // comes before the gamepad's.
    EXPECT_EQ(c.map.buttons(c.action), c.buttons);
    EXPECT_EQ(c.map.dual_axes(c.action), c.dual_axes);
    EXPECT_EQ(c.map.binding_count(), c.bindings);
  }
}

TEST(KeyBindings, ADualAxisActionTakesNoKey) {
  engine::log::CaptureSink log;
  PlayerInputMap map;
  // Both names are valid for button actions, so it is the kind of action that gets the binding
  // refused, not the name.
  insert_action_binding(map, PlayerAction::move(), "W");
  insert_action_binding(map, PlayerAction::look(), "MouseLeft");
  EXPECT_EQ(map.binding_count(), 0u);
  // One error per refused call, in call order, and no others.
  EXPECT_EQ(log.messages(engine::log::Level::Error),
            (std::vector<std::string>{"Move is a DualAxis action: it takes no Button binding",
                                      "Look is a DualAxis action: it takes no Button binding"}));
}

// An app with the settings, the key-binding system and maybe a local player.
struct BindingApp {
  // The process id and test name keep test processes running at once out of each other's folders.
  // current_test_info() is null outside a running test, so a BindingApp has to be made inside a
  // test body.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("keybindings-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::App app;

  BindingApp() {
    // A folder left by an earlier run with the same process id would otherwise bring its
    // settings.yaml into this test.
    std::filesystem::remove_all(folder);
    auto settings = settings::PersistedSettings::build("game settings", engine::persist::Format::Yaml,
                                                       folder / "settings.yaml", settings::Settings::defaults());
    app.insert_resource(std::move(*settings));
    // The system runs in Update, so a spawn or a settings change has no effect on the player until
    // the next app.update().
    app.add_systems(engine::Update, apply_keybindings_to_player);
  }
  ~BindingApp() { std::filesystem::remove_all(folder); }
  engine::World& world() { return app.world(); }
  void change(const std::function<void(settings::Settings&)>& f) {
    auto& persisted = *world().resource_ptr<settings::PersistedSettings>();
    // The edit is made on a copy, and the stored settings stay as they are until set() is called.
    settings::Settings s = persisted.get();
    f(s);
    (void)world().get_resource_mut<settings::PersistedSettings>()->set(s);
  }
};

TEST(KeyBindings, TheLocalPlayerGetsTheMapOnceAndAgainAfterEachChange) {
  engine::log::CaptureSink log;
  BindingApp b;
  // A player that is not ours gets nothing, and nothing is said.
  const engine::Entity other = b.world().spawn(mechanics_core::player::Player{2});
  b.app.update();
  EXPECT_FALSE(b.world().has<PlayerInputMap>(other));
  EXPECT_TRUE(log.messages(engine::log::Level::Info, "game::input").empty());

  const engine::Entity me =
      b.world().spawn(mechanics_core::player::Player{1}, mechanics_core::network::LocalPlayer{});
  b.app.update();
  // The second update shows that the map is put on once: the "Adding" count below must still be 1.
  b.app.update();
  ASSERT_TRUE(b.world().has<PlayerInputMap>(me));
  EXPECT_TRUE(b.world().has<PlayerActionState>(me));
  EXPECT_EQ(*b.world().get<PlayerInputMap>(me), settings::Settings::defaults().create_input_map());
  EXPECT_EQ(log.count(engine::log::Level::Info, "Adding keybindings to player entity"), 1u);
  // Putting on the first map must not also be reported as a settings change.
  EXPECT_EQ(log.count(engine::log::Level::Info, "Updating keybindings from changed settings"), 0u);

  // A new key: the map is replaced, the action state kept.
  b.world().get_mut<PlayerActionState>(me)->press(PlayerAction::melee());
  b.change([](settings::Settings& s) { s.keybindings.keyboard["dash"] = "J"; });
  b.app.update();
  // The keyboard binding comes first, so front() is the new key and the gamepad's button follows
  // it.
  EXPECT_EQ(b.world().get<PlayerInputMap>(me)->buttons(PlayerAction::dash()).front(), ButtonBinding{KeyCode::J});
  EXPECT_TRUE(b.world().get<PlayerActionState>(me)->frame_pressed(PlayerAction::melee()));
  // Any change of the settings counts, an equal map comes.
  b.change([](settings::Settings& s) { s.audio.music_volume = 0.1f; });
  b.app.update();
  // The extra update finds no new change. The count of 2 below is one for the dash key and one for
  // the volume.
  b.app.update();
  EXPECT_EQ(log.count(engine::log::Level::Info, "Updating keybindings from changed settings"), 2u);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Adding keybindings to player entity"), 1u);
}

}  // namespace
}  // namespace game::input
