/*
 * Rates a monster's two choices, casting and chasing, for the thinker built here. The scorer turns
 * the decision pause, a running cast, the target and the line of sight into one number per choice,
 * and the thinker compares it with kPickThreshold. Sight comes from WallsByMap, which must be
 * gathered before the scorer runs or it tests against old walls.
 */
#include "core/monster/ai/scoring.hpp"

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "engine/math/float.hpp"

namespace mechanics_core::monster::ai {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster::ai"};

}  // namespace

engine::ai::ThinkerBuilder monster_thinker(const std::string& name, uint64_t monster_id) {
  using engine::ai::Builder;
  // The order of the choices matters, as the picker takes the first that scores enough: casting is
  // asked before chasing. With the threshold at 0.6, an attack score of 0.1 (out of sight) leaves
  // the chase its turn, while 0.7 does not.
  return std::move(engine::ai::ThinkerBuilder(fmt::format("{}-{}", name, monster_id))
                       .picker(engine::ai::FirstToScore{kPickThreshold})
                       .when(Builder::of("PlayerInRange", PlayerInRange{RangeType::Attack}),
                             Builder::of("CastSpell", CastSpell{0}))
                       .when(Builder::of("PlayerInRange", PlayerInRange{RangeType::Aggro}),
                             Builder::of("ChasePlayer", ChasePlayer{})));
}

float attack_score(bool in_sight, float distance, const common::Spellbook& spellbook,
                   const spell::SpellDefinitions& definitions) {
  if (!in_sight) return 0.1f;
  float best = 0.0f;
  for (const common::Spell& entry : spellbook.list) {
    if (entry.incd) continue;
    const spell::SpellDefinition* definition = definitions.at(entry.id);
    if (!definition) continue;
    const float range = definition->range_at_level(entry.lvl);
    // The farther the target is within a spell's range, the higher the score. At distance 150 a
    // range of 300 gives 0.9 and a range of 200 gives 0.95. A spell that reaches rates at least
    // 0.8, so a best of 0 means none did.
    if (range >= distance) best = engine::max(best, 0.8f + 0.2f * distance / range);
  }
  if (best > 0.0f) return best;
  return distance <= kAttackRange ? 0.7f : 0.0f;
}

void player_in_range_scorer(
    RoundStateRes round, engine::Query<const engine::ai::Actor&, engine::ai::Score&, const PlayerInRange&> scorers,
    engine::Query<const MonsterAI&, const common::Spellbook&, const map::MapMarker&, const engine::Transform&,
                  const MonsterState&, const MonsterTarget*, const common::Casting*, engine::With<Monster>,
                  engine::Without<player::Player>>
        monsters,
    LivingPlayers players, engine::Res<WallsByMap> walls, engine::Res<spell::SpellDefinitions> definitions) {
  const bool learn = in_learn(round);
  // A monster's scorers come one after the other (they are spawned together), and nothing here
  // changes a monster or a player: the monster and its target are looked up once for all of them.
  struct Seen {
    // The pointers refer to the monster's own components and are used only during this run.
    engine::Entity actor = engine::Entity::null();
    bool found = false;
    const MonsterAI* ai = nullptr;
    const common::Spellbook* spellbook = nullptr;
    const std::string* map = nullptr;
    const engine::Transform* transform = nullptr;
    bool casting = false;
    const MonsterTarget* target = nullptr;
    bool looked_for_target = false;
    std::optional<engine::Vec3> at;
  } seen;
  for (auto [actor, score, scorer] : scorers) {
    if (learn) {
      score->set(0.0f);
      continue;
    }
    if (seen.actor.is_null() || seen.actor != actor.value) {
      seen = Seen{};
      seen.actor = actor.value;
      if (auto monster = monsters.get(actor.value)) {
        auto [ai, spellbook, marker, transform, state, target, casting] = *monster;
        seen = {actor.value, true, &ai, &spellbook, &marker.value, &transform,
                casting != nullptr || state == MonsterState::Casting, target, false, std::nullopt};
      }
    }
    if (!seen.found) {
      logger.error("Failed to get monster data for entity {:?} in scorer", actor.value);
      score->set(0.0f);
      continue;
    }
    if (!seen.ai->decision_cooldown.finished()) {
      score->set(0.0f);
      continue;
    }
    if (seen.casting) {
      // Both scorers get 1, before the target is looked at, so the cast choice stays first even if
      // the target is lost during the cast.
      score->set(1.0f);
      continue;
    }
    if (!seen.looked_for_target) {
      // Tells a search that found nobody from one not made yet, so a missing target is not
      // searched for twice.
      seen.looked_for_target = true;
      if (seen.target) seen.at = living_player_in(players, seen.target->value, *seen.map);
    }
    const std::optional<engine::Vec3>& at = seen.at;
    const engine::Transform& transform = *seen.transform;
    if (scorer.range_type == RangeType::Aggro) {
      score->set(at ? 1.0f : 0.0f);
      continue;
    }
    if (!at) {
      score->set(0.0f);
      continue;
    }
    // Sight is tested in the plane, while the distance below also counts z.
    const bool in_sight = walls->clear(transform.translation.truncate(), at->truncate(), *seen.map);
    score->set(attack_score(in_sight, (*at - transform.translation).length(), *seen.spellbook, *definitions));
  }
}

}  // namespace mechanics_core::monster::ai
