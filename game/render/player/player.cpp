/*
 * Shows a living player as a pair of sprites, base and attack, and a dead one as a single ghost,
 * all found by player id through PlayerSpriteTracker. manage creates and removes these as players
 * come, die, revive and leave; update moves and turns those that exist. update handles just the
 * players that changed, so manage lists the entities of new sprites in fresh, and the next update
 * treats them as changed once. The plugin also runs the effect, corpse and level-up systems in the
 * same chain.
 */
#include "game/render/player/player.hpp"

#include <cmath>

#include "core/state/app_state.hpp"
#include "directional_sprites/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"
#include "game/render/player/corpse.hpp"
#include "game/render/player/effects.hpp"

namespace game::render::player {

namespace {
inline constexpr engine::log::Logger logger{"game::render::player"};

using mechanics_core::player::Dead;
using mechanics_core::player::Player;
using mechanics_core::player::PlayerTeam;
using mechanics_core::common::Angle;
using engine::render::Visibility;

// The sprite of a set shown for a state.
engine::Entity shown_for(const PlayerSpriteSet& set, PlayerState state) {
  // Attacking alone uses the second sprite, so changes among the other states stay on the base
  // sprite and alter just its CharacterState.
  return state == PlayerState::Attacking ? set.attack : set.base;
}

}  // namespace

CharacterState character_state_from_player_state(PlayerState state) {
  switch (state) {
    case PlayerState::Idle:
    case PlayerState::Paralized:
    case PlayerState::Meditating:
      return CharacterState::Idle;
    case PlayerState::Moving:
    case PlayerState::Dashing:
    case PlayerState::Casting:
      return CharacterState::Move;
    case PlayerState::Attacking:
      return CharacterState::Attack;
  }
  // Reached when the value matches none of the cases above, for instance a number outside the
  // enumeration.
  return CharacterState::Idle;
}

// Splits the turn into eight sectors of 45 degrees, each centred on its direction; the added
// eighth moves the sector borders to whole numbers. For a = -1.5708, r is 4.7124 and (4.7124 +
// 0.3927) / 0.7854 is 6.5, so sector 6, Down.
FacingDirection facing_from_angle(float a) {
  constexpr float kTwoPi = 6.2831855f;
  constexpr float kEighth = 0.3926991f;   // π/8
  constexpr float kQuarter = 0.7853982f;  // π/4
  // Adding one turn first makes angles down to -2π non-negative, since fmod keeps the sign of its
  // argument.
  const float r = std::fmod(a + kTwoPi, kTwoPi);
  const float s = engine::f32::floor((r + kEighth) / kQuarter);
  // The last half sector before a full turn gives s = 8, which must wrap to 0: r = 6.2 yields
  // 8.39, floored to 8, hence Right.
  const float k = s - 8.0f * engine::f32::trunc(s / 8.0f);
  switch (engine::saturating_cast<uint32_t>(k)) {
    case 0: return FacingDirection::Right;
    case 1: return FacingDirection::UpRight;
    case 2: return FacingDirection::Up;
    case 3: return FacingDirection::UpLeft;
    case 4: return FacingDirection::Left;
    case 5: return FacingDirection::DownLeft;
    case 6: return FacingDirection::Down;
    case 7: return FacingDirection::DownRight;
    default: return FacingDirection::Right;
  }
}

std::string team_character(mechanics_core::team::TeamId team) {
  // The team's numeric value picks the letter, 0 giving "A" and 1 giving "B", so the order of
  // TeamId is tied to the names of the character folders.
  return std::string(1, static_cast<char>('A' + static_cast<int>(team)));
}

engine::Transform sprite_transform(float x, float y, float z) {
  // The rotation stays at identity: the way a player faces is shown by FacingDirection, not by
  // turning the sprite.
  return engine::Transform{{x, y, z}, engine::Quat::identity(), engine::Vec3::splat(kPlayerScale)};
}

void manage(engine::Commands commands, engine::ResMut<PlayerSpriteTracker> tracker,
            engine::Query<engine::Entity, const Player&, const engine::Transform&, const PlayerState&, const PlayerTeam&,
                          engine::Without<Dead>>
                living,
            engine::Query<engine::Entity, const Player&, const engine::Transform&, engine::With<Dead>> dead,
            engine::RemovedComponents<Player> gone) {
  using directional_sprites::plugin::spawn_directional_sprite;
  PlayerSpriteTracker& t = *tracker;

  // Players who left (disconnected, or their entity went).
  for (engine::Entity entity : gone.read()) {
    // The Player component is already gone from this entity, so the tracker's own entity-to-id map
    // is the way back to the sprites. Entities that never had sprites are passed over.
    auto known = t.players.find(entity);
    if (known == t.players.end()) continue;
    const uint64_t id = known->second;
    if (auto set = t.sprite_sets.find(id); set != t.sprite_sets.end()) {
      commands.entity(set->second.base).despawn_recursive();
      commands.entity(set->second.attack).despawn_recursive();
      t.sprite_sets.erase(set);
      logger.info("Removed sprite set for disconnected player ID: {}", id);
    }
    if (auto ghost = t.ghosts.find(id); ghost != t.ghosts.end()) {
      commands.entity(ghost->second).despawn_recursive();
      t.ghosts.erase(ghost);
      logger.info("Removed ghost sprite for disconnected player ID: {}", id);
    }
    // Leavers are dealt with before the living, so if the same id is already back under another
    // entity, the loop below finds no old set and builds a new one.
    t.players.erase(known);
  }

  // The living.
  for (auto [entity, player, transform, state, team] : living) {
    const uint64_t id = player.value;
    // Done before the check for an existing set, so a revived player's ghost goes in the same pass
    // that makes his new set.
    if (auto ghost = t.ghosts.find(id); ghost != t.ghosts.end()) {
      commands.entity(ghost->second).despawn_recursive();
      t.ghosts.erase(ghost);
      logger.info("Removed ghost sprite for revived player ID: {}", id);
    }
    // From here on everything happens once per set. The team is read at that moment, and the
    // character chosen lasts as long as the set does.
    if (t.sprite_sets.contains(id)) continue;
    const std::string character = team_character(team.value);
    const engine::Transform at = sprite_transform(transform.translation.x, transform.translation.y);
    engine::Entity base = spawn_directional_sprite(commands, "player", character, at, CharacterState::Move, FacingDirection::Down);
    engine::Entity attack =
        spawn_directional_sprite(commands, "player", character, at, CharacterState::Attack, FacingDirection::Down);
    commands.entity(base).insert(PlayerOwner{id});
    // Both sprites stand at the same spot, so one of them has to start hidden.
    commands.entity(attack).insert(PlayerOwner{id}, Visibility::Hidden);
    t.sprite_sets.insert_or_assign(id, PlayerSpriteSet{base, attack, state});
    t.players.insert_or_assign(entity, id);
    t.fresh.push_back(entity);
    logger.debug("Created sprite set for player ID: {}", id);
  }

  // The dead.
  for (auto [entity, player, transform] : dead) {
    const uint64_t id = player.value;
    // Death removes the whole set, not just its visibility; a revival builds it anew in the loop
    // above.
    if (auto set = t.sprite_sets.find(id); set != t.sprite_sets.end()) {
      commands.entity(set->second.base).despawn_recursive();
      commands.entity(set->second.attack).despawn_recursive();
      t.sprite_sets.erase(set);
      logger.info("Removed sprite set for dead player ID: {}", id);
    }
    // A dead player keeps his ghost from frame to frame; without this check a new one would be
    // made in each.
    if (t.ghosts.contains(id)) continue;
    engine::Entity ghost = spawn_directional_sprite(commands, "player", "ghost",
                                                    sprite_transform(transform.translation.x, transform.translation.y),
                                                    CharacterState::Move, FacingDirection::Down);
    commands.entity(ghost).insert(GhostSprite{id});
    t.ghosts.insert_or_assign(id, ghost);
    t.players.insert_or_assign(entity, id);
    t.fresh.push_back(entity);
    logger.info("Created ghost sprite for dead player ID: {}", id);
  }
}

void update(engine::ResMut<PlayerSpriteTracker> tracker,
            engine::Query<const Player&, const engine::Transform&, const Angle&, const PlayerState&, const Dead*> all_players,
            engine::Query<const Player&, const engine::Transform&, const Angle&, const PlayerState&, engine::Without<Dead>,
                          engine::Or<engine::Changed<engine::Transform>, engine::Changed<Angle>, engine::Changed<PlayerState>>>
                living,
            engine::Query<const Player&, const engine::Transform&, const Angle&, engine::With<Dead>,
                          engine::Or<engine::Changed<engine::Transform>, engine::Changed<Angle>>>
                dead,
            engine::Query<engine::Transform&, CharacterState&, FacingDirection&, Visibility&, engine::With<PlayerOwner>> sets,
            engine::Query<engine::Transform&, FacingDirection&, engine::With<GhostSprite>> ghosts) {
  auto follow = [](engine::Mut<engine::Transform>& sprite, const engine::Transform& player) {
    const engine::Vec3& at = sprite.get().translation;
    // Compared first, so the sprite of a player who only turned or changed state does not have its
    // transform written. Depth is never copied, which leaves the sprite on the layer it was made
    // on.
    if (at.x != player.translation.x || at.y != player.translation.y) {
      sprite->translation.x = player.translation.x;
      sprite->translation.y = player.translation.y;
    }
  };
  auto show_living = [&](const Player& player, const engine::Transform& transform, const Angle& angle, PlayerState state) {
    auto found = tracker.get().sprite_sets.find(player.value);
    if (found == tracker.get().sprite_sets.end()) return;
    PlayerSpriteSet& set = tracker->sprite_sets.at(player.value);
    if (set.shown_state != state) {
      // Hiding must come before showing. From Idle to Moving both calls name the base sprite,
      // which is hidden and then made visible again; the other way round it would end up hidden.
      if (auto hide = sets.get(shown_for(set, set.shown_state))) std::get<3>(*hide).set_if_neq(Visibility::Hidden);
      if (auto show = sets.get(shown_for(set, state))) std::get<3>(*show).set_if_neq(Visibility::Visible);
      set.shown_state = state;
    }
    const CharacterState wanted_state = character_state_from_player_state(state);
    const FacingDirection wanted_facing = facing_from_angle(angle.value);
    // The hidden sprite is kept up to date too, so that when the state switches sprites the other
    // one is already in the right place and facing the right way.
    for (engine::Entity sprite : {set.base, set.attack}) {
      auto parts = sets.get(sprite);
      if (!parts) continue;
      auto [sprite_transform, sprite_state, sprite_facing, visibility] = *parts;
      follow(sprite_transform, transform);
      sprite_state.set_if_neq(wanted_state);
      sprite_facing.set_if_neq(wanted_facing);
    }
  };
  auto show_dead = [&](const Player& player, const engine::Transform& transform, const Angle& angle) {
    auto found = tracker.get().ghosts.find(player.value);
    // A player who has just died has no ghost yet, as manage makes it later in the chain; it is
    // brought up to date in the next frame through the fresh list.
    if (found == tracker.get().ghosts.end()) return;
    auto parts = ghosts.get(found->second);
    if (!parts) return;
    auto [ghost_transform, ghost_facing] = *parts;
    follow(ghost_transform, transform);
    ghost_facing.set_if_neq(facing_from_angle(angle.value));
  };
  for (auto [player, transform, angle, state] : living) show_living(player, transform, angle, state);
  for (auto [player, transform, angle] : dead) show_dead(player, transform, angle);
  // Sprites made in the last frame show their player as he is now, changed or not.
  if (!tracker.get().fresh.empty()) {
    const std::vector<engine::Entity> fresh = std::move(tracker->fresh);
    // A moved-from vector is valid but its contents are unspecified, so it is cleared explicitly
    // before manage adds to it again.
    tracker->fresh.clear();
    for (engine::Entity entity : fresh) {
      // The entity may have gone since manage listed it; then there is nothing to show, and manage
      // removes its sprites.
      auto found = all_players.get(entity);
      if (!found) continue;
      auto [player, transform, angle, state, is_dead] = *found;
      // Decided by whether he is dead now, not when the sprite was made. If he died in between,
      // show_dead finds no ghost and does nothing; manage then creates one and lists him as fresh
      // again.
      if (is_dead) {
        show_dead(player, transform, angle);
      } else {
        show_living(player, transform, angle, state);
      }
    }
  }
}

// Forgets the entries of all three resources without despawning an entity, so a later connection
// starts with empty maps and manage builds new sprites for every player it meets.
void cleanup(engine::ResMut<PlayerSpriteTracker> tracker, engine::ResMut<CorpseSpriteTracker> corpses,
             engine::ResMut<LevelUpEffects> effects) {
  logger.info("Clearing player sprite trackers and effects");
  *tracker = PlayerSpriteTracker{};
  *corpses = CorpseSpriteTracker{};
  effects->effects.clear();
}

void PlayerRenderPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<PlayerSpriteTracker>();
  app.init_resource<CorpseSpriteTracker>();
  app.init_resource<LevelUpEffects>();
  app.add_event<mechanics_core::common::PlayerKillEvent>();
  app.add_event<mechanics_core::player::LevelUp>();
  // The order carries meaning. update consumes the fresh list that manage filled in the frame
  // before. handle_level_up_events comes after draw_levelup, so a burst is first painted in the
  // frame after its event was read, its age already counting from that reading.
  app.add_systems(engine::Update, engine::chain(update, manage, draw_alive_players, draw_levelup, spawn_corpse_on_death,
                                                update_corpse_timers, cleanup_corpse_on_respawn, handle_level_up_events)
                                      .run_if(engine::in_state(AppState::Connected)));
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup);
}

}  // namespace game::render::player
