#include "core/util/paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mechanics_core::util::ExecutablePathQuery;

ExecutablePathQuery reports(std::optional<fs::path> exe) {
  return [exe] { return exe; };
}

struct Layout {
  const char* executable;  // nullptr: the operating system cannot tell
  const char* resources;
  const char* assets;
  const char* maps;
};

class ResourcePaths : public testing::TestWithParam<Layout> {};

TEST_P(ResourcePaths, FollowTheLayoutRules) {
  const Layout& c = GetParam();
  const ExecutablePathQuery query = reports(c.executable ? std::optional<fs::path>{c.executable} : std::nullopt);
  EXPECT_EQ(mechanics_core::util::get_resources_path(query).native(), c.resources);
  EXPECT_EQ(mechanics_core::util::get_assets_path(query), c.assets);
  EXPECT_EQ(mechanics_core::util::get_maps_path(query), c.maps);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResourcePaths,
    testing::Values(
        // Application bundle, with or without a Resources directory on disk.
        Layout{"/Apps/Tovrin.app/Contents/MacOS/game", "/Apps/Tovrin.app/Contents/Resources",
               "/Apps/Tovrin.app/Contents/Resources/assets", "/Apps/Tovrin.app/Contents/Resources/assets/maps"},
        // Development tree.
        Layout{"/src/tovrin/target/debug/server", "/src/tovrin", "/src/tovrin/assets", "/src/tovrin/assets/maps"},
        Layout{"/src/tovrin/target/release/game", "/src/tovrin", "/src/tovrin/assets", "/src/tovrin/assets/maps"},
        Layout{"/src/tovrin/crates/game/game", "/src/tovrin", "/src/tovrin/assets", "/src/tovrin/assets/maps"},
        // A development tree at the filesystem root.
        Layout{"/target/debug/server", "/", "/assets", "/assets/maps"},
        // Not covered by the development rule: the program's own directory.
        Layout{"/src/tovrin/target/debug/examples/demo", "/src/tovrin/target/debug/examples",
               "/src/tovrin/target/debug/examples/assets", "/src/tovrin/target/debug/examples/assets/maps"},
        Layout{"/src/tovrin/target/x86_64-unknown-linux-gnu/release/server",
               "/src/tovrin/target/x86_64-unknown-linux-gnu/release",
               "/src/tovrin/target/x86_64-unknown-linux-gnu/release/assets",
               "/src/tovrin/target/x86_64-unknown-linux-gnu/release/assets/maps"},
        Layout{"/src/tovrin/build/debug/server", "/src/tovrin/build/debug", "/src/tovrin/build/debug/assets",
               "/src/tovrin/build/debug/assets/maps"},
        Layout{"/src/tovrin/Target/debug/server", "/src/tovrin/Target/debug", "/src/tovrin/Target/debug/assets",
               "/src/tovrin/Target/debug/assets/maps"},
        Layout{"/src/tovrin/crates/games/game", "/src/tovrin/crates/games", "/src/tovrin/crates/games/assets",
               "/src/tovrin/crates/games/assets/maps"},
        // Names match exactly: letter case and extra characters count.
        Layout{"/Apps/Tovrin.app/Contents/macos/game", "/Apps/Tovrin.app/Contents/macos",
               "/Apps/Tovrin.app/Contents/macos/assets", "/Apps/Tovrin.app/Contents/macos/assets/maps"},
        Layout{"/Apps/Tovrin.app/Contents/MacOS2/game", "/Apps/Tovrin.app/Contents/MacOS2",
               "/Apps/Tovrin.app/Contents/MacOS2/assets", "/Apps/Tovrin.app/Contents/MacOS2/assets/maps"},
        // An executable directly below the root.
        Layout{"/server", "/", "/assets", "/assets/maps"},
        // The operating system cannot tell, or the path has no parent.
        Layout{nullptr, ".", "./assets", "./assets/maps"},
        Layout{"/", ".", "./assets", "./assets/maps"},
        Layout{"", ".", "./assets", "./assets/maps"},
        // Invalid UTF-8 in a directory name becomes U+FFFD in the texts, not in the path.
        Layout{"/opt/t\xFFr/server", "/opt/t\xFFr", "/opt/t\xEF\xBF\xBDr/assets", "/opt/t\xEF\xBF\xBDr/assets/maps"}));

TEST(ResourcePaths, AskTheOperatingSystemAnewOnEveryRule) {
  int asked = 0;
  const ExecutablePathQuery counting = [&asked]() -> std::optional<fs::path> {
    ++asked;
    return fs::path{"/opt/tovrin/server"};
  };
  EXPECT_EQ(mechanics_core::util::get_resources_path(counting), fs::path{"/opt/tovrin"});
  EXPECT_EQ(asked, 3);  // bundle, development tree, plain directory
}

TEST(ResourcePaths, TheRunningTestFindsItsOwnDirectory) {
  const std::optional<fs::path> exe = mechanics_core::util::current_executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(mechanics_core::util::get_assets_path(), (mechanics_core::util::get_resources_path() / "assets").native());
}

}  // namespace
