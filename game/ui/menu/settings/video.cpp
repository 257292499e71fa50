// The Video tab: resolution, display mode, vertical sync and the frame-rate limit.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "game/ui/menu/settings/tabs.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::settings {
namespace {

using themes::tovrin::ThemePalette;
namespace fps = game::settings::fps_limiter;

constexpr float kComboWidth = 260.0f;
constexpr float kSliderWidth = kComboWidth;

// A size as whole numbers, "1366 × 768" (the multiplication sign).
std::string size_text(std::pair<float, float> size) {
  // The casts drop any fraction, so a height of 768.5 reads as 768 and two slightly different
  // sizes can share one text.
  return fmt::format("{} \u00d7 {}", static_cast<int64_t>(size.first), static_cast<int64_t>(size.second));
}

// Starts a combo box of the form at the cursor; names its closed box for the tests.
bool begin_combo(const char* id, std::string_view name, const std::string& closed) {
  // The position is read before the combo is drawn, because drawing moves the cursor on and the
  // named rectangle has to start where the closed box does. On true the caller must close the list
  // with EndCombo; on false it must not.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetNextItemWidth(kComboWidth);
  const bool open = ImGui::BeginCombo(id, closed.c_str());
  engine::gui::name_rect(name, at, ImVec2(at.x + kComboWidth, at.y + ImGui::GetFrameHeight()));
  return open;
}

// ImGui shows only the part before "##" but builds the item's id from the whole string, so entries
// with equal labels stay distinct as long as their names differ. True comes back only on the frame
// of the click.
bool choice(const std::string& label, std::string_view name, bool selected) {
  const bool clicked = ImGui::Selectable((label + "##" + std::string(name)).c_str(), selected);
  engine::gui::name_last_item(name);
  return clicked;
}

}  // namespace

std::vector<Resolution> resolution_choices(std::optional<std::pair<float, float>> window) {
  static constexpr std::pair<float, float> kStandard[] = {{1280, 720},  {1366, 768},  {1600, 900},
                                                          {1920, 1080}, {2560, 1440}, {3840, 2160}};
  std::vector<Resolution> out;
  // The comparison is exact on both numbers. A window of 1500 by 800 gives seven entries with its
  // own size first; one of 1366 by 768 gives just the six, without a "(Current)" mark.
  if (window && std::none_of(std::begin(kStandard), std::end(kStandard), [&](auto s) { return s == *window; })) {
    out.push_back({size_text(*window) + " (Current)", *window});
  }
  for (auto size : kStandard) out.push_back({size_text(size), size});
  return out;
}

void show_video_tab(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n,
                    std::optional<std::pair<float, float>> window, game::settings::VideoSettings& video,
                    uint32_t& custom_fps, bool& has_changes) {
  draw::tab_title(gui, l10n.format("settings-video-title"));
  const std::string resolution = l10n.format("resolution");
  const std::string display_mode = l10n.format("display-mode");
  const std::string vsync = l10n.format("vsync");
  const std::string limit = l10n.format("fps-limit");
  const std::string custom = l10n.format("custom-fps");
  // All five labels are measured together so that every control on the tab starts at the same x,
  // whichever translation is the longest.
  const float column = draw::control_column(gui, {resolution, display_mode, vsync, limit, custom});

  // Resolution.
  draw::row_label(gui, resolution, column);
  // The closed box shows the working copy's size even when the list holds no such entry; the open
  // list then marks none as selected.
  if (begin_combo("##resolution_combo", "resolution_combo", size_text(video.resolution))) {
    int index = 0;
    for (const Resolution& entry : resolution_choices(window)) {
      // The index only serves the item name, so "resolution-0" is 1280 by 720 for a window of a
      // standard size and the window's own size otherwise.
      if (choice(entry.label, "resolution-" + std::to_string(index++), entry.value == video.resolution)) {
        video.resolution = entry.value;
        has_changes = true;
      }
    }
    ImGui::EndCombo();
  }

  // Display mode.
  draw::space(20.0f);
  draw::row_label(gui, display_mode, column);
  // Read once before the list is drawn, so a click on the first entry doesn't alter how the second
  // is marked in the same frame.
  const bool fullscreen = video.display_mode == game::settings::DisplayMode::Fullscreen;
  if (begin_combo("##display_mode_combo", "display_mode_combo", l10n.format(fullscreen ? "fullscreen" : "windowed"))) {
    if (choice(l10n.format("windowed"), "display-windowed", !fullscreen)) {
      video.display_mode = game::settings::DisplayMode::Windowed;
      has_changes = true;
    }
    if (choice(l10n.format("fullscreen"), "display-fullscreen", fullscreen)) {
      video.display_mode = game::settings::DisplayMode::Fullscreen;
      has_changes = true;
    }
    ImGui::EndCombo();
  }

  // Vertical sync: on means the display paces the frames; off means the frame-rate limit does.
  draw::space(20.0f);
  draw::row_label(gui, vsync, column);
  if (begin_combo("##vsync_combo", "vsync_combo", l10n.format(video.vsync ? "enabled" : "disabled"))) {
    if (choice(l10n.format("enabled"), "vsync-enabled", video.vsync)) {
      video.vsync = true;
      // The switch and the limiter change together, here and below. The chosen rate stays in
      // `custom_fps`, which this branch leaves alone.
      video.fps_limiter = fps::VSync{};
      has_changes = true;
    }
    if (choice(l10n.format("disabled"), "vsync-disabled", !video.vsync)) {
      video.vsync = false;
      // Brings back the remembered rate: with 144 chosen, turning vertical sync on and off again
      // ends at Fixed{144}. An earlier Unlimited is not remembered and also becomes the fixed
      // rate.
      video.fps_limiter = fps::Fixed{custom_fps};
      has_changes = true;
    }
    ImGui::EndCombo();
  }

  draw::space(20.0f);
  draw::separator();
  draw::space(10.0f);
  draw::text(gui, l10n.format("frame-rate-limit"), 14.0f, ThemePalette::gold);
  draw::space(10.0f);

  // The limit: usable only without vertical sync.
  ImGui::BeginDisabled(video.vsync);
  std::string closed;
  // Under vertical sync the box shows the rate that would apply once it is turned off.
  if (video.fps_limiter.is<fps::VSync>()) {
    closed = fmt::format("{} FPS", custom_fps);
  } else if (const auto* fixed = video.fps_limiter.get_if<fps::Fixed>()) {
    closed = fmt::format("{} FPS", fixed->value);
  } else {
    closed = l10n.format("unlimited");
  }
  draw::row_label(gui, limit, column);
  if (begin_combo("##fps_limiter_combo", "fps_limiter_combo", closed)) {
    // Null unless the limiter is Fixed, in which case no rate is marked; a custom rate such as 100
    // matches none of the list either.
    const auto* fixed = video.fps_limiter.get_if<fps::Fixed>();
    for (uint32_t rate : kFpsChoices) {
      if (choice(fmt::format("{} FPS", rate), fmt::format("fps-{}", rate), fixed && fixed->value == rate)) {
        video.fps_limiter = fps::Fixed{rate};
        // Keeps the slider below, and the rate restored after vertical sync, in step with the
        // list.
        custom_fps = rate;
        has_changes = true;
      }
    }
    ImGui::Separator();
    if (choice(l10n.format("unlimited"), "fps-unlimited", video.fps_limiter.is<fps::Unlimited>())) {
      // `custom_fps` is left as it is, so the slider keeps its place while no limit applies.
      video.fps_limiter = fps::Unlimited{};
      has_changes = true;
    }
    ImGui::EndCombo();
  }
  draw::space(10.0f);
  draw::row_label(gui, custom, column);
  constexpr int kMin = static_cast<int>(game::settings::kMinCustomFps);
  constexpr int kMax = static_cast<int>(game::settings::kMaxCustomFps);
  // The slider needs an int within its range, so a stored rate outside it is clamped for display
  // only.
  int value = static_cast<int>(std::clamp<uint32_t>(custom_fps, kMin, kMax));
  const int shown = value;
  ImGui::SetNextItemWidth(kSliderWidth);
  ImGui::SliderInt("##custom_fps", &value, kMin, kMax, "%d FPS", ImGuiSliderFlags_AlwaysClamp);
  engine::gui::name_last_item("custom-fps");
  value = std::clamp(value, kMin, kMax);
  // Compared with the clamped value and not with `custom_fps`, so merely opening the tab with an
  // out-of-range rate, such as the initial 0, doesn't count as an edit. A real move also turns
  // Unlimited into Fixed at the new rate.
  if (value != shown) {
    custom_fps = static_cast<uint32_t>(value);
    video.fps_limiter = fps::Fixed{custom_fps};
    has_changes = true;
  }
  ImGui::EndDisabled();

  draw::space(20.0f);
  // Without exactly one window there is no size to report and the line is left out.
  if (window) {
    draw::text(gui, l10n.format("current-resolution") + ": " + size_text(*window), 11.0f, draw::kCaption);
  }
  draw::space(10.0f);
  draw::text(gui, l10n.format("video-settings-note"), 12.0f, draw::kCaption);
  draw::space(20.0f);
}

}  // namespace game::ui::menu::settings
