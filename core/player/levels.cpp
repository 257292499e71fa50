/*
 * Turns experience into levels and unspent points, and spends attribute points on attributes,
 * stats and pools. The formulas for base values are not here: a stored player record is created
 * from the attributes and its results are copied into the live types. An upgrade raises one
 * attribute, has restat carry the changes of active effects over to the new base, and then
 * rebuilds at most one pool. A level-up changes only experience, level and points, so stats and
 * pools move only when a point is spent.
 */
#include "core/player/levels.hpp"

#include <algorithm>
#include <string>

#include "core/player/bundle.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"
#include "models/player.hpp"

namespace mechanics_core::player {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::player"};

// Copies members that share a name; a member of T without a namesake keeps its default, and a
// surplus one in the source is ignored. The names are compared at run time, so the assignment must
// compile for every pairing of source and target member, even those that never match.
template <class T>
T by_field_name(const auto& from) {
  T to;
  engine::reflect::for_each_member(from, [&](std::string_view name, const auto& value) {
    engine::reflect::for_each_member(to, [&](std::string_view to_name, auto& target) {
      if (to_name == name) target = value;
    });
  });
  return to;
}

common::Pool pool_of(const shared::models::player::Pool& stored) {
  common::Pool pool;
  pool.current = stored.current;
  pool.regen = stored.regen;
  pool.max = stored.max;
  return pool;
}

// Only entries flagged as applied count. A player without the component (null) or with an empty
// list has none.
bool any_buff_applied(const buff::ActiveBuffs* buffs) {
  return buffs && std::any_of(buffs->value.begin(), buffs->value.end(), [](const auto& b) { return b.applied; });
}

bool any_effect_applied(const spell::TimedEffects* effects) {
  return effects && std::any_of(effects->value.begin(), effects->value.end(), [](const auto& e) { return e.applied; });
}

// Rebuilds a pool's max and regen; current rises by what the max grew.
void rebuild(common::Pool& pool, const common::Pool& derived) {
  pool.set_max(derived.max);
  pool.regen = derived.regen;
}

}  // namespace

common::Stats stats_from_attributes(const common::Attributes& attributes) {
  const auto record = shared::models::player::Player::create(stored_attributes_from(attributes));
  return by_field_name<common::Stats>(record.stats);
}

DerivedPools pools_from_attributes(const common::Attributes& attributes) {
  const auto record = shared::models::player::Player::create(stored_attributes_from(attributes));
  return {pool_of(record.health), pool_of(record.mana), pool_of(record.stamina)};
}

common::Stats restat(const common::Stats& current, const common::Attributes& before, const common::Attributes& after,
                     bool effects_active) {
  common::Stats stats = stats_from_attributes(after);
  // The current stats are ignored on this path, so any difference from the old base that no effect
  // accounts for disappears.
  if (!effects_active) return stats;
  const common::Stats old_base = stats_from_attributes(before);
  engine::reflect::for_each_field<common::Stats>([&](const auto& field) {
    // Signed 64-bit arithmetic allows a negative delta. With an old base of 50, a current value of
    // 40 and a new base of 52, the delta is -10 and the result 42. The clamp keeps the cast back
    // to 32 bits from wrapping when a large reduction meets a small base.
    const int64_t delta = int64_t{field.get(current)} - int64_t{field.get(old_base)};
    const int64_t value = std::clamp<int64_t>(int64_t{field.get(stats)} + delta, 0, UINT32_MAX);
    field.get(stats) = static_cast<uint32_t>(value);
  });
  return stats;
}

void handle_level_ups(engine::Query<const Player&, PlayerXP&, common::Level&, SkillPoints&, AttributePoints&,
                                    const map::MapMarker*>
                          players,
                      network::ServerEventWriter<LevelUp> clients, engine::Res<map::MapMarkerDB> markers) {
  for (auto [player, xp, level, skill_points, attribute_points, marker] : players) {
    uint32_t experience = xp.get().value;
    const uint32_t old_level = level.get().value;
    uint32_t new_level = old_level;
    uint32_t gained = 0;
    // Each pass pays the threshold of the level being left, so one large gain can cross several
    // levels. Level 1 with 1000 experience pays 300, then 600, and stops at level 3 with 100 left,
    // worth 2 skill points and 6 attribute points. The threshold is at least 300, so experience
    // shrinks on every pass and the loop ends.
    for (uint32_t threshold = xp_threshold(new_level); experience >= threshold; threshold = xp_threshold(new_level)) {
      experience -= threshold;
      new_level = engine::saturating_add(new_level, 1u);
      ++gained;
    }
    // Nothing has been written up to here, so a player below the threshold keeps its components
    // untouched.
    if (gained == 0) continue;
    skill_points->value = engine::saturating_add(skill_points.get().value, gained);
    attribute_points->value = engine::saturating_add(attribute_points.get().value, engine::saturating_mul(gained, 3u));
    level->value = new_level;
    xp->value = experience;
    logger.info("Player {} went from level {} to level {} (gained {} skill points, {} attribute points)", player.value,
                old_level, new_level, gained, gained * 3);
    // One event covers the whole climb, however many levels it took. A player without a map marker
    // still levels up, but no event is sent.
    if (marker) network::send_event_in_map(marker->value, LevelUp{player.value}, clients, *markers);
  }
}

void handle_attribute_upgrade_requests(
    engine::EventReader<network::FromClient<AttributeUpgradeRequest>> requests,
    engine::Query<const Player&, common::Attributes&, AttributePoints&, common::Stats&, common::Health&, common::Mana&,
                  common::Stamina&, const buff::ActiveBuffs*, const spell::TimedEffects*>
        players,
    network::ServerEventWriter<AttributeUpgradeResponse> clients) {
  for (const auto& request : requests.read()) {
    const common::AttributeType type = request.event.value;
    const std::string_view type_name = engine::reflect::variant_name(type);
    for (auto [player, attributes, points, stats, health, mana, stamina, buffs, effects] : players) {
      if (player.value != request.client_id) continue;
      if (points.get().value == 0) {
        clients.send_to(request.client_id,
                        AttributeUpgradeResponse{false, "No attribute points available", attributes.get(), 0});
        continue;
      }
      // Must be a copy taken before the increment: restat derives the old base from it, and with
      // the new attributes the delta would come out wrong.
      const common::Attributes before = attributes.get();
      uint32_t& value = common::field_of(*attributes, type);
      value = engine::saturating_add(value, 1u);
      points->value -= 1;
      *stats = restat(stats.get(), before, attributes.get(), any_buff_applied(buffs) || any_effect_applied(effects));

      const DerivedPools derived = pools_from_attributes(attributes.get());
      // Only the pool tied to the raised attribute takes new values; the other two keep their max
      // and regen as they are. The remaining attributes act through the stats alone.
      switch (type) {
        case common::AttributeType::Agility: rebuild(*stamina, derived.stamina); break;
        case common::AttributeType::Intelligence: rebuild(*mana, derived.mana); break;
        case common::AttributeType::Constitution: rebuild(*health, derived.health); break;
        default: break;
      }

      clients.send_to(request.client_id, AttributeUpgradeResponse{true, fmt::format("{} increased by 1", type_name),
                                                                  attributes.get(), points.get().value});
      logger.info("Player {} upgraded {} to {} (points remaining: {})", player.value, type_name, value,
                  points.get().value);
    }
  }
}

}  // namespace mechanics_core::player
