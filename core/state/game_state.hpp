#pragma once
// The match state and the round state. Their variant order is their wire order.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "core/team/team_id.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::state {

using team::TeamId;

namespace game_state {

struct Loading {
  static constexpr std::string_view type_name = "Loading";
  bool operator==(const Loading&) const = default;
};
struct Waiting {
  static constexpr std::string_view type_name = "Waiting";
  bool operator==(const Waiting&) const = default;
};
struct Ready {
  static constexpr std::string_view type_name = "Ready";
  bool operator==(const Ready&) const = default;
};
// The match is running; the scores count the rounds each team has won.
struct Live {
  uint32_t a = 0;
  uint32_t b = 0;

  bool operator==(const Live&) const = default;

  static constexpr std::string_view type_name = "Live";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("a", &Live::a), engine::reflect::field("b", &Live::b)};
  }
};
struct Finished {
  TeamId winner = TeamId::A;

  bool operator==(const Finished&) const = default;

  static constexpr std::string_view type_name = "Finished";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("winner", &Finished::winner)}; }
};

}  // namespace game_state

struct GameState : engine::reflect::Enum<game_state::Loading, game_state::Waiting, game_state::Ready,
                                         game_state::Live, game_state::Finished> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "GameState";
};

namespace round_state {

struct Waiting {
  static constexpr std::string_view type_name = "Waiting";
  bool operator==(const Waiting&) const = default;
};
struct Learn {
  static constexpr std::string_view type_name = "Learn";
  bool operator==(const Learn&) const = default;
};
struct Hunt {
  static constexpr std::string_view type_name = "Hunt";
  bool operator==(const Hunt&) const = default;
};
struct Hold {
  static constexpr std::string_view type_name = "Hold";
  bool operator==(const Hold&) const = default;
};
struct Tie {
  static constexpr std::string_view type_name = "Tie";
  bool operator==(const Tie&) const = default;
};
struct Winner {
  TeamId team = TeamId::A;

  bool operator==(const Winner&) const = default;

  static constexpr std::string_view type_name = "Winner";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("team", &Winner::team)}; }
};
// Declared for the wire; nothing sets these two and nothing runs in them.
struct Timeout {
  static constexpr std::string_view type_name = "Timeout";
  bool operator==(const Timeout&) const = default;
};
struct Pause {
  static constexpr std::string_view type_name = "Pause";
  bool operator==(const Pause&) const = default;
};

}  // namespace round_state

struct RoundState : engine::reflect::Enum<round_state::Waiting, round_state::Learn, round_state::Hunt,
                                          round_state::Hold, round_state::Tie, round_state::Winner,
                                          round_state::Timeout, round_state::Pause> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "RoundState";
};

// The phase a round clock refers to.
enum class TimerPhase : uint8_t { Ready, Learn, Hunt, Hold, Winner, Finished };

constexpr auto describe(TimerPhase) {
  using enum TimerPhase;
  return engine::reflect::enumeration<TimerPhase>("TimerPhase", {{"Ready", Ready},
                                                                 {"Learn", Learn},
                                                                 {"Hunt", Hunt},
                                                                 {"Hold", Hold},
                                                                 {"Winner", Winner},
                                                                 {"Finished", Finished}});
}

// The clock sent for a pair of states, if any: Ready while the match is Ready, Finished while it
// is Finished, and while Live the phase of the round (no clock in Waiting, Tie, Timeout, Pause).
constexpr std::optional<TimerPhase> clock_phase(const GameState& game, const RoundState& round) {
  if (game.is<game_state::Ready>()) return TimerPhase::Ready;
  if (game.is<game_state::Finished>()) return TimerPhase::Finished;
  if (!game.is<game_state::Live>()) return std::nullopt;
  if (round.is<round_state::Learn>()) return TimerPhase::Learn;
  if (round.is<round_state::Hunt>()) return TimerPhase::Hunt;
  if (round.is<round_state::Hold>()) return TimerPhase::Hold;
  if (round.is<round_state::Winner>()) return TimerPhase::Winner;
  return std::nullopt;
}

}  // namespace mechanics_core::state
