/*
 * Wires the renderers into the app and carries hit markers from event to clean-up. Collision
 * events become records of place, time and damage in HitMarkers; drawing works out size, opacity
 * and colour afresh from the frame clock, so nothing is advanced between frames. Leaving Connected
 * stops both systems, and a clean-up chain then drops trackers, visual entities and leftover
 * effects.
 */
#include "game/render/plugin.hpp"

#include "core/state/app_state.hpp"
#include "directional_sprites/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"
#include "engine/math/transform.hpp"
#include "game/camera/camera.hpp"
#include "game/render/cleanup.hpp"
#include "game/render/debug/debug.hpp"
#include "game/render/map/map.hpp"
#include "game/render/buff/buff.hpp"
#include "game/render/item/item.hpp"
#include "game/render/monster/monster.hpp"
#include "game/render/npc/npc.hpp"
#include "game/render/spell/spell.hpp"
#include "game/ui/plugin.hpp"
#include "rotational_sprites/plugin.hpp"

namespace game::render {

namespace {
inline constexpr engine::log::Logger logger{"game::render"};
}  // namespace

void setup(engine::Res<settings::PersistedSettings> settings, engine::ResMut<engine::frame_pace::FramePaceSettings> pacer) {
  pacer->limiter = settings->get().video.fps_limiter.to_limiter();
}

engine::render::Color hit_marker_color(uint32_t damage, float alpha) {
  if (damage < 21) return engine::render::Color::srgba(1.0f, 1.0f, 1.0f, alpha);
  if (damage <= 40) return engine::render::Color::srgba(1.0f, 0.6f, 0.0f, alpha);
  return engine::render::Color::srgba(1.0f, 0.2f, 0.2f, alpha);
}

void draw_hit_markers(engine::render::ShapePainter painter, engine::Res<engine::Time<>> time, engine::ResMut<HitMarkers> markers) {
  // The loop overwrites painter.transform for each marker, so the one it came with is kept here
  // and put back after the last; colour, thickness and hollow stay as the last marker set them.
  const engine::Transform placement = painter.transform;
  const float now = time->elapsed_secs();
  std::vector<HitMarker>& list = markers->markers;
  // Erasing first keeps t at or below 1 in the loop. A marker whose age equals its duration stays,
  // but is drawn with alpha 0.
  std::erase_if(list, [&](const HitMarker& m) { return now - m.spawned_at > m.duration; });
  for (const HitMarker& m : list) {
    const float age = now - m.spawned_at;
    const float t = age / m.duration;
    painter.transform = engine::Transform::from_xyz(m.position.x, m.position.y + 25.0f, 10.0f);
    // Grows from 0.5 to 1 over the first fifth, then shrinks towards 0.7. Both branches give 1 at
    // t = 0.2, so the size does not jump; at t = 0.1 it is 0.75.
    const float s = t < 0.2f ? 0.5f + 0.5f * (t / 0.2f) : 1.0f - 0.3f * (t - 0.2f) / 0.8f;
    // The min holds alpha at 0 once t passes 0.3; without it the value would go negative. At t =
    // 0.2 it is 0.5.
    const float alpha = t < 0.1f ? 1.0f : 1.0f - engine::min((t - 0.1f) / 0.2f, 1.0f);
    painter.color = hit_marker_color(m.damage, alpha);
    painter.thickness = 3.0f;
    painter.line({-6.0f * s, 6.0f * s, 0.0f}, {6.0f * s, -6.0f * s, 0.0f});
    painter.line({6.0f * s, 6.0f * s, 0.0f}, {-6.0f * s, -6.0f * s, 0.0f});
    painter.hollow = false;
    painter.circle(2.0f * s);
  }
  painter.transform = placement;
}

void handle_hit_events(engine::EventReader<mechanics_core::spell::SpellCollisionEvent> spells,
                       engine::EventReader<mechanics_core::spell::MeleeCollisionEvent> melee,
                       engine::Res<engine::Time<>> time, engine::ResMut<HitMarkers> markers) {
  // Drawing comes earlier in the chain, so a new marker is first seen a frame later, already aged:
  // after 0.015 s, t is 0.05 and the scale 0.625.
  const float now = time->elapsed_secs();
  for (const auto& hit : spells.read()) markers->markers.push_back(HitMarker{hit.pos, now, 0.3f, hit.damage});
  for (const auto& hit : melee.read()) markers->markers.push_back(HitMarker{hit.pos, now, 0.3f, hit.damage});
}

void cleanup_sprite_trackers(engine::ResMut<player::PlayerSpriteTracker> players, engine::ResMut<player::CorpseSpriteTracker> corpses,
                             engine::ResMut<spell::SpellSpriteTracker> spells, engine::ResMut<monster::MonsterSpriteTracker> monsters,
                             engine::ResMut<npc::NpcSpriteTracker> npcs, engine::ResMut<item::ItemSpriteTracker> items,
                             engine::ResMut<buff::BuffSpriteTracker> buffs) {
  // Assigning a fresh tracker resets all its fields at once. The sprites themselves stay until
  // cleanup_visual_entities, which finds them by component and needs no tracker.
  logger.info("Clearing sprite trackers");
  *players = player::PlayerSpriteTracker{};
  *corpses = player::CorpseSpriteTracker{};
  *spells = spell::SpellSpriteTracker{};
  *monsters = monster::MonsterSpriteTracker{};
  *npcs = npc::NpcSpriteTracker{};
  *items = item::ItemSpriteTracker{};
  *buffs = buff::BuffSpriteTracker{};
}

void cleanup_visual_entities(
    engine::Commands commands, engine::Query<engine::Entity, engine::Or<engine::With<engine::render::Sprite>,
                                             engine::With<directional_sprites::components::DirectionalSprite>,
                                             engine::With<rotational_sprites::components::RotationalSprite>>>
        sprites,
    engine::Query<engine::Entity, engine::With<engine::render::TiledMapHandle>> maps,
    engine::Query<engine::Entity, engine::With<engine::render::TileStorage>> layers,
    engine::Query<engine::Entity, engine::With<DespawnMarker>> marked) {
  std::size_t count = 0;
  // count adds up despawn requests, not distinct entities: one entity can match several of the
  // queries, such as a Sprite with a DespawnMarker.
  auto despawn = [&](engine::Entity e) {
    commands.entity(e).despawn_recursive();
    ++count;
  };
  for (engine::Entity e : sprites) despawn(e);
  for (engine::Entity e : maps) despawn(e);
  for (engine::Entity e : layers) despawn(e);
  for (engine::Entity e : marked) despawn(e);
  logger.info("Cleaned up {} visual entities", count);
}

void cleanup_effects(engine::ResMut<HitMarkers> markers, engine::ResMut<player::LevelUpEffects> level_ups) {
  // Markers expire in draw_hit_markers, which runs only while Connected, so leftovers would
  // otherwise wait in the list for the next match.
  markers->markers.clear();
  level_ups->effects.clear();
  logger.info("Cleared effect resources");
}

void RenderPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.add_plugins(camera::CameraPlugin{}, ui::UiPlugin{gui_backend}, debug::CollisionDebugPlugin{});
  app.add_plugins(directional_sprites::plugin::DirectionalSpritePlugin{}, rotational_sprites::plugin::RotationalSpritePlugin{},
                  player::PlayerRenderPlugin{}, spell::SpellRenderPlugin{}, monster::MonsterRenderPlugin{},
                  item::ItemRenderPlugin{}, npc::NpcRenderPlugin{}, buff::BuffRenderPlugin{}, map::MapRenderPlugin{});
  app.init_resource<HitMarkers>();
  app.add_event<mechanics_core::spell::SpellCollisionEvent>();
  app.add_event<mechanics_core::spell::MeleeCollisionEvent>();
  app.add_systems(engine::on_enter(AppState::Connected), setup);
  app.add_systems(engine::Update, engine::chain(draw_hit_markers, handle_hit_events).run_if(engine::in_state(AppState::Connected)));
  // Trackers are emptied first so that none of them names an already despawned sprite while the
  // rest of the chain runs.
  app.add_systems(engine::on_enter(AppState::Disconnecting), engine::chain(cleanup_sprite_trackers, cleanup_visual_entities, cleanup_game_entities, cleanup_effects));
}

}  // namespace game::render
