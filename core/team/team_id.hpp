#pragma once
// The two teams of a match. The text form is the letter; parsing accepts exactly "A" or "B".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::team {

enum class TeamId : uint8_t { A, B };

constexpr auto describe(TeamId) {
  return engine::reflect::enumeration<TeamId>("TeamId", {{"A", TeamId::A}, {"B", TeamId::B}});
}

// "A" or "B".
constexpr std::string_view letter(TeamId id) { return engine::reflect::variant_name(id); }

// Exact comparison: lower case, longer or empty texts are rejected.
constexpr std::optional<TeamId> parse_team_id(std::string_view text) {
  return engine::reflect::enum_description<TeamId>().parse(text);
}

// The text of a rejected parse.
inline std::string invalid_team_id_message(std::string_view text) {
  return "Invalid team ID: " + std::string(text);
}

}  // namespace mechanics_core::team
