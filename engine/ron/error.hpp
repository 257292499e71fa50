#pragma once
// What went wrong while reading a RON text, and where: 1-based line and column (columns count
// characters, not bytes). Displayed as "<line>:<column>: <message>".

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/expected.hpp"

namespace engine::ron {

struct Position {
  uint32_t line = 1;
  uint32_t column = 1;
  bool operator==(const Position&) const = default;
};

struct Error {
  Position position;
  std::string message;

  std::string to_string() const { return fmt::format("{}:{}: {}", position.line, position.column, message); }
  bool operator==(const Error&) const = default;
};

// A value or the error that prevented it.
template <class T>
using Result = engine::Expected<T, Error>;

}  // namespace engine::ron

template <>
struct fmt::formatter<engine::ron::Error> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const engine::ron::Error& error, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(error.to_string(), ctx);
  }
};
