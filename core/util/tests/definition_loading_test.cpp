// Which entries of a listing directory the load step requests, for both layouts.

#include "core/util/definition_loading.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mechanics_core::util::Layout;
using mechanics_core::util::loading_detail::definition_paths;

// Holds just the constants that definition_paths reads for this layout. The asset path has two
// slots, filled with the directory's name and then the word.
struct PerRecordKind {
  static constexpr std::string_view word = "spell";
  static constexpr Layout layout = Layout::PerRecordDirectories;
  static constexpr std::string_view asset_path = "spells/{}/definition.{}.ron";
};

// The single slot takes the whole file name, ending included, so the word serves only to build the
// suffix ".item.ron".
struct FlatKind {
  static constexpr std::string_view word = "item";
  static constexpr Layout layout = Layout::FlatDirectory;
  static constexpr std::string_view asset_path = "items/definitions/{}";
};

class Listing : public testing::Test {
 protected:
  // The process id keeps test processes running at the same time apart. Ids get reused, so
  // leftovers of an earlier run are removed before the directory is made.
  Listing() : dir_(fs::temp_directory_path() / ("definition_listing_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Listing() override { fs::remove_all(dir_); }

  void file(const fs::path& relative) {
    fs::create_directories((dir_ / relative).parent_path());
    // The content does not matter here: definition_paths looks at names and entry types and opens
    // no definition file.
    std::ofstream(dir_ / relative) << "()";
  }
  template <class Kind>
  std::vector<std::string> sorted_paths() {
    // Directory iteration has no specified order, so the paths are sorted to make the comparisons
    // stable.
    std::vector<std::string> paths = definition_paths<Kind>(dir_);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  fs::path dir_;
};

TEST_F(Listing, PerRecordDirectoriesNeedTheirDefinitionFile) {
  file("fireball/definition.spell.ron");
  fs::create_directories(dir_ / "empty");                 // no definition file
  file("shield/definition.buff.ron");                     // another kind's file
  file("loose.spell.ron");                                // not a directory
  fs::create_directory_symlink(dir_ / "fireball", dir_ / "linked");  // a link to a directory is not one
  fs::create_directories(dir_ / "alias");
  fs::create_symlink(dir_ / "fireball/definition.spell.ron", dir_ / "alias/definition.spell.ron");  // followed
  fs::create_directories(dir_ / "dangling");
  // The existence check follows links, so a link without a target counts as a missing definition
  // file and the directory is skipped.
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling/definition.spell.ron");
  file("t\xFFr/definition.spell.ron");  // the name turns into text with U+FFFD

  EXPECT_EQ(sorted_paths<PerRecordKind>(),
            (std::vector<std::string>{"spells/alias/definition.spell.ron", "spells/fireball/definition.spell.ron",
                                      "spells/t\xEF\xBF\xBDr/definition.spell.ron"}));
}

TEST_F(Listing, FlatDirectoriesTakeEveryNameWithTheKindsEnding) {
  file("potion.item.ron");
  file(".item.ron");                                  // the ending alone
  fs::create_directories(dir_ / "folder.item.ron");   // requested too: no test of the entry's type
  file("potion.item.ron.bak");
  file("potion.ITEM.ron");
  // The suffix begins with a dot, which this name lacks, while ".item.ron" above consists of
  // exactly the suffix and matches.
  file("item.ron");
  file("maren.npc.ron");
  // The literal is split because a hex escape takes in every hex digit that follows, and "bad"
  // consists of hex digits. A replaced byte would make the request name a different file, so the
  // flat layout skips such names.
  file("\xFF" "bad.item.ron");                          // not UTF-8: passed over

  EXPECT_EQ(sorted_paths<FlatKind>(),
            (std::vector<std::string>{"items/definitions/.item.ron", "items/definitions/folder.item.ron",
                                      "items/definitions/potion.item.ron"}));
}

TEST_F(Listing, AMissingDirectoryListsNothing) {
  // Opening the listing now fails, which definition_paths turns into an empty result instead of an
  // exception. The destructor's second remove_all simply finds nothing to remove.
  fs::remove_all(dir_);
  EXPECT_TRUE(definition_paths<PerRecordKind>(dir_).empty());
  EXPECT_TRUE(definition_paths<FlatKind>(dir_).empty());
}

}  // namespace
