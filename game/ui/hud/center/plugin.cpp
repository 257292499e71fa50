#include "game/ui/hud/center/plugin.hpp"

#include "core/state/app_state.hpp"
#include "engine/render/image.hpp"
#include "game/ui/hud/conditions.hpp"

namespace game::ui::hud::center {

void CentralHudPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<SpellBar>();
  app.init_resource<SpellImageCache>();
  app.init_resource<TeamMemberStatuses>();
  app.init_resource<mechanics_core::spell::SpellDefinitions>();
  app.add_event<mechanics_core::team::TeamStatusEvent>();
  app.add_event<mechanics_core::team::TeamRemovePlayer>();
  // The icons on each entry into the menu, and whenever the definitions change (they are read
  // after the menu is first entered).
  app.add_systems(engine::on_enter(AppState::Menu), setup_spell_images);
  app.add_systems(engine::Update,
                  engine::system(setup_spell_images).run_if(engine::resource_changed<mechanics_core::spell::SpellDefinitions>()));
  // A new match starts without mates, and leaving one forgets them.
  app.add_systems(engine::on_enter(AppState::Connected), clear_team_members);
  app.add_systems(engine::on_enter(AppState::Disconnecting), clear_team_members);
  app.add_systems(engine::Update, engine::group(engine::system(render_central_hud).run_if(engine::gui::gui_frame_open),
                                                engine::system(render_team_members).run_if(engine::gui::gui_frame_open),
                                                update_spell_bar, update_spell_cooldowns, update_team_members)
                                      .run_if(in_match())
                                      .run_if(settings_closed()));
}

}  // namespace game::ui::hud::center
