#pragma once
// When the scores decide a match. Shared by the match flow, which ends a decided match, and the
// round flow, which starts no new round once the match is decided.
//
// With m = max_rounds and h = m / 2, a match is decided when a team has more than h wins, or when
// m rounds have been played and the scores differ. Level scores never decide a match: after m
// rounds at, say, 3:3 the teams play deciding rounds until one of them leads.

#include <cstdint>
#include <optional>

#include "core/team/team_id.hpp"

namespace mechanics_core::state {

constexpr std::optional<team::TeamId> match_winner(uint32_t a, uint32_t b, uint32_t max_rounds) {
  const uint32_t half = max_rounds / 2;
  const bool played_out = uint64_t{a} + b >= max_rounds;
  if (a == b || !(a > half || b > half || played_out)) return std::nullopt;
  return a > b ? team::TeamId::A : team::TeamId::B;
}

constexpr bool match_decided(uint32_t a, uint32_t b, uint32_t max_rounds) {
  return match_winner(a, b, max_rounds).has_value();
}

}  // namespace mechanics_core::state
