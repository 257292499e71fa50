#pragma once
// The rotational sprite library: projectiles whose sheet and clip follow their phase and whose
// picture turns to any angle, mirrored top to bottom while it points into the left half so that
// art drawn pointing right is never upside down.
//
//   Entity e = spawn_projectile(commands, server, "spells", "fireball", {1, 0}, transform, ProjectileState::Cast);
//
// The sprite folder ("spells/fireball") holds cast.sheet.ron, move.sheet.ron, hit.sheet.ron and
// idle.sheet.ron (each with its picture) and animation.clips.ron with the clips "cast", "move",
// "hit" and "idle". A projectile is complete at its spawn and draws once its phase's sheet loads.

#include <string_view>

#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "rotational_sprites/components.hpp"

namespace rotational_sprites::plugin {

using components::ProjectileState;

// The angle of a direction: atan2(y, x), in (−π, π]; a zero direction gives 0.
float angle_of(engine::Vec2 direction);

// Spawns a projectile sprite showing frame 0 of its phase's sheet, asking the asset server for the
// twelve assets of its folder (shared with every projectile of that folder).
engine::Entity spawn_projectile(engine::Commands& commands, const engine::asset::AssetServer& server,
                                std::string_view base_path, std::string_view name, engine::Vec2 direction,
                                engine::Transform transform, ProjectileState state);

struct RotationalSpritePlugin {
  void build(engine::App& app);
};

}  // namespace rotational_sprites::plugin
