/*
 * Keeps a projectile sprite for each spell entity that has art and shows a separate, short-lived
 * sprite for hits. SpellSpriteTracker joins the two sides: manage adds and removes its pairs,
 * while update and update_on_state_change look sprites up in it and pass over a spell without one.
 * Impact sprites stay outside the tracker and end by their own timer. The systems run only while
 * Connected, and cleanup empties the tracker and the slows when the match is left.
 */
#include "game/render/spell/spell.hpp"

#include <vector>

#include "core/state/app_state.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"
#include "engine/render/animation.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/image.hpp"
#include "engine/render/painter.hpp"
#include "rotational_sprites/plugin.hpp"

namespace game::render::spell {

namespace {
inline constexpr engine::log::Logger logger{"game::render::spell"};

using mechanics_core::common::Angle;
using mechanics_core::spell::SpellDefId;
using mechanics_core::spell::SpellDefinition;
using mechanics_core::spell::SpellDefinitions;
using mechanics_core::spell::SpellState;
using rotational_sprites::components::Rotation;

// The z of the given position is dropped: whatever height a spell or hit comes with, its sprite
// lies at kSpellDepth.
engine::Transform sprite_transform(engine::Vec3 at, engine::Quat rotation, float scale) {
  return engine::Transform{{at.x, at.y, kSpellDepth}, rotation, engine::Vec3::splat(scale)};
}

}  // namespace

ProjectileState projectile_state(SpellState state) {
  switch (state) {
    case SpellState::Moving: return ProjectileState::Move;
    case SpellState::Active: return ProjectileState::Idle;
    case SpellState::Charging: return ProjectileState::Cast;
    case SpellState::Collided: return ProjectileState::Hit;
  }
  return ProjectileState::Idle;
}

void preload_spell_art(engine::ResMut<SpellArt> art, engine::Res<engine::asset::AssetServer> server,
                       std::optional<engine::Res<SpellDefinitions>> definitions) {
  // The number of definitions is the sign of change: the list is walked only when its size differs
  // from the one at the last walk, so an ordinary frame costs one comparison.
  if (!definitions || (*definitions)->size() == art.get().definitions_seen) return;
  for (const SpellDefinition& definition : (*definitions)->list) {
    if (definition.sprite.empty() || art.get().sheets.contains(definition.sprite)) continue;
    const std::string folder = "spells/" + definition.sprite;
    rotational_sprites::components::RotationalTextureSet sheets;
    rotational_sprites::components::RotationalAnimationClips clips;
    for (ProjectileState phase : rotational_sprites::components::kPhases) {
      const std::string key(rotational_sprites::components::name(phase));
      // Each phase has its own sheet file, but all phases share one clips file. Folder "bolt" and
      // a phase named "move" give spells/bolt/move.sheet.ron#texture and
      // spells/bolt/animation.clips.ron#move.
      const std::string sheet = folder + "/" + key + ".sheet.ron#";
      sheets.textures[key] = server->load<engine::render::Image>(sheet + "texture");
      sheets.layouts[key] = server->load<engine::render::TextureAtlasLayout>(sheet + "layout");
      clips.clips[key] = server->load<engine::render::AnimationClip>(folder + "/animation.clips.ron#" + key);
    }
    art->sheets.emplace(definition.sprite, std::move(sheets));
    art->clips.emplace(definition.sprite, std::move(clips));
  }
  art->definitions_seen = (*definitions)->size();
}

// Works in two passes: spells that are gone lose their sprites, then spells not in the tracker get
// one. The second pass sees every matching spell each frame, not just new ones, so one that could
// not be drawn is tried again.
void manage(engine::Commands commands, engine::ResMut<SpellSpriteTracker> tracker, engine::Res<engine::asset::AssetServer> server,
            engine::Query<engine::Entity, const SpellDefId&, const engine::Transform&, const SpellState&, const Angle&,
                          engine::Without<rotational_sprites::components::RotationalSprite>>
                spells,
            std::optional<engine::Res<SpellDefinitions>> definitions, engine::RemovedComponents<mechanics_core::spell::Spell> gone,
            engine::Query<engine::Entity, engine::With<SpellOwner>> owned) {
  SpellSpriteTracker& t = *tracker;
  for (engine::Entity spell : gone.read()) {
    t.reported.erase(spell);
    auto found = t.sprites.find(spell);
    if (found == t.sprites.end()) continue;
    const engine::Entity sprite = found->second;
    // The pair goes before the check below, so the tracker forgets a sprite even if it has already
    // left the world and there is nothing to despawn.
    t.sprites.erase(found);
    if (!owned.get(sprite)) continue;
    commands.entity(sprite).despawn_recursive();
    logger.debug("Removed sprite for despawned spell: {:?}", engine::debug(spell));
  }
  for (auto [spell, def_id, transform, state, angle] : spells) {
    if (t.sprites.contains(spell)) continue;
    const SpellDefinition* definition = definitions ? (*definitions)->at(def_id.value) : nullptr;
    if (definition == nullptr) {
      // Absent definitions and an unknown id end alike. The set lets only the first try write the
      // line, while the lookup is repeated, so the sprite appears once its definition arrives.
      if (t.reported.insert(spell).second) {
        logger.debug("Spell {:?} has no definition with id {}; not drawn", engine::debug(spell), def_id.value);
      }
      continue;
    }
    if (definition->sprite.empty()) continue;
    // The heading is passed as a unit vector: angle 0 gives (1, 0). The phase comes from the
    // current state, so a spell first seen in flight starts with Move, not Cast.
    const engine::Entity sprite = rotational_sprites::plugin::spawn_projectile(
        commands, *server, "spells", definition->sprite, {engine::f32::cos(angle.value), engine::f32::sin(angle.value)},
        sprite_transform(transform.translation, transform.rotation, kProjectileScale), projectile_state(state));
    commands.entity(sprite).insert(SpellOwner{spell});
    t.sprites.insert_or_assign(spell, sprite);
    logger.debug("Created sprite for spell: {} (entity: {:?})", definition->name, engine::debug(spell));
  }
}

// Visits only spells whose Transform changed; a state change on the spot is left to
// update_on_state_change. Without<SpellOwner> keeps sprites out of the spell query, so the query
// reading Transform and the one writing it share no entity.
void update(engine::Res<SpellSpriteTracker> tracker,
            engine::Query<engine::Entity, const engine::Transform&, const SpellState&, const Angle&, engine::Changed<engine::Transform>,
                          engine::Without<SpellOwner>>
                spells,
            engine::Query<engine::Transform&, ProjectileState&, Rotation&, engine::With<SpellOwner>> sprites) {
  for (auto [spell, transform, state, angle] : spells) {
    auto found = tracker->sprites.find(spell);
    if (found == tracker->sprites.end()) continue;
    auto parts = sprites.get(found->second);
    if (!parts) continue;
    auto [sprite_transform, phase, rotation] = *parts;
    if (sprite_transform.get().translation != transform.translation) {
      sprite_transform->translation = {transform.translation.x, transform.translation.y, kSpellDepth};
    }
    if (rotation.get().angle != angle.value) rotation->angle = angle.value;
    // Set only on a difference, because this runs whenever the spell moves: a plain write would
    // show the sheet afresh each time.
    phase.set_if_neq(projectile_state(state));
  }
}

void update_on_state_change(engine::Res<SpellSpriteTracker> tracker,
                            engine::Query<engine::Entity, const SpellState&, engine::Changed<SpellState>> spells,
                            engine::Query<ProjectileState&, engine::With<SpellOwner>> sprites) {
  for (auto [spell, state] : spells) {
    auto found = tracker->sprites.find(spell);
    if (found == tracker->sprites.end()) continue;
    // Written even when it is the same phase: the library then shows the phase's sheet afresh.
    if (auto phase = sprites.get(found->second)) **phase = projectile_state(state);
  }
}

void handle_collision_events(engine::Commands commands, engine::Res<engine::asset::AssetServer> server,
                             engine::EventReader<mechanics_core::spell::SpellCollisionEvent> hits,
                             std::optional<engine::Res<SpellDefinitions>> definitions) {
  for (const auto& hit : hits.read()) {
    if (!definitions) continue;
    const SpellDefinition* definition = nullptr;
    // A hit carries its spell's name, not its id, so the list is searched in order; of two
    // definitions with the same name the first wins.
    for (const SpellDefinition& d : (*definitions)->list) {
      if (d.name == hit.name) {
        definition = &d;
        break;
      }
    }
    if (definition == nullptr || definition->sprite.empty()) continue;
    const engine::Entity impact = rotational_sprites::plugin::spawn_projectile(
        commands, *server, "spells", definition->sprite, {engine::f32::cos(hit.angle), engine::f32::sin(hit.angle)},
        sprite_transform({hit.pos.x, hit.pos.y, 0.0f}, engine::Quat::identity(), kImpactScale), ProjectileState::Hit);
    // Without SpellOwner or a tracker entry, the impact outlives a spell that vanishes on hitting.
    // ImpactSprite brings the timer by which cleanup_impact_sprites ends it.
    commands.entity(impact).insert(Rotation{hit.angle}, ImpactSprite{});
    logger.debug("Created impact sprite for {} at {:?} with angle {}", hit.name, engine::debug(hit.pos), hit.angle);
  }
}

void cleanup_impact_sprites(engine::Commands commands, engine::Query<engine::Entity, ImpactSprite&> impacts,
                            engine::Res<engine::Time<>> time) {
  std::vector<engine::Entity> done;
  for (auto [entity, impact] : impacts) {
    if (impact->timer.tick(time->delta()).finished()) done.push_back(entity);
  }
  for (engine::Entity entity : done) commands.entity(entity).despawn_recursive();
}

// SpellArt is left alone, definitions_seen included, so the next match finds its art loaded and
// walks the list again only if its size differs.
void cleanup(engine::ResMut<SpellSpriteTracker> tracker, engine::ResMut<SlowEffects> slows) {
  logger.info("Clearing spell sprite tracker and effects");
  *tracker = SpellSpriteTracker{};
  slows->effects.clear();
}

void SpellRenderPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<SlowEffects>();
  app.init_resource<SpellSpriteTracker>();
  app.init_resource<SpellArt>();
  app.add_event<mechanics_core::spell::SpellCollisionEvent>();
  const auto connected = engine::in_state(AppState::Connected);
  // The chain fixes the order: manage runs before the two update systems, which then see this
  // frame's tracker, and draw_slow runs before handle_slow_effects, so a new slow is first painted
  // one frame after its hit is read.
  app.add_systems(engine::Update, engine::chain(draw_range, draw_slow, handle_slow_effects, manage, update, update_on_state_change,
                                                handle_collision_events, cleanup_impact_sprites)
                                      .run_if(connected));
  app.add_systems(engine::Update, engine::system(preload_spell_art).run_if(connected));
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup);
}

}  // namespace game::render::spell
