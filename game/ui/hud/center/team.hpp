#pragma once
// The team panel: one small panel per team mate down the left edge, with his name and a green
// health bar, from the server's TeamStatusEvent (the latest of each mate, kept whole, by Steam
// id) and TeamRemovePlayer (drops every status of that player id). A status about the local
// player himself is ignored.
//
// Panels stack from (10, 100) every 48 points, in the order of the mates' Steam ids; each is 46
// points high, so neighbours never overlap. The statuses are forgotten when a match starts and
// when the client leaves one: mates of an earlier match never show, nor does a former mate now
// playing for the other side keep his team-mate's look.

#include <map>
#include <string>

#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/team/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"

namespace game::ui::hud::center {

struct TeamMemberStatuses {
  std::map<std::string, mechanics_core::team::TeamStatusEvent> members;  // by Steam id
};

inline constexpr float kTeamPanelTop = 100.0f;
inline constexpr float kTeamPanelPitch = 48.0f;

// Each frame: the new statuses and removals (none are read while there is not exactly one local player).
void update_team_members(
    engine::ResMut<TeamMemberStatuses> statuses, engine::EventReader<mechanics_core::team::TeamStatusEvent> reports,
    engine::EventReader<mechanics_core::team::TeamRemovePlayer> removals,
    engine::Query<const mechanics_core::player::Player&, const mechanics_core::player::PlayerEmail&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players);

// Each frame: one panel per stored mate ("team-member-<steam id>" for tests).
void render_team_members(engine::Res<engine::gui::GuiContext> gui, engine::Res<TeamMemberStatuses> statuses);

// On entering Connected and Disconnecting: no mates.
void clear_team_members(engine::ResMut<TeamMemberStatuses> statuses);

}  // namespace game::ui::hud::center
