#pragma once
// The character folder a directional sprite was asked for: its request, the registry's pending
// entry once the request was taken, or the folder of its sheets once it is complete.

#include <string>

#include "directional_sprites/plugin.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"

namespace game::render::testing {

inline std::string character_of(engine::World& world, engine::Entity sprite) {
  if (const auto* request = world.get<directional_sprites::components::DirectionalSpriteLoadRequest>(sprite)) {
    return request->character_path;
  }
  for (const auto& pending : world.resource<directional_sprites::plugin::DirectionalSpriteRegistry>().pending) {
    if (pending.entity == sprite) return pending.character_path;
  }
  if (const auto* sheets = world.get<directional_sprites::components::DirectionalTextureSet>(sprite)) {
    const auto path = world.resource<engine::asset::AssetServer>().path_of(sheets->textures.at("idle").id());
    if (path) return path->substr(0, path->find("/idle.sheet.ron"));
  }
  return "";
}

}  // namespace game::render::testing
