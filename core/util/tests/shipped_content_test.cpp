// The content that ships under assets/: every definition file reads, the ids of each kind run
// 0..n-1, the records point at each other correctly, and the numbers suit a fresh player.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/buff/definition.hpp"
#include "core/item/definition.hpp"
#include "core/monster/definition.hpp"
#include "core/npc/definition.hpp"
#include "core/spell/definition.hpp"
#include "core/util/definitions.hpp"

namespace {

namespace fs = std::filesystem;
using namespace mechanics_core;

const fs::path kAssets = fs::path{TOVRIN_SOURCE_DIR} / "assets";

std::string read_file(const fs::path& path) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened comes back as
  // empty text, not as an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The definition files of a kind, in name order: one per directory, or every file with the ending.
std::vector<fs::path> files_of(const fs::path& listing, std::string_view per_directory, std::string_view ending) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(listing)) {
    // A non-empty `per_directory` selects the layout, and `ending` is then ignored. A directory
    // without its definition file is passed over silently. Unlike the load step, this check also
    // accepts a link to a directory.
    if (!per_directory.empty() && entry.is_directory() && fs::exists(entry.path() / per_directory)) {
      files.push_back(entry.path() / per_directory);
    } else if (per_directory.empty() && entry.path().filename().native().ends_with(ending)) {
      files.push_back(entry.path());
    }
  }
  // Sorting makes the order repeatable, and since sort_by_id is stable, records with equal ids
  // stay in path order.
  std::sort(files.begin(), files.end());
  return files;
}

// Reads each file, sorts the records by id and checks that every id equals its position; the tests
// below rely on this when they index by id. `read` must return a variant of LoadError and
// Definition. A file that fails is reported and skipped, so one run names all bad files. It can
// also leave a gap: if id 1 of 0, 1, 2 is lost, position 1 holds id 2 and a mismatch is reported
// too.
template <class Definition, class Read>
std::vector<Definition> read_all(const std::vector<fs::path>& files, Read read) {
  std::vector<Definition> records;
  for (const fs::path& file : files) {
    auto result = read(read_file(file));
    if (const auto* error = std::get_if<engine::asset::LoadError>(&result)) {
      ADD_FAILURE() << file << ": " << error->reason;
      continue;
    }
    records.push_back(std::get<Definition>(std::move(result)));
  }
  util::sort_by_id(records);
  // The streamed part is evaluated only on failure. An empty file list has no mismatches, so
  // front() is not reached for it.
  EXPECT_EQ(util::id_mismatches(records), std::vector<util::IdMismatch>{}) << files.front().parent_path();
  return records;
}

class ShippedContent : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the files are read a single time. Failures
  // recorded here do not stop the tests, which then run on whatever records were read.
  static void SetUpTestSuite() {
    spells = read_all<spell::SpellDefinition>(files_of(kAssets / "spells", "definition.spell.ron", ""),
                                              spell::read_spell_definition);
    buffs = read_all<buff::BuffDefinition>(files_of(kAssets / "buffs", "definition.buff.ron", ""),
                                           buff::read_buff_definition);
    monsters = read_all<monster::MonsterDefinition>(files_of(kAssets / "monsters", "definition.monster.ron", ""),
                                                    monster::read_monster_definition);
    items = read_all<item::ItemDefinition>(files_of(kAssets / "items/definitions", "", ".item.ron"),
                                           item::read_item_definition);
    npcs = read_all<npc::NpcDefinition>(files_of(kAssets / "npcs/definitions", "", ".npc.ron"),
                                        npc::read_npc_definition);
  }

  // Static because SetUpTestSuite is static and gtest makes a new fixture object for each test.
  // The tests share these lists and must not change them.
  static inline std::vector<spell::SpellDefinition> spells;
  static inline std::vector<buff::BuffDefinition> buffs;
  static inline std::vector<monster::MonsterDefinition> monsters;
  static inline std::vector<item::ItemDefinition> items;
  static inline std::vector<npc::NpcDefinition> npcs;
};

TEST_F(ShippedContent, HasEnoughOfEveryKind) {
  // These minimums also give the loops in the other tests something to check, as a loop over an
  // empty list would pass.
  EXPECT_GE(spells.size(), 4u);
  EXPECT_GE(buffs.size(), 3u);
  EXPECT_GE(items.size(), 6u);
  EXPECT_GE(monsters.size(), 3u);
  EXPECT_GE(npcs.size(), 2u);
}

TEST_F(ShippedContent, SpellArtAndSoundsAreFoundByTheLowerCasedName) {
  for (const auto& spell : spells) {
    std::string lower = spell.name;
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold. Only letter case changes; spaces and punctuation must already match in
    // the sprite.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(spell.sprite, lower);
  }
}

TEST_F(ShippedContent, BuffArtLivesInTheBuffsOwnDirectory) {
  for (const auto& buff : buffs) EXPECT_TRUE(fs::is_directory(kAssets / "buffs" / buff.sprite)) << buff.sprite;
}

TEST_F(ShippedContent, ItemsHoldTheCoinTheTreasureAndAPotionForEachPool) {
  // Stops the test before items[0] is read from an empty list.
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].effects.size(), 0u) << "id 0 is the coin";
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const auto& i) { return i.kind == item::ItemKind::Treasure; }));
  for (common::PoolKind pool : {common::PoolKind::Health, common::PoolKind::Mana, common::PoolKind::Stamina}) {
    const bool healed = std::any_of(items.begin(), items.end(), [&](const item::ItemDefinition& i) {
      return i.kind == item::ItemKind::Consumable &&
             std::any_of(i.effects.begin(), i.effects.end(), [&](const item::ItemEffect& e) {
               // get_if gives null for effects of another kind, so the pool is compared only for a
               // Heal. One item with several Heal effects may serve more than one pool.
               const auto* heal = e.kind.get_if<item::item_effect_kind::Heal>();
               return heal != nullptr && heal->value == pool && e.value > 0.0f;
             });
    });
    EXPECT_TRUE(healed) << engine::reflect::variant_name(pool);
  }
}

TEST_F(ShippedContent, MonstersKnowExistingSpellsAndCarryExistingItems) {
  ASSERT_FALSE(monsters.empty());
  for (const auto& m : monsters) {
    // Comparing with the size is enough because ids run from 0 without gaps: with four spells, 0
    // to 3 pass and 4 fails.
    for (uint32_t id : m.spell_ids) EXPECT_LT(id, spells.size()) << m.name;
    for (uint32_t id : m.item_ids) EXPECT_LT(id, items.size()) << m.name;
  }
  // The treasure must be able to drop: some monster carries it and its drop chance is real.
  bool treasure_can_drop = false;
  for (const auto& m : monsters) {
    for (uint32_t id : m.item_ids) {
      // The range check is needed again, since a failed EXPECT_LT above does not end the test and
      // a bad id would still reach this index. A drop chance of exactly 10 is accepted.
      if (id < items.size() && items[id].kind == item::ItemKind::Treasure && items[id].drop_chance >= 10.0f) {
        treasure_can_drop = true;
      }
    }
  }
  EXPECT_TRUE(treasure_can_drop);
}

// A fresh player (level 1, every attribute 20) has physical attack 70, physical defense 90,
// magical attack 70, magical defense 86, crit chance 46 and health 400. Melee deals attack + 25
// (twice that on a critical hit) minus half the target's physical defense.
TEST_F(ShippedContent, AFreshPlayerNeitherOneShotsAMonsterNorCannotHurtIt) {
  constexpr uint32_t kMelee = 70 + 25;
  constexpr uint32_t kPlayerDefense = 90;
  constexpr uint32_t kPlayerHealth = 400;
  for (const auto& m : monsters) {
    // Halving drops the fraction, so a defense of 25 counts as 12. For a defense of 20 the half is
    // 10: the first check compares 95 with 20, and the second needs health above 190 - 10 = 180.
    const uint32_t half_defense = m.stats.physical_defense / 2;
    EXPECT_GT(kMelee, half_defense + 10) << m.name << " shrugs off a fresh player's blows";
    // The subtraction is unsigned and would wrap for a half above 190. The check before it passes
    // only up to 84, so a monster that meets it stays well clear of that.
    EXPECT_LT(2 * kMelee - half_defense, m.health.max) << m.name << " dies to one critical blow";
    // The player's halved defense is added to the health instead of being taken from the attack,
    // which avoids an unsigned subtraction. The limit is 400 + 45 = 445, so an attack of 434
    // passes and 435 fails.
    EXPECT_LT(m.stats.physical_attack + 10, kPlayerHealth + kPlayerDefense / 2) << m.name << " one-shots a player";
  }
}

TEST_F(ShippedContent, NpcsHaveASize) {
  // Both parts must be strictly positive, so a zero in either one fails, and the message names the
  // record.
  for (const auto& n : npcs) EXPECT_TRUE(n.size.first > 0.0f && n.size.second > 0.0f) << n.name;
}

}  // namespace
