#include "game/ui/screen/plugin.hpp"

#include "core/state/app_state.hpp"
#include "game/ui/screen/damage.hpp"
#include "game/ui/screen/status.hpp"

namespace game::ui::screen {

void ScreenPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  if (!app.world().has_resource<DamageNumberRandom>()) app.insert_resource(DamageNumberRandom::system());
  app.add_systems(engine::Update,
                  engine::group(handle_round_time_updates, handle_respawn_time_updates, display_hud,
                                display_respawn_timer, handle_announcements, spawn_damage_numbers,
                                spawn_stamina_feedback, update_stamina_feedback, update_damage_numbers)
                      .run_if(engine::in_state(AppState::Connected)));
}

}  // namespace game::ui::screen
