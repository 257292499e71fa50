/*
 * Gives each NPC id one character sprite and keeps it in step with the NPC. In each frame manage
 * compares the NPCs present with the tracker, making sprites for new ids and despawning those
 * whose id was not met. After it, update copies place and activity onto the sprites. The two sides
 * are joined by NPC id, through NpcOwner on the sprite, not by entity.
 */
#include "game/render/npc/npc.hpp"

#include <algorithm>
#include <vector>

#include "core/state/app_state.hpp"
#include "directional_sprites/plugin.hpp"
#include "engine/log/log.hpp"
#include "game/render/names.hpp"

namespace game::render::npc {

namespace {
inline constexpr engine::log::Logger logger{"game::render::npc"};

using mechanics_core::npc::Npc;
using mechanics_core::npc::NpcName;
using mechanics_core::npc::NpcState;

}  // namespace

CharacterState character_state_from_npc_state(NpcState state) {
  return static_cast<uint8_t>(state) == 1 ? CharacterState::Move : CharacterState::Idle;
}

void manage(engine::Commands commands, engine::ResMut<NpcSpriteTracker> tracker,
            engine::Query<const Npc&, const engine::Transform&, const NpcName&> npcs) {
  NpcSpriteTracker& t = *tracker;
  std::vector<uint64_t> seen;
  for (auto [npc, transform, name] : npcs) {
    seen.push_back(npc.value);
    if (t.sprites.contains(npc.value)) continue;
    engine::Transform at = transform;
    // Only the scale is replaced: rotation and depth come from the NPC's own transform. Since
    // update writes just x and y, the sprite keeps the depth it was made with.
    at.scale = engine::Vec3::splat(kNpcScale);
    const engine::Entity sprite = directional_sprites::plugin::spawn_directional_sprite(
        commands, "npcs", character_folder(name.value), at, CharacterState::Idle,
        directional_sprites::components::FacingDirection::Down);
    commands.entity(sprite).insert(NpcOwner{npc.value});
    t.sprites.insert_or_assign(npc.value, sprite);
    logger.debug("Created sprite for npc ID: {} with character: {}", npc.value, name.value);
  }
  // Whatever is tracked but was not met in the loop above has gone. With no NPCs at all, seen is
  // empty and every sprite is removed.
  std::erase_if(t.sprites, [&](const auto& entry) {
    if (std::find(seen.begin(), seen.end(), entry.first) != seen.end()) return false;
    commands.entity(entry.second).despawn_recursive();
    logger.info("Removed sprite for npc ID: {}", entry.first);
    return true;
  });
}

void update(engine::Query<const Npc&, const engine::Transform&, const NpcState&> npcs,
            engine::Query<const NpcOwner&, engine::Transform&, CharacterState&> sprites) {
  struct Seen {
    uint64_t id;
    engine::Vec3 at;
    NpcState state;
  };
  std::vector<Seen> list;
  for (auto [npc, transform, state] : npcs) list.push_back({npc.value, transform.translation, state});
  for (auto [owner, transform, state] : sprites) {
    // If two NPCs shared an id, the first in query order would place the sprite, matching manage,
    // which makes one sprite per id.
    auto found = std::find_if(list.begin(), list.end(), [&](const Seen& s) { return s.id == owner.id; });
    if (found == list.end()) continue;
    transform->translation.x = found->at.x;
    transform->translation.y = found->at.y;
    // Written every frame, as the NPC's state may say.
    *state = character_state_from_npc_state(found->state);
  }
}

void cleanup_npc_sprites(engine::ResMut<NpcSpriteTracker> tracker) {
  logger.info("Clearing npc sprite tracker");
  *tracker = NpcSpriteTracker{};
}

void NpcRenderPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<NpcSpriteTracker>();
  app.add_systems(engine::Update, engine::chain(manage, update).run_if(engine::in_state(AppState::Connected)));
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup_npc_sprites);
}

}  // namespace game::render::npc
