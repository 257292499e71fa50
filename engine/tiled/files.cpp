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

std::optional<std::string_view> unsafe_relative_path(std::string_view text, const std::filesystem::path& folder,
                                                     const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  if (text.empty()) return "is empty";
  const fs::path path(text);
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) {
    return "is an absolute path";
  }
  // Both normalised the same way, so that "maps/./a" and "maps/a" compare alike; a trailing
  // separator names the folder itself.
  const auto normal = [](const fs::path& p) {
    fs::path n = (fs::path(".") / p).lexically_normal();
    return n.has_filename() ? n : n.parent_path();
  };
  const fs::path base = normal(root.empty() ? folder : root);
  const fs::path target = normal(folder / path);
  // "a/../b" stays inside; "..", "../b" and "a/../../b" leave a root that is their own folder.
  const fs::path inside = target.lexically_relative(base);
  if (inside.empty() || *inside.begin() == "..") return "leads out of the asset folder";
  return std::nullopt;
}

}  // namespace engine::tiled
