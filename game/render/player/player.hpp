#pragma once
// The player renderer: every living player drawn as two character sprites of his team ("player/A"
// or "player/B"), a base sprite and an attack sprite of which one is shown at a time, and every
// dead player as a ghost ("player/ghost"). The sprites follow the replicated position, facing and
// state through PlayerSpriteTracker; all players are treated alike.
//
// Within a frame: update moves and turns existing sprites, then manage removes and creates them
// (players who left first, then the living, then the dead). New sprites start walking, facing
// down; in the next frame update brings them to the player's state and facing whether or not
// the player changed (a player standing still would otherwise show a walk until he moved). The
// whole chain runs only while AppState is Connected; cleanup empties the trackers on entering
// Disconnecting. The chain goes on with the action effects (effects.hpp) and the corpses and
// level-up bursts (corpse.hpp).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/common/character.hpp"
#include "core/player/components.hpp"
#include "directional_sprites/components.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/transform.hpp"

namespace game::render::player {

using directional_sprites::components::CharacterState;
using directional_sprites::components::FacingDirection;
using mechanics_core::player::PlayerState;

// The depth and scale of player, ghost and corpse sprites.
inline constexpr float kPlayerDepth = -6.9f;
inline constexpr float kPlayerScale = 2.7f;

// The sprites of one living player.
struct PlayerSpriteSet {
  engine::Entity base;    // shown unless the player is attacking
  engine::Entity attack;  // shown while he attacks
  PlayerState shown_state = PlayerState::Idle;
};

struct PlayerSpriteTracker {
  std::unordered_map<uint64_t, PlayerSpriteSet> sprite_sets;  // by player id
  std::unordered_map<uint64_t, engine::Entity> ghosts;        // by player id
  std::unordered_map<engine::Entity, uint64_t> players;       // player entity → player id
  // Players whose set or ghost manage made since update last ran: update brings them to the
  // player's state and facing once even when nothing of the player changes.
  std::vector<engine::Entity> fresh;
};

// On both sprites of a set: the player's id.
struct PlayerOwner {
  uint64_t id = 0;
};
// On a ghost: the dead player's id.
struct GhostSprite {
  uint64_t id = 0;
};

// The corpses of killed players (filled by the corpse systems): player id → corpse sprite.
struct CorpseSpriteTracker {
  std::unordered_map<uint64_t, engine::Entity> corpses;
};

struct LevelUpEffect {
  uint64_t player_id = 0;
  engine::Vec2 position;
  float start_time = 0.0f;
  float duration = 1.5f;
};
// The live level-up effects, in order of arrival.
struct LevelUpEffects {
  std::vector<LevelUpEffect> effects;
};

// The sheet a player's state shows: Idle, Paralized and Meditating idle; Moving, Dashing and
// Casting move; Attacking attack.
CharacterState character_state_from_player_state(PlayerState state);

// The direction of a facing angle (radians, 0 right, counter-clockwise) by eight sectors of 45°
// centred on their directions; angles on a boundary go counter-clockwise; NaN gives Right.
FacingDirection facing_from_angle(float angle);

// The character of a team's players: "A" or "B".
std::string team_character(mechanics_core::team::TeamId team);

// The transform a player, ghost or corpse sprite is spawned with at (x, y).
engine::Transform sprite_transform(float x, float y, float z = kPlayerDepth);

void manage(engine::Commands commands, engine::ResMut<PlayerSpriteTracker> tracker,
            engine::Query<engine::Entity, const mechanics_core::player::Player&, const engine::Transform&, const PlayerState&,
                          const mechanics_core::player::PlayerTeam&, engine::Without<mechanics_core::player::Dead>>
                living,
            engine::Query<engine::Entity, const mechanics_core::player::Player&, const engine::Transform&,
                          engine::With<mechanics_core::player::Dead>>
                dead,
            engine::RemovedComponents<mechanics_core::player::Player> gone);

void update(engine::ResMut<PlayerSpriteTracker> tracker,
            engine::Query<const mechanics_core::player::Player&, const engine::Transform&, const mechanics_core::common::Angle&,
                          const PlayerState&, const mechanics_core::player::Dead*>
                all_players,
            engine::Query<const mechanics_core::player::Player&, const engine::Transform&, const mechanics_core::common::Angle&,
                          const PlayerState&, engine::Without<mechanics_core::player::Dead>,
                          engine::Or<engine::Changed<engine::Transform>, engine::Changed<mechanics_core::common::Angle>,
                                     engine::Changed<PlayerState>>>
                living,
            engine::Query<const mechanics_core::player::Player&, const engine::Transform&, const mechanics_core::common::Angle&,
                          engine::With<mechanics_core::player::Dead>,
                          engine::Or<engine::Changed<engine::Transform>, engine::Changed<mechanics_core::common::Angle>>>
                dead,
            engine::Query<engine::Transform&, CharacterState&, FacingDirection&, engine::render::Visibility&,
                          engine::With<PlayerOwner>>
                sets,
            engine::Query<engine::Transform&, FacingDirection&, engine::With<GhostSprite>> ghosts);

// On entering Disconnecting: empties the trackers and the level-up effects (despawns nothing).
void cleanup(engine::ResMut<PlayerSpriteTracker> tracker, engine::ResMut<CorpseSpriteTracker> corpses,
             engine::ResMut<LevelUpEffects> effects);

struct PlayerRenderPlugin {
  void build(engine::App& app);
};

}  // namespace game::render::player
