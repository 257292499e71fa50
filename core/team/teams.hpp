#pragma once
// The rosters of a match and the connection bookkeeping of every listed player.
//
// Rosters exist only on the dedicated server; elsewhere `Teams` stays empty, which everything reads
// as a match without teams. Ids and client ids are not kept unique: every look-up takes the first
// match, teams in list order and members in list order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/team/team_id.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::team {

struct TeamMember {
  std::string id;          // the SteamID in decimal: the player's email without "@steam"
  std::string name;        // empty until the first recorded connection, then kept
  uint64_t client_id = 0;  // the current connection's client id; 0 when not connected

  bool connected() const { return client_id != 0; }
  bool operator==(const TeamMember&) const = default;

  static constexpr std::string_view type_name = "TeamMember";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &TeamMember::id), r::field("name", &TeamMember::name),
                      r::field("client_id", &TeamMember::client_id)};
  }
};

struct Team {
  std::vector<TeamMember> members;  // in configuration order
  TeamId id = TeamId::A;

  bool operator==(const Team&) const = default;

  static constexpr std::string_view type_name = "Team";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("members", &Team::members), r::field("id", &Team::id)};
  }
};

struct Teams {
  std::vector<Team> teams;

  // The server's rosters from its two configured lists; a list without entries adds no team.
  static Teams create_from_env(std::vector<std::string> team_a, std::vector<std::string> team_b);

  // Records a connection of a listed player: the first member with this id takes the client id
  // and, if it has none yet, the name. False when the id is in no roster.
  bool update_player_connection(std::string_view player_id, uint64_t client_id, std::string_view name);
  // Marks the first member of each team holding this client id as not connected.
  void disconnect_player(uint64_t client_id);

  // The team of a connected player: the first team holding a member with this client id. Client
  // id 0 means "not connected" and belongs to no team.
  const Team* team_of(uint64_t client_id) const;
  std::optional<TeamId> team_id_of(uint64_t client_id) const;

  // The number of listed players, over all teams.
  std::size_t member_count() const;
  bool empty() const { return teams.empty(); }

  bool operator==(const Teams&) const = default;

  // What a missing Teams resource counts as, in every system: no teams.
  static const Teams& none();

  static constexpr std::string_view type_name = "Teams";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("teams", &Teams::teams)}; }
};

}  // namespace mechanics_core::team
