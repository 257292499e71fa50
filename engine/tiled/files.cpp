#include "engine/tiled/files.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace engine::tiled {

Result<std::string> read_text_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return Error{fmt::format("{}: cannot read file (it is a folder)", path.generic_string())};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{fmt::format("{}: cannot read file ({})", path.generic_string(), std::strerror(errno))};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Error{fmt::format("{}: cannot read file (read error)", path.generic_string())};
  return std::move(text).str();
}

std::optional<std::string_view> unsafe_relative_path(std::string_view text) {
  if (text.empty()) return "is empty";
  const std::filesystem::path path(text);
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) {
    return "is an absolute path";
  }
  // "a/../b" stays inside; "..", "../b" and "a/../../b" do not.
  const std::filesystem::path normal = path.lexically_normal();
  if (!normal.empty() && *normal.begin() == "..") return "climbs out of its folder with \"..\"";
  return std::nullopt;
}

}  // namespace engine::tiled
