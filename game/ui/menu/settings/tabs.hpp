#pragma once
// The five tabs of the settings screen. Each draws inside the panel frame, edits only its part of
// the working copy and sets `has_changes` with every edit.

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>
#include <string_view>
#include <utility>

#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "game/locales/locales.hpp"
#include "game/settings/settings.hpp"
#include "game/ui/menu/settings/settings.hpp"

namespace game::ui::menu::settings {

// ---- General and Audio -------------------------------------------------------------------------

// The language: a combo box of the offered languages (none without `locales`), a preview in the
// language in force and notes.
void show_general_tab(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n,
                      const locales::Locales* locales, std::string& language, bool& has_changes);

// The three volumes with their sliders and the presets.
void show_audio_tab(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n,
                    game::settings::AudioConfig& audio, bool& has_changes);

// One volume row: the label ("<label>:"), then at `control_x` a slider over 0..1 shown in whole
// percent; an edit sets `has_changes`. The slider is a named item under `id`.
void show_volume_slider(const engine::gui::GuiContext& gui, std::string_view label, std::string_view id, float control_x,
                        float& volume, bool& has_changes);

// The volume presets (master, effects, music).
struct VolumePreset {
  std::string_view key;
  game::settings::AudioConfig volumes;
};
const std::array<VolumePreset, 3>& volume_presets();

// ---- Video -------------------------------------------------------------------------------------

// The resolutions offered, in order.
struct Resolution {
  std::string label;
  std::pair<float, float> value;
};
// The six standard sizes, with the window's own logical size first (labelled "(Current)") when it
// is none of them.
std::vector<Resolution> resolution_choices(std::optional<std::pair<float, float>> window);

// The frame rates of the limit list.
inline constexpr uint32_t kFpsChoices[] = {30, 60, 120, 144, 240};

// Resolution, display mode, vertical sync and the frame-rate limit. `window` is the window's size
// in logical pixels, none without exactly one window.
void show_video_tab(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n,
                    std::optional<std::pair<float, float>> window, game::settings::VideoSettings& video,
                    uint32_t& custom_fps, bool& has_changes);

// ---- Keybinds ----------------------------------------------------------------------------------

// One row of the binding table: its label key (a slot number is added after it), its action key.
struct BindingRow {
  std::string_view section;
  std::string_view label;
  std::optional<int> number;
  std::string_view action;
};
const std::array<BindingRow, 17>& binding_rows();

// Whether a mouse button may be bound to the action: not to the movement directions, which only
// keys drive.
bool takes_mouse_buttons(std::string_view action);

// The keyboard panel, the gamepad notice, then the capture step: while an action is being
// captured the first held key with a name, or else a click of a mouse button outside every
// widget, becomes its binding.
void show_keybind_settings(const engine::gui::GuiContext& gui, SettingsUiState& state,
                           const engine::fluent::Localization& l10n);

// ---- Advanced ----------------------------------------------------------------------------------

// The backend address behind a check box: a text field and the production and local buttons.
void show_advanced_tab(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n, std::string& api_url,
                       std::optional<std::string>& error_message, bool& has_changes, bool& show_advanced_options);

// ---- Shared drawing ----------------------------------------------------------------------------

namespace draw {
inline constexpr engine::gui::Color32 kCaption = engine::gui::Color32::rgb(139, 119, 101);
inline constexpr engine::gui::Color32 kNote = engine::gui::Color32::rgb(160, 160, 160);

void space(float height);
// A text at the cursor in the theme's font.
void text(const engine::gui::GuiContext& gui, std::string_view text, float size, engine::gui::Color32 colour);
// A horizontal line across the region, in the middle of `spacing` points.
void separator(float spacing = 1.0f);
// A section label in gold, a separator and 10 points.
void section(const engine::gui::GuiContext& gui, std::string_view title);
// The start of a form row: the label ("<text>:") in beige, level with the control that follows at
// `control_x` (at least 10 points after the label).
void row_label(const engine::gui::GuiContext& gui, std::string_view text, float control_x);
// Where a tab's controls start: 10 points after the widest of its row labels.
float control_column(const engine::gui::GuiContext& gui, std::initializer_list<std::string> labels);
// The tab's title (the header helper, no subtitle) and 20 points.
void tab_title(const engine::gui::GuiContext& gui, std::string_view title);
}  // namespace draw

}  // namespace game::ui::menu::settings
