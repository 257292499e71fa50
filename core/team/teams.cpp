/*
 * Builds the rosters and tracks who is connected. Entries start with client id 0;
 * `update_player_connection` finds them by player id and sets the client id, which `team_of` and
 * `disconnect_player` then search for. Every look-up is a linear scan over the lists.
 */
#include "core/team/teams.hpp"

#include <utility>

#include "engine/log/log.hpp"

namespace mechanics_core::team {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::team"};

// The result points into `team.members`, so it is valid only until that vector changes.
TeamMember* find_member(Team& team, auto&& matches) {
  for (TeamMember& member : team.members) {
    if (matches(member)) return &member;
  }
  return nullptr;
}

}  // namespace

const Teams& Teams::none() {
  static const Teams kNone;
  return kNone;
}

Teams Teams::create_from_env(std::vector<std::string> team_a, std::vector<std::string> team_b) {
  Teams result;
  // The lists go in by pointer, so the vectors are not copied and their strings can be moved out
  // below.
  for (auto [id, ids] : {std::pair{TeamId::A, &team_a}, std::pair{TeamId::B, &team_b}}) {
    // With an empty first list, team B lands at index 0: tell teams apart by `id`, not by
    // position.
    if (ids->empty()) continue;
    Team& team = result.teams.emplace_back(Team{{}, id});
    for (std::string& player_id : *ids) team.members.push_back({std::move(player_id), {}, 0});
    logger.info("Created Team {} with {} members", letter(id), team.members.size());
  }
  return result;
}

bool Teams::update_player_connection(std::string_view player_id, uint64_t client_id, std::string_view name) {
  for (Team& team : teams) {
    TeamMember* member = find_member(team, [&](const TeamMember& m) { return m.id == player_id; });
    if (member == nullptr) continue;
    // Overwrites without a prior disconnect: if 31 replaces 11, a late `disconnect_player(11)` no
    // longer matches this entry.
    member->client_id = client_id;
    if (member->name.empty()) member->name = name;
    logger.info("Updated player {} ({}): client_id={}, team={}", name, player_id, client_id, letter(team.id));
    return true;
  }
  return false;
}

void Teams::disconnect_player(uint64_t client_id) {
  if (client_id == 0) return;  // 0 is "not connected": it names no connection to clear
  for (Team& team : teams) {
    TeamMember* member = find_member(team, [&](const TeamMember& m) { return m.client_id == client_id; });
    // Goes on to the next team either way, unlike `update_player_connection`, which stops at its
    // first match.
    if (member == nullptr) continue;
    member->client_id = 0;
    logger.info("Player {} disconnected", member->name);
  }
}

const Team* Teams::team_of(uint64_t client_id) const {
  // Without this check, 0 would match the first member who is not connected.
  if (client_id == 0) return nullptr;
  for (const Team& team : teams) {
    for (const TeamMember& member : team.members) {
      if (member.client_id == client_id) return &team;
    }
  }
  return nullptr;
}

std::optional<TeamId> Teams::team_id_of(uint64_t client_id) const {
  const Team* team = team_of(client_id);
  if (team == nullptr) return std::nullopt;
  return team->id;
}

std::size_t Teams::member_count() const {
  std::size_t count = 0;
  // Counts entries, connected or not; an id listed in both teams counts twice.
  for (const Team& team : teams) count += team.members.size();
  return count;
}

}  // namespace mechanics_core::team
