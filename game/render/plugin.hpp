#pragma once
// RenderPlugin: the client's presentation. So far it adds the user interface and, on entering a
// match, sets the frame pacer from the player's frame-rate setting.

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/frame_pace/frame_pace.hpp"
#include "game/settings/settings.hpp"

namespace game::render {

void setup(engine::Res<settings::PersistedSettings> settings, engine::ResMut<engine::frame_pace::FramePaceSettings> pacer);

struct RenderPlugin {
  void build(engine::App& app);
};

}  // namespace game::render
