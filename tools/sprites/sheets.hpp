#pragma once
// The files of an animated sprite folder as the game's sprite loaders read them: one sheet
// picture and its description ("<name>.sheet.ron") per state or phase, and the clips
// ("animation.clips.ron") that step through their frames.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/image/image.hpp"

namespace tools::sprites {

struct File {
  std::string path;   // relative to the asset root
  std::string bytes;
};

struct Clip {
  std::string name;
  std::vector<int> frames;  // frames of the sheet of the clip's own state or phase
  double frame_seconds = 0.1;
};

// A sheet of equal frames laid out row by row from the top left, `columns` to a row.
struct Sheet {
  int tile_width = 0, tile_height = 0, columns = 0, rows = 0;
  image::Image picture;
};

Sheet assemble(const std::vector<image::Image>& frames, int columns);

std::string sheet_ron(std::string_view image_file, const Sheet& sheet);
std::string clips_ron(const std::vector<Clip>& clips);

// The eight facing directions, in the game's order, with their names and facing angles in
// degrees (0 faces right, 90 up).
struct Direction {
  std::string_view name;
  double degrees;
};
inline constexpr Direction kDirections[8] = {{"up", 90},    {"upright", 45},  {"right", 0},  {"downright", -45},
                                             {"down", -90}, {"downleft", -135}, {"left", 180}, {"upleft", 135}};

inline constexpr std::string_view kCharacterStates[4] = {"idle", "move", "attack", "faint"};
inline constexpr std::string_view kProjectilePhases[4] = {"cast", "move", "hit", "idle"};

// What a character generator gives for each state: its frame count and timing.
struct StateTiming {
  int frames = 1;
  double frame_seconds = 0.1;
};

// An eight-direction character: four sheets (idle, move, attack, faint) of 8 rows, one per
// direction in the order above, and as many columns as the state has frames, and the 32 clips.
struct Character {
  std::string folder;  // below the asset root, e.g. "player/A"
  StateTiming timing[4];
  std::function<image::Image(int state, int direction, int frame)> draw;
};

std::vector<File> character_files(const Character& character);

// A folder of phases without directions: a projectile ("spells/<sprite>": cast, move, hit, idle)
// or a buff ("buffs/<sprite>": idle, active). Each phase is a sheet of one row of its frames
// ("<phase>.png", "<phase>.sheet.ron"); the clips file holds one clip per phase, named after it.
struct Phase {
  std::string name;
  int frames = 1;
  double frame_seconds = 0.1;
  std::function<image::Image(int frame)> draw;
};

struct PhasedFolder {
  std::string folder;
  std::vector<Phase> phases;
};

std::vector<File> phased_files(const PhasedFolder& folder);

// A review picture of phased folders: one row each, every phase's frames enlarged `factor` times.
image::Image phased_review(const std::vector<PhasedFolder>& folders, int factor, palette::Rgba ground);

// A review picture of characters: for each, one row per direction with every frame of every
// state, enlarged `factor` times, over the ground tiles' colours.
image::Image character_review(const std::vector<Character>& characters, int factor);

}  // namespace tools::sprites
