/*
 * Turns kill and level-up events into short-lived visuals. A kill becomes a corpse entity plus a
 * tracker entry under the player's id, and the two are removed together, either when the timer
 * ends or when the player is found without Dead. A level-up becomes an entry in LevelUpEffects,
 * which has no entity: draw_levelup repaints it in each frame from its start time until it
 * expires.
 */
#include "game/render/player/corpse.hpp"

#include <numbers>
#include <vector>

#include "directional_sprites/plugin.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"

namespace game::render::player {

namespace {
inline constexpr engine::log::Logger logger{"game::render::player"};

using mechanics_core::player::Player;
using engine::render::Color;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kGold = Color::srgb(1.0f, 0.843f, 0.0f);
constexpr Color kYellow = Color::srgb(1.0f, 1.0f, 0.0f);

float frac(float x) { return x - engine::f32::trunc(x); }

}  // namespace

void spawn_corpse_on_death(engine::Commands commands, engine::ResMut<CorpseSpriteTracker> tracker,
                           engine::EventReader<mechanics_core::common::PlayerKillEvent> kills,
                           engine::Query<const Player&, const mechanics_core::player::PlayerName&,
                                         const mechanics_core::player::PlayerTeam&>
                               players) {
  for (const auto& kill : kills.read()) {
    const Player* victim = nullptr;
    mechanics_core::team::TeamId team{};
    // The event names its victim by text, while corpses are tracked by id, so the name is resolved
    // here; the team comes from the same player.
    for (auto [player, name, player_team] : players) {
      if (name.value == kill.target) {
        victim = &player;
        team = player_team.value;
        break;
      }
    }
    if (victim == nullptr) continue;
    const uint64_t id = victim->value;
    const engine::Vec3& at = kill.pos.translation;
    logger.info("Player {} died at position {:?}, spawning corpse", kill.target, engine::debug(at));
    // A player has at most one tracked corpse. Without this removal the older sprite would stay
    // until its own timer ended, and update_corpse_timers would then erase the newer corpse's
    // entry, since it erases by player id.
    if (auto old = tracker->corpses.find(id); old != tracker->corpses.end()) {
      commands.entity(old->second).despawn_recursive();
      tracker->corpses.erase(old);
    }
    const engine::Entity corpse = directional_sprites::plugin::spawn_directional_sprite(
        commands, "player", team_character(team), sprite_transform(at.x, at.y, kCorpseDepth), CharacterState::Faint,
        facing_from_angle(kill.angle.value));
    commands.entity(corpse).insert(CorpseSprite{.player_id = id});
    tracker->corpses.insert_or_assign(id, corpse);
  }
}

void update_corpse_timers(engine::Commands commands, engine::Res<engine::Time<>> time, engine::ResMut<CorpseSpriteTracker> tracker,
                          engine::Query<engine::Entity, CorpseSprite&> corpses) {
  // Expired corpses are gathered first and removed after the loop, so the tracker and the entities
  // are left alone while the query is being walked.
  std::vector<std::pair<engine::Entity, uint64_t>> expired;
  for (auto [entity, corpse] : corpses) {
    if (corpse->timer.tick(time->delta()).finished()) expired.emplace_back(entity, corpse.get().player_id);
  }
  if (expired.empty()) return;
  logger.info("Removing {} expired player corpses", expired.size());
  for (auto [entity, id] : expired) {
    tracker->corpses.erase(id);
    commands.entity(entity).despawn_recursive();
  }
}

void cleanup_corpse_on_respawn(engine::Commands commands, engine::ResMut<CorpseSpriteTracker> tracker,
                               engine::Query<const Player&, engine::Without<mechanics_core::player::Dead>> living,
                               engine::Query<engine::Entity, engine::With<CorpseSprite>> corpses) {
  if (tracker.get().corpses.empty()) return;
  std::vector<std::pair<engine::Entity, uint64_t>> early;
  for (const Player& player : living) {
    auto found = tracker.get().corpses.find(player.value);
    // A tracked corpse that the query does not find is passed over and keeps its entry, so a later
    // frame can try again.
    if (found == tracker.get().corpses.end() || !corpses.get(found->second)) continue;
    logger.info("Player {} respawned, removing their corpse early", player.value);
    early.emplace_back(found->second, player.value);
  }
  for (auto [entity, id] : early) {
    tracker->corpses.erase(id);
    commands.entity(entity).despawn_recursive();
  }
}

void handle_level_up_events(engine::EventReader<mechanics_core::player::LevelUp> level_ups, engine::ResMut<LevelUpEffects> effects,
                            engine::Query<const Player&, const engine::Transform&> players, engine::Res<engine::Time<>> time) {
  // One reading serves all events of this run. It must come from the same clock as in
  // draw_levelup, which subtracts it to get the effect's age.
  const float now = time->elapsed_secs();
  for (const auto& level_up : level_ups.read()) {
    for (auto [player, transform] : players) {
      if (player.value != level_up.value) continue;
      // A second level-up within the burst's life adds a second effect; the two are painted over
      // each other, each with its own start.
      effects->effects.push_back(LevelUpEffect{player.value, {transform.translation.x, transform.translation.y}, now,
                                               kLevelUpSeconds});
      break;
    }
  }
}

void paint_levelup(engine::render::ShapePainter& painter, engine::Vec2 at, float elapsed, float duration) {
  // p runs from 0 to 1 over the effect's life and q is what remains, so sizes grow with p while
  // opacity falls with q. The duration must not be zero. At 0.75 s of 1.5 s, p is 0.5: the disc
  // has radius 55 and alpha 0.15.
  const float p = elapsed / duration;
  const float q = 1.0f - p;
  painter.transform = engine::Transform::from_xyz(at.x, at.y, kLevelUpDepth);
  painter.hollow = false;
  painter.color = kGold.with_alpha(0.3f * q);
  painter.circle(30.0f + 50.0f * p);
  // Sixteen sparks on a widening circle that rises: triangles and dots in turn.
  const float ring = 15.0f + 45.0f * p;
  const float rise = 120.0f * p;
  const float s = 2.0f + 4.0f * q;
  // The sparks sit 22.5 degrees apart. At p = 0.5 the circle's radius is 37.5 and its rise 60, so
  // spark 4, at 90 degrees, lies 97.5 above the player.
  for (int k = 0; k < 16; ++k) {
    const float phi = static_cast<float>(k) * kPi / 8.0f;
    const engine::Vec2 c{ring * engine::f32::cos(phi), ring * engine::f32::sin(phi) + rise};
    if (k % 2 == 0) {
      painter.color = kYellow.with_alpha(0.9f * q);
      painter.triangle({c.x, c.y + s}, {c.x - s, c.y - s}, {c.x + s, c.y - s});
    } else {
      painter.color = kGold.with_alpha(0.9f * q);
      // A circle is painted at the painter's origin, so the origin is moved to the spark and then
      // put back; the next triangle and the rings below count from the player's place.
      painter.transform.translation = {at.x + c.x, at.y + c.y, kLevelUpDepth};
      painter.circle(1.0f + 3.0f * q);
      painter.transform.translation = {at.x, at.y, kLevelUpDepth};
    }
  }
  // Three rings, a fifth of the effect's time apart.
  painter.hollow = true;
  // Each ring wraps round to its smallest radius when its phase passes 1. At p = 0.7 the phases
  // are 0.7, 0.9 and 0.1, giving radii 69, 83 and 27; the widest is the thinnest and faintest.
  for (int j = 0; j < 3; ++j) {
    const float g = frac(p + 0.2f * static_cast<float>(j));
    painter.color = kGold.with_alpha(0.5f * (1.0f - g));
    painter.thickness = 2.0f * (1.0f - g);
    painter.circle(20.0f + 70.0f * g);
  }
}

void draw_levelup(engine::render::ShapePainter painter, engine::ResMut<LevelUpEffects> effects, engine::Res<engine::Time<>> time,
                  engine::Query<const Player&, const engine::Transform&> players) {
  if (effects.get().effects.empty()) return;
  const float now = time->elapsed_secs();
  // The predicate does the painting too: returning true drops the effect, returning false keeps it
  // after it has been painted. A player who is gone ends the effect at once, whatever time is
  // left.
  std::erase_if(effects->effects, [&](LevelUpEffect& effect) {
    bool found = false;
    for (auto [player, transform] : players) {
      if (player.value != effect.player_id) continue;
      effect.position = {transform.translation.x, transform.translation.y};
      found = true;
      break;
    }
    if (!found) return true;
    const float elapsed = now - effect.start_time;
    // Checked before painting, so paint_levelup is not given an age beyond the duration, which
    // would make its alphas and spark sizes run past their end values.
    if (elapsed > effect.duration) return true;
    paint_levelup(painter, effect.position, elapsed, effect.duration);
    return false;
  });
}

}  // namespace game::render::player
