#pragma once
// The spell renderer: what spells leave in the world.
//
// - Projectiles: every replicated spell whose definition names a sprite folder gets a rotational
//   sprite of "spells/<sprite>" at depth -6.8, scale 1.8, following the spell's position and
//   heading; its phase follows the spell's state (charging: cast, flying: move, collided: hit,
//   lifetime over: idle). It goes when the spell goes.
// - Impacts: every spell hit the server reports shows the spell's hit sheet once at the point of
//   impact, turned to the impact's angle, scale 1.5, for half a second.
// - Slows and the range preview (game/render/spell/slow.hpp).
//
// Every spell's art is loaded from the first frame of a match and kept (SpellArt), so a projectile
// never waits for its pictures, not even the first one of its kind after a quiet spell.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/common/character.hpp"
#include "core/spell/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/events.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"
#include "game/render/spell/slow.hpp"
#include "rotational_sprites/components.hpp"

namespace game::render::spell {

using rotational_sprites::components::ProjectileState;

inline constexpr float kSpellDepth = -6.8f;
inline constexpr float kProjectileScale = 1.8f;
inline constexpr float kImpactScale = 1.5f;
inline constexpr float kImpactSeconds = 0.5f;

// Spell entity → its projectile sprite.
struct SpellSpriteTracker {
  std::unordered_map<engine::Entity, engine::Entity> sprites;
  std::unordered_set<engine::Entity> reported;  // spells whose unknown definition id was logged
};

// On a projectile sprite: its spell.
struct SpellOwner {
  engine::Entity spell;
};

// On an impact sprite: its half second.
struct ImpactSprite {
  engine::Timer timer{engine::Duration::from_millis(500), engine::TimerMode::Once};
};

// The art of every spell with a sprite folder, held for the life of the client.
struct SpellArt {
  std::map<std::string, rotational_sprites::components::RotationalTextureSet> sheets;  // by sprite folder name
  std::map<std::string, rotational_sprites::components::RotationalAnimationClips> clips;
  std::size_t definitions_seen = 0;
};

// Flying: move; lifetime over: idle; charging: cast; collided: hit.
ProjectileState projectile_state(mechanics_core::spell::SpellState state);

// While Connected: loads the sheets and clips of every spell definition's sprite folder once.
void preload_spell_art(engine::ResMut<SpellArt> art, engine::Res<engine::asset::AssetServer> server,
                       std::optional<engine::Res<mechanics_core::spell::SpellDefinitions>> definitions);

void manage(engine::Commands commands, engine::ResMut<SpellSpriteTracker> tracker, engine::Res<engine::asset::AssetServer> server,
            engine::Query<engine::Entity, const mechanics_core::spell::SpellDefId&, const engine::Transform&,
                          const mechanics_core::spell::SpellState&, const mechanics_core::common::Angle&,
                          engine::Without<rotational_sprites::components::RotationalSprite>>
                spells,
            std::optional<engine::Res<mechanics_core::spell::SpellDefinitions>> definitions,
            engine::RemovedComponents<mechanics_core::spell::Spell> gone, engine::Query<engine::Entity, engine::With<SpellOwner>> owned);

void update(engine::Res<SpellSpriteTracker> tracker,
            engine::Query<engine::Entity, const engine::Transform&, const mechanics_core::spell::SpellState&,
                          const mechanics_core::common::Angle&, engine::Changed<engine::Transform>, engine::Without<SpellOwner>>
                spells,
            engine::Query<engine::Transform&, ProjectileState&, rotational_sprites::components::Rotation&, engine::With<SpellOwner>>
                sprites);

void update_on_state_change(
    engine::Res<SpellSpriteTracker> tracker,
    engine::Query<engine::Entity, const mechanics_core::spell::SpellState&, engine::Changed<mechanics_core::spell::SpellState>> spells,
    engine::Query<ProjectileState&, engine::With<SpellOwner>> sprites);

void handle_collision_events(engine::Commands commands, engine::Res<engine::asset::AssetServer> server,
                             engine::EventReader<mechanics_core::spell::SpellCollisionEvent> hits,
                             std::optional<engine::Res<mechanics_core::spell::SpellDefinitions>> definitions);

void cleanup_impact_sprites(engine::Commands commands, engine::Query<engine::Entity, ImpactSprite&> impacts,
                            engine::Res<engine::Time<>> time);

// On entering Disconnecting: forgets the tracked sprites and the slows (despawns nothing).
void cleanup(engine::ResMut<SpellSpriteTracker> tracker, engine::ResMut<SlowEffects> slows);

struct SpellRenderPlugin {
  void build(engine::App& app);
};

}  // namespace game::render::spell
