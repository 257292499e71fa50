#pragma once
// The settings screen: a full-window menu screen (MenuState::Settings, opened from the main menu
// and from the in-match menu) with five tabs — General (language), Audio (volumes), Video
// (resolution, window mode, vertical sync, frame-rate limit), Keybinds (keyboard and mouse
// bindings with key capture) and Advanced (the backend address).
//
// The tabs edit a working copy in SettingsUiState, loaded from the saved settings on the first
// frame of each visit. Save checks the copy (the backend address must be an absolute http(s)
// URL) and writes it back whole, after which the language, the window and frame pacing, the
// volumes and the player's bindings follow on the next frames; Reset and Back throw the copy
// away (Back also returns to the main menu). Leaving the screen ends a key capture and makes the
// next visit load the saved values again. The screen sets the GUI's scale from the window's
// height itself.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "engine/input/devices.hpp"
#include "engine/window/window.hpp"
#include "game/locales/locales.hpp"
#include "game/settings/settings.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::ui::menu::settings {

using PersistedSettings = game::settings::PersistedSettings;

enum class SettingsTab : uint8_t { General, Audio, Video, Keybinds, Advanced };

// The tabs in the order of the tab bar, with the keys of their labels.
struct TabLabel {
  SettingsTab tab;
  std::string_view key;
};
const std::array<TabLabel, 5>& tab_labels();

// Resource: the screen's working copy and its state, kept for the whole run.
struct SettingsUiState {
  SettingsTab current_tab = SettingsTab::General;  // kept between visits
  std::string api_url;
  std::string language = "en-US";
  std::map<std::string, std::string> keyboard;  // action key -> key name
  game::settings::VideoSettings video;
  uint32_t custom_fps = 0;  // the custom frame-rate slider
  game::settings::AudioConfig audio;
  std::optional<std::string> error_message;     // the last failed check or save
  std::optional<std::string> capturing_action;  // the action whose key is being captured
  uint8_t capture_delay = 0;                    // frames to wait before the capture reads input
  bool has_changes = false;                     // edited since loaded, saved or reset
  bool loaded = false;                          // loaded during this visit
  bool show_advanced_options = false;           // the Advanced tab's check box (never saved)
  float ui_scale = 0.0f;                        // the GUI scale this screen set last; 0: none
};

// A change of the GUI scale smaller than this is not applied (a new scale rebuilds the fonts).
inline constexpr float kScaleThreshold = 0.01f;

// Copies the saved backend address, bindings, volumes, video settings and language into the
// working copy (the first frame of a visit, Reset, Back).
void copy_saved(SettingsUiState& state, const game::settings::Settings& saved);
// The settings the working copy describes.
game::settings::Settings settings_from(const SettingsUiState& state);

// Save: checks the backend address, then replaces the saved settings (and rewrites the file).
// On a failure the error line says why and the changes stay.
void save(SettingsUiState& state, PersistedSettings& persisted, const engine::fluent::Localization& l10n);

// Each frame while the menu state is Settings: the screen.
void show_settings_ui(engine::ResMut<engine::gui::GuiContext> gui, engine::ResMut<PersistedSettings> persisted,
                      engine::NextState<MenuState>& next_menu, engine::ResMut<SettingsUiState> state,
                      engine::Query<const engine::window::Window&> windows,
                      std::optional<engine::Res<locales::Locales>> locales,
                      engine::Res<engine::fluent::Localization> l10n,
                      std::optional<engine::ResMut<engine::input::KeyboardCapture>> keyboard);

// The Save and Reset pair of the bottom row, both disabled while nothing changed. Only a save
// writes the saved settings (so only then do they count as changed).
void show_save_cancel_buttons(const engine::gui::GuiContext& gui, SettingsUiState& state,
                              engine::ResMut<PersistedSettings>& persisted, const engine::fluent::Localization& l10n);

// On leaving the settings: the next visit loads the saved values again and sets the scale again;
// a pending key capture ends.
void cleanup_settings_ui(engine::ResMut<SettingsUiState> state);

struct SettingsUiPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::menu::settings
