/*
 * Gives living monsters a directional sprite and killed ones a corpse that is removed when its
 * timer ends. update copies position, state and facing to the sprites already made, and manage
 * removes and creates sprites; corpses are driven by kill events and their own timers instead.
 * MonsterSpriteTracker links the first two: it holds sprites by monster id, ids by monster entity,
 * and a fresh list that manage fills and the next update empties.
 */
#include "game/render/monster/monster.hpp"

#include <vector>

#include "core/state/app_state.hpp"
#include "directional_sprites/plugin.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "game/render/names.hpp"
#include "game/render/player/player.hpp"

namespace game::render::monster {

namespace {
inline constexpr engine::log::Logger logger{"game::render::monster"};

using mechanics_core::common::Angle;
using mechanics_core::monster::Monster;
using mechanics_core::monster::MonsterName;

engine::Transform monster_transform(float x, float y, float z, float scale) {
  return engine::Transform{{x, y, z}, engine::Quat::identity(), engine::Vec3::splat(scale)};
}

}  // namespace

// Names are compared exactly, so "bandit" gets the default 2.2. The living sprite and the corpse
// both take their scale from here and so keep the same size.
float monster_scale(std::string_view name) {
  if (name == "Bandit") return 2.7f;
  if (name == "Boss") return 1.8f;
  return 2.2f;
}

CharacterState character_state_from_monster_state(MonsterState state) {
  // There is no default label, so a compiler can warn when a state is added without a case; the
  // return after the switch covers values outside the enum.
  switch (state) {
    case MonsterState::Idle: return CharacterState::Idle;
    case MonsterState::Chasing: return CharacterState::Move;
    case MonsterState::Attacking: return CharacterState::Attack;
    case MonsterState::Casting: return CharacterState::Move;
  }
  return CharacterState::Idle;
}

void update(engine::ResMut<MonsterSpriteTracker> tracker,
            engine::Query<const Monster&, const engine::Transform&, const Angle&, const MonsterState&, engine::Without<MonsterOwner>,
                          engine::Or<engine::Changed<engine::Transform>, engine::Changed<Angle>, engine::Changed<MonsterState>>>
                monsters,
            MonsterView all_monsters,
            engine::Query<engine::Transform&, CharacterState&, FacingDirection&, engine::With<MonsterOwner>> sprites) {
  // A monster that has no sprite yet, or whose sprite the query doesn't find, is passed over. Only
  // x and y are copied, so the depth set at creation stays.
  auto show = [&](const Monster& monster, const engine::Transform& transform, const Angle& angle, MonsterState state) {
    auto found = tracker.get().sprites.find(monster.value);
    if (found == tracker.get().sprites.end()) return;
    auto parts = sprites.get(found->second);
    if (!parts) return;
    auto [sprite_transform, sprite_state, sprite_facing] = *parts;
    const engine::Vec3& at = sprite_transform.get().translation;
    if (at.x != transform.translation.x || at.y != transform.translation.y) {
      sprite_transform->translation.x = transform.translation.x;
      sprite_transform->translation.y = transform.translation.y;
    }
    sprite_state.set_if_neq(character_state_from_monster_state(state));
    sprite_facing.set_if_neq(player::facing_from_angle(angle.value));
  };
  for (auto [monster, transform, angle, state] : monsters) show(monster, transform, angle, state);
  // Sprites made in the last frame show their monster as it is now, changed or not.
  if (!tracker.get().fresh.empty()) {
    // A new sprite starts as Idle and facing Right, and a monster that hasn't changed since would
    // not come through the filtered query, so its sprite would stay that way. The tracker's list
    // is cleared after the move because a moved-from vector has no guaranteed contents.
    const std::vector<engine::Entity> fresh = std::move(tracker->fresh);
    tracker->fresh.clear();
    for (engine::Entity entity : fresh) {
      if (auto found = all_monsters.get(entity)) {
        auto [monster, transform, angle, state] = *found;
        show(monster, transform, angle, state);
      }
    }
  }
}

void manage(engine::Commands commands, engine::ResMut<MonsterSpriteTracker> tracker,
            engine::Query<engine::Entity, const Monster&, const engine::Transform&, const MonsterName&, engine::Without<MonsterOwner>>
                monsters,
            engine::RemovedComponents<Monster> gone) {
  MonsterSpriteTracker& t = *tracker;
  // The Monster component is gone by now, so its id comes from monster_ids. Removal runs before
  // creation so that an id taken over by a new entity is free again; in the other order the new
  // monster would be skipped in this run.
  for (engine::Entity entity : gone.read()) {
    auto known = t.monster_ids.find(entity);
    if (known == t.monster_ids.end()) continue;
    const uint64_t id = known->second;
    if (auto sprite = t.sprites.find(id); sprite != t.sprites.end()) {
      commands.entity(sprite->second).despawn_recursive();
      t.sprites.erase(sprite);
      logger.info("Removed sprite for monster ID: {}", id);
    }
    t.monster_ids.erase(known);
  }
  for (auto [entity, monster, transform, name] : monsters) {
    const uint64_t id = monster.value;
    if (t.sprites.contains(id)) continue;
    const engine::Entity sprite = directional_sprites::plugin::spawn_directional_sprite(
        commands, "monsters", character_folder(name.value),
        monster_transform(transform.translation.x, transform.translation.y, kMonsterDepth, monster_scale(name.value)),
        CharacterState::Idle, FacingDirection::Right);
    commands.entity(sprite).insert(MonsterOwner{id});
    t.sprites.insert_or_assign(id, sprite);
    t.monster_ids.insert_or_assign(entity, id);
    t.fresh.push_back(entity);
    logger.debug("Created sprite for monster ID: {} with character: {}", id, name.value);
  }
}

void spawn_monster_corpse_on_death(engine::Commands commands, engine::EventReader<mechanics_core::monster::MonsterKillEvent> kills) {
  for (const auto& kill : kills.read()) {
    const engine::Vec3& at = kill.pos.translation;
    logger.info("Monster {} died at position {:?}, spawning corpse", kill.name, engine::debug(at));
    // The corpse is built from the event alone, so it doesn't depend on the monster or its sprite
    // still existing. It is given no MonsterOwner, so update leaves it where it fell.
    const engine::Entity corpse = directional_sprites::plugin::spawn_directional_sprite(
        commands, "monsters", character_folder(kill.name), monster_transform(at.x, at.y, kCorpseDepth, monster_scale(kill.name)),
        CharacterState::Faint, player::facing_from_angle(kill.angle));
    commands.entity(corpse).insert(MonsterCorpseSprite{});
  }
}

void update_monster_corpse_timers(engine::Commands commands, engine::Res<engine::Time<>> time,
                                  engine::Query<engine::Entity, MonsterCorpseSprite&> corpses) {
  // Expired corpses are gathered first, which gives the count for the log line and lets a frame
  // with none end without logging.
  std::vector<engine::Entity> expired;
  for (auto [entity, corpse] : corpses) {
    if (corpse->timer.tick(time->delta()).finished()) expired.push_back(entity);
  }
  if (expired.empty()) return;
  logger.info("Removing {} expired monster corpses", expired.size());
  for (engine::Entity entity : expired) commands.entity(entity).despawn_recursive();
}

// The reset also empties the fresh list, so no monster of the old session is looked up in the next
// one.
void cleanup(engine::ResMut<MonsterSpriteTracker> tracker) {
  logger.info("Clearing monster sprite tracker");
  *tracker = MonsterSpriteTracker{};
}

void MonsterRenderPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<MonsterSpriteTracker>();
  app.add_event<mechanics_core::monster::MonsterKillEvent>();
  // update comes before manage, so a sprite made in this frame gets its first update in the next
  // one, through the fresh list.
  app.add_systems(engine::Update, engine::chain(update, manage, spawn_monster_corpse_on_death, update_monster_corpse_timers)
                                      .run_if(engine::in_state(AppState::Connected)));
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup);
}

}  // namespace game::render::monster
