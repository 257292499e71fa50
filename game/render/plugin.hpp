#pragma once
// RenderPlugin: the client's world presentation. It adds the camera, the user interface, the two
// sprite libraries and the world renderers in a fixed order, applies the frame limiter from the
// settings when a match is entered, draws short-lived hit markers where attacks land, and clears
// everything render-side when the client leaves a match.
//
// The renderers of live game objects tie their sprites to the replicated entities with trackers:
// a separate sprite entity per object (never replicated) carrying an owner component with the
// object's key, one tracker resource per kind mapping the key to the sprite, a `manage` system that
// removes the sprites of objects that went and makes those of new ones, and an `update` system
// that copies position, facing and state. Each kind empties its tracker on entering
// Disconnecting; the render clean-up empties them all again and despawns every sprite.

#include <cstdint>
#include <vector>

#include "core/spell/events.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/frame_pace/frame_pace.hpp"
#include "engine/gui/gui.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/color.hpp"
#include "engine/render/painter.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/tiled_map.hpp"
#include "engine/render/tilemap.hpp"
#include "engine/time/clock.hpp"
#include "game/render/buff/buff.hpp"
#include "game/render/item/item.hpp"
#include "game/render/monster/monster.hpp"
#include "game/render/npc/npc.hpp"
#include "game/render/player/player.hpp"
#include "game/render/spell/spell.hpp"
#include "rotational_sprites/components.hpp"
#include "game/settings/settings.hpp"

namespace game::render {

struct HitMarker {
  engine::Vec2 position;
  float spawned_at = 0.0f;  // the frame clock's elapsed seconds when it was made
  float duration = 0.3f;
  uint32_t damage = 0;
};

// The live hit markers, in the order they were made.
struct HitMarkers {
  std::vector<HitMarker> markers;
};

// Any render-side entity that carries it is despawned when a match is left.
struct DespawnMarker {};

// On entering Connected: the frame pacer's limiter from the video settings.
void setup(engine::Res<settings::PersistedSettings> settings, engine::ResMut<engine::frame_pace::FramePaceSettings> pacer);

// The colour of a marker for a hit of that damage: white below 21, orange to 40, red above.
engine::render::Color hit_marker_color(uint32_t damage, float alpha);

// Every frame while Connected, before handle_hit_events: draws each live marker (a cross and a dot
// 25 units above the hit, growing then shrinking, fading from 0.1 to 0.3 of its life) and drops
// those older than their duration.
void draw_hit_markers(engine::render::ShapePainter painter, engine::Res<engine::Time<>> time, engine::ResMut<HitMarkers> markers);
// Every frame while Connected: a marker for each spell hit, then for each melee hit.
void handle_hit_events(engine::EventReader<mechanics_core::spell::SpellCollisionEvent> spells,
                       engine::EventReader<mechanics_core::spell::MeleeCollisionEvent> melee,
                       engine::Res<engine::Time<>> time, engine::ResMut<HitMarkers> markers);

// On entering Disconnecting, in this order (with the game objects' clean-up, cleanup.hpp, between
// the last two).
// The visual clean-up takes every sprite, also character and projectile sprites whose pictures have
// not loaded yet (they would otherwise turn up later, owned by no tracker).
void cleanup_sprite_trackers(engine::ResMut<player::PlayerSpriteTracker> players, engine::ResMut<player::CorpseSpriteTracker> corpses,
                             engine::ResMut<spell::SpellSpriteTracker> spells, engine::ResMut<monster::MonsterSpriteTracker> monsters,
                             engine::ResMut<npc::NpcSpriteTracker> npcs, engine::ResMut<item::ItemSpriteTracker> items,
                             engine::ResMut<buff::BuffSpriteTracker> buffs);
void cleanup_visual_entities(
    engine::Commands commands, engine::Query<engine::Entity, engine::Or<engine::With<engine::render::Sprite>,
                                             engine::With<directional_sprites::components::DirectionalSprite>,
                                             engine::With<rotational_sprites::components::RotationalSprite>>>
        sprites,
    engine::Query<engine::Entity, engine::With<engine::render::TiledMapHandle>> maps,
    engine::Query<engine::Entity, engine::With<engine::render::TileStorage>> layers,
    engine::Query<engine::Entity, engine::With<DespawnMarker>> marked);
void cleanup_effects(engine::ResMut<HitMarkers> markers, engine::ResMut<player::LevelUpEffects> level_ups);

struct RenderPlugin {
  engine::gui::Backend gui_backend = engine::gui::Backend::Window;  // Headless in tests
  void build(engine::App& app);
};

}  // namespace game::render
