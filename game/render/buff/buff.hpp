#pragma once
// The buff renderer: buffs in the world, from each definition's folder "buffs/<sprite>".
//
// - A ground buff that lies available gets a sprite playing its "idle" clip at depth -7.1, scale
//   1.8; it goes as soon as the buff is taken or its entity goes.
// - A buff a player picks up shows its "active" clip small (scale 0.8) above him, in a row centred
//   on him 70 units up, 20 apart, one slot per buff shown; when one ends the others close up.
//   When the player leaves this client's view his row goes with him.
//
// The six per-frame systems run chained while AppState is Connected.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/buff/components.hpp"
#include "core/buff/definition.hpp"
#include "core/buff/events.hpp"
#include "core/player/components.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/animation.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/image.hpp"

namespace game::render::buff {

inline constexpr float kGroundDepth = -7.1f;
inline constexpr float kGroundScale = 1.8f;
inline constexpr float kActiveDepth = 2.9f;
inline constexpr float kActiveScale = 0.8f;
inline constexpr float kRowHeight = 70.0f;
inline constexpr float kRowSpacing = 20.0f;

// Marks every buff sprite.
struct BuffSprite {};

enum class BuffAnimationState : uint8_t { Idle, Active };
// "idle" or "active": the sheet and the clip.
std::string_view name(BuffAnimationState state);

struct BuffTextureSet {
  std::map<std::string, engine::asset::Handle<engine::render::Image>> textures;
  std::map<std::string, engine::asset::Handle<engine::render::TextureAtlasLayout>> layouts;
};
struct BuffAnimationClips {
  std::map<std::string, engine::asset::Handle<engine::render::AnimationClip>> clips;
};

// On a ground buff's sprite: the buff.
struct BuffSpriteOwner {
  engine::Entity buff;
};

// On an active buff's sprite.
struct ActiveBuffSprite {
  engine::Entity player;  // whom it follows
  std::size_t slot = 0;   // its place in his row, from 0
  uint32_t def_id = 0;
};

struct BuffSpriteTracker {
  struct PairHash {
    std::size_t operator()(const std::pair<engine::Entity, uint32_t>& k) const {
      return std::hash<engine::Entity>{}(k.first) * 31u + k.second;
    }
  };
  std::unordered_map<engine::Entity, engine::Entity> buff_sprites;  // ground buff → its sprite
  std::unordered_map<std::pair<engine::Entity, uint32_t>, engine::Entity, PairHash> active_buff_sprites;  // (player, definition) → sprite
  std::unordered_map<engine::Entity, std::vector<std::optional<uint32_t>>> active_buff_slots;  // player → his row
  std::unordered_set<engine::Entity> reported;  // ground buffs whose unknown definition id was logged
};

// The x of a slot in a row of `shown` sprites centred on the player's x.
float row_x(float player_x, std::size_t slot, std::size_t shown);

// Spawns a buff sprite showing frame 0 of its first animation ("active" with the flag, else "idle").
engine::Entity spawn_buff_sprite(engine::Commands& commands, const engine::asset::AssetServer& server, std::string_view sprite,
                                 engine::Transform transform, bool active);

void manage(engine::Commands commands, engine::ResMut<BuffSpriteTracker> tracker, engine::Res<engine::asset::AssetServer> server,
            std::optional<engine::Res<mechanics_core::buff::BuffDefinitions>> definitions,
            engine::Query<engine::Entity, const mechanics_core::buff::BuffDefId&, const engine::Transform&,
                          const mechanics_core::buff::BuffState&, engine::Without<BuffSprite>>
                buffs);

void update(engine::Res<BuffSpriteTracker> tracker,
            engine::Query<engine::Entity, const engine::Transform&, engine::With<mechanics_core::buff::BuffDefId>,
                          engine::Changed<engine::Transform>>
                buffs,
            engine::Query<engine::Transform&, engine::With<BuffSpriteOwner>, engine::Without<mechanics_core::buff::BuffDefId>> sprites);

void update_animations(engine::Query<const BuffAnimationState&, const BuffAnimationClips&, engine::render::AnimationPlayer&,
                                     engine::With<BuffSprite>>
                           sprites);

void handle_pickup_events(engine::Commands commands, engine::ResMut<BuffSpriteTracker> tracker,
                          engine::Res<engine::asset::AssetServer> server,
                          engine::EventReader<mechanics_core::buff::BuffPickupEvent> pickups,
                          std::optional<engine::Res<mechanics_core::buff::BuffDefinitions>> definitions,
                          engine::Query<engine::Entity, const mechanics_core::player::Player&, const engine::Transform&> players);

void update_active_buff_positions(
    engine::Res<BuffSpriteTracker> tracker,
    engine::Query<const ActiveBuffSprite&, engine::Transform&, engine::Without<mechanics_core::player::Player>> sprites,
    engine::Query<const engine::Transform&, engine::With<mechanics_core::player::Player>> players);

// Each expiry: the buff's sprite goes and the player's others close up. Also, a player who left
// (lost his Player component) takes all his sprites with him.
void cleanup_expired_buffs(engine::Commands commands, engine::ResMut<BuffSpriteTracker> tracker,
                           engine::EventReader<mechanics_core::buff::BuffExpiredEvent> expiries,
                           engine::Query<engine::Entity, const mechanics_core::player::Player&> players,
                           engine::Query<ActiveBuffSprite&> sprites,
                           engine::RemovedComponents<mechanics_core::player::Player> gone);

// On entering Disconnecting: empties the tracker (despawns nothing).
void cleanup_buff_sprites(engine::ResMut<BuffSpriteTracker> tracker);

struct BuffRenderPlugin {
  void build(engine::App& app);
};

}  // namespace game::render::buff
