/*
 * Carries out the learn, upgrade and reset requests of clients and answers each one whose client
 * has a player. The handler copies that player's spellbook and points, lets learn_spell work on
 * the copies, and writes them back only on success. The three actions make their checks before
 * their first change, so a refusal leaves their arguments as they were. The reply carries the
 * resulting spellbook and points either way.
 */
#include "core/spell/learning.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::spell {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::spell"};

// Gives a pointer into the list itself, so a caller can change the entry in place; it holds only
// until the list grows or is cleared. Null when the id is not in the book.
common::Spell* known(common::Spellbook& spellbook, uint32_t id) {
  auto it = std::find_if(spellbook.list.begin(), spellbook.list.end(), [id](const common::Spell& s) { return s.id == id; });
  return it == spellbook.list.end() ? nullptr : &*it;
}

struct Outcome {
  bool success;
  std::string message;
};

// The order of the checks decides which refusal the player reads: with four spells known, asking
// for one of them again reports full slots, not that it is already known.
Outcome learn(uint32_t id, common::Spellbook& spellbook, uint32_t& points, const SpellDefinitions& definitions) {
  if (spellbook.list.size() >= kMaxSpells) return {false, "Maximum spell slots reached"};
  const SpellDefinition* definition = definitions.find(id);
  if (!definition) return {false, "Invalid spell ID"};
  if (points < definition->learn) return {false, "Not enough skill points"};
  if (known(spellbook, id)) return {false, "You already know this spell"};
  spellbook.list.push_back(common::Spell{id, 1, engine::Timer{engine::Duration{}, engine::TimerMode::Once}, false});
  // Cannot wrap below zero, as the points were compared with the same cost above: 3 points and a
  // cost of 2 leave 1.
  points -= definition->learn;
  return {true, fmt::format("Learned {}", definition->name)};
}

// Raises a known spell by one level at a flat price that does not depend on the level. With
// upgrades defined for levels 2 and 4 the maximum is 4, so level 3 can still be raised and level 4
// is refused.
Outcome upgrade(uint32_t id, common::Spellbook& spellbook, uint32_t& points, const SpellDefinitions& definitions) {
  common::Spell* entry = known(spellbook, id);
  if (!entry) return {false, "You don't know this spell"};
  const SpellDefinition* definition = definitions.find(id);
  if (!definition) return {false, "Invalid spell ID"};
  const uint32_t max_level = definition->max_level();
  if (entry->lvl >= max_level) return {false, fmt::format("Spell already at maximum level ({})", max_level)};
  if (points < definition->upgrade) return {false, "Not enough points"};
  entry->lvl += 1;
  points -= definition->upgrade;
  debug_spell_upgrade(*definition, entry->lvl);
  return {true, fmt::format("Upgraded {} to level {}", definition->name, entry->lvl)};
}

// Refunds the learning cost plus one upgrade cost for each level above the first: a spell at level
// 3 with costs 2 and 1 gives back 2 + 2 * 1 = 4. An entry without a definition adds nothing but is
// cleared too. An empty book succeeds with a refund of 0.
Outcome reset(common::Spellbook& spellbook, uint32_t& points, const SpellDefinitions& definitions) {
  uint32_t refund = 0;
  for (const common::Spell& entry : spellbook.list) {
    const SpellDefinition* definition = definitions.find(entry.id);
    if (!definition) continue;
    refund = engine::saturating_add(refund, definition->learn);
    // The guard keeps lvl - 1 from going below zero for an entry at level 0.
    if (entry.lvl > 1) refund = engine::saturating_add(refund, engine::saturating_mul(entry.lvl - 1, definition->upgrade));
  }
  spellbook.list.clear();  // the selected slot stays as it was
  points = engine::saturating_add(points, refund);
  return {true, fmt::format("Reset spellbook, refunded {} skill points", refund)};
}

}  // namespace

SpellLearnResponse learn_spell(const SpellLearnRequest& request, common::Spellbook& spellbook, uint32_t& points,
                               const SpellDefinitions& definitions) {
  // Starts as a refusal, so an action value outside the three cases changes nothing and is
  // answered with success false and no message.
  Outcome outcome{false, {}};
  switch (request.action) {
    case SpellLearnAction::Learn: outcome = learn(request.spell_id, spellbook, points, definitions); break;
    case SpellLearnAction::Upgrade: outcome = upgrade(request.spell_id, spellbook, points, definitions); break;
    case SpellLearnAction::Reset: outcome = reset(spellbook, points, definitions); break;
  }
  // The spellbook is copied into the reply, which leaves the caller free to move its own
  // afterwards.
  return SpellLearnResponse{outcome.success, std::move(outcome.message), spellbook, points};
}

void handle_spell_learn_requests(engine::EventReader<network::FromClient<SpellLearnRequest>> requests,
                                 engine::Query<const player::Player&, common::Spellbook&, player::SkillPoints&> players,
                                 engine::Res<SpellDefinitions> definitions,
                                 network::ServerEventWriter<SpellLearnResponse> clients) {
  // Requests are worked through one after another, each on fresh copies, so a later one sees what
  // an earlier one stored: with points for one spell, the second of two Learn requests is refused.
  // A request that matches no player gets no reply.
  for (const auto& request : requests.read()) {
    for (auto [player, spellbook, points] : players) {
      if (player.value != request.client_id) continue;
      // Worked on copies: a refusal leaves the components untouched (and unsent).
      common::Spellbook book = spellbook.get();
      uint32_t left = points.get().value;
      SpellLearnResponse response = learn_spell(request.event, book, left, *definitions);
      if (response.success) {
        *spellbook = std::move(book);
        points->value = left;
      }
      clients.send_to(request.client_id, std::move(response));
      break;
    }
  }
}

void debug_spell_upgrade(const SpellDefinition& definition, uint32_t level) {
  const CalculatedSpell calculated = definition.calculate_for_level(level);
  logger.info("=== {} Level {} ===", definition.name, level);
  logger.info("Cost: {} → {}", definition.cost, calculated.cost);
  logger.info("Cooldown: {:.1f}s → {:.1f}s", definition.cooldown, calculated.cooldown);
  logger.info("Cast Time: {:.1f}s → {:.1f}s", definition.cast_time, calculated.cast_time);
  logger.info("Range: {:.0f} → {:.0f}", definition.range, calculated.range);
  logger.info("Speed: {:.0f} → {:.0f}", definition.speed, calculated.speed);
  const std::size_t base = definition.effects.size();
  // Effects are compared by position, which works because calculate_for_level keeps the base
  // effects first and appends the added ones. Only changed damage and speed debuffs are logged.
  for (std::size_t i = 0; i < base && i < calculated.effects.size(); ++i) {
    const EffectKind& before = definition.effects[i].kind;
    const EffectKind& after = calculated.effects[i].kind;
    const auto* damage_before = before.get_if<effect_kind::Damage>();
    const auto* damage_after = after.get_if<effect_kind::Damage>();
    if (damage_before && damage_after && damage_before->value != damage_after->value) {
      logger.info("Effect[{}] Damage: {} → {}", i, damage_before->value, damage_after->value);
      continue;
    }
    const auto* slow_before = before.get_if<effect_kind::Debuff>();
    const auto* slow_after = after.get_if<effect_kind::Debuff>();
    if (slow_before && slow_after && slow_before->value.is<common::stat::Speed>() &&
        slow_after->value.is<common::stat::Speed>() && slow_before->value.amount() != slow_after->value.amount()) {
      logger.info("Effect[{}] Speed Debuff: {} → {}", i, slow_before->value.amount(), slow_after->value.amount());
    }
  }
  // What lies beyond the base count was added by upgrades and has no earlier value to show.
  for (std::size_t i = base; i < calculated.effects.size(); ++i) {
    logger.info("Effect[{}] NEW: {}", i, engine::debug(calculated.effects[i].kind));
  }
}

}  // namespace mechanics_core::spell
