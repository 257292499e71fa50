#pragma once
// The item renderer: every item lying on the ground of the client's map drawn as its definition's
// picture, 3 × its pick-up radius square, at depth -7.1 (under corpses and monsters). A dropped
// item (one with both drop components) hops from its drop start to its drop end in 0.4 s when
// its sprite is made: an ease-out track under a parabolic hop 50 units high at its middle.
//
// Sprites are keyed by (definition id, position id), the position id naming the whole-unit cell
// the item lies in, so items of one kind in one cell share a sprite. A cell keeps its id while any
// sprite still uses it: removing one item never leaves another's sprite stale or doubles it.
// Everything per frame runs only while AppState is Connected.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/item/components.hpp"
#include "core/item/definition.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/time/clock.hpp"

namespace game::render::item {

inline constexpr float kItemDepth = -7.1f;
inline constexpr float kDropSeconds = 0.4f;

// The whole-unit cell of a position: each coordinate truncated toward zero, saturating (NaN 0).
using Cell = std::pair<int32_t, int32_t>;
Cell cell_of(float x, float y);

// The key of an item sprite.
struct ItemOwner {
  uint32_t item_id = 0;
  uint64_t position_id = 0;
  bool operator==(const ItemOwner&) const = default;
};

struct ItemSpriteTracker {
  struct KeyHash {
    std::size_t operator()(const ItemOwner& k) const { return std::hash<uint64_t>{}(k.position_id * 0x9E3779B97F4A7C15ull ^ k.item_id); }
  };
  struct CellHash {
    std::size_t operator()(const Cell& c) const {
      return std::hash<uint64_t>{}((static_cast<uint64_t>(static_cast<uint32_t>(c.first)) << 32) | static_cast<uint32_t>(c.second));
    }
  };
  std::unordered_map<ItemOwner, engine::Entity, KeyHash> sprites;  // key → sprite
  std::unordered_map<Cell, uint64_t, CellHash> position_ids;        // cell → position id
  std::unordered_map<engine::Entity, ItemOwner> keys;              // item entity → the key its sprite was made under
  uint64_t next_position_id = 0;                                    // the last id given; the first is 1
  std::unordered_set<engine::Entity> reported;                      // items whose unknown definition id was logged
};

// On a sprite while it flies.
struct ItemDropAnimation {
  engine::Vec2 start;
  engine::Vec2 end;
  float progress = 0.0f;  // the fraction of the flight done
  float duration = kDropSeconds;
};

// The sprite's place at a fraction p of its flight (0 ≤ p < 1).
engine::Vec2 drop_position(engine::Vec2 start, engine::Vec2 end, float p);

void manage(engine::Commands commands, engine::ResMut<ItemSpriteTracker> tracker, engine::Res<engine::asset::AssetServer> server,
            std::optional<engine::Res<mechanics_core::item::ItemDefinitions>> definitions,
            engine::Query<engine::Entity, const mechanics_core::item::Item&, const engine::Transform&,
                          const mechanics_core::item::ItemDropStart*, const mechanics_core::item::ItemDropEnd*,
                          engine::Without<ItemOwner>>
                items,
            engine::RemovedComponents<mechanics_core::item::Item> gone);

void update(engine::Res<ItemSpriteTracker> tracker,
            engine::Query<const mechanics_core::item::Item&, const engine::Transform&, engine::Without<ItemOwner>,
                          engine::Changed<engine::Transform>>
                items,
            engine::Query<engine::Transform&, engine::With<ItemOwner>, engine::Without<mechanics_core::item::Item>,
                          engine::Without<ItemDropAnimation>>
                sprites);

void update_item_drop_animations(engine::Commands commands, engine::Res<engine::Time<>> time,
                                 engine::Query<engine::Entity, engine::Transform&, ItemDropAnimation&> flying);

// On entering Disconnecting: the tracker back to its default (position ids start again from 1).
void cleanup_item_sprites(engine::ResMut<ItemSpriteTracker> tracker);

struct ItemRenderPlugin {
  void build(engine::App& app);
};

}  // namespace game::render::item
