#pragma once
// What marks a player's death and a player's level-up:
//
// - a corpse: when the server reports a kill, a character sprite of the victim's team lies where he
//   fell, playing its faint clip once, for 5 seconds (less if he is alive again sooner; a newer
//   kill of the same player replaces it);
// - a level-up burst: a fading gold disc, sixteen rising sparks and three widening rings painted
//   around the player for 1.5 seconds, following him.
//
// These systems run in the player renderer's chain (see PlayerRenderPlugin) after the sprites
// are moved, made and painted, and treat every player alike, the own one included.

#include <cstdint>

#include "core/common/combat.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/painter.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"
#include "game/render/player/player.hpp"

namespace game::render::player {

inline constexpr float kCorpseDepth = -7.0f;
inline constexpr float kCorpseSeconds = 5.0f;
inline constexpr float kLevelUpDepth = -8.0f;
inline constexpr float kLevelUpSeconds = 1.5f;

// On a corpse: its life (5 s of frame time, first advanced in the frame it is made) and whose it is.
struct CorpseSprite {
  engine::Timer timer{engine::Duration::from_secs(5), engine::TimerMode::Once};
  uint64_t player_id = 0;
};

// Each kill event read: the victim is the first player whose name is the event's target (events
// naming nobody are dropped); a corpse of his team, facing the way he fell, at the event's x and y.
void spawn_corpse_on_death(engine::Commands commands, engine::ResMut<CorpseSpriteTracker> tracker,
                           engine::EventReader<mechanics_core::common::PlayerKillEvent> kills,
                           engine::Query<const mechanics_core::player::Player&, const mechanics_core::player::PlayerName&,
                                         const mechanics_core::player::PlayerTeam&>
                               players);

// Advances every corpse by the frame's step and removes those whose 5 seconds are over.
void update_corpse_timers(engine::Commands commands, engine::Res<engine::Time<>> time, engine::ResMut<CorpseSpriteTracker> tracker,
                          engine::Query<engine::Entity, CorpseSprite&> corpses);

// A player seen alive loses his corpse at once.
void cleanup_corpse_on_respawn(engine::Commands commands, engine::ResMut<CorpseSpriteTracker> tracker,
                               engine::Query<const mechanics_core::player::Player&, engine::Without<mechanics_core::player::Dead>> living,
                               engine::Query<engine::Entity, engine::With<CorpseSprite>> corpses);

// Each level-up read: an effect for its player, if he is known here.
void handle_level_up_events(engine::EventReader<mechanics_core::player::LevelUp> level_ups, engine::ResMut<LevelUpEffects> effects,
                            engine::Query<const mechanics_core::player::Player&, const engine::Transform&> players,
                            engine::Res<engine::Time<>> time);

// Paints every live effect at its player's current place and drops the expired ones and those
// whose player is gone.
void draw_levelup(engine::render::ShapePainter painter, engine::ResMut<LevelUpEffects> effects, engine::Res<engine::Time<>> time,
                  engine::Query<const mechanics_core::player::Player&, const engine::Transform&> players);

// Paints one level-up burst at `elapsed` seconds into its life around (x, y).
void paint_levelup(engine::render::ShapePainter& painter, engine::Vec2 at, float elapsed, float duration);

}  // namespace game::render::player
