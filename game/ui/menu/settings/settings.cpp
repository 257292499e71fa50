/*
 * Draws the settings screen and carries edits between the stored settings and a working copy in
 * SettingsUiState. On the first frame of a visit copy_saved fills the copy; the tabs then edit it
 * in place and raise has_changes. Save checks the address, builds a Settings from the copy and
 * hands it to PersistedSettings, while Reset and Back fill the copy from the stored settings
 * again. The tab is drawn before the Save row, so an edit enables Save in the same frame. Leaving
 * the screen clears `loaded`, which makes the next visit start from the stored settings.
 */
#include "game/ui/menu/settings/settings.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "engine/http/http.hpp"
#include "engine/log/log.hpp"
#include "game/ui/menu/settings/tabs.hpp"
#include "game/ui/scale.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::settings {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::menu::settings"};

using engine::gui::Color32;
using themes::tovrin::ThemePalette;
namespace helpers = themes::tovrin::ui_helpers;

constexpr float kColumnWidth = 820.0f;  // the screen's column on wide windows
const ImVec2 kSaveButton{150.0f, 40.0f};
const ImVec2 kResetButton{100.0f, 40.0f};
const ImVec2 kBackButton{80.0f, 35.0f};
constexpr float kTabBarWidth = 700.0f;
constexpr float kTabGap = 15.0f;
constexpr Color32 kOtherTab = Color32::rgb(139, 119, 101);
constexpr engine::gui::FontId kBody{16.0f, engine::gui::FontFamily::Proportional};
constexpr float kMinTabRegion = 160.0f;
constexpr float kPageMargin = 16.0f;  // above the title and under the Save row
constexpr float kTabRegionEnd = 10.0f;  // under the last panel, for its shadow

// The screen's column: `width` wide, centred in the window's content region; the helpers centre
// on it and the tabs fill it.
class Column {
 public:
  // Narrows the window by moving its right limits in the GUI's internal state, after indenting the
  // left side. With 1000 available and a width of 820 the indent is 90, and the right limit lies
  // 820 from the new left edge.
  explicit Column(float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    work_max_x_ = window->WorkRect.Max.x;
    content_max_x_ = window->ContentRegionRect.Max.x;
    const float available = ImGui::GetContentRegionAvail().x;
    const float indent = std::max(0.0f, std::floor((available - width) * 0.5f));
    ImGui::Indent(indent);
    indent_ = indent;
    const float left = ImGui::GetCursorScreenPos().x;
    // The min keeps the column inside the window's own right limit when the window is narrower
    // than the column.
    window->WorkRect.Max.x = window->ContentRegionRect.Max.x = std::min(work_max_x_, left + width);
  }
  // Puts back the saved limits and the indent. It acts on the current window, so it must run while
  // the window of the constructor is current again, after EndChild and before End.
  ~Column() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->WorkRect.Max.x = work_max_x_;
    window->ContentRegionRect.Max.x = content_max_x_;
    ImGui::Unindent(indent_);
  }
  // A copy would undo the indent a second time when destroyed.
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

 private:
  float work_max_x_ = 0.0f, content_max_x_ = 0.0f, indent_ = 0.0f;
};

// Moves the cursor for the next item alone. An item wider than the region stays at the left edge.
void centre_next(float width) {
  float available = ImGui::GetContentRegionAvail().x;
  if (available > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
}

// The title block with Back at the right edge of the column; true when Back was clicked.
bool header_row(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n) {
  // The corner and the right edge are read before the title moves the cursor; Back is placed from
  // them afterwards.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float right = top.x + ImGui::GetContentRegionAvail().x;
  const std::string title = l10n.format("settings");
  const std::string subtitle = l10n.format("settings-subtitle");
  helpers::header(gui, title, std::string_view(subtitle));
  // The size of the last item submitted by the header, so it must be read before another item is
  // drawn.
  const float height = ImGui::GetItemRectSize().y;
  const ImVec2 after = ImGui::GetCursorScreenPos();
  // Centres Back on the title block: a height of 60 and a button of 35 put it 12.5 below the top.
  // A lower title block leaves it at the top.
  ImGui::SetCursorScreenPos(ImVec2(right - kBackButton.x, top.y + std::max(0.0f, (height - kBackButton.y) * 0.5f)));
  const bool back = helpers::button_secondary(gui, "< " + l10n.format("back"), kBackButton).clicked;
  engine::gui::name_last_item("settings-back");
  // Goes on below whichever is lower, the title block or Back, so the next item overlaps neither.
  ImGui::SetCursorScreenPos(ImVec2(after.x, std::max(after.y, top.y + kBackButton.y + ImGui::GetStyle().ItemSpacing.y)));
  return back;
}

void tab_bar(SettingsUiState& state, const engine::fluent::Localization& l10n) {
  const float available = ImGui::GetContentRegionAvail().x;
  // In a column of 820, 0.9 of the width is 738, so the limit of 700 applies and the labels start
  // 60 from the left. This sets the starting point; the labels keep their own text widths.
  const float width = std::min(0.9f * available, kTabBarWidth);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
  bool first = true;
  for (const TabLabel& tab : tab_labels()) {
    if (!first) ImGui::SameLine(0.0f, kTabGap);
    first = false;
    const bool selected = state.current_tab == tab.tab;
    const std::string label = l10n.format(tab.key);
    // The colour is read before the click below is handled, so a newly chosen label turns gold in
    // the next frame, although its content is already drawn in this one.
    ImGui::PushStyleColor(ImGuiCol_Text, (selected ? ThemePalette::gold : kOtherTab).to_vec4());
    const std::string id = label + "##" + std::string(tab.key);
    // The size is measured on the label without the hidden "##" part; without a size the
    // selectable would stretch over the rest of the row.
    if (ImGui::Selectable(id.c_str(), selected, 0, ImGui::CalcTextSize(label.c_str()))) state.current_tab = tab.tab;
    ImGui::PopStyleColor();
    engine::gui::name_last_item(tab.key);
  }
}

void centred_error(const engine::gui::GuiContext& gui, const std::string& message) {
  // Wrapped first and then centred line by line, since each line has its own width.
  for (const std::string& line : engine::gui::wrap_lines(gui, message, kBody, ImGui::GetContentRegionAvail().x)) {
    centre_next(engine::gui::text_size(gui, line, kBody).x);
    engine::gui::label(gui, line, kBody, ThemePalette::dark_red);
  }
}

// The height of the tab's scroll region: what is left above the Save row, its error line and the
// space under them, but not less than kMinTabRegion (the page scrolls in a window smaller than that).
float tab_region_height(const engine::gui::GuiContext& gui, const SettingsUiState& state) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Adds up what show_settings_ui draws after the region, so the two must change together. With an
  // item spacing of 4 this is 4 + 20 + 4 + 40 + 4 + 16 = 88.
  float below = style.ItemSpacing.y + 20.0f + style.ItemSpacing.y + kSaveButton.y + style.ItemSpacing.y + kPageMargin;
  if (state.error_message) {
    below += 15.0f + style.ItemSpacing.y;
    const auto lines = engine::gui::wrap_lines(gui, *state.error_message, kBody, ImGui::GetContentRegionAvail().x);
    below += static_cast<float>(lines.size()) * (engine::gui::text_size(gui, "Ag", kBody).y + style.ItemSpacing.y);
  }
  const float bottom = window->InnerRect.Max.y - window->WindowPadding.y;
  // With the bottom at 700, the cursor at 200 and 88 below, the region is 412 high.
  return std::max(kMinTabRegion, std::floor(bottom - ImGui::GetCursorScreenPos().y - below));
}

// The panel of a tab: the panel frame over the column's width less 40.
template <class F>
void framed(const char* id, F&& draw) {
  // The 40 leaves 20 free on each side of the panel; the max keeps a very narrow region from
  // giving a negative width.
  const float width = std::max(0.0f, ImGui::GetContentRegionAvail().x - 40.0f);
  centre_next(width);
  helpers::FramedBox box(id, width, 0.0f);
  draw();
  box.end();
}

}  // namespace

// The order here is the order on the bar. The key is the label's text key, part of its widget ID
// and its name, so each tab needs its own.
const std::array<TabLabel, 5>& tab_labels() {
  static const std::array<TabLabel, 5> labels{{{SettingsTab::General, locales::locale_key("settings-general")},
                                               {SettingsTab::Audio, locales::locale_key("settings-audio")},
                                               {SettingsTab::Video, locales::locale_key("settings-video")},
                                               {SettingsTab::Keybinds, locales::locale_key("settings-keybinds")},
                                               {SettingsTab::Advanced, locales::locale_key("settings-advanced")}}};
  return labels;
}

// Fills just the edited values; has_changes, the error and a running capture are left for the
// caller to clear. The list of fields must match settings_from.
void copy_saved(SettingsUiState& state, const game::settings::Settings& saved) {
  state.api_url = saved.backend.api_url;
  state.keyboard = saved.keybindings.keyboard;
  state.audio = saved.audio;
  state.video = saved.video;
  state.language = saved.general.language;
}

game::settings::Settings settings_from(const SettingsUiState& state) {
  // Starts from a default Settings, so a field not copied below would be saved with its default
  // value.
  game::settings::Settings out;
  out.backend.api_url = state.api_url;
  out.keybindings.keyboard = state.keyboard;
  out.audio = state.audio;
  out.video = state.video;
  out.general.language = state.language;
  return out;
}

// Both failures return early with the error set and has_changes still true, so the edits stay in
// the working copy and Save can be pressed again.
void save(SettingsUiState& state, PersistedSettings& persisted, const engine::fluent::Localization& l10n) {
  using game::settings::SettingsError;
  // Checked before the write, so a malformed address does not reach PersistedSettings.
  if (auto error = engine::http::url_error(state.api_url)) {
    state.error_message =
        l10n.format("error-invalid-settings") + ": " + SettingsError{SettingsError::Kind::UrlParse, *error}.to_string();
    return;
  }
  auto written = persisted.set(settings_from(state));
  if (!written) {
    state.error_message = l10n.format("error-save-failed") + ": " + written.error().message;
    return;
  }
  state.has_changes = false;
  state.error_message.reset();
  logger.info("Settings saved successfully");
}

// Draws Save and Reset and acts on a click. Both are disabled while there is nothing to save.
void show_save_cancel_buttons(const engine::gui::GuiContext& gui, SettingsUiState& state,
                              engine::ResMut<PersistedSettings>& persisted, const engine::fluent::Localization& l10n) {
  const float available = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (available - (kSaveButton.x + kResetButton.x + 20.0f)) * 0.5f));
  ImGui::BeginDisabled(!state.has_changes);
  const bool saved = helpers::button_primary(gui, l10n.format("save"), kSaveButton).clicked;
  engine::gui::name_last_item("settings-save");
  ImGui::SameLine(0.0f, 10.0f);
  const bool reset = helpers::button_secondary(gui, l10n.format("reset"), kResetButton).clicked;
  engine::gui::name_last_item("settings-reset");
  ImGui::EndDisabled();
  // Repeats the disabled condition in the logic, so neither action runs without changes.
  if (!state.has_changes) return;
  if (saved) {
    save(state, persisted.get_mut(), l10n);  // only a save touches the saved settings
  } else if (reset) {
    copy_saved(state, persisted.get().get());
    state.has_changes = false;
    state.error_message.reset();
    // Reset also ends a waiting capture; otherwise the next key would change the restored
    // bindings.
    state.capturing_action.reset();
  }
}

// Runs one frame of the screen: set the scale, load the working copy if needed, draw the panel,
// then handle Back.
void show_settings_ui(engine::ResMut<engine::gui::GuiContext> gui_ref, engine::ResMut<PersistedSettings> persisted,
                      engine::NextState<MenuState>& next_menu, engine::ResMut<SettingsUiState> state_ref,
                      engine::Query<const engine::window::Window&> windows,
                      std::optional<engine::Res<locales::Locales>> locales,
                      engine::Res<engine::fluent::Localization> l10n_ref,
                      std::optional<engine::ResMut<engine::input::KeyboardCapture>> keyboard) {
  SettingsUiState& state = state_ref.get_mut();
  const engine::fluent::Localization& l10n = *l10n_ref;

  // The GUI's scale from the window's height; the fonts are baked again at the new scale before
  // the next frame, so text stays sharp.
  const float scale = gui_scale_for_windows(windows);
  // Zero means that no scale has been set in this visit. After that, differences up to the
  // threshold are ignored, which avoids baking the fonts for tiny size changes.
  if (state.ui_scale == 0.0f || std::abs(state.ui_scale - scale) > kScaleThreshold) {
    gui_ref->set_pixels_per_point(scale);
    state.ui_scale = scale;
  }
  const engine::gui::GuiContext& gui = gui_ref.get();

  // The working copy, once a visit.
  if (!state.loaded) {
    copy_saved(state, persisted.get().get());
    state.has_changes = false;
    state.loaded = true;
    state.error_message.reset();
    const auto* fixed = state.video.fps_limiter.get_if<game::settings::fps_limiter::Fixed>();
    // The field for a custom limit starts from the saved fixed limit, if there is one: a fixed 144
    // gives 144, another kind of limiter gives 60.
    state.custom_fps = fixed ? fixed->value : 60;
  }

  // The window's size in logical pixels, when there is exactly one window.
  std::optional<std::pair<float, float>> window_size;
  if (auto single = windows.single()) window_size = std::pair{single->resolution.width, single->resolution.height};

  bool back = false;
  if (helpers::begin_panel("settings", ImVec2(0.0f, 0.0f), ImGui::GetIO().DisplaySize)) {
    // Lives to the end of this block, so the window's limits are restored before End.
    Column column(kColumnWidth);
    draw::space(kPageMargin);
    back = header_row(gui, l10n);
    draw::space(20.0f);
    tab_bar(state, l10n);
    draw::space(20.0f);

    // The tab's content scrolls in its own region, so that the title, the tabs and the Save row
    // stay in view; the region takes the height the row below it leaves.
    ImGui::BeginChild("settings-tab-scroll", ImVec2(0.0f, tab_region_height(gui, state)), false);
    switch (state.current_tab) {
      case SettingsTab::General:
        framed("settings-panel", [&] {
          show_general_tab(gui, l10n, locales ? &**locales : nullptr, state.language, state.has_changes);
        });
        break;
      case SettingsTab::Audio:
        framed("settings-panel", [&] { show_audio_tab(gui, l10n, state.audio, state.has_changes); });
        break;
      case SettingsTab::Video:
        framed("settings-panel", [&] {
          show_video_tab(gui, l10n, window_size, state.video, state.custom_fps, state.has_changes);
        });
        break;
      case SettingsTab::Keybinds:
        show_keybind_settings(gui, state, l10n);
        // The captured key must not also act in a match under the screen.
        if (state.capturing_action && keyboard) (*keyboard)->requested = true;
        break;
      case SettingsTab::Advanced:
        framed("settings-panel", [&] {
          show_advanced_tab(gui, l10n, state.api_url, state.error_message, state.has_changes,
                            state.show_advanced_options);
        });
        break;
    }
    draw::space(kTabRegionEnd);
    // Must be called whatever BeginChild returned. The child then counts as the last item, which
    // is what the next line names.
    ImGui::EndChild();
    engine::gui::name_last_item("settings-tab-scroll");

    draw::space(20.0f);
    show_save_cancel_buttons(gui, state, persisted, l10n);
    if (state.error_message) {
      // This gap is the 15 that tab_region_height allows for when there is an error.
      draw::space(15.0f);
      centred_error(gui, *state.error_message);
    }
    draw::space(kPageMargin);
  }
  // Stands outside the block because the GUI requires End after Begin even when the panel reports
  // that it has nothing to show.
  ImGui::End();

  // Handled after the panel is closed, so the frame is drawn to its end before the edits are
  // dropped.
  if (back) {
    logger.info("Pressed back");
    copy_saved(state, persisted.get().get());
    state.has_changes = false;
    state.error_message.reset();
    state.capturing_action.reset();
    next_menu.set(MenuState::MainMenu);
  }
}

// Tied to leaving the state, so it also runs when something other than Back changes the screen.
// The current tab and the advanced check box are not reset here, so the next visit finds them as
// they were.
void cleanup_settings_ui(engine::ResMut<SettingsUiState> state) {
  state->loaded = false;
  state->capturing_action.reset();
  // Makes the next visit set the scale again, even if the window's size has not changed.
  state->ui_scale = 0.0f;
}

void SettingsUiPlugin::build(engine::App& app) {
  app.init_resource<SettingsUiState>();
  // Both conditions are needed: the widgets can be drawn only inside an open GUI frame, and the
  // screen belongs to the Settings state.
  app.add_systems(engine::Update, engine::system(show_settings_ui)
                                      .run_if(engine::gui::gui_frame_open)
                                      .run_if(engine::in_state(MenuState::Settings)));
  app.add_systems(engine::on_exit(MenuState::Settings), cleanup_settings_ui);
}

}  // namespace game::ui::menu::settings
