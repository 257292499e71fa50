// The General tab (the interface language) and the Audio tab (the three volumes and presets).

#include <algorithm>
#include <cmath>

#include "game/ui/menu/settings/tabs.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::settings {
namespace {

using themes::tovrin::ThemePalette;

constexpr float kComboWidth = 260.0f;
constexpr float kSliderWidth = 300.0f;

// The selector's label of a language text: its display name, or "Unknown" when it is no language
// identifier.
std::string language_label(std::string_view language) {
  auto id = engine::fluent::LanguageIdentifier::parse(language);
  if (!id) return "Unknown";
  return std::string(locales::Locales::display_name(*id));
}

}  // namespace

// The array is built on the first call and shared afterwards. A preset's key is its text key, part
// of its button's ID and the button's name, so keys must differ.
const std::array<VolumePreset, 3>& volume_presets() {
  static const std::array<VolumePreset, 3> presets{{{locales::locale_key("preset-default"), {1.0f, 0.8f, 0.6f}},
                                                    {locales::locale_key("preset-quiet"), {0.5f, 0.6f, 0.4f}},
                                                    {locales::locale_key("preset-mute"), {0.0f, 0.0f, 0.0f}}}};
  return presets;
}

// Edits the working copy's language as a tag text. A null `offered` means there is no list to
// choose from, and a notice takes the selector's place.
void show_general_tab(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n,
                      const locales::Locales* offered, std::string& language, bool& has_changes) {
  draw::tab_title(gui, l10n.format("settings-general-title"));
  const std::string language_text = l10n.format("language");
  draw::section(gui, language_text);

  draw::row_label(gui, language_text, draw::control_column(gui, {language_text}));
  if (offered) {
    // Taken before the combo is drawn: the cursor moves on with it, and name_rect below needs the
    // corner of the closed box.
    const float left = ImGui::GetCursorScreenPos().x, top = ImGui::GetCursorScreenPos().y;
    ImGui::SetNextItemWidth(kComboWidth);
    const std::string closed = language_label(language);
    if (ImGui::BeginCombo("##language_combo", closed.c_str())) {
      for (const auto& locale : offered->locales) {
        const std::string tag = locale.to_string();
        // The hidden tag keeps the entries' IDs apart if two locales have the same display name.
        const std::string label = std::string(locales::Locales::display_name(locale)) + "##" + tag;
        if (ImGui::Selectable(label.c_str(), tag == language)) {
          language = tag;
          has_changes = true;
        }
        engine::gui::name_last_item("language-" + tag);
      }
      // EndCombo may be called only when BeginCombo returned true, so it stays inside this branch.
      ImGui::EndCombo();
    }
    // Names the box by its rectangle, since the entries name themselves as last items while the
    // list is open.
    engine::gui::name_rect("language_combo", ImVec2(left, top), ImVec2(left + kComboWidth, top + ImGui::GetFrameHeight()));
  } else {
    engine::gui::label(gui, l10n.format("language-not-available"), {16.0f, engine::gui::FontFamily::Proportional},
                       draw::kNote);
  }

  draw::space(15.0f);
  draw::text(gui, l10n.format("preview"), 12.0f, draw::kCaption);
  // In the language in force: a new choice applies only once saved.
  draw::text(gui, l10n.format("settings-language-preview"), 16.0f, ThemePalette::beige);
  draw::space(20.0f);
  draw::text(gui, l10n.format("language-change-notice"), 11.0f, draw::kNote);
  draw::space(20.0f);
  draw::separator();
  draw::space(10.0f);
  draw::text(gui, l10n.format("more-settings-soon"), 12.0f, draw::kNote);
  draw::space(20.0f);
}

// Draws one labelled slider over a volume from 0 to 1 and edits it in place. control_x must come
// from control_column over the whole group, so that the sliders line up.
void show_volume_slider(const engine::gui::GuiContext& gui, std::string_view label, std::string_view id, float control_x,
                        float& volume, bool& has_changes) {
  draw::row_label(gui, label, control_x);
  // Kept to detect a change by value after both the slider and the clamp have run.
  const float before = volume;
  ImGui::SetNextItemWidth(kSliderWidth);
  // The value as a whole percentage; "%%" is a literal percent sign for the GUI's formatter.
  const std::string shown = std::to_string(static_cast<int>(std::lround(volume * 100.0f))) + "%%";
  const std::string slider_id = "##" + std::string(id);
  // AlwaysClamp also holds values typed into the slider to the range. The prepared text stands in
  // for a number format: 0.8 is shown as 80%.
  ImGui::SliderFloat(slider_id.c_str(), &volume, 0.0f, 1.0f, shown.c_str(), ImGuiSliderFlags_AlwaysClamp);
  engine::gui::name_last_item(id);
  // Covers a volume that was out of range before the slider was touched: 1.5 becomes 1.0, which
  // differs from `before` and so counts as a change.
  volume = std::clamp(volume, 0.0f, 1.0f);
  if (volume != before) has_changes = true;
}

// The sliders write straight into the working copy's volumes, and a preset replaces them all at
// once.
void show_audio_tab(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n,
                    game::settings::AudioConfig& audio, bool& has_changes) {
  draw::tab_title(gui, l10n.format("settings-audio-title"));
  const std::string master = l10n.format("volume-master");
  const std::string effects = l10n.format("volume-effects");
  const std::string music = l10n.format("volume-music");
  // One column for the three labels, so the widest of them decides where the sliders start.
  const float column = draw::control_column(gui, {master, effects, music});

  show_volume_slider(gui, master, "volume-master", column, audio.master_volume, has_changes);
  draw::space(15.0f);
  show_volume_slider(gui, effects, "volume-effects", column, audio.sfx_volume, has_changes);
  draw::space(15.0f);
  show_volume_slider(gui, music, "volume-music", column, audio.music_volume, has_changes);

  draw::space(20.0f);
  draw::separator();
  draw::space(10.0f);

  // The presets row, level with the buttons.
  const float y = ImGui::GetCursorPosY();
  // Lowers the 12-point caption by half the height left over: in a frame of 24 it drops by 6.
  ImGui::SetCursorPosY(y + (ImGui::GetFrameHeight() - 12.0f) * 0.5f);
  engine::gui::label(gui, l10n.format("quick-presets"), {12.0f, engine::gui::FontFamily::Proportional}, draw::kCaption);
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::SetCursorPosY(y);
  bool first = true;
  for (const VolumePreset& preset : volume_presets()) {
    // Skipped for the first button, because the SameLine after the caption has already placed it;
    // a second call would replace that 10-pixel gap.
    if (!first) ImGui::SameLine();
    first = false;
    const std::string label = l10n.format(preset.key) + "##" + std::string(preset.key);
    if (ImGui::Button(label.c_str())) {
      // The sliders above are already drawn in this frame, so they show the preset from the next
      // one.
      audio = preset.volumes;
      has_changes = true;
    }
    engine::gui::name_last_item(preset.key);
  }

  draw::space(10.0f);
  draw::text(gui, l10n.format("audio-settings-note"), 11.0f, draw::kNote);
  draw::space(20.0f);
}

}  // namespace game::ui::menu::settings
