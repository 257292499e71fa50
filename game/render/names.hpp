#pragma once
// The character folder of a monster or NPC named in its definition: the name lower-cased as
// Unicode text, with each space written "_" ("Dire Wolf" → "dire_wolf", below "monsters").

#include <string>
#include <string_view>

namespace game::render {

std::string character_folder(std::string_view name);

}  // namespace game::render
