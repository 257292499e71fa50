// The monster plugin's registrations and the monster bundle.

#include "core/monster/plugin.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/monster/bundle.hpp"
#include "core/monster/events.hpp"
#include "core/network/registration.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::monster {
namespace {

using Names = std::vector<std::string_view>;

// An app with what the content loading needs.
void add_engine(engine::App& app) {
  // Both plugin tests call this before they add the monster plugin, so the states, the task pool
  // and the assets are there when it is built.
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."});
}

// Copies the component names rule by rule, in the protocol's own order, so that one comparison
// covers the whole list. The names are views that own no text, so the result must not outlive the
// protocol.
std::vector<Names> rules_of(const network::Protocol& protocol) {
  std::vector<Names> rules;
  for (const auto& rule : protocol.rules) rules.emplace_back(rule.components.begin(), rule.components.end());
  return rules;
}

TEST(MonsterPlugin, RegistersTheMonsterReplicationAndTheSpawnRequest) {
  engine::App app;
  add_engine(app);
  app.add_plugins(plugin::Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  // The comparison is exact: a rule that is added, missing or in another place fails it, and so
  // does a changed order of names inside a rule.
  EXPECT_EQ(rules_of(protocol), (std::vector<Names>{
                                    {"Monster", "MonsterName", "MonsterSize", "Transform", "Health", "Angle", "MonsterState"},
                                    {"MonsterPath"},
                                    {"Killed"},
                                }));
  EXPECT_EQ(protocol.rules[0].kind, network::RuleKind::Group);
  // The spawn request is an event of this world only: its queue exists as a resource, as checked
  // below, but the protocol carries no client event for it.
  EXPECT_TRUE(protocol.client_events.size() == 0u);
  EXPECT_TRUE(protocol.server_events.size() == 0u);  // the kill notice is the match plugin's
  EXPECT_TRUE(app.world().has_resource<engine::Events<SpawnMonsterEvent>>());
  EXPECT_EQ(app.world().resource<NextMonsterId>().value, 10000u);
  // No frame has run yet, so the resource exists but holds no definitions.
  EXPECT_TRUE(app.world().resource<MonsterDefinitions>().empty());
}

TEST(MonsterPlugin, KeepsAMonsterIdCounterThatIsAlreadyThere) {
  engine::App app;
  add_engine(app);
  // The counter has to go in before the plugin. Inserted afterwards it would simply replace the
  // plugin's 10000, and the test would pass whatever the plugin did.
  app.insert_resource(NextMonsterId{12345});
  app.add_plugins(plugin::Plugin{});
  EXPECT_EQ(app.world().resource<NextMonsterId>().value, 12345u);
}

TEST(MonsterBundle, BuildsAFreshIdleMonsterFromItsDefinition) {
  MonsterDefinition definition;
  definition.id = 2;
  definition.name = "Wolf";
  definition.xp = 40;
  definition.level = 4;
  // A pool lists its current value, regeneration, maximum and accumulator. With 80 of 90, a bundle
  // that filled the pool at creation would fail the check below.
  definition.health = {80, 2, 90, 5};
  definition.stamina = {10, 1, 10, 0};
  definition.mana = {0, 0, 0, 0};
  definition.stats.speed = 120;
  definition.aggro_range = 250.0f;
  definition.size = {12.0f, 20.0f};
  // The ids are deliberately out of ascending order, so a spellbook that sorted them would show.
  definition.spell_ids = {4, 1};
  definition.item_ids = {3, 3, 5};

  const MonsterBundle bundle = MonsterBundle::create(10007, definition, 3.5f, -7.0f);

  EXPECT_EQ(bundle.get<Monster>(), (Monster{10007}));
  EXPECT_EQ(bundle.get<MonsterName>(), (MonsterName{"Wolf"}));
  EXPECT_EQ(bundle.get<MonsterXP>(), (MonsterXP{40}));
  EXPECT_EQ(bundle.get<common::Level>(), (common::Level{4}));
  EXPECT_EQ(bundle.get<engine::Transform>(), engine::Transform::from_xyz(3.5f, -7.0f, 0.0f));
  EXPECT_EQ(bundle.get<common::Angle>(), (common::Angle{0.0f}));
  EXPECT_EQ(bundle.get<MonsterState>(), MonsterState::Idle);
  EXPECT_EQ(bundle.get<common::Health>(), (common::Health{{80, 2, 90, 5}}));  // all four fields as written
  EXPECT_EQ(bundle.get<common::Stamina>(), (common::Stamina{{10, 1, 10, 0}}));
  EXPECT_EQ(bundle.get<common::Stats>().speed, 120u);
  EXPECT_EQ(bundle.get<MonsterSize>(), (MonsterSize{{12.0f, 20.0f}}));
  EXPECT_EQ(bundle.get<MonsterAggroRange>(), (MonsterAggroRange{250.0f}));

  const common::Spellbook& book = bundle.get<common::Spellbook>();
  // A fatal check, because the next lines index into the list.
  ASSERT_EQ(book.list.size(), 2u);
  EXPECT_EQ(book.list[0].id, 4u);
  EXPECT_EQ(book.list[1].id, 1u);
  for (const common::Spell& spell : book.list) {
    EXPECT_EQ(spell.lvl, 1u);
    EXPECT_FALSE(spell.incd);
    // A new spell's cooldown has zero length and still does not count as finished, so code that
    // took finished() for readiness would find the spell not ready.
    EXPECT_FALSE(spell.cd.finished());
    EXPECT_EQ(spell.cd.duration(), engine::Duration{});
  }
  EXPECT_EQ(book.selected, 0u);
  // A repeated item id gives repeated slots.
  EXPECT_EQ(bundle.get<common::Inventory>(), (common::Inventory{{{3, 1}, {3, 1}, {5, 1}}, 0}));

  const MonsterPath& path = bundle.get<MonsterPath>();
  EXPECT_TRUE(path.path.empty());
  EXPECT_EQ(path.path_cooldown.duration(), engine::Duration::from_millis(500));
  EXPECT_FALSE(path.path_cooldown.finished());
  EXPECT_EQ(path.stuck_threshold, 0.5f);
  EXPECT_EQ(bundle.get<MonsterAI>(), MonsterAI{});
  // The expected value goes through the float conversion because 0.3f is not exactly 0.3, and a
  // duration written as 300 ms could differ from it.
  EXPECT_EQ(bundle.get<common::AttackTimer>().cooldown.duration(), *engine::Duration::try_from_secs_f32(0.3f));

  EXPECT_EQ(monster_collider(definition),
            (collisions::Collider{collisions::ColliderShape::Capsule{12.0f, 20.0f}, 0x02, 0x1b, false}));
}

}  // namespace
}  // namespace mechanics_core::monster
