#pragma once
// A small world for whole-match tests of the real server: a copy of the program in a folder of its
// own beside an `assets/` folder that holds the shipped spells, buffs and NPCs, the shipped items
// with the treasure (the Sunstone, id 4) always dropped, a single "Training Dummy" monster that
// stands still, cannot hurt anyone, dies at the first hit and carries a Sunstone, and one map
// "trial.tmx" of 16 × 16 tiles: team A's spawn at the west, team B's at the south-east, the
// dummy's point next to team A's spawn.
//
// Positions in world units (Tiled pixels × 1.85, the map centred on its origin, y up):
//   team A spawn (−296, 0), team B spawn (355.2, −355.2), dummy (−177.6, 0).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace server::testing {

class TestWorld {
 public:
  // Lays the world out below `root`, with the program found at `program` and the game's sources at
  // `source`.
  TestWorld(const std::filesystem::path& root, const std::filesystem::path& program, const std::filesystem::path& source)
      : root_(root) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "target" / "debug");
    program_ = root / "target" / "debug" / "server";
    std::error_code ec;
    fs::create_hard_link(program, program_, ec);
    if (ec) fs::copy_file(program, program_);

    const fs::path assets = root / "assets";
    const fs::path shipped = source / "assets";
    fs::create_directories(assets / "maps");
    // Copies, not links: the asset server reads nothing from outside its root.
    for (const char* kind : {"spells", "buffs", "npcs"}) fs::copy(shipped / kind, assets / kind, fs::copy_options::recursive);
    fs::copy(shipped / "maps" / "tilesets", assets / "maps" / "tilesets", fs::copy_options::recursive);

    fs::create_directories(assets / "items" / "definitions");
    for (const auto& entry : fs::directory_iterator(shipped / "items" / "definitions")) {
      std::string text = read(entry.path());
      if (entry.path().filename() == "sunstone.item.ron") replace(text, "drop_chance: 40.0", "drop_chance: 100.0");
      write(assets / "items" / "definitions" / entry.path().filename(), text);
    }

    fs::create_directories(assets / "monsters" / "training_dummy");
    write(assets / "monsters" / "training_dummy" / "definition.monster.ron", kDummy);
    write(assets / "maps" / "arena.world", kWorld);
    write(assets / "maps" / "trial.tmx", map());
  }

  const std::filesystem::path& program() const { return program_; }
  const std::filesystem::path& root() const { return root_; }

  static constexpr float kDummyX = -177.6f;
  static constexpr float kDummyY = 0.0f;

 private:
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
  static void replace(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }

  static std::string map() {
    std::string ground;
    for (int row = 0; row < 16; ++row) {
      for (int column = 0; column < 16; ++column) ground += column == 15 ? (row == 15 ? "1\n" : "1,\n") : "1,";
    }
    auto point = [](int id, const char* name, int x, int y, const char* property, int value, const char* type) {
      std::ostringstream o;
      o << "  <object id=\"" << id << "\" name=\"" << name << "\" x=\"" << x << "\" y=\"" << y << "\">\n"
        << "   <properties>\n    <property name=\"" << property << "\" type=\"" << type << "\" value=\"" << value
        << "\"/>\n   </properties>\n   <point/>\n  </object>\n";
      return o.str();
    };
    std::ostringstream tmx;
    tmx << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" width="16" height="16" tilewidth="32" tileheight="32" infinite="0" nextlayerid="8" nextobjectid="20">
 <properties>
  <property name="lvl_range" value="1-2"/>
  <property name="title" value="Trial Grounds"/>
 </properties>
 <tileset firstgid="1" source="tilesets/terrain.tsx"/>
 <layer id="1" name="ground" width="16" height="16">
  <data encoding="csv">
)" << ground
        << R"(</data>
 </layer>
 <objectgroup id="2" name="Walls">
  <object id="1" name="wall" x="0" y="0" width="512" height="16"/>
  <object id="2" name="wall" x="0" y="496" width="512" height="16"/>
  <object id="3" name="wall" x="0" y="16" width="16" height="480"/>
  <object id="4" name="wall" x="496" y="16" width="16" height="480"/>
 </objectgroup>
 <objectgroup id="3" name="Spawns">
)" << point(5, "spawn", 96, 256, "team", 0, "int")
        << point(6, "spawn", 448, 448, "team", 1, "int") << R"( </objectgroup>
 <objectgroup id="4" name="Monsters">
)" << point(7, "monster", 160, 256, "id", 0, "int")
        << R"( </objectgroup>
</map>
)";
    return tmx.str();
  }

  static constexpr const char* kWorld = R"({
    "maps": [
        {
            "fileName": "trial.tmx",
            "height": 512,
            "width": 512,
            "x": 0,
            "y": 0
        }
    ],
    "onlyShowAdjacentMaps": false,
    "type": "world"
}
)";

  static constexpr const char* kDummy = R"(// Stands still, hurts nobody, dies at the first hit and always carries the round's treasure.
MonsterDefinition(
    id: 0,
    name: "Training Dummy",
    xp: 10,
    level: 1,
    health: Pool(current: 1, regen: 0, max: 1),
    stamina: Pool(current: 10, regen: 0, max: 10),
    mana: Pool(current: 0, regen: 0, max: 0),
    stats: Stats(
        physical_attack: 0,
        physical_defense: 0,
        magical_attack: 0,
        magical_defense: 0,
        cast_time: 100,
        cooldown_reduction: 0,
        crit_chance: 0,
        evasion: 0,
        attack_speed: 1,
        speed: 0,
    ),
    aggro_range: 1.0,
    size: (16.0, 6.0),
    spell_ids: [],
    item_ids: [4],
)
)";

  std::filesystem::path root_;
  std::filesystem::path program_;
};

}  // namespace server::testing
