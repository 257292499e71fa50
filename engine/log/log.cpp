/*
 * Passes log records through a filter by level and target, then hands them to every live capture
 * and to a coloured console on stderr. Filter, captures and console live in one process-wide state
 * behind one mutex, so records reach the captures and the console in the same order. `write`
 * applies the filter itself, so calling `enabled` first is optional. A `CaptureSink` holds only an
 * id into that state; its records start when it is built and go when it is destroyed.
 */
#include "engine/log/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace engine::log {
namespace {

// `overrides` keeps the order of the filter text, which decides between two entries for the same
// target.
struct Filter {
  int global = static_cast<int>(Level::Info);  // records with level <= this pass; -1 = off
  std::vector<std::pair<std::string, int>> overrides;
};

// The mutex guards every other field. It is not recursive, so code holding it must not call a
// function here that locks it again.
struct State {
  std::mutex mutex;
  Filter filter;
  std::map<std::size_t, std::vector<Record>> captures;
  // Only counts up, so a destroyed capture's id is not handed to a later one.
  std::size_t next_capture = 1;
  std::shared_ptr<spdlog::logger> console;
};

State& state() {
  // Built on first use, which lets other static initializers log, and the language makes that
  // first call thread-safe.
  static State s;
  return s;
}

// Ignores case, so "WARN" is accepted; an unknown word such as "loud" gives nullopt, which is
// different from "off".
std::optional<int> parse_level(std::string_view text) {
  std::string lower(text);
  // Taken as unsigned char because `std::tolower` is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "off") return -1;
  if (lower == "error") return static_cast<int>(Level::Error);
  if (lower == "warn") return static_cast<int>(Level::Warn);
  if (lower == "info") return static_cast<int>(Level::Info);
  if (lower == "debug") return static_cast<int>(Level::Debug);
  if (lower == "trace") return static_cast<int>(Level::Trace);
  return std::nullopt;
}

// Returns a view into the caller's text, so it must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "a::b" matches target "a::b" and "a::b::c", never "a::bc".
bool prefix_matches(std::string_view prefix, std::string_view target) {
  if (!target.starts_with(prefix)) return false;
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

int max_level_for(const Filter& filter, std::string_view target) {
  std::size_t best_len = 0;
  int level = filter.global;
  for (const auto& [prefix, lvl] : filter.overrides) {
    // The longest matching prefix wins wherever it stands, and `>=` lets the later of two equal
    // ones win. With "info,a::b=debug,a=warn", target "a::b::c" gets debug, "a::x" gets warn and
    // "x" gets info.
    if (prefix.size() >= best_len && prefix_matches(prefix, target)) {
      best_len = prefix.size();
      level = lvl;
    }
  }
  return level;
}

// One record is one console line: control characters are written as escapes.
std::string escape_controls(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  // As unsigned char, the bytes of UTF-8 characters are 0x80 or more and pass unchanged; a signed
  // char would make them negative and have them escaped.
  for (unsigned char c : message) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Two hex digits, so the escape character 0x1b shows as `\x1b` and cannot control the
          // terminal.
          out += fmt::format("\\x{:02x}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Error: return spdlog::level::err;
    case Level::Warn: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
  }
  return spdlog::level::info;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

// Takes comma-separated items, either a level for everything or `target=level`, as in
// "warn,net=debug". The new filter replaces the old one completely: without a general level it is
// Info, and an empty text resets to that default. When several general levels are given, the last
// counts.
bool set_filter(std::string_view text) {
  // Parsed into a local value, so a text that fails leaves the active filter untouched.
  Filter filter;
  bool global_set = false;
  while (!text.empty()) {
    auto comma = text.find(',');
    auto item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    // Stray commas are allowed: "info,,a=debug" reads like "info,a=debug".
    if (item.empty()) continue;
    auto eq = item.find('=');
    if (eq == std::string_view::npos) {
      auto level = parse_level(item);
      if (!level) return false;
      filter.global = *level;
      global_set = true;
    } else {
      auto level = parse_level(trim(item.substr(eq + 1)));
      auto target = trim(item.substr(0, eq));
      // Refuses "=debug" for its empty target and "a=loud" for its unknown level.
      if (!level || target.empty()) return false;
      filter.overrides.emplace_back(std::string(target), *level);
    }
  }
  (void)global_set;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.filter = std::move(filter);
  return true;
}

// The answer can be out of date once the lock is released, since another thread may set a new
// filter.
bool enabled(Level level, std::string_view target) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return static_cast<int>(level) <= max_level_for(s.filter, target);
}

void write(Level level, std::string_view target, std::string_view message) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Comes before the captures, so they too miss what the filter drops.
  if (static_cast<int>(level) > max_level_for(s.filter, target)) return;
  // Captures keep the message as given; only the console gets it escaped.
  for (auto& [id, records] : s.captures) records.push_back(Record{level, std::string(target), std::string(message)});
  // Created by the first record that passes the filter, under the lock, so two threads cannot both
  // create it.
  if (!s.console) {
    s.console = std::make_shared<spdlog::logger>("tovrin", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    // The pattern ends the time with a literal `Z`, which is true only because the time is
    // formatted as UTC.
    s.console->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%l%$ %v", spdlog::pattern_time_type::utc);
    // A spdlog logger starts at info and would drop debug and trace records that the filter has
    // let through.
    s.console->set_level(spdlog::level::trace);
  }
  // The message goes in as an argument, so braces in it are not taken for format fields.
  s.console->log(to_spdlog(level), "{}: {}", target, escape_controls(message));
}

CaptureSink::CaptureSink() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  id_ = s.next_capture++;
  // The subscript alone inserts an empty list under the id, and from then on `write` appends to
  // it.
  s.captures[id_];
}

CaptureSink::~CaptureSink() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.captures.erase(id_);
}

// Returns a copy made under the lock. The queries below loop over such a copy, so logging from
// other threads cannot disturb them.
std::vector<Record> CaptureSink::records() const {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.captures[id_];
}

std::vector<std::string> CaptureSink::messages(Level level, std::string_view target_prefix) const {
  std::vector<std::string> out;
  for (auto& r : records()) {
    // An empty prefix needs its own test: `prefix_matches` would ask the target to be empty or to
    // begin with "::".
    if (r.level == level && (target_prefix.empty() || prefix_matches(target_prefix, r.target))) out.push_back(r.message);
  }
  return out;
}

// Counts exact, unescaped messages at this level, whatever their target.
std::size_t CaptureSink::count(Level level, std::string_view message) const {
  std::size_t n = 0;
  for (auto& r : records()) n += (r.level == level && r.message == message) ? 1 : 0;
  return n;
}

// Looks at neither level nor target.
bool CaptureSink::contains(std::string_view message) const {
  for (auto& r : records()) {
    if (r.message == message) return true;
  }
  return false;
}

void CaptureSink::clear() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Empties the list but keeps the entry, so capturing goes on.
  s.captures[id_].clear();
}

}  // namespace engine::log
