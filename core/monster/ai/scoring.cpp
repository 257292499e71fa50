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
    const float range = definition->calculate_for_level(entry.lvl).range;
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
  for (auto [actor, score, scorer] : scorers) {
    if (learn) {
      score->set(0.0f);
      continue;
    }
    auto monster = monsters.get(actor.value);
    if (!monster) {
      logger.error("Failed to get monster data for entity {:?} in scorer", actor.value);
      score->set(0.0f);
      continue;
    }
    auto [ai, spellbook, marker, transform, state, target, casting] = *monster;
    if (!ai.decision_cooldown.finished()) {
      score->set(0.0f);
      continue;
    }
    if (casting || state == MonsterState::Casting) {
      score->set(1.0f);
      continue;
    }
    const std::optional<engine::Vec3> at = target ? living_player_in(players, target->value, marker.value) : std::nullopt;
    if (scorer.range_type == RangeType::Aggro) {
      score->set(at ? 1.0f : 0.0f);
      continue;
    }
    if (!at) {
      score->set(0.0f);
      continue;
    }
    const bool in_sight = walls->clear(transform.translation.truncate(), at->truncate(), marker.value);
    score->set(attack_score(in_sight, (*at - transform.translation).length(), spellbook, *definitions));
  }
}

}  // namespace mechanics_core::monster::ai
