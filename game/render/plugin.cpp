#include "game/render/plugin.hpp"

#include "core/state/app_state.hpp"
#include "game/ui/plugin.hpp"

namespace game::render {

void setup(engine::Res<settings::PersistedSettings> settings, engine::ResMut<engine::frame_pace::FramePaceSettings> pacer) {
  pacer->limiter = settings->get().video.fps_limiter.to_limiter();
}

void RenderPlugin::build(engine::App& app) {
  app.add_plugins(ui::UiPlugin{});
  app.add_systems(engine::on_enter(mechanics_core::state::AppState::Connected), setup);
}

}  // namespace game::render
