#pragma once
// Team spawn points: where the players of a team enter a round and come back after dying. A
// player is placed on a uniformly random point of its team, from the points of all maps; nothing
// is cached or reserved, so two players may land on the same point.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/map/map.hpp"
#include "core/player/components.hpp"
#include "core/team/teams.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"

namespace mechanics_core::state {

// The positions of the team's spawn points, maps in their order and points in map-file order.
// Team A uses the points numbered 0, team B those numbered 1.
template <class Maps>
std::vector<engine::Vec2> team_spawn_points(team::TeamId team, const Maps& maps) {
  std::vector<engine::Vec2> points;
  for (const map::Map& map : maps) {
    for (const map::TeamSpawnPoint& spawn : map.spawns) {
      if (spawn.team == static_cast<uint32_t>(team)) points.push_back(spawn.position);
    }
  }
  return points;
}

// A random point of `team`; none (with a warning) when the team has no point on any map.
std::optional<engine::Vec2> pick_team_spawn(team::TeamId team, const std::vector<engine::Vec2>& points);

// A random spawn point of the player's team; none when the player is in no team.
template <class Maps>
std::optional<engine::Vec2> get_team_spawn_position(uint64_t player, const team::Teams& teams, const Maps& maps) {
  const std::optional<team::TeamId> team = teams.team_id_of(player);
  if (!team) return std::nullopt;
  return pick_team_spawn(*team, team_spawn_points(*team, maps));
}

// Moves x and y of the translation to the spot found (z, rotation and scale stay), or warns and
// leaves the transform as it is.
void place_at_spawn(uint64_t player, engine::Transform& transform, std::optional<engine::Vec2> spot);

template <class Maps>
void spawn_player_at_team_spawn(uint64_t player, engine::Transform& transform, const team::Teams& teams,
                                const Maps& maps) {
  place_at_spawn(player, transform, get_team_spawn_position(player, teams, maps));
}

// Round start (member 3 of the round reset chain, see round_reset.hpp): every player, living or
// dead, to a random spawn point of its team.
// A missing Teams counts as no teams.
void spawn_players_at_team_spawns(std::optional<engine::Res<team::Teams>> teams, engine::Query<const map::Map&> maps,
                                  engine::Query<const player::Player&, engine::Transform&> players);

}  // namespace mechanics_core::state
