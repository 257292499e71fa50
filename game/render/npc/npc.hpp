#pragma once
// The NPC renderer: every NPC replicated into the own player's map drawn as a character of
// "npcs/<name>" (lower-cased, spaces as "_"), scale 2.0, facing down, standing idle or walking as
// its state says. Sprites are tied to NPCs by id through NpcSpriteTracker; an NPC no longer present
// loses its sprite in the same frame. Both systems run only while AppState is Connected.

#include <cstdint>
#include <unordered_map>

#include "core/npc/components.hpp"
#include "directional_sprites/components.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

namespace game::render::npc {

using directional_sprites::components::CharacterState;

inline constexpr float kNpcScale = 2.0f;

struct NpcSpriteTracker {
  std::unordered_map<uint64_t, engine::Entity> sprites;  // NPC id → sprite
};

// On an NPC's sprite: the NPC's id.
struct NpcOwner {
  uint64_t id = 0;
};

// The second state walks; the others stand.
CharacterState character_state_from_npc_state(mechanics_core::npc::NpcState state);

void manage(engine::Commands commands, engine::ResMut<NpcSpriteTracker> tracker,
            engine::Query<const mechanics_core::npc::Npc&, const engine::Transform&, const mechanics_core::npc::NpcName&> npcs);

void update(engine::Query<const mechanics_core::npc::Npc&, const engine::Transform&, const mechanics_core::npc::NpcState&> npcs,
            engine::Query<const NpcOwner&, engine::Transform&, CharacterState&> sprites);

// On entering Disconnecting: empties the tracker (despawns nothing).
void cleanup_npc_sprites(engine::ResMut<NpcSpriteTracker> tracker);

struct NpcRenderPlugin {
  void build(engine::App& app);
};

}  // namespace game::render::npc
