#pragma once
// Leaving a match: on entering AppState::Disconnecting the game objects the client still holds
// are despawned with their children: every player, monster, NPC, spell, item and ground buff,
// whether a copy of the server's or of the practice world's own simulation.

#include "core/buff/components.hpp"
#include "core/item/components.hpp"
#include "core/monster/components.hpp"
#include "core/npc/components.hpp"
#include "core/player/components.hpp"
#include "core/spell/components.hpp"
#include "engine/ecs/ecs.hpp"

namespace game::render {

void cleanup_game_entities(
    engine::Query<engine::Entity,
                  engine::Or<engine::With<mechanics_core::player::Player>, engine::With<mechanics_core::monster::Monster>,
                             engine::With<mechanics_core::npc::Npc>, engine::With<mechanics_core::spell::Spell>,
                             engine::With<mechanics_core::item::Item>, engine::With<mechanics_core::buff::Buff>>>
        game_entities,
    engine::Commands commands);

}  // namespace game::render
