#pragma once
// Shared by the app tests: a trace resource, the manual clock, and state types shaped like the
// game's (a plain described enum and an enum whose variants carry data).

#include <string>
#include <tuple>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine::testing {

struct Trace {
  std::vector<std::string> lines;
};

inline auto record(std::string line) {
  return [line](ResMut<Trace> trace) { trace->lines.push_back(line); };
}

inline constexpr Duration kStep = Duration::from_nanos(7'812'500);

// An app with the trace resource, the states plugin and a manual clock of `frame` per update
// (the first update has no delta).
inline void prepare(App& app, Duration frame = kStep) {
  app.insert_resource(Trace{});
  app.insert_resource(TimeUpdateStrategy::manual(frame));
  app.add_plugins(StatesPlugin{});
}

enum class TeamId : uint8_t { A, B };
constexpr auto describe(TeamId) { return reflect::enumeration<TeamId>("TeamId", {{"A", TeamId::A}, {"B", TeamId::B}}); }

enum class RoundState : uint8_t { Waiting, Learn, Hunt, Hold };
constexpr auto describe(RoundState) {
  return reflect::enumeration<RoundState>("RoundState", {{"Waiting", RoundState::Waiting},
                                                         {"Learn", RoundState::Learn},
                                                         {"Hunt", RoundState::Hunt},
                                                         {"Hold", RoundState::Hold}});
}

namespace game_state {
struct Loading {
  static constexpr std::string_view type_name = "Loading";
  bool operator==(const Loading&) const = default;
};
struct Waiting {
  static constexpr std::string_view type_name = "Waiting";
  bool operator==(const Waiting&) const = default;
};
struct Live {
  uint32_t a = 0;
  uint32_t b = 0;
  static constexpr std::string_view type_name = "Live";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{reflect::field("a", &Live::a), reflect::field("b", &Live::b)}; }
  bool operator==(const Live&) const = default;
};
struct Finished {
  TeamId winner = TeamId::A;
  static constexpr std::string_view type_name = "Finished";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{reflect::field("winner", &Finished::winner)}; }
  bool operator==(const Finished&) const = default;
};
}  // namespace game_state

struct GameState : reflect::Enum<game_state::Loading, game_state::Waiting, game_state::Live, game_state::Finished> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "GameState";
};

}  // namespace engine::testing
