/*
 * Keeps a sprite for each available ground buff that has something to draw, and a row of small
 * sprites above each player for the buffs he picked up. BuffSpriteTracker ties the systems
 * together: manage and handle_pickup_events record what they spawn, update and
 * update_active_buff_positions move it, and manage and cleanup_expired_buffs take it out again.
 * The tracker changes at once, so a later system in the chain sees a new entry in the same frame.
 * For each player, a sprite's slot has to equal the index of its definition id in his row, and
 * both pickup and expiry keep it so.
 */
#include "game/render/buff/buff.hpp"

#include <algorithm>

#include "core/state/app_state.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/transform.hpp"

namespace game::render::buff {

namespace {
inline constexpr engine::log::Logger logger{"game::render::buff"};

using mechanics_core::buff::BuffDefId;
using mechanics_core::buff::BuffDefinition;
using mechanics_core::buff::BuffDefinitions;
using mechanics_core::player::Player;

// The animations spawn_buff_sprite loads. A new state needs an entry here and a word of its own in
// name(), since the loaded handles and the lookup in update_animations both go by that word.
constexpr BuffAnimationState kAnimations[] = {BuffAnimationState::Idle, BuffAnimationState::Active};

// Despawns a player's active sprites and forgets his row.
void forget_player(engine::Commands& commands, BuffSpriteTracker& t, engine::Entity player) {
  // The key is the pair (player, definition), so a player's sprites can't be looked up by player
  // alone and the whole map is searched. The despawn is queued before the entry goes, because the
  // entry is what names the sprite.
  std::erase_if(t.active_buff_sprites, [&](const auto& entry) {
    if (entry.first.first != player) return false;
    commands.entity(entry.second).despawn_recursive();
    return true;
  });
  t.active_buff_slots.erase(player);
}

}  // namespace

std::string_view name(BuffAnimationState state) { return state == BuffAnimationState::Active ? "active" : "idle"; }

float row_x(float player_x, std::size_t slot, std::size_t shown) {
  // The first term is the offset of slot 0 from the player: half the row's width to the left. With
  // the player at x 100 and three shown it is -20, so slots 0, 1 and 2 stand at 80, 100 and 120; a
  // single sprite stands right on 100. The cast comes before the subtraction so that a count of 0
  // can't wrap round as an unsigned number.
  return (static_cast<float>(shown) - 1.0f) * kRowSpacing * -0.5f + player_x + static_cast<float>(slot) * kRowSpacing;
}

// Loads both animations whatever the flag says, so a later change of state finds its handles on
// the entity. The caller gets the id back and must add its own component (BuffSpriteOwner or
// ActiveBuffSprite) and the tracker entry.
engine::Entity spawn_buff_sprite(engine::Commands& commands, const engine::asset::AssetServer& server, std::string_view sprite,
                                 engine::Transform transform, bool active) {
  const std::string folder = "buffs/" + std::string(sprite);
  BuffTextureSet set;
  BuffAnimationClips clips;
  for (BuffAnimationState animation : kAnimations) {
    const std::string key(name(animation));
    // For the sprite "haste" and the idle state this gives "buffs/haste/idle.sheet.ron#texture"
    // and "#layout", while the clip comes from "buffs/haste/animation.clips.ron#idle": one sheet
    // per state, but one clip file for both.
    const std::string sheet = folder + "/" + key + ".sheet.ron#";
    set.textures[key] = server.load<engine::render::Image>(sheet + "texture");
    set.layouts[key] = server.load<engine::render::TextureAtlasLayout>(sheet + "layout");
    clips.clips[key] = server.load<engine::render::AnimationClip>(folder + "/animation.clips.ron#" + key);
  }
  const BuffAnimationState state = active ? BuffAnimationState::Active : BuffAnimationState::Idle;
  const std::string first(name(state));
  // Built before the spawn below, which moves the texture set away. No clip is started here;
  // update_animations does that from the state component.
  engine::render::Sprite picture =
      engine::render::Sprite::from_atlas(set.textures[first], engine::render::TextureAtlas{set.layouts[first], 0});
  return commands
      .spawn(engine::render::spatial(transform), std::move(picture), BuffSprite{}, state, std::move(clips), std::move(set),
             engine::render::AnimationPlayer{})
      .id();
}

// Compares the buffs lying available now with the sprites on record, spawning what is missing and
// despawning what is left over. A buff that was taken and one whose entity is gone are treated
// alike: neither gets into `present`.
void manage(engine::Commands commands, engine::ResMut<BuffSpriteTracker> tracker, engine::Res<engine::asset::AssetServer> server,
            std::optional<engine::Res<BuffDefinitions>> definitions,
            engine::Query<engine::Entity, const BuffDefId&, const engine::Transform&, const mechanics_core::buff::BuffState&,
                          engine::Without<BuffSprite>>
                buffs) {
  BuffSpriteTracker& t = *tracker;
  std::unordered_set<engine::Entity> present;
  for (auto [buff, def_id, transform, state] : buffs) {
    if (state != mechanics_core::buff::BuffState::Available) continue;
    // Comes before the checks that skip a buff, so that one with a sprite or a logged complaint
    // still counts as present in the two sweeps below.
    present.insert(buff);
    if (t.buff_sprites.contains(buff)) continue;
    const BuffDefinition* definition = definitions ? (*definitions)->find(def_id.value) : nullptr;
    if (definition == nullptr) {
      // insert() tells whether the buff is new to the set, so the message comes once and not every
      // frame. The definition is still looked up on each run, so the buff gets its sprite as soon
      // as one is found.
      if (t.reported.insert(buff).second) {
        logger.debug("Buff {:?} has no definition with id {}; not drawn", engine::debug(buff), def_id.value);
      }
      continue;
    }
    if (definition->sprite.empty()) continue;
    const engine::Transform at{{transform.translation.x, transform.translation.y, kGroundDepth}, transform.rotation,
                               engine::Vec3::splat(kGroundScale)};
    const engine::Entity sprite = spawn_buff_sprite(commands, *server, definition->sprite, at, false);
    commands.entity(sprite).insert(BuffSpriteOwner{buff});
    t.buff_sprites.insert_or_assign(buff, sprite);
    logger.debug("Created sprite for buff: {} (entity: {:?})", definition->name, engine::debug(buff));
  }
  std::erase_if(t.buff_sprites, [&](const auto& entry) {
    if (present.contains(entry.first)) return false;
    commands.entity(entry.second).despawn_recursive();
    logger.debug("Removed sprite for despawned buff: {:?}", engine::debug(entry.first));
    return true;
  });
  // Forgets complaints about buffs no longer available, which keeps the set from growing; a buff
  // that becomes available again may be logged once more.
  std::erase_if(t.reported, [&](engine::Entity buff) { return !present.contains(buff); });
}

// Copies the position of moved buffs alone, through the Changed filter. Depth is set afresh to the
// ground depth, and the sprite keeps the rotation and scale it got at its spawn.
// Without<BuffDefId> keeps the writable Transform query apart from the one being read.
void update(engine::Res<BuffSpriteTracker> tracker,
            engine::Query<engine::Entity, const engine::Transform&, engine::With<BuffDefId>, engine::Changed<engine::Transform>> buffs,
            engine::Query<engine::Transform&, engine::With<BuffSpriteOwner>, engine::Without<BuffDefId>> sprites) {
  for (auto [buff, transform] : buffs) {
    auto found = tracker->buff_sprites.find(buff);
    if (found == tracker->buff_sprites.end()) continue;
    if (auto sprite = sprites.get(found->second)) {
      (*sprite)->translation = {transform.translation.x, transform.translation.y, kGroundDepth};
    }
  }
}

void update_animations(
    engine::Query<const BuffAnimationState&, const BuffAnimationClips&, engine::render::AnimationPlayer&, engine::With<BuffSprite>>
        sprites) {
  for (auto [state, clips, player] : sprites) {
    auto clip = clips.clips.find(std::string(name(state)));
    // A clip already on the player is left to run on; start is for a new sprite or a changed
    // state.
    if (clip == clips.clips.end() || player.get().clip == clip->second) continue;
    engine::render::AnimationPlayer& p = *player;
    p.start(clip->second);
    p.speed = 1.0f;
    p.repeat = true;
  }
}

void handle_pickup_events(engine::Commands commands, engine::ResMut<BuffSpriteTracker> tracker,
                          engine::Res<engine::asset::AssetServer> server,
                          engine::EventReader<mechanics_core::buff::BuffPickupEvent> pickups,
                          std::optional<engine::Res<BuffDefinitions>> definitions,
                          engine::Query<engine::Entity, const Player&, const engine::Transform&> players) {
  BuffSpriteTracker& t = *tracker;
  for (const auto& pickup : pickups.read()) {
    const BuffDefinition* definition = definitions ? (*definitions)->find(pickup.def_id) : nullptr;
    if (definition == nullptr) {
      logger.debug("Buff pickup names no definition with id {}; not drawn", pickup.def_id);
      continue;
    }
    if (definition->sprite.empty()) continue;
    std::optional<engine::Entity> player;
    // Events name players by id, while the tracker goes by entity, so the id is resolved here. If
    // no player has it, the pickup is dropped and not tried again.
    for (auto [entity, id, transform] : players) {
      if (id.value == pickup.player_id) {
        player = entity;
        break;
      }
    }
    // A second pickup of a buff already shown keeps the present sprite and slot; a second entry
    // would leave the first sprite without a record.
    if (!player || t.active_buff_sprites.contains({*player, pickup.def_id})) continue;
    auto& row = t.active_buff_slots[*player];
    auto empty = std::find(row.begin(), row.end(), std::nullopt);
    // insert returns a fresh iterator, which is needed because growing the vector may invalidate
    // the old one. A row holding ids 7 and 9 takes id 4 at the end, in slot 2.
    if (empty == row.end()) empty = row.insert(row.end(), std::nullopt);
    *empty = pickup.def_id;
    const std::size_t slot = static_cast<std::size_t>(empty - row.begin());
    // The x and y are placeholders: update_active_buff_positions sets the place in the world from
    // the player and the slot.
    const engine::Transform above{{0.0f, 0.0f, kActiveDepth}, engine::Quat::identity(), engine::Vec3::splat(kActiveScale)};
    const engine::Entity sprite = spawn_buff_sprite(commands, *server, definition->sprite, above, true);
    commands.entity(sprite).insert(ActiveBuffSprite{*player, slot, pickup.def_id});
    t.active_buff_sprites.insert_or_assign({*player, pickup.def_id}, sprite);
    logger.debug("Created active buff effect {} on player {} in slot {}", definition->name, pickup.player_id, slot);
  }
}

void update_active_buff_positions(engine::Res<BuffSpriteTracker> tracker,
                                  engine::Query<const ActiveBuffSprite&, engine::Transform&, engine::Without<Player>> sprites,
                                  engine::Query<const engine::Transform&, engine::With<Player>> players) {
  for (auto [active, transform] : sprites) {
    auto player = players.get(active.player);
    if (!player) continue;
    std::size_t shown = 0;
    if (auto row = tracker->active_buff_slots.find(active.player); row != tracker->active_buff_slots.end()) {
      // Counts filled places, so the row is centred on what is really shown. With the player at
      // (100, 50) and two buffs, the sprites go to x 90 and 110, at y 120.
      shown = static_cast<std::size_t>(std::count_if(row->second.begin(), row->second.end(), [](const auto& s) { return s.has_value(); }));
    }
    const engine::Vec3& at = player->translation;
    transform->translation = {row_x(at.x, active.slot, shown), at.y + kRowHeight, kActiveDepth};
  }
}

void cleanup_expired_buffs(engine::Commands commands, engine::ResMut<BuffSpriteTracker> tracker,
                           engine::EventReader<mechanics_core::buff::BuffExpiredEvent> expiries,
                           engine::Query<engine::Entity, const Player&> players, engine::Query<ActiveBuffSprite&> sprites,
                           engine::RemovedComponents<Player> gone) {
  BuffSpriteTracker& t = *tracker;
  for (const auto& expiry : expiries.read()) {
    std::optional<engine::Entity> player;
    for (auto [entity, id] : players) {
      if (id.value == expiry.player_id) {
        player = entity;
        break;
      }
    }
    if (!player) continue;
    auto found = t.active_buff_sprites.find({*player, expiry.def_id});
    if (found == t.active_buff_sprites.end()) continue;
    // Copied out first, since the erase on the next line invalidates `found`.
    const engine::Entity removed = found->second;
    t.active_buff_sprites.erase(found);
    auto row = t.active_buff_slots.find(*player);
    if (row != t.active_buff_slots.end()) {
      auto slot = std::find(row->second.begin(), row->second.end(), std::optional<uint32_t>(expiry.def_id));
      if (slot != row->second.end()) slot->reset();
    }
    // The others close up, in the order of their places.
    std::vector<std::pair<std::size_t, engine::Entity>> others;
    // The expired entry is already out of the map, so this gathers just the player's remaining
    // sprites. The map has no useful order, hence the sort by old slot.
    for (const auto& [key, sprite] : t.active_buff_sprites) {
      if (key.first != *player) continue;
      if (auto active = sprites.get(sprite)) others.emplace_back(active->get().slot, sprite);
    }
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Renumbers the sprites without gaps, and the erase below closes the same gap in the row. If
    // id 9 ends in the row 7, 9, 4, the sprites in slots 0 and 2 get 0 and 1, and the row becomes
    // 7, 4, so slots and indices agree again.
    for (std::size_t i = 0; i < others.size(); ++i) (*sprites.get(others[i].second))->slot = i;
    if (row != t.active_buff_slots.end()) {
      std::erase_if(row->second, [](const auto& s) { return !s.has_value(); });
    }
    commands.entity(removed).despawn_recursive();
    logger.debug("Removed active buff sprite for expired buff {} from player {}", expiry.def_id, expiry.player_id);
  }
  // A player who is gone from this client (left the map, the view or the match) takes his row
  // with him; expiries for him could no longer find him.
  for (engine::Entity player : gone.read()) {
    // handle_pickup_events makes the row before it records a sprite, so a player without a row has
    // no sprites to remove.
    if (t.active_buff_slots.contains(player)) {
      logger.debug("Removed the active buff sprites of player entity {:?}, gone", engine::debug(player));
      forget_player(commands, t, player);
    }
  }
}

void cleanup_buff_sprites(engine::ResMut<BuffSpriteTracker> tracker) {
  logger.info("Clearing buff sprite tracker");
  *tracker = BuffSpriteTracker{};
}

void BuffRenderPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<BuffSpriteTracker>();
  app.add_event<mechanics_core::buff::BuffPickupEvent>();
  app.add_event<mechanics_core::buff::BuffExpiredEvent>();
  // The order matters: a pickup is recorded before expiries are read, so a buff that starts and
  // ends in one frame is still removed. Expiry runs after the positions are set, so the remaining
  // sprites close up on the next run.
  app.add_systems(engine::Update, engine::chain(manage, update, update_animations, handle_pickup_events,
                                                update_active_buff_positions, cleanup_expired_buffs)
                                      .run_if(engine::in_state(AppState::Connected)));
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup_buff_sprites);
}

}  // namespace game::render::buff
