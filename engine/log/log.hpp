#pragma once
// Levelled, targeted logging. Each module keeps one Logger named after its path:
//
//   inline constexpr engine::log::Logger logger{"mechanics_core::map"};
//   logger.info("🗺️  Loaded {} maps", count);
//
// The filter is a global level plus per-target overrides matched by the longest "::" prefix
// ("info,mechanics_core::map=warn"). Messages are kept byte for byte; the console sink escapes
// control characters so that one record is always one line.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::log {

enum class Level : uint8_t { Error, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);  // "ERROR", "WARN", ...

struct Record {
  Level level;
  std::string target;
  std::string message;
  bool operator==(const Record&) const = default;
};

// Replaces the filter. The text holds comma-separated items, each "level" (the global level) or
// "target=level"; levels are error, warn, info, debug, trace, off. Returns false (keeping the old
// filter) when the text does not parse.
bool set_filter(std::string_view text);
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

// Records every message that passes the filter, in order, for as long as it lives.
class CaptureSink {
 public:
  CaptureSink();
  ~CaptureSink();
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  std::vector<Record> records() const;
  // Messages (in order) whose level and target prefix match.
  std::vector<std::string> messages(Level level, std::string_view target_prefix = {}) const;
  std::size_t count(Level level, std::string_view message) const;
  bool contains(std::string_view message) const;
  void clear();

 private:
  std::size_t id_;
};

class Logger {
 public:
  constexpr explicit Logger(std::string_view target) : target_(target) {}
  constexpr std::string_view target() const { return target_; }

  template <class... A>
  void error(fmt::format_string<A...> f, A&&... a) const { emit(Level::Error, f, std::forward<A>(a)...); }
  template <class... A>
  void warn(fmt::format_string<A...> f, A&&... a) const { emit(Level::Warn, f, std::forward<A>(a)...); }
  template <class... A>
  void info(fmt::format_string<A...> f, A&&... a) const { emit(Level::Info, f, std::forward<A>(a)...); }
  template <class... A>
  void debug(fmt::format_string<A...> f, A&&... a) const { emit(Level::Debug, f, std::forward<A>(a)...); }
  template <class... A>
  void trace(fmt::format_string<A...> f, A&&... a) const { emit(Level::Trace, f, std::forward<A>(a)...); }

  bool enabled(Level level) const { return log::enabled(level, target_); }

 private:
  template <class... A>
  void emit(Level level, fmt::format_string<A...> f, A&&... a) const {
    if (log::enabled(level, target_)) write(level, target_, fmt::format(f, std::forward<A>(a)...));
  }
  std::string_view target_;
};

}  // namespace engine::log
