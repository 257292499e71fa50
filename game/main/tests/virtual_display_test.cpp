// The virtual display of the tests waits for an Xvfb that is slow to start, as on a busy machine.

#include "game/main/tests/virtual_display.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace game::testing {
namespace {

// The Xvfb that PATH names, or nothing.
std::filesystem::path real_xvfb() {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / "Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

TEST(VirtualDisplay, WaitsForAnXvfbThatTakesSixteenSecondsToStart) {
  const std::filesystem::path xvfb = real_xvfb();
  ASSERT_FALSE(xvfb.empty()) << "no Xvfb on the PATH";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("slow-xvfb-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    std::ofstream script(folder / "Xvfb");
    script << "#!/bin/sh\nsleep 16\nexec " << xvfb.string() << " \"$@\"\n";
  }
  std::filesystem::permissions(folder / "Xvfb", std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (folder.string() + ":" + path).c_str(), 1);
  {
    VirtualDisplay display;
    EXPECT_TRUE(display.ok());
  }
  setenv("PATH", path.c_str(), 1);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace game::testing
