// The settings screen with the headless GUI: the GUI scale, the working copy with Save, Reset and
// Back, the checks and failures of Save, and each tab's rules (the language applied only once
// saved, the volume presets, vertical sync and the frame-rate limit, the key capture, the backend
// address).

#include "game/ui/menu/settings/settings.hpp"

#include <SDL2/SDL.h>
#include <imgui_internal.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/fluent/plugin.hpp"
#include "engine/log/log.hpp"
#include "game/settings/plugin.hpp"
#include "game/ui/menu/settings/tabs.hpp"
#include "game/ui/tests/gui_driver.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::settings {
namespace {

using engine::gui::Color32;
using game::settings::AudioConfig;
using game::settings::FpsLimiter;
namespace fps = game::settings::fps_limiter;
using testing::GuiDriver;

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The screen in the menu, with the settings of the driver's state folder, the three offered
// languages and the settings' appliers (language, video).
struct Screen {
  GuiDriver driver;

  explicit Screen(engine::Vec2 display = {1600.0f, 900.0f}) : driver(display) {
    auto& app = driver.app();
    app.add_plugins(game::settings::SettingsPlugin{});
    app.insert_resource(locales::Locales::offered());
    auto en = *engine::fluent::LanguageIdentifier::parse("en-US");
    app.insert_resource(engine::fluent::LanguageRequest{en, en});
    app.insert_resource(engine::frame_pace::FramePaceSettings{});
    for (auto window : engine::Query<engine::window::Window&>(driver.world())) {
      window->resolution.set(display.x, display.y);
    }
    driver.enter_menu();
    open();
  }

  void open() {
    driver.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::Settings);
    driver.run(2);
  }
  SettingsUiState& state() { return *driver.world().resource_ptr<SettingsUiState>(); }
  const game::settings::Settings& saved() { return driver.world().resource<PersistedSettings>().get(); }
  std::filesystem::path file() { return driver.state_folder() / "state" / "settings.yaml"; }
  MenuState menu_state() { return driver.world().resource<engine::State<MenuState>>().get(); }
  bool has(std::string_view name) { return driver.item(name).has_value(); }

  // Where the item of that name can be seen: the tab's scroll region for what the tab draws, the
  // window for the title row, the tabs and the Save row.
  std::pair<float, float> visible_span(std::string_view name) {
    const float height = driver.input().display_size.y;
    bool fixed = name == "settings-back" || name == "settings-save" || name == "settings-reset";
    for (const TabLabel& tab : tab_labels()) fixed = fixed || name == tab.key;
    auto region = driver.item("settings-tab-scroll");
    if (fixed || !region) return {0.0f, height};
    return {std::max(0.0f, region->min.y), std::min(height, region->max.y)};
  }
  // Scrolls the tab's region with the mouse wheel until the item of that name is in view.
  void scroll_to(std::string_view name) {
    for (int i = 0; i < 40; ++i) {
      auto rect = driver.item(name);
      const auto [top, bottom] = visible_span(name);
      if (!rect || (rect->min.y >= top && rect->max.y <= bottom)) break;
      auto region = driver.item("settings-tab-scroll");
      if (!region) break;
      driver.pointer_at(region->min.x + 4.0f, (top + bottom) * 0.5f);
      driver.input().wheel = rect->max.y > bottom ? -1.0f : 1.0f;
      driver.run();
    }
    driver.pointer_away();
  }
  // Clicks the item (scrolled into the window first) and lets a frame pass with the pointer away.
  void click(std::string_view name) {
    scroll_to(name);
    ASSERT_TRUE(driver.click(name)) << "no item " << name;
    driver.pointer_away();
    driver.run();
  }
  void tab(std::string_view key) { click(key); }
  // Opens a combo box and clicks one of its entries.
  void choose(std::string_view combo, std::string_view entry) {
    click(combo);
    click(entry);
  }
  // Keys held for one frame, by their SDL scancodes.
  void keys(std::initializer_list<int> codes) {
    for (int code : codes) driver.input().scancodes.push_back(code);
    driver.run();
  }
  // A click of the right (or left) button where no widget is: the middle of the keyboard panel's
  // left margin.
  void click_free_area(bool right) {
    auto panel = driver.item("keyboard-panel");
    ASSERT_TRUE(panel.has_value());
    const auto [top, bottom] = visible_span("keyboard-panel");
    const float y = std::clamp(panel->center().y, std::max(panel->min.y, top) + 10.0f, std::min(panel->max.y, bottom) - 10.0f);
    driver.pointer_at(panel->min.x + 6.0f, y);
    (right ? driver.input().secondary_down : driver.input().primary_down) = true;
    driver.run();
    (right ? driver.input().secondary_down : driver.input().primary_down) = false;
    driver.run();
    driver.pointer_away();
    driver.run();
  }
};

TEST(SettingsScreen, TheGuiScaleFollowsTheWindowHeight) {
  Screen s({1280.0f, 720.0f});
  auto set_height = [&](float height) {
    for (auto window : engine::Query<engine::window::Window&>(s.driver.world())) window->resolution.set(1280.0f, height);
    s.driver.run();
  };
  EXPECT_FLOAT_EQ(s.state().ui_scale, 1.0f);
  struct Case {
    float height, scale;
  };
  const Case cases[] = {{1440, 2.0f}, {540, 0.8f}, {2160, 2.5f}, {900, 1.25f}, {1440, 2.0f},
                        {1447.2f, 2.0f},  // a change of at most 0.01 is not applied
                        {1448, 1448.0f / 720.0f}};
  for (const Case& c : cases) {
    set_height(c.height);
    EXPECT_FLOAT_EQ(s.state().ui_scale, c.scale) << c.height;
    EXPECT_FLOAT_EQ(s.driver.gui().pixels_per_point(), c.scale) << c.height;
  }
  // Without exactly one window: the reference height, scale 1.
  s.driver.world().spawn(engine::window::Window{});
  s.driver.run();
  EXPECT_FLOAT_EQ(s.state().ui_scale, 1.0f);
  // Leaving forgets it; the next visit sets it again.
  s.driver.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::MainMenu);
  s.driver.run();
  EXPECT_FLOAT_EQ(s.state().ui_scale, 0.0f);
}

TEST(SettingsScreen, TheTitleTabsAndSaveRowStayInTheWindowWhileTheTabScrolls) {
  struct Case {
    float width, height;
  };
  for (const Case c : {Case{1280.0f, 720.0f}, Case{1366.0f, 768.0f}, Case{1920.0f, 1080.0f}}) {
    Screen s({c.width, c.height});
    for (const TabLabel& tab : tab_labels()) {
      s.tab(tab.key);
      for (bool with_error : {false, true}) {
        if (with_error) s.state().error_message = std::string(300, 'x') + " y";  // two lines at least
        s.driver.run();
        for (std::string_view name : {std::string_view("settings-back"), std::string_view("settings-save"),
                                      std::string_view("settings-reset"), tab.key}) {
          auto rect = s.driver.item(name);
          ASSERT_TRUE(rect) << name;
          EXPECT_GE(rect->min.y, 0.0f) << c.height << " " << tab.key << " " << name;
          EXPECT_LE(rect->max.y, c.height) << c.height << " " << tab.key << " " << name << " error " << with_error;
        }
        auto region = s.driver.item("settings-tab-scroll");
        EXPECT_TRUE(region && region->max.y < s.driver.item("settings-save")->min.y) << tab.key << " scrolls alone";
        auto* page = static_cast<ImGuiWindow*>(s.driver.gui().raw()->WindowsById.GetVoidPtr(ImHashStr("settings")));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->ScrollMax.y, 0.0f) << c.height << " " << tab.key << ": the page itself does not scroll";
        s.state().error_message.reset();
      }
    }
    // The last binding is reached by scrolling the tab, and the Save row stays where it was.
    s.tab("settings-keybinds");
    const float save_top = s.driver.item("settings-save")->min.y;
    s.scroll_to("keybind-slot_4");
    const auto last = s.driver.item("keybind-slot_4");
    const auto region = s.driver.item("settings-tab-scroll");
    ASSERT_TRUE(last && region);
    EXPECT_GE(last->min.y, region->min.y) << c.height;
    EXPECT_LE(last->max.y, region->max.y) << c.height;
    EXPECT_FLOAT_EQ(s.driver.item("settings-save")->min.y, save_top);
  }
}

TEST(SettingsScreen, SaveAndResetWaitForAnEditAndSaveWritesTheFile) {
  Screen s;
  const std::string before = read(s.file());
  const Color32 resting = Color32::rgba_premultiplied(169, 139, 42, 153);
  EXPECT_FALSE(s.state().has_changes);
  EXPECT_FALSE(s.driver.draws(resting)) << "Save is drawn faded";
  s.click("settings-save");
  EXPECT_EQ(read(s.file()), before);

  // Moving a volume slider enables both.
  s.tab("settings-audio");
  s.click("volume-master");
  EXPECT_TRUE(s.state().has_changes);
  EXPECT_LT(s.state().audio.master_volume, 1.0f);
  s.driver.run();
  EXPECT_TRUE(s.driver.draws(resting));

  // Reset takes the saved values back.
  s.click("settings-reset");
  EXPECT_FALSE(s.state().has_changes);
  EXPECT_EQ(s.state().audio, AudioConfig{});

  // Save writes the whole working copy; the file reads back as it.
  s.click("preset-quiet");
  engine::log::CaptureSink logs;
  s.click("settings-save");
  EXPECT_FALSE(s.state().has_changes);
  EXPECT_FALSE(s.state().error_message.has_value());
  EXPECT_EQ(logs.count(engine::log::Level::Info, "Settings saved successfully"), 1u);
  EXPECT_EQ(s.saved().audio, (AudioConfig{0.5f, 0.6f, 0.4f}));
  auto back = engine::yaml::from_string<game::settings::Settings>(read(s.file()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s.saved());
  s.driver.run();
  EXPECT_FALSE(s.driver.draws(resting)) << "greyed out again";
}

TEST(SettingsScreen, AnAddressThatIsNoUrlIsRefusedAndTheFileStaysAsItWas) {
  Screen s;
  const std::string before = read(s.file());
  s.tab("settings-advanced");
  s.click("show-advanced-options");
  s.state().api_url = "";
  s.state().has_changes = true;
  s.click("settings-save");
  ASSERT_TRUE(s.state().error_message.has_value());
  EXPECT_TRUE(s.state().error_message->starts_with("[error-invalid-settings]: failed to parse url: "))
      << *s.state().error_message;
  EXPECT_TRUE(s.state().has_changes);
  EXPECT_EQ(read(s.file()), before);

  // A quick-select button keeps the error; typing in the field removes it.
  s.click("api-local");
  EXPECT_EQ(s.state().api_url, game::settings::kLocalApiUrl);
  EXPECT_TRUE(s.state().error_message.has_value());
  ASSERT_TRUE(s.driver.click("api-url"));
  s.driver.type("/v2");
  s.driver.run();
  EXPECT_EQ(s.state().api_url, "http://127.0.0.1:8000/v2");
  EXPECT_FALSE(s.state().error_message.has_value());
  s.driver.key(ImGuiKey_Enter);
  s.driver.run();

  // A good address saves.
  s.click("settings-save");
  EXPECT_FALSE(s.state().error_message.has_value());
  EXPECT_EQ(s.saved().backend.api_url, "http://127.0.0.1:8000/v2");
  EXPECT_NE(read(s.file()).find("api_url: http://127.0.0.1:8000/v2\n"), std::string::npos);
}

// The state folder cannot be written (also for root: the thread's file-system identity is nobody's
// meanwhile): the save error shows, the changes stay, the old file stays whole.
TEST(SettingsScreen, AFolderThatCannotBeWrittenShowsTheSaveError) {
  Screen s;
  const std::string before = read(s.file());
  s.tab("settings-audio");
  s.click("preset-mute");
  const auto folder = s.file().parent_path();
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ::setfsgid(65534);
    ::setfsuid(65534);
  }
  s.click("settings-save");
  if (root) {
    ::setfsuid(0);
    ::setfsgid(0);
  }
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(s.state().error_message.has_value());
  EXPECT_TRUE(s.state().error_message->starts_with("[error-save-failed]: cannot write ")) << *s.state().error_message;
  EXPECT_TRUE(s.state().has_changes);
  EXPECT_EQ(read(s.file()), before);
  EXPECT_EQ(s.saved().audio, (AudioConfig{0.0f, 0.0f, 0.0f})) << "in force for this run";
}

TEST(SettingsScreen, BackDiscardsTheEditsAndReturnsToTheMainMenuFromAMatchToo) {
  Screen s;
  s.tab("settings-audio");
  s.click("preset-quiet");
  s.tab("settings-video");  // edits stay across tabs
  EXPECT_EQ(s.state().audio, (AudioConfig{0.5f, 0.6f, 0.4f}));
  engine::log::CaptureSink logs;
  s.click("settings-back");
  EXPECT_TRUE(logs.contains("Pressed back"));
  EXPECT_EQ(s.menu_state(), MenuState::MainMenu);
  EXPECT_FALSE(s.state().has_changes);
  EXPECT_EQ(s.saved().audio, AudioConfig{});
  s.open();
  EXPECT_EQ(s.state().audio, AudioConfig{});
  EXPECT_EQ(s.state().current_tab, SettingsTab::Video) << "the tab is kept between visits";

  // Opened over a match: Back asks for the main menu as well.
  s.driver.world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(
      mechanics_core::state::AppState::Connected);
  s.driver.run();
  s.open();
  s.click("settings-back");
  EXPECT_EQ(s.menu_state(), MenuState::MainMenu);
}

TEST(SettingsScreen, TheLanguageChangesOnlyWhenSaved) {
  Screen s;
  const auto& request = s.driver.world().resource<engine::fluent::LanguageRequest>();
  s.click("language_combo");
  EXPECT_TRUE(s.has("language-en-US"));
  EXPECT_TRUE(s.has("language-es-ES"));
  EXPECT_TRUE(s.has("language-es-AR"));
  s.click("language-es-AR");
  EXPECT_EQ(s.state().language, "es-AR");
  EXPECT_TRUE(s.state().has_changes);
  s.driver.run(2);
  EXPECT_EQ(request.requested.to_string(), "en-US");
  s.click("settings-save");
  s.driver.run();
  EXPECT_EQ(request.requested.to_string(), "es-AR");

  // Without the offered languages there is nothing to choose.
  s.driver.world().remove_resource<locales::Locales>();
  s.driver.run();
  EXPECT_FALSE(s.has("language_combo"));
}

TEST(SettingsScreen, VolumePresetsAndTheSlidersRange) {
  Screen s;
  s.tab("settings-audio");
  s.click("preset-quiet");
  EXPECT_EQ(s.state().audio, (AudioConfig{0.5f, 0.6f, 0.4f}));
  s.click("settings-save");
  s.click("preset-quiet");
  EXPECT_TRUE(s.state().has_changes) << "the same values still count as an edit";
  s.click("preset-default");
  EXPECT_EQ(s.state().audio, AudioConfig{});

  // Dragged far to the left the slider stops at 0.
  auto slider = s.driver.item("volume-music");
  ASSERT_TRUE(slider.has_value());
  s.driver.pointer_at(slider->center().x, slider->center().y);
  s.driver.press();
  s.driver.run();
  s.driver.pointer_at(slider->min.x - 300.0f, slider->center().y);
  s.driver.run();
  s.driver.release();
  s.driver.run();
  EXPECT_EQ(s.state().audio.music_volume, 0.0f);
}

TEST(SettingsScreen, ResolutionChoicesUseTheWindowsLogicalSize) {
  auto labels = [](std::optional<std::pair<float, float>> window) {
    std::vector<std::string> out;
    for (const auto& r : resolution_choices(window)) out.push_back(r.label);
    return out;
  };
  const std::vector<std::string> standard = {"1280 \u00d7 720",   "1366 \u00d7 768",   "1600 \u00d7 900",
                                             "1920 \u00d7 1080", "2560 \u00d7 1440", "3840 \u00d7 2160"};
  EXPECT_EQ(labels(std::nullopt), standard);
  EXPECT_EQ(labels(std::pair{1920.0f, 1080.0f}), standard);
  auto with_current = labels(std::pair{1700.0f, 1000.0f});
  ASSERT_EQ(with_current.size(), 7u);
  EXPECT_EQ(with_current[0], "1700 \u00d7 1000 (Current)");

  // A window of 1700 x 1000 pixels at twice the scale is 850 x 500 logical pixels: that is the
  // current entry, and choosing it stores that size.
  Screen s({1700.0f, 1000.0f});
  for (auto window : engine::Query<engine::window::Window&>(s.driver.world())) {
    window->resolution.set(850.0f, 500.0f);
    window->resolution.scale_factor_override = 2.0f;
  }
  s.driver.run(2);  // the GUI takes the smaller window's scale before anything is clicked
  s.tab("settings-video");
  s.choose("resolution_combo", "resolution-0");
  EXPECT_EQ(s.state().video.resolution, (std::pair{850.0f, 500.0f}));
  EXPECT_TRUE(s.state().has_changes);
}

TEST(SettingsScreen, VsyncAndTheFrameRateLimitMoveTogether) {
  Screen s;
  s.tab("settings-video");
  EXPECT_EQ(s.state().custom_fps, 60u);
  EXPECT_TRUE(s.state().video.vsync);

  // While vertical sync is on the limit cannot be used.
  s.click("fps_limiter_combo");
  EXPECT_FALSE(s.has("fps-144"));

  s.choose("vsync_combo", "vsync-disabled");
  EXPECT_FALSE(s.state().video.vsync);
  EXPECT_EQ(s.state().video.fps_limiter, FpsLimiter{fps::Fixed{60}});
  s.choose("fps_limiter_combo", "fps-144");
  EXPECT_EQ(s.state().video.fps_limiter, FpsLimiter{fps::Fixed{144}});
  EXPECT_EQ(s.state().custom_fps, 144u);
  s.choose("vsync_combo", "vsync-enabled");
  EXPECT_TRUE(s.state().video.vsync);
  EXPECT_EQ(s.state().video.fps_limiter, FpsLimiter{fps::VSync{}});
  EXPECT_EQ(s.state().custom_fps, 144u);

  // Unlimited, then the slider: a fixed rate of the slider's value, within 30..300.
  s.choose("vsync_combo", "vsync-disabled");
  s.choose("fps_limiter_combo", "fps-unlimited");
  EXPECT_EQ(s.state().video.fps_limiter, FpsLimiter{fps::Unlimited{}});
  auto slider = s.driver.item("custom-fps");
  ASSERT_TRUE(slider.has_value());
  s.driver.pointer_at(slider->center().x, slider->center().y);
  s.driver.press();
  s.driver.run();
  s.driver.pointer_at(slider->max.x + 500.0f, slider->center().y);
  s.driver.run();
  s.driver.release();
  s.driver.run();
  EXPECT_EQ(s.state().video.fps_limiter, FpsLimiter{fps::Fixed{300}});
  EXPECT_EQ(s.state().custom_fps, 300u);

  // Saved, the pacer follows.
  s.click("settings-save");
  s.driver.run();
  EXPECT_EQ(s.driver.world().resource<engine::frame_pace::FramePaceSettings>().limiter,
            FpsLimiter{fps::Fixed{300}}.to_limiter());
}

TEST(SettingsScreen, CapturingAKeyAShiftedKeyAndAMouseButton) {
  Screen s;
  s.tab("settings-keybinds");
  const std::map<std::string, std::string> defaults = game::settings::bindings::KeybindingsConfig::defaults().keyboard;
  EXPECT_EQ(s.state().keyboard, defaults);
  for (const BindingRow& row : binding_rows()) EXPECT_TRUE(defaults.contains(std::string(row.action))) << row.action;

  // The click that starts a capture is not taken as the binding.
  s.click("keybind-move_up");
  ASSERT_EQ(s.state().capturing_action, "move_up");
  s.driver.run(3);
  EXPECT_EQ(s.state().keyboard["move_up"], "W");
  EXPECT_FALSE(s.state().has_changes);
  s.keys({SDL_SCANCODE_E});
  EXPECT_EQ(s.state().keyboard["move_up"], "E");
  EXPECT_FALSE(s.state().capturing_action.has_value());
  EXPECT_TRUE(s.state().has_changes);

  // Shift alone binds nothing; Shift with A binds A.
  s.click("keybind-spell_1");
  s.driver.run(2);
  s.keys({SDL_SCANCODE_LSHIFT});
  EXPECT_EQ(s.state().capturing_action, "spell_1");
  s.keys({SDL_SCANCODE_LSHIFT, SDL_SCANCODE_A});
  EXPECT_EQ(s.state().keyboard["spell_1"], "A");

  // A right click in the panel binds the right button.
  s.click("keybind-block");
  s.driver.run(2);
  s.click_free_area(true);
  EXPECT_EQ(s.state().keyboard["block"], "MouseRight");
  EXPECT_FALSE(s.state().capturing_action.has_value());

  // Saved, the file holds the names.
  s.click("settings-save");
  EXPECT_EQ(s.saved().keybindings.keyboard.at("move_up"), "E");
  EXPECT_EQ(s.saved().keybindings.keyboard.at("block"), "MouseRight");
}

TEST(SettingsScreen, ClicksThatMustNotBind) {
  Screen s;
  s.tab("settings-keybinds");

  // The movement rows take keys only: a mouse name there would walk with Space.
  s.click("keybind-move_left");
  s.driver.run(2);
  s.click_free_area(false);
  s.click_free_area(true);
  EXPECT_EQ(s.state().capturing_action, "move_left");
  EXPECT_EQ(s.state().keyboard["move_left"], "A");

  // Another row's button moves the capture there, and its click binds nothing.
  s.click("keybind-dash");
  EXPECT_EQ(s.state().capturing_action, "dash");
  s.driver.run(3);
  EXPECT_EQ(s.state().keyboard["dash"], "Space");
  EXPECT_EQ(s.state().keyboard["move_left"], "A");

  // Clicking the row being captured changes nothing.
  s.click("keybind-dash");
  s.driver.run(2);
  EXPECT_EQ(s.state().capturing_action, "dash");
  EXPECT_EQ(s.state().keyboard["dash"], "Space");

  // A click on Save during a capture saves, and binds nothing.
  s.tab("settings-audio");
  s.click("preset-quiet");
  s.tab("settings-keybinds");
  EXPECT_EQ(s.state().capturing_action, "dash") << "switching tabs leaves the capture pending";
  s.driver.run(2);
  s.click("settings-save");
  EXPECT_EQ(s.saved().keybindings.keyboard.at("dash"), "Space");
  EXPECT_EQ(s.saved().audio, (AudioConfig{0.5f, 0.6f, 0.4f}));
  EXPECT_EQ(s.state().keyboard["dash"], "Space");

  // While another tab is shown, keys are not read; back on the tab, they are.
  s.tab("settings-general");
  s.keys({SDL_SCANCODE_Q});
  EXPECT_EQ(s.state().keyboard["dash"], "Space");
  s.tab("settings-keybinds");
  s.keys({SDL_SCANCODE_TAB});
  EXPECT_EQ(s.state().keyboard["dash"], "Tab");

  // Leaving the screen ends a capture.
  s.click("keybind-meditate");
  ASSERT_TRUE(s.state().capturing_action.has_value());
  s.driver.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::MainMenu);
  s.driver.run();
  EXPECT_FALSE(s.state().capturing_action.has_value());
}

TEST(SettingsScreen, WhileCapturingKeysDoNotAlsoDriveTheGame) {
  Screen s;
  s.driver.app().init_resource<engine::input::KeyboardCapture>();
  s.tab("settings-keybinds");
  s.click("keybind-melee");
  s.driver.run();
  EXPECT_TRUE(s.driver.world().resource<engine::input::KeyboardCapture>().requested);
}

TEST(SettingsScreen, TheAdvancedOptionsStayBehindTheirCheckBox) {
  Screen s;
  s.tab("settings-advanced");
  EXPECT_FALSE(s.has("api-url"));
  EXPECT_FALSE(s.has("api-local"));
  s.click("show-advanced-options");
  EXPECT_TRUE(s.has("api-url"));
  s.click("api-local");
  s.click("settings-save");
  s.click("api-local");
  EXPECT_TRUE(s.state().has_changes) << "the same address still counts as an edit";
  s.click("api-production");
  EXPECT_EQ(s.state().api_url, game::settings::kDefaultApiUrl);

  // The check box is remembered across visits, never saved.
  s.click("settings-back");
  s.open();
  EXPECT_TRUE(s.state().show_advanced_options);
  EXPECT_EQ(read(s.file()).find("advanced"), std::string::npos);
}

}  // namespace
}  // namespace game::ui::menu::settings
