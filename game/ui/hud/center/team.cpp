/*
 * Keeps the latest status of each team mate and draws one small panel for each.
 * update_team_members folds the incoming events into the map in TeamMemberStatuses,
 * render_team_members walks that map from top to bottom, and clear_team_members empties it. The
 * map is the one thing they share, so a mate's panel stays up between reports, until a removal or
 * a clear.
 */
#include "game/ui/hud/center/team.hpp"

#include <fmt/format.h>

#include "game/ui/hud/center/central_hud.hpp"
#include "game/ui/hud/widgets.hpp"

namespace game::ui::hud::center {
namespace {

using P = ThemePalette;
constexpr float kContentWidth = 180.0f;
constexpr float kContentHeight = 34.0f;  // 6 + 34 + 6 = 46 of the 48-point pitch
constexpr float kMargin = 6.0f;

}  // namespace

void update_team_members(
    engine::ResMut<TeamMemberStatuses> statuses, engine::EventReader<mechanics_core::team::TeamStatusEvent> reports,
    engine::EventReader<mechanics_core::team::TeamRemovePlayer> removals,
    engine::Query<const mechanics_core::player::Player&, const mechanics_core::player::PlayerEmail&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players) {
  auto player = players.single();
  if (!player) return;
  // Reports carry a Steam id, so the local player's own is derived from his PlayerEmail to
  // recognise and skip them.
  const std::string own(mechanics_core::team::steam_id_of(std::get<1>(*player).value));
  for (const auto& report : reports.read()) {
    if (report.steam_id == own) continue;
    statuses->members.insert_or_assign(report.steam_id, report);
  }
  // Removals are applied after the reports, so a mate both reported and removed in one frame ends
  // up gone. They name the player id and not the map's key, hence the scan over the stored
  // statuses.
  for (const auto& removal : removals.read()) {
    auto& members = statuses->members;
    std::erase_if(members, [&](const auto& entry) { return entry.second.id == removal.value; });
  }
}

void render_team_members(engine::Res<engine::gui::GuiContext> gui_ref, engine::Res<TeamMemberStatuses> statuses) {
  if (statuses->members.empty()) return;
  const engine::gui::GuiContext& gui = gui_ref.get();
  const FrameStyle frame{P::shadow_black.gamma_multiply(0.85f), Stroke{1.0f, P::gold.linear_multiply(0.25f)}, 3.0f, kMargin,
                         std::nullopt};
  // Position follows map order, so a removal moves the later panels up: i = 0, 1, 2 gives y = 100,
  // 148, 196.
  int i = 0;
  for (const auto& [steam_id, status] : statuses->members) {
    const std::string id = "team_member_" + steam_id;
    begin_area(id.c_str(), ImVec2(10.0f, kTeamPanelTop + kTeamPanelPitch * static_cast<float>(i)), ImVec2(0, 0), frame,
               AreaOptions{.content = ImVec2(kContentWidth, kContentHeight)});
    // With no item spacing, the 3 points below the name are the whole gap before the bar.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::BeginGroup();
    engine::gui::label(gui, status.name, gui.text_style(engine::gui::TextStyle::body()), P::beige);
    space_below(3.0f);
    draw_resource_bar(gui, P::forest_green, P::shadow_black, fmt::format("{}/{}", status.hp[0], status.hp[1]),
                      static_cast<float>(status.hp[0]), static_cast<float>(status.hp[1]), kContentWidth - 12.0f, 12.0f);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    // Has to come before end_area, while the panel is still the current window whose position and
    // size are read.
    engine::gui::name_rect("team-member-" + steam_id, ImGui::GetWindowPos(),
                           ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                  ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
    end_area();
    ++i;
  }
}

void clear_team_members(engine::ResMut<TeamMemberStatuses> statuses) { statuses->members.clear(); }

}  // namespace game::ui::hud::center
