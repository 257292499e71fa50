// Spells and buffs in the whole game, on the shipped world, driven only by client events as the
// transport delivers them: a spell learned in Learn, cast, flown and landed in Hunt with its damage
// over time and its debuff taken back at death; a ground buff from the Learn phase picked up,
// regenerating, expiring, and dropped back on the ground by a dying player.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/buff/components.hpp"
#include "core/buff/definition.hpp"
#include "core/buff/events.hpp"
#include "core/common/combat.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/game/tests/game_test_support.hpp"
#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/network/recorder.hpp"
#include "core/player/bundle.hpp"
#include "core/player/events.hpp"
#include "core/spell/bundle.hpp"
#include "core/spell/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/events.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/fmt/debug.hpp"
#include "models/player.hpp"

namespace mechanics_core {
namespace {

namespace rs = state::round_state;
using engine::Entity;
using engine::Vec2;

using testing::Member;
const Member kAnn{11, "1001", "Ann", team::TeamId::A};
const Member kCid{21, "2001", "Cid", team::TeamId::B};

// A server of the shipped game with Ann and Cid, serving, in the first round's Learn phase.
class Match : public testing::ShippedServer {
 public:
  Match() : ShippedServer({kAnn, kCid}) { run_until([&] { return round().is<rs::Learn>(); }, 40 * 128); }

  std::vector<Entity> all_with_spell() {
    std::vector<Entity> out;
    for (Entity e : engine::Query<Entity, engine::With<spell::Spell>>(world())) out.push_back(e);
    return out;
  }
  std::vector<Entity> ground_buffs() {
    std::vector<Entity> out;
    for (Entity e : engine::Query<Entity, engine::With<buff::Buff>>(world())) out.push_back(e);
    return out;
  }

};

// The scenario's spell, in place of the shipped Fireball: it flies one unit a step, hits with 100
// (121 through the worked example's attack and defence), burns 30 over 3 s and lowers magical
// defence by 10 for 20 s.
spell::SpellDefinition scenario_bolt() {
  spell::SpellDefinition d;
  d.id = 0;
  d.name = "Scenario Bolt";
  d.sprite = "fireball";
  d.cost = 30;
  d.level = 1;
  d.learn = 1;
  d.upgrade = 1;
  d.cooldown = 1.0f;
  d.speed = 128.0f;
  d.range = 400.0f;
  d.duration = 0.25f;
  d.cast_time = 0.5f;
  d.radius = 12.0f;
  auto effect = [](spell::EffectKind kind, spell::EffectType type) {
    spell::SpellEffect e;
    e.kind = kind;
    e.ty = type;
    return e;
  };
  d.effects = {effect(spell::effect_kind::Damage{100}, spell::effect_type::Instant{}),
               effect(spell::effect_kind::Damage{30}, spell::effect_type::Timed{{3.0f, 1.0f}}),
               effect(spell::effect_kind::Debuff{common::stat::MagicalDefense{10}}, spell::effect_type::Timed{{20.0f, 0.0f}})};
  return d;
}

TEST(SpellScenario, ALearnedSpellIsCastFliesHitsBurnsAndItsDebuffEndsOnceAtDeath) {
  Match match;
  const Entity ann = match.player(kAnn.client);
  const Entity cid = match.player(kCid.client);
  match.world().resource_mut<spell::SpellDefinitions>()->list[0] = scenario_bolt();

  // Learn: one point buys the spell.
  match.at<player::SkillPoints>(ann).value = 1;
  match.send(kAnn.client, spell::SpellLearnRequest{0, spell::SpellLearnAction::Learn});
  match.step();
  const auto replies = match.sent_to<spell::SpellLearnResponse>(kAnn.client);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].success);
  EXPECT_EQ(replies[0].message, "Learned Scenario Bolt");
  EXPECT_EQ(replies[0].remaining_points, 0u);

  // Hunt: Cid stands 200 units east of Ann, both in Ann's map; the numbers of the worked example.
  match.run_until([&] { return match.round().is<rs::Hunt>(); }, 20 * 128);
  const Vec2 origin = match.where(ann);
  match.place(cid, origin + Vec2{200.0f, 0.0f});
  match.at<common::Stats>(ann).magical_attack = 50;
  match.at<common::Stats>(cid).magical_defense = 100;
  match.at<common::Health>(cid).regen = 0;  // only the spell changes Cid's health here
  match.send(kAnn.client, player::LookDirection{{1.0f, 0.0f}});
  match.step(2);
  const uint32_t full = match.world().get<common::Health>(cid)->current;
  const uint32_t mana = match.world().get<common::Mana>(ann)->current;

  // Press, hold for the whole cast, release.
  match.send(kAnn.client, player::Ability{0});
  match.step();
  ASSERT_EQ(match.all_with_spell().size(), 1u);
  const Entity bolt = match.all_with_spell()[0];
  EXPECT_EQ(match.world().get<common::Mana>(ann)->current, mana - 30);
  EXPECT_EQ(*match.world().get<player::PlayerState>(ann), player::PlayerState::Casting);
  match.step(63);
  match.send(kAnn.client, player::Ability{1});
  match.step();
  ASSERT_EQ(*match.world().get<spell::SpellState>(bolt), spell::SpellState::Moving);
  EXPECT_EQ(match.world().get<spell::SpellRange>(bolt)->current, 400.0f);
  EXPECT_EQ(match.world().get<spell::SpellInitialPosition>(bolt)->value.x, origin.x + 35.0f);

  // One unit a step until it touches Cid.
  float x = match.world().get<spell::SpellInitialPosition>(bolt)->value.x;
  int flown = 0;
  while (match.world().get<spell::SpellState>(bolt) &&
         *match.world().get<spell::SpellState>(bolt) == spell::SpellState::Moving && flown < 400) {
    match.step();
    if (!match.world().contains(bolt) || *match.world().get<spell::SpellState>(bolt) != spell::SpellState::Moving) break;
    ++flown;
    ASSERT_EQ(match.world().get<engine::Transform>(bolt)->translation.x, x + 1.0f) << flown;
    x += 1.0f;
  }
  EXPECT_GT(flown, 100);
  EXPECT_LT(flown, 165);
  match.step();
  EXPECT_FALSE(match.world().contains(bolt));
  EXPECT_EQ(match.world().get<common::Health>(cid)->current, full - 121);
  EXPECT_EQ(match.world().get<common::LastAttacker>(cid)->value, ann);
  const auto hits = match.sent_to<spell::SpellCollisionEvent>(kCid.client);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].damage, 121u);
  EXPECT_EQ(hits[0].kind, spell::EffectKind{spell::effect_kind::Damage{100}});
  match.step();  // the timed effects landed with the hit and take hold at the next step
  EXPECT_EQ(match.world().get<common::Stats>(cid)->magical_defense, 90u);

  // The burn: 10 at each second for three seconds, then it is over; the debuff stays.
  match.step(3 * 128 - 1);
  EXPECT_EQ(match.world().get<common::Health>(cid)->current, full - 121 - 30);
  ASSERT_TRUE(match.world().has<spell::TimedEffects>(cid));
  EXPECT_EQ(match.world().get<spell::TimedEffects>(cid)->value.size(), 1u);

  // Cid falls (the last hit was Ann's): its debuff is taken back once, and it is gone with death.
  match.at<common::Health>(cid).current = 0;
  match.step(2);
  EXPECT_TRUE(match.world().has<player::Dead>(cid));
  EXPECT_EQ(match.world().get<common::Stats>(cid)->magical_defense, 100u);
  EXPECT_FALSE(match.world().has<spell::TimedEffects>(cid));
  const auto kills = match.sent_to<common::PlayerKillEvent>(kCid.client);
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0].killer, "Ann");
}

TEST(SpellScenario, APlayerBurningToDeathAfterItsCasterIsGoneStillDiesCreditedToNoOne) {
  Match match;
  match.run_until([&] { return match.round().is<rs::Hunt>(); }, 20 * 128);
  const Entity ann = match.player(kAnn.client);
  const Entity cid = match.player(kCid.client);
  spell::SpellEffect burn;
  burn.kind = spell::effect_kind::Damage{40};
  burn.ty = spell::effect_type::Timed{{2.0f, 0.5f}};
  // Ann's burn on a Cid nobody has hit, and on Ann after her attacker left the game.
  match.world().insert(cid, spell::TimedEffects{{spell::prepare_effect(burn)}});
  match.world().insert(ann, spell::TimedEffects{{spell::prepare_effect(burn)}});
  const Entity gone = match.world().spawn(engine::Transform{});
  match.world().insert(ann, common::LastAttacker{gone});
  match.world().despawn(gone);
  for (Entity e : {ann, cid}) {
    match.at<common::Health>(e).current = 15;
    match.at<common::Health>(e).regen = 0;
  }
  match.run_until([&] { return match.world().has<player::Dead>(cid) && match.world().has<player::Dead>(ann); }, 2 * 128);
  const auto kills = match.sent_to<common::PlayerKillEvent>(kAnn.client);
  ASSERT_EQ(kills.size(), 2u);
  EXPECT_EQ(kills[0].killer, "Unknown");
  EXPECT_EQ(kills[1].killer, "Unknown");
}

TEST(BuffScenario, AMapBuffIsTakenInHuntRegeneratesExpiresAndDropsWhereItsCarrierDies) {
  Match match;
  const Entity ann = match.player(kAnn.client);

  // Laid down during Learn at every buff point of the maps.
  match.step();
  std::size_t points = 0;
  for (Entity e : engine::Query<Entity, engine::With<map::Map>>(match.world())) {
    points += match.world().get<map::Map>(e)->buffs.size();
  }
  const std::vector<Entity> laid = match.ground_buffs();
  ASSERT_EQ(laid.size(), points);
  ASSERT_GE(laid.size(), 2u);

  // The first one restores health for three seconds in this scenario.
  const Entity first = laid[0];
  const uint32_t first_id = match.world().get<buff::BuffDefId>(first)->value;
  buff::BuffDefinition& renewal = match.world().resource_mut<buff::BuffDefinitions>()->list.at(first_id);
  renewal.duration = 3.0f;
  renewal.effects = {buff::BuffEffect{buff::buff_effect_kind::Regeneration{common::PoolKind::Health}},
                     buff::BuffEffect{buff::buff_effect_kind::Buff{common::stat::Speed{50}}}};

  match.run_until([&] { return match.round().is<rs::Hunt>(); }, 20 * 128);
  common::Health& health = match.at<common::Health>(ann);
  health.current = 100;
  health.regen = 0;  // only the buff restores health here
  const uint32_t max = health.max;
  const uint32_t speed = match.world().get<common::Stats>(ann)->speed;
  const auto& fixed = match.world().resource<engine::Time<engine::Fixed>>();
  const auto& t = match.world().get<engine::Transform>(first)->translation;
  match.place(ann, {t.x, t.y});
  match.run_until([&] { return match.world().has<buff::ActiveBuffs>(ann); }, 8);
  EXPECT_FALSE(match.world().contains(first));
  const auto picked = match.sent_to<buff::BuffPickupEvent>(kAnn.client);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].player_id, kAnn.client);
  EXPECT_EQ(picked[0].def_id, first_id);

  // Applied at the next step; a twentieth of the pool at each whole second of the clock, three
  // times; then it ends with its notice and the speed comes back.
  std::vector<float> restored_at;
  uint32_t before = match.world().get<common::Health>(ann)->current;
  for (int i = 0; i < 3 * 128 + 2 && match.world().has<buff::ActiveBuffs>(ann); ++i) {
    match.step();
    if (i == 0) {
      EXPECT_EQ(match.world().get<common::Stats>(ann)->speed, speed + speed / 2);
    }
    const uint32_t now = match.world().get<common::Health>(ann)->current;
    if (now != before) {
      EXPECT_EQ(now - before, max / 20);
      restored_at.push_back(fixed.elapsed_secs());
    }
    before = now;
  }
  EXPECT_FALSE(match.world().has<buff::ActiveBuffs>(ann));
  ASSERT_EQ(restored_at.size(), 3u);
  for (float second : restored_at) EXPECT_EQ(second, std::floor(second)) << second;
  EXPECT_EQ(match.world().get<common::Stats>(ann)->speed, speed);
  const auto expired = match.sent_to<buff::BuffExpiredEvent>(kAnn.client);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].def_id, first_id);

  // The second one picked up, and then Ann dies: the buff lies where she fell.
  const Entity second = laid[1];
  const uint32_t second_id = match.world().get<buff::BuffDefId>(second)->value;
  const auto& u = match.world().get<engine::Transform>(second)->translation;
  const Vec2 there{u.x, u.y};
  match.place(ann, there);
  match.run_until([&] { return match.world().has<buff::ActiveBuffs>(ann); }, 8);
  match.world().insert(ann, common::LastAttacker{match.player(kCid.client)});
  match.at<common::Health>(ann).current = 0;
  match.run_until([&] { return !match.world().has<buff::ActiveBuffs>(ann); }, 4);
  EXPECT_TRUE(match.world().has<player::Dead>(ann));
  match.step();
  std::size_t dropped = 0;
  for (Entity e : match.ground_buffs()) {
    const auto& p = match.world().get<engine::Transform>(e)->translation;
    if (match.world().get<buff::BuffDefId>(e)->value == second_id && std::fabs(p.x - there.x) <= 20.0f &&
        std::fabs(p.y - there.y) <= 20.0f) {
      ++dropped;
    }
  }
  EXPECT_EQ(dropped, 1u);
}

}  // namespace
}  // namespace mechanics_core
