#include "engine/persist/persist.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
  // The new text goes to a file of its own beside the old one, reaches the disk, and only then
  // takes the old one's name: whatever fails on the way, the old file stays whole.
  const std::filesystem::path temporary =
      path.parent_path() / fmt::format(".{}.{}.tmp", path.filename().string(), static_cast<long>(::getpid()));
  auto fail = [&](std::string_view step, int error) -> Expected<void, PersistError> {
    std::string message = fmt::format("cannot {} {}: {}", step, path.string(), std::strerror(error));
    logger.error("Failed to write {} to {}: {}", name, path.string(), message);
    return PersistError{message};
  };
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail("write", errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      return fail("write", error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail("write", error);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail("write", error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail("replace", error);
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
