#pragma once
// The monster renderer: every replicated monster drawn as a character of "monsters/<name>" (the
// name lower-cased, spaces as "_"), following the monster's position, facing and activity, and a
// corpse where the server reports a monster's death, playing its faint clip once and gone after 10
// seconds. Sprites are tied to monsters by id through MonsterSpriteTracker; corpses carry their
// own timers.
//
// Within a frame: update moves and turns existing sprites, then manage removes the sprites of
// monsters that went and makes those of new ones (idle, facing right), then the corpses are made
// and timed. In the next frame update brings a new sprite to its monster's activity and facing,
// whether or not the monster changed (one standing still would otherwise face right, idle, until
// it moved). Everything runs only while AppState is Connected.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/common/character.hpp"
#include "core/monster/components.hpp"
#include "core/monster/events.hpp"
#include "directional_sprites/components.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"

namespace game::render::monster {

using directional_sprites::components::CharacterState;
using directional_sprites::components::FacingDirection;
using mechanics_core::monster::MonsterState;

inline constexpr float kMonsterDepth = -6.9f;
inline constexpr float kCorpseDepth = -7.0f;

struct MonsterSpriteTracker {
  std::unordered_map<uint64_t, engine::Entity> sprites;      // monster id → sprite
  std::unordered_map<engine::Entity, uint64_t> monster_ids;  // monster entity → monster id
  std::vector<engine::Entity> fresh;                          // monsters whose sprite manage made since update last ran
};

// On a monster's sprite: the monster's id.
struct MonsterOwner {
  uint64_t id = 0;
};

// On a monster corpse: its 10 seconds.
struct MonsterCorpseSprite {
  engine::Timer timer{engine::Duration::from_secs(10), engine::TimerMode::Once};
};

// The drawn size by name (exact, case-sensitive): "Bandit" 2.7, "Boss" 1.8, any other 2.2.
float monster_scale(std::string_view name);

// Idle idle; Chasing and Casting move; Attacking attack.
CharacterState character_state_from_monster_state(MonsterState state);

using MonsterView = engine::Query<const mechanics_core::monster::Monster&, const engine::Transform&,
                                  const mechanics_core::common::Angle&, const MonsterState&, engine::Without<MonsterOwner>>;

void update(engine::ResMut<MonsterSpriteTracker> tracker,
            engine::Query<const mechanics_core::monster::Monster&, const engine::Transform&, const mechanics_core::common::Angle&,
                          const MonsterState&, engine::Without<MonsterOwner>,
                          engine::Or<engine::Changed<engine::Transform>, engine::Changed<mechanics_core::common::Angle>,
                                     engine::Changed<MonsterState>>>
                monsters,
            MonsterView all_monsters,
            engine::Query<engine::Transform&, CharacterState&, FacingDirection&, engine::With<MonsterOwner>> sprites);

void manage(engine::Commands commands, engine::ResMut<MonsterSpriteTracker> tracker,
            engine::Query<engine::Entity, const mechanics_core::monster::Monster&, const engine::Transform&,
                          const mechanics_core::monster::MonsterName&, engine::Without<MonsterOwner>>
                monsters,
            engine::RemovedComponents<mechanics_core::monster::Monster> gone);

void spawn_monster_corpse_on_death(engine::Commands commands,
                                   engine::EventReader<mechanics_core::monster::MonsterKillEvent> kills);

void update_monster_corpse_timers(engine::Commands commands, engine::Res<engine::Time<>> time,
                                  engine::Query<engine::Entity, MonsterCorpseSprite&> corpses);

// On entering Disconnecting: empties the tracker (despawns nothing).
void cleanup(engine::ResMut<MonsterSpriteTracker> tracker);

struct MonsterRenderPlugin {
  void build(engine::App& app);
};

}  // namespace game::render::monster
