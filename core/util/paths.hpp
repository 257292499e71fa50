#pragma once
// Where the program's data lives, found from where the program itself lies:
//
//   X/MacOS/exe                          -> X/Resources      (application bundle)
//   R/target/debug/exe, R/target/release/exe, R/crates/game/exe -> R   (development tree)
//   D/exe                                -> D                (plain directory)
//   executable path unknown              -> .
//
// The asset root is the resources path joined with "assets", the maps directory the resources
// path joined with "assets/maps". Nothing is cached and nothing checks that the directories exist.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mechanics_core::util {

// Asks for the running executable's path, exactly as the operating system reports it (not
// canonicalised); nothing when it cannot be learned.
using ExecutablePathQuery = std::function<std::optional<std::filesystem::path>()>;

// The operating system's answer for this process.
std::optional<std::filesystem::path> current_executable_path();

std::filesystem::path get_resources_path();
std::string get_assets_path();
std::string get_maps_path();

// The same rules with another source of the executable's path; each rule asks it anew.
std::filesystem::path get_resources_path(const ExecutablePathQuery& executable_path);
std::string get_assets_path(const ExecutablePathQuery& executable_path);
std::string get_maps_path(const ExecutablePathQuery& executable_path);

}  // namespace mechanics_core::util
