#include "game/ui/screen/plugin.hpp"

#include "core/state/app_state.hpp"
#include "game/ui/screen/damage.hpp"
#include "game/ui/screen/names.hpp"
#include "game/ui/screen/status.hpp"

namespace game::ui::screen {

void ScreenPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  if (!app.world().has_resource<DamageNumberRandom>()) app.insert_resource(DamageNumberRandom::system());
  // The server's events and the player's own requests these read (the match registers them too).
  app.add_event<mechanics_core::state::GameStateEvent>();
  app.add_event<mechanics_core::state::RoundStateEvent>();
  app.add_event<mechanics_core::state::RoundTimeUpdate>();
  app.add_event<mechanics_core::state::RespawnTimerUpdate>();
  app.add_event<mechanics_core::spell::SpellCollisionEvent>();
  app.add_event<mechanics_core::spell::MeleeCollisionEvent>();
  app.add_event<mechanics_core::player::DashDirection>();
  app.add_event<mechanics_core::player::Melee>();
  // Name tags colour opponents from the team panel's statuses (empty until the HUD has any).
  app.init_resource<hud::center::TeamMemberStatuses>();
  app.add_systems(engine::Update,
                  engine::group(handle_round_time_updates, handle_respawn_time_updates, display_hud,
                                display_respawn_timer, handle_announcements, spawn_damage_numbers,
                                spawn_stamina_feedback, update_stamina_feedback, update_damage_numbers,
                                display_entity_names, display_status_bars)
                      .run_if(engine::in_state(AppState::Connected)));
}

}  // namespace game::ui::screen
