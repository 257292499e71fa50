// Melee hits in the collision stage: who may hit whom, the damage after defence and friendly fire,
// the last attacker, the notice to the sensor's map and the sensor's end at its first contact.

#include "core/collisions/hits.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/collisions/plugin.hpp"
#include "core/network/recorder.hpp"
#include "core/network/registration.hpp"
#include "core/player/colliders.hpp"
#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/app/states.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::collisions {
namespace {

using engine::Entity;

// Half the defence, rounded down, comes off the damage, the result is at least 1, and friendly
// fire then halves it, rounding down: 50 against 25 is 50 - 12 = 38, or 19 for a friend. The order
// matters: 10 against 30 is raised to 1 first, so a friend takes 1 / 2 = 0. As the numbers are
// unsigned, 10 - 15 must not be computed as it stands.
TEST(MeleeDamage, DefenceHalvesAndFriendsHalveAgain) {
  struct Case {
    uint32_t damage, defense;
    bool friendly;
    uint32_t dealt;
  };
  const Case cases[] = {{10, 30, false, 1}, {10, 30, true, 0}, {50, 25, false, 38},
                        {50, 25, true, 19}, {70, 0, false, 70}, {0, 0, false, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(melee_damage(c.damage, c.defense, c.friendly), c.dealt) << c.damage << " vs " << c.defense;
  }
}

// Runs the collision plugin in a connected server, with sent events recorded instead of being read
// by a client. Tests place fighters and sensors, update once, and look at health, last attacker
// and notices.
class Hits : public ::testing::Test {
 protected:
  Hits() {
    // 1/128 of a second passes on each update, which is one fixed step, so a single update takes a
    // hit from detection to damage.
    app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
    network::add_server_event<spell::MeleeCollisionEvent>(app);  // as its own plugin registers it
    app.add_plugins(engine::StatesPlugin{}, CollisionPlugin{}, network::RecordSentEventsPlugin{});
    app.insert_state(state::ServerState::Connected);
    auto& markers = *app.world().resource_mut<map::MapMarkerDB>();
    // Decides who hears of a hit: a sensor marked arena.tmx is announced to players 1 and 2.
    // Player 3 is listed without having an entity, to show that other maps stay quiet.
    markers.by_player = {{1, "arena.tmx"}, {2, "arena.tmx"}, {3, "cave.tmx"}};
    app.update();
  }

  Entity fighter(float x, std::optional<team::TeamId> team, bool is_monster = false, uint32_t health = 100,
                 uint32_t defense = 0) {
    common::Health pool;
    pool.current = health;
    pool.max = 100;
    common::Stats stats;
    stats.physical_defense = defense;
    // Monsters get the players' collider as well, so a sensor touches both kinds alike and what
    // spares a monster must be the hit rules, not the layers.
    Entity e = app.world().spawn(pool, stats, engine::Transform::from_xyz(x, 0, 0), player::living_player_collider());
    if (is_monster) {
      app.world().insert(e, monster::Monster{1});
    } else {
      // Ids count up from 1 in spawn order and so match the keys in the marker table. Monsters use
      // up none.
      app.world().insert(e, player::Player{next_id++});
    }
    if (team) app.world().insert(e, player::PlayerTeam{*team});
    return e;
  }
  Entity sensor(Entity attacker, float x, uint32_t damage, bool critical = false) {
    return app.world().spawn(common::MeleeAttack{attacker, damage, critical}, engine::Transform::from_xyz(x, 0, 0),
                             map::MapMarker{"arena.tmx"}, player::melee_sensor_collider());
  }
  uint32_t health(Entity e) { return app.world().get<common::Health>(e)->current; }
  // Holds one entry for each client a notice went to, so a single hit heard by two players counts
  // as two.
  std::vector<network::ToClients<spell::MeleeCollisionEvent>> notices() {
    return app.world().resource<network::SentEvents>().copies_of<spell::MeleeCollisionEvent>();
  }

  engine::App app;
  uint64_t next_id = 1;
};

TEST_F(Hits, ASwingHitsAnEnemySparesItsAttackerAndEndsAtItsFirstTarget) {
  const Entity ann = fighter(0, team::TeamId::A);
  const Entity bo = fighter(44, team::TeamId::B, false, 100, 25);
  // Stands between the two, 20 from its attacker and 24 from the enemy.
  const Entity hit = sensor(ann, 20, 50, true);
  app.update();

  EXPECT_EQ(health(bo), 62u);  // 50 − 12
  EXPECT_EQ(health(ann), 100u);
  EXPECT_EQ(app.world().get<common::LastAttacker>(bo)->value, ann);
  EXPECT_FALSE(app.world().has<common::LastAttacker>(ann));
  EXPECT_FALSE(app.world().contains(hit));
  const auto sent = notices();
  ASSERT_EQ(sent.size(), 2u);  // the two players recorded in arena.tmx, not the one in cave.tmx
  for (const auto& n : sent) {
    // Carries the damage after defence, not the sensor's 50. The critical flag is passed on and
    // adds nothing to the damage here: 50 - 12 is still 38.
    EXPECT_EQ(n.event, (spell::MeleeCollisionEvent{uint64_t{ann.index}, {20, 0}, 0.0f, true, 38}));
    EXPECT_NE(n.mode.client_id, 3u);
  }
}

TEST_F(Hits, TeamMatesTakeHalfAndStillCountAsAttacked) {
  engine::log::CaptureSink logs;
  const Entity ann = fighter(0, team::TeamId::A);
  const Entity bo = fighter(44, team::TeamId::A, false, 5, 30);
  sensor(ann, 20, 10);
  app.update();
  EXPECT_EQ(health(bo), 5u);  // 1 halved to 0
  // Set even though the hit took no health, so being attacked does not depend on losing any.
  EXPECT_EQ(app.world().get<common::LastAttacker>(bo)->value, ann);
  EXPECT_TRUE(logs.contains("Friendly fire melee: reduced damage from 1 to 0"));
  ASSERT_FALSE(notices().empty());
  EXPECT_EQ(notices().front().event.damage, 0u);

  // Without defence each sensor deals 8 to a fighter with 5 health. A plain unsigned subtraction
  // would wrap round to a huge value instead of stopping at 0.
  const Entity cid = fighter(200, team::TeamId::B, false, 5);
  sensor(ann, 180, 8);
  sensor(ann, 220, 8);  // two hits in one step: health never goes below 0
  app.update();
  EXPECT_EQ(health(cid), 0u);
}

TEST_F(Hits, MonstersHitOnlyPlayers) {
  const Entity orc = fighter(0, std::nullopt, true);
  const Entity wolf = fighter(44, std::nullopt, true);
  const Entity hit = sensor(orc, 20, 50);
  app.update();
  EXPECT_EQ(health(wolf), 100u);
  EXPECT_FALSE(app.world().has<common::LastAttacker>(wolf));
  EXPECT_FALSE(app.world().contains(hit));  // gone all the same
  // A refused hit ends the sensor but tells nobody, although players 1 and 2 are recorded on its
  // map.
  EXPECT_TRUE(notices().empty());

  // The same attacker can hurt a player, so the refusal above came from the target being a
  // monster.
  const Entity ann = fighter(300, team::TeamId::A);
  sensor(orc, 280, 50);
  app.update();
  EXPECT_EQ(health(ann), 50u);
  EXPECT_EQ(app.world().get<common::LastAttacker>(ann)->value, orc);
}

}  // namespace
}  // namespace mechanics_core::collisions
