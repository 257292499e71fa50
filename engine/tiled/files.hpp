#pragma once
// File access shared by the world and map readers.

#include "engine/tiled/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::tiled {

// The whole file; the error reads "<path>: cannot read file (<reason>)".
Result<std::string> read_text_file(const std::filesystem::path& path);

// Why a path written in a Tiled file may not be followed: it is empty, absolute, or, once
// normalised, leads out of `root`, the folder the files of the game must stay in ("../tilesets/a.tsx"
// from a map in a sibling folder stays inside). `folder` is the folder of the file that names the
// path; without a root, that folder is the root. Nothing when the path stays inside. Looks at the
// text only; it never touches the file system.
std::optional<std::string_view> unsafe_relative_path(std::string_view path, const std::filesystem::path& folder = {},
                                                     const std::filesystem::path& root = {});

}  // namespace engine::tiled
