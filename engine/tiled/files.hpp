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

// Why a path written in a Tiled file may not be followed: it is empty, absolute, or climbs out
// of the folder of the file that names it with "..". Nothing when it stays inside. Looks at the
// text only; it never touches the file system.
std::optional<std::string_view> unsafe_relative_path(std::string_view path);

}  // namespace engine::tiled
