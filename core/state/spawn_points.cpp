/*
 * Draws a random spawn point for a team and writes it into a player's transform, for one player
 * or, at a round start, for all of them by way of the header's templates. A draw that fails
 * travels on as an empty optional, which ends in a warning and an unchanged transform.
 */
#include "core/state/spawn_points.hpp"

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::state {

namespace {
inline constexpr engine::log::Logger logger{"mechanics_core::state"};
}  // namespace

std::optional<engine::Vec2> pick_team_spawn(team::TeamId team, const std::vector<engine::Vec2>& points) {
  const engine::Vec2* point = engine::random::pick(points);
  if (point == nullptr) {
    logger.warn("No spawn points found for team {}", team::letter(team));
    return std::nullopt;
  }
  return *point;
}

void place_at_spawn(uint64_t player, engine::Transform& transform, std::optional<engine::Vec2> spot) {
  if (!spot) {
    logger.warn("Could not find spawn position for player {}", player);
    return;
  }
  transform.translation.x = spot->x;
  transform.translation.y = spot->y;
  logger.info("📍 Player {} spawned at team spawn {}", player, engine::debug_string(*spot));
}

void spawn_players_at_team_spawns(std::optional<engine::Res<team::Teams>> teams, engine::Query<const map::Map&> maps,
                                  engine::Query<const player::Player&, engine::Transform&> players) {
  for (auto [player, transform] : players) {
    // The new place is worked out on a copy, so that the component itself is written at most once,
    // and just when the result differs.
    engine::Transform placed = transform.get();
    spawn_player_at_team_spawn(player.value, placed, teams ? teams->get() : team::Teams::none(), maps);
    transform.set_if_neq(placed);  // a player who stays is not sent again
  }
}

}  // namespace mechanics_core::state
