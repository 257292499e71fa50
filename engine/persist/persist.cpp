#include "engine/persist/persist.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "engine/log/log.hpp"

namespace engine::persist::detail {
namespace {

inline constexpr log::Logger logger{"engine::persist"};

}  // namespace

Expected<std::string, PersistError> read_file(std::string_view name, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    std::string message = fmt::format("cannot read {}: {}", path.string(), std::strerror(errno));
    logger.error("Failed to read {} from {}: {}", name, path.string(), message);
    return PersistError{message};
  }
  return text.str();
}

Expected<void, PersistError> write_file(std::string_view name, const std::filesystem::path& path,
                                        const std::string& text, bool create_parent) {
  if (create_parent && path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      std::string message = fmt::format("cannot create {}: {}", path.parent_path().string(), ec.message());
      logger.error("Failed to create the folder of {}: {}", name, message);
      return PersistError{message};
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.flush();
  if (!out) {
    std::string message = fmt::format("cannot write {}: {}", path.string(), std::strerror(errno));
    logger.error("Failed to write {} to {}: {}", name, path.string(), message);
    return PersistError{message};
  }
  logger.info("Saved {} to {}", name, path.string());
  return {};
}

void log_loaded(std::string_view name, const std::filesystem::path& path) {
  logger.info("Loaded {} from {}", name, path.string());
}

PersistError parse_failed(std::string_view name, const std::filesystem::path& path, const std::string& error) {
  logger.error("Failed to parse {} from {}: {}", name, path.string(), error);
  return PersistError{fmt::format("cannot parse {}: {}", path.string(), error)};
}

PersistError unsupported_format(std::string_view name) {
  logger.error("Failed to encode {}: the record cannot be kept as JSON", name);
  return PersistError{fmt::format("{} cannot be kept as JSON", name)};
}

}  // namespace engine::persist::detail
