#pragma once
// Staged scenes of a match for pictures and benchmarks: the client in AppState Connected without a
// server, with replicated-looking players placed by hand on the first map.
//
//   match           both teams in several states and facings, a ghost, the own player in the middle
//   character-sheet one character of team A in every state (rows) and facing (columns)
//   tree-tops       the own player under the forest's tree tops
//   debug-overlay   no players: game/main/debug_scene.hpp stages the developer overlay's scene
//   combat, effects, creatures, busy-match
//                   the second half of the drawn world: game/main/staged_world.hpp
//   hud             the match with the own player's HUD: pools, four spells (one cooling, one short
//                   of mana), three buffs, an inventory with the treasure and four items, three mates
//   hud-stats       the same with the stats window open
//   hud-spell-tooltip, hud-buff-tooltip, hud-item-tooltip
//                   the same with the pointer over a spell slot, a buff or an item
//   hud-learn       the spell learning window, the pointer over a spell to learn
//   hud-chat        the chat with lines of both channels and the team line being written
//   hud-quick-menu  the in-match quick menu, the pointer over Resume
//   hud-dead        the own player felled: the kill feed and the countdown to the respawn
// In every hud scene each player has a name tag and a health bar.

#include <optional>
#include <string>
#include <string_view>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"

namespace game::staged {

bool is_staged_scene(std::string_view name);

// Enters the match and places the scene's players (call once the client has reached the menu).
void stage(engine::World& world, std::string_view scene);

// Once the scene has settled: what it sets up last (the mates' reports arrive in the match, the stats
// window opens) and the named GUI item the pointer is to rest on, if any.
std::optional<std::string> finish(engine::World& world, std::string_view scene);

// Whether everything the scene shows has arrived: the map's layers are built and no character
// sprite is still waiting for its pictures.
bool settled(engine::World& world);

}  // namespace game::staged
