#pragma once
// The server events of the team feature.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::team {

// The level and pools of one player, sent to each connected member of his own team.
struct TeamStatusEvent {
  uint64_t id = 0;         // the subject's client id
  std::string steam_id;    // the subject's email up to its first "@"
  std::string name;
  uint32_t lvl = 0;
  std::array<uint32_t, 2> hp{};  // current, max
  std::array<uint32_t, 2> mp{};
  std::array<uint32_t, 2> sta{};

  bool operator==(const TeamStatusEvent&) const = default;

  static constexpr std::string_view type_name = "TeamStatusEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &TeamStatusEvent::id),   r::field("steam_id", &TeamStatusEvent::steam_id),
                      r::field("name", &TeamStatusEvent::name), r::field("lvl", &TeamStatusEvent::lvl),
                      r::field("hp", &TeamStatusEvent::hp),     r::field("mp", &TeamStatusEvent::mp),
                      r::field("sta", &TeamStatusEvent::sta)};
  }
};

// A player who leaves the match; clients drop him from their team panel.
using TeamRemovePlayer = engine::reflect::Newtype<"TeamRemovePlayer", uint64_t>;

// The SteamID part of a player email: the text before its first "@", or all of it.
constexpr std::string_view steam_id_of(std::string_view email) { return email.substr(0, email.find('@')); }

}  // namespace mechanics_core::team
