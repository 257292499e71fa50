#pragma once
// Every animated picture of the game's actors, drawn from code: the files under assets/ that the
// sprite libraries load, and the review sheets under docs/.

#include <filesystem>
#include <vector>

#include "tools/sprites/sheets.hpp"

namespace tools::sprites {

// The players of both teams and the ghost of a dead player: "player/A", "player/B", "player/ghost".
std::vector<Character> players();
std::vector<File> player_sheets();

// The NPCs by their names, lower-cased with "_" for spaces: "npcs/elder_maren", "npcs/watchman_tarl".
std::vector<Character> npcs();

// The monsters, likewise: "monsters/slime", "monsters/dire_wolf", "monsters/sunstone_guardian".
std::vector<Character> monsters();

// The spells' projectiles: "spells/<sprite>" with the phases cast, move, hit and idle.
std::vector<PhasedFolder> spells();

// Every sheet and clip file of the characters above.
std::vector<File> character_sheets();

// The buffs: "buffs/<sprite>" with the phases idle (on the ground) and active (over a player).
std::vector<PhasedFolder> buffs();

// The 64 × 64 pictures: "spells/<sprite>/icon.png", "buffs/<sprite>/icon.png" and the items'
// pictures "items/icons/<item>.png" (on the ground and in the inventory).
std::vector<File> icons();
// The same pictures by name, for the review sheets.
std::vector<std::pair<std::string, image::Image>> icon_pictures();

// Every sheet and clip file of the spells and buffs.
std::vector<File> phased_sheets();

// Review pictures (for docs/): every state and direction of the characters, enlarged, and actors
// standing on the maps found below `assets`.
std::vector<File> review_sheets(const std::filesystem::path& assets);

}  // namespace tools::sprites
