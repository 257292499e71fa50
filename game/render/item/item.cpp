/*
 * Keeps one sprite for each pair of item kind and cell, and moves it with its item. manage first
 * drops the sprites of removed items and then spawns missing ones, update copies an item's later
 * moves to its resting sprite, and update_item_drop_animations carries flying sprites until they
 * land. They share ItemSpriteTracker, whose maps lead from an item entity to its key, from a cell
 * to its position id and from a key to its sprite, so an entry in one has to be kept in step with
 * the others.
 */
#include "game/render/item/item.hpp"

#include <algorithm>

#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"
#include "engine/render/image.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/transform.hpp"

namespace game::render::item {

namespace {
inline constexpr engine::log::Logger logger{"game::render::item"};

using mechanics_core::item::Item;
using mechanics_core::item::ItemDropEnd;
using mechanics_core::item::ItemDropStart;

}  // namespace

// Truncation makes the cell at zero two units wide on each axis: 0.9 and -0.9 both give 0, while
// 1.0 gives 1 and -1.0 gives -1.
Cell cell_of(float x, float y) { return {engine::saturating_cast<int32_t>(x), engine::saturating_cast<int32_t>(y)}; }

// The track and the hop are separate terms: e rises from 0 to 1 and blends start into end, and 200
// · p · (1 - p) is added to y alone. At p = 0.5, rest is 0.5 and e is 1 - 0.125 = 0.875, so seven
// eighths of the way is done when the hop peaks at 50.
engine::Vec2 drop_position(engine::Vec2 start, engine::Vec2 end, float p) {
  const float rest = 1.0f - p;
  const float e = 1.0f - rest * rest * rest;
  return {start.x * (1.0f - e) + end.x * e, start.y * (1.0f - e) + end.y * e + 200.0f * p * (1.0f - p)};
}

void manage(engine::Commands commands, engine::ResMut<ItemSpriteTracker> tracker, engine::Res<engine::asset::AssetServer> server,
            std::optional<engine::Res<mechanics_core::item::ItemDefinitions>> definitions,
            engine::Query<engine::Entity, const Item&, const engine::Transform&, const ItemDropStart*, const ItemDropEnd*,
                          engine::Without<ItemOwner>>
                items,
            engine::RemovedComponents<Item> gone) {
  ItemSpriteTracker& t = *tracker;
  for (engine::Entity entity : gone.read()) {
    // An item without a definition is in reported but not in keys, so this comes before the early
    // continue; otherwise its entry would stay behind.
    t.reported.erase(entity);
    // keys names the item a sprite was made for. An item that found the sprite already there gets
    // no entry from it, so its removal leaves the picture. When the entered item goes, the sprite
    // goes too, and the loop below makes a new one if an item of that kind still lies in the cell.
    auto known = t.keys.find(entity);
    if (known == t.keys.end()) continue;
    const ItemOwner key = known->second;
    if (auto sprite = t.sprites.find(key); sprite != t.sprites.end()) {
      commands.entity(sprite->second).despawn_recursive();
      t.sprites.erase(sprite);
      logger.debug("Removed sprite for item ({}, {})", key.item_id, key.position_id);
    }
    t.keys.erase(known);
    // The cell gets a new id the next time an item is seen there, unless the sprites of other
    // kinds of item lying in it still go by this one.
    const bool still_used = std::any_of(t.sprites.begin(), t.sprites.end(),
                                        [&](const auto& entry) { return entry.first.position_id == key.position_id; });
    if (!still_used) std::erase_if(t.position_ids, [&](const auto& entry) { return entry.second == key.position_id; });
  }

  for (auto [entity, item, transform, drop_start, drop_end] : items) {
    const Cell cell = cell_of(transform.translation.x, transform.translation.y);
    auto [place, fresh] = t.position_ids.try_emplace(cell, 0);
    if (fresh) place->second = ++t.next_position_id;
    const ItemOwner key{item.value, place->second};
    if (t.sprites.contains(key)) continue;
    const mechanics_core::item::ItemDefinition* definition = definitions ? (*definitions)->at(item.value) : nullptr;
    if (definition == nullptr) {
      // The lookup is repeated every frame, so the item is drawn once a definition turns up;
      // reported limits only the log line to once per item.
      if (t.reported.insert(entity).second) {
        logger.debug("Item {:?} has no definition with id {}; not drawn", engine::debug(entity), item.value);
      }
      continue;
    }
    const bool flies = drop_start != nullptr && drop_end != nullptr;
    const engine::Vec2 at = flies ? drop_start->value : engine::Vec2{transform.translation.x, transform.translation.y};
    engine::render::Sprite sprite = engine::render::Sprite::from_image(server->load<engine::render::Image>(definition->image));
    sprite.custom_size = engine::Vec2::splat(3.0f * definition->radius);
    engine::Transform placed{{at.x, at.y, kItemDepth}, transform.rotation, engine::Vec3::splat(1.0f)};
    engine::EntityCommands spawned = commands.spawn(engine::render::spatial(placed), std::move(sprite), key);
    if (flies) spawned.insert(ItemDropAnimation{drop_start->value, drop_end->value, 0.0f, kDropSeconds});
    t.sprites.insert_or_assign(key, spawned.id());
    t.keys.insert_or_assign(entity, key);
  }
}

// Flying sprites are left out of the sprite query, so this can't pull one to its item's position
// in mid-flight. The ItemOwner and Item filters keep the two queries apart, since one reads
// Transform and the other writes it.
void update(engine::Res<ItemSpriteTracker> tracker,
            engine::Query<const Item&, const engine::Transform&, engine::Without<ItemOwner>, engine::Changed<engine::Transform>> items,
            engine::Query<engine::Transform&, engine::With<ItemOwner>, engine::Without<Item>, engine::Without<ItemDropAnimation>> sprites) {
  for (auto [item, transform] : items) {
    auto place = tracker->position_ids.find(cell_of(transform.translation.x, transform.translation.y));
    if (place == tracker->position_ids.end()) continue;
    auto sprite = tracker->sprites.find(ItemOwner{item.value, place->second});
    if (sprite == tracker->sprites.end()) continue;
    auto sprite_transform = sprites.get(sprite->second);
    if (!sprite_transform) continue;
    const engine::Vec3& at = sprite_transform->get().translation;
    if (at.x != transform.translation.x || at.y != transform.translation.y) {
      (*sprite_transform)->translation = {transform.translation.x, transform.translation.y, kItemDepth};
    }
  }
}

void update_item_drop_animations(engine::Commands commands, engine::Res<engine::Time<>> time,
                                 engine::Query<engine::Entity, engine::Transform&, ItemDropAnimation&> flying) {
  const float dt = time->delta_secs();
  for (auto [entity, transform, drop] : flying) {
    drop->progress += dt / drop.get().duration;
    const float p = drop.get().progress;
    // A long frame can push p past 1, where the formula would overshoot: at p = 1.1 the hop term
    // is 200 · 1.1 · -0.1 = -22. The end point is therefore used as it stands.
    const engine::Vec2 at = p >= 1.0f ? drop.get().end : drop_position(drop.get().start, drop.get().end, p);
    transform->translation.x = at.x;
    transform->translation.y = at.y;
    // Without this component the sprite matches update's query again and follows its item.
    if (p >= 1.0f) commands.entity(entity).remove<ItemDropAnimation>();
  }
}

void cleanup_item_sprites(engine::ResMut<ItemSpriteTracker> tracker) {
  logger.info("Clearing item sprite tracker");
  *tracker = ItemSpriteTracker{};
}

void ItemRenderPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<ItemSpriteTracker>();
  app.add_systems(engine::Update,
                  engine::chain(manage, update, update_item_drop_animations).run_if(engine::in_state(AppState::Connected)));
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup_item_sprites);
}

}  // namespace game::render::item
