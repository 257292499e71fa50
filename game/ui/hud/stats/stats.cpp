/*
 * Draws a toggle button and, while it is switched on, a window with the local player's figures.
 * The two systems share one StatsState: the button flips is_open, and the window system reads it
 * and clears it from its own close button. The window asks the row builders for pairs of text key
 * and number, translates each key and hands the result to the row drawer, which aligns it. Both
 * systems issue ImGui calls directly, so the plugin runs them under the condition that a GUI frame
 * is open, besides being in a match with the settings closed.
 */
#include "game/ui/hud/stats/stats.hpp"

#include <fmt/format.h>

#include "game/locales/locales.hpp"
#include "game/ui/hud/conditions.hpp"
#include "game/ui/hud/widgets.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::hud::stats {
namespace {

using P = themes::tovrin::ThemePalette;
using locales::locale_key;

void heading(const engine::gui::GuiContext& gui, const std::string& text) {
  engine::gui::label(gui, text, gui.text_style(engine::gui::TextStyle::heading()), P::gold);
  ImGui::Separator();
}

}  // namespace

// The array's length is part of the return type, here and in the header. A stat added without
// raising it does not compile, and one removed without lowering it leaves a last row with an empty
// key and the value 0.
std::array<StatRow, 10> combat_rows(const mechanics_core::common::Stats& stats) {
  return {StatRow{locale_key("stat-physical-attack"), stats.physical_attack},
          StatRow{locale_key("stat-physical-defense"), stats.physical_defense},
          StatRow{locale_key("stat-magical-attack"), stats.magical_attack},
          StatRow{locale_key("stat-magical-defense"), stats.magical_defense},
          StatRow{locale_key("stat-speed"), stats.speed},
          StatRow{locale_key("stat-evasion"), stats.evasion},
          StatRow{locale_key("stat-attack-speed"), stats.attack_speed},
          StatRow{locale_key("stat-crit-chance"), stats.crit_chance},
          StatRow{locale_key("stat-cooldown-reduction"), stats.cooldown_reduction},
          StatRow{locale_key("stat-cast-time"), stats.cast_time}};
}

std::array<StatRow, 3> regeneration_rows(const mechanics_core::common::Health& health, const mechanics_core::common::Mana& mana,
                                         const mechanics_core::common::Stamina& stamina) {
  return {StatRow{locale_key("stat-hp-regen"), health.regen}, StatRow{locale_key("stat-mana-regen"), mana.regen},
          StatRow{locale_key("stat-stamina-regen"), stamina.regen}};
}

void stat_row_u32(const engine::gui::GuiContext& gui, std::string_view label, uint32_t value) {
  const engine::gui::FontId body = gui.text_style(engine::gui::TextStyle::body());
  // Taken before the label is drawn, because drawing moves the cursor; the value's place is
  // measured from this left edge.
  const float start = ImGui::GetCursorPosX();
  engine::gui::label(gui, label, body, P::beige);
  const std::string text = fmt::format("{}", value);
  // SameLine takes an offset from the window's left side, which is also how GetCursorPosX counts.
  // With start 10 and a text 50 wide the value begins at 10 + 240 - 50 = 200 and ends at 250,
  // whatever the label's length. The spacing of 0 keeps ImGui from adding its own gap.
  ImGui::SameLine(start + kColumnWidth - engine::gui::text_size(gui, text, body).x, 0.0f);
  engine::gui::label(gui, text, body, P::beige);
}

void stats_button(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<StatsState> state,
                  engine::Res<engine::fluent::Localization> l10n) {
  (void)gui;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // Worked out from the display size each frame, so the button follows a resize: on a 1280 by 720
  // screen the point is (1270, 670).
  begin_area("stats_button", ImVec2(screen.x - 10.0f, screen.y - 50.0f), ImVec2(1.0f, 1.0f), std::nullopt);
  // ImGui derives the button's identity from the part starting at "###", so a change of language
  // alters the text and not the identity.
  const std::string text = "> " + l10n->format("stats") + "###stats-toggle";
  if (ImGui::Button(text.c_str())) state->is_open = !state->is_open;
  engine::gui::name_last_item("stats-button");
  end_area();
}

void stats_ui(engine::Res<engine::gui::GuiContext> gui_ref,
              engine::Query<const mechanics_core::common::Stats&, const mechanics_core::common::Health&,
                            const mechanics_core::common::Mana&, const mechanics_core::common::Stamina&,
                            engine::With<mechanics_core::network::LocalPlayer>>
                  players,
              engine::ResMut<StatsState> state, engine::Res<engine::fluent::Localization> l10n) {
  // Both early returns come before the first ImGui push or Begin, so nothing is left unbalanced.
  // Without a player is_open stays set, and the window comes back once one is found.
  if (!state->is_open) return;
  auto player = players.single();
  if (!player) return;
  const auto& [stats, health, mana, stamina] = *player;
  const engine::gui::GuiContext& gui = gui_ref.get();

  const auto frame = themes::tovrin::panel_frame();
  // Fixes the content width to the column the rows align in; 0 leaves the height to the content.
  // ImGui adds the window padding outside this size.
  ImGui::SetNextWindowContentSize(ImVec2(kColumnWidth, 0.0f));
  // Begin reads these colours and variables, so they are pushed before it and popped right after
  // it, which keeps them off the widgets inside. The pop counts below, three variables and two
  // colours, must match the pushes.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill.to_vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, frame.outline.color.to_vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.corner_radius);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.outline.width);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.inner_margin, frame.inner_margin));
  const std::string title = l10n->format("stats") + "###stats_window";
  // The null pointer means that ImGui puts no close button of its own in the title bar. End must
  // be called whatever Begin returns, so its result is not looked at.
  ImGui::Begin(title.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  engine::gui::name_rect("stats-window", ImGui::GetWindowPos(),
                         ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));

  heading(gui, l10n->format("combat-stats"));
  // The translated label is a temporary that lasts until the call returns, long enough for the
  // string_view parameter.
  for (const StatRow& row : combat_rows(stats)) stat_row_u32(gui, l10n->format(row.key), row.value);
  space_below(10.0f);
  heading(gui, l10n->format("regeneration"));
  for (const StatRow& row : regeneration_rows(health, mana, stamina)) stat_row_u32(gui, l10n->format(row.key), row.value);
  ImGui::Separator();
  // Clearing is_open does not cut this frame short: the button still gets its name and End is
  // still reached. The window is gone from the next frame on.
  if (themes::tovrin::ui_helpers::button_secondary(gui, l10n->format("close"), ImVec2(80.0f, 30.0f)).clicked) {
    state->is_open = false;
  }
  engine::gui::name_last_item("stats-close");
  ImGui::End();
}

void StatsPlugin::build(engine::App& app) {
  // Both systems take StatsState as a parameter, so the resource is created along with them,
  // closed by default.
  app.init_resource<StatsState>();
  app.add_systems(engine::Update, engine::group(stats_button, stats_ui)
                                      .run_if(engine::gui::gui_frame_open)
                                      .run_if(in_match())
                                      .run_if(settings_closed()));
}

}  // namespace game::ui::hud::stats
