#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/fmt/debug.hpp"

namespace engine {
namespace {

struct Position {
  int x = 0;
  bool operator==(const Position&) const = default;
};
struct Velocity {
  int dx = 0;
};
struct Health {
  int value = 0;
  bool operator==(const Health&) const = default;
};
struct Player {};
struct Dead {};

class QueryTest : public ::testing::Test {
 protected:
  // p: Position+Velocity+Player; m: Position+Velocity; d: Position+Player+Dead; h: Health only.
  void SetUp() override {
    p = world.spawn(Position{1}, Velocity{10}, Player{}, Health{100});
    m = world.spawn(Position{2}, Velocity{20});
    d = world.spawn(Position{3}, Player{}, Dead{});
    h = world.spawn(Health{5});
  }
  template <class Q>
  std::vector<Entity> entities(Q query) {
    std::vector<Entity> out;
    for (auto item : query) {
      if constexpr (std::is_same_v<decltype(item), Entity>) {
        out.push_back(item);
      } else {
        out.push_back(std::get<0>(item));
      }
    }
    return out;
  }
  World world;
  Entity p, m, d, h;
};

TEST_F(QueryTest, FiltersSelectEntities) {
  using V = std::vector<Entity>;
  EXPECT_EQ(entities(Query<Entity, const Position&>(world)), (V{p, m, d}));
  EXPECT_EQ(entities(Query<Entity, const Position&, With<Player>>(world)), (V{p, d}));
  EXPECT_EQ(entities(Query<Entity, const Position&, With<Player>, Without<Dead>>(world)), (V{p}));
  EXPECT_EQ(entities(Query<Entity, Without<Position>>(world)), (V{h}));
  EXPECT_EQ(entities(Query<Entity, Or<With<Dead>, With<Health>>>(world)), (V{p, d, h}));
  EXPECT_EQ(entities(Query<Entity, const Velocity&, const Health*>(world)), (V{p, m}));
}

TEST_F(QueryTest, ItemsCarryReadsWritesAndOptionals) {
  int seen = 0;
  for (auto [e, pos, vel, health] : Query<Entity, const Position&, Velocity&, const Health*>(world)) {
    vel->dx += pos.x;
    if (e == p) {
      ASSERT_NE(health, nullptr);
      EXPECT_EQ(health->value, 100);
    } else {
      EXPECT_EQ(health, nullptr);
    }
    ++seen;
  }
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(world.get<Velocity>(p)->dx, 11);
  EXPECT_EQ(world.get<Velocity>(m)->dx, 22);

  // An optional written term is an empty Mut when absent.
  for (auto [e, health] : Query<Entity, Health*, With<Position>>(world)) {
    EXPECT_EQ(static_cast<bool>(health), e == p);
  }
  // A single data term is the item itself.
  int sum = 0;
  for (const Position& pos : Query<const Position&>(world)) sum += pos.x;
  EXPECT_EQ(sum, 6);
}

TEST_F(QueryTest, GetContainsSingleAndCount) {
  Query<const Position&, With<Player>> players(world);
  ASSERT_NE(players.get(p), nullptr);
  EXPECT_EQ(players.get(p)->x, 1);
  EXPECT_EQ(players.get(m), nullptr);
  EXPECT_TRUE(players.contains(d));
  EXPECT_FALSE(players.contains(h));
  EXPECT_EQ(players.count(), 2u);

  auto several = players.single();
  ASSERT_FALSE(several.has_value());
  EXPECT_EQ(debug_string(several.error()), "MultipleEntities");

  auto none = Query<Entity, With<Dead>, With<Velocity>>(world).single();
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(debug_string(none.error()), "NoEntities");

  auto one = Query<Entity, With<Dead>>(world).single();
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, d);
  EXPECT_TRUE((Query<Entity, With<Dead>, With<Velocity>>(world).is_empty()));

  // A stale handle matches nothing, even when its index is reused by a matching entity.
  world.despawn(m);
  Entity reused = world.spawn(Position{9}, Player{});
  ASSERT_EQ(reused.index, m.index);
  EXPECT_EQ(players.get(m), nullptr);
  EXPECT_EQ(players.get(reused)->x, 9);
}

TEST_F(QueryTest, NestedWalksOfOneQueryAreIndependent) {
  Query<Entity, const Position&> q(world);
  int pairs = 0;
  for (auto [a, pa] : q) {
    for (auto [b, pb] : q) {
      if (a != b) ++pairs;
    }
  }
  EXPECT_EQ(pairs, 6);
}

// Spawning through commands reserves ids while a walk is under way; nothing the walk holds moves.
TEST_F(QueryTest, WalksSurviveReservationsAndNestedLookups) {
  CommandQueue queue;
  Commands commands(queue, world);
  Query<Entity, const Position&> positions(world);
  Query<const Health&> healths(world);
  int visited = 0;
  for (auto [e, pos] : positions) {
    for (int i = 0; i < 200; ++i) commands.spawn(Position{100 + i}, Health{i});
    const Health* health = healths.get(e);
    EXPECT_EQ(health != nullptr, e == p);
    for (auto [other, other_pos] : positions) EXPECT_LT(other_pos.x, 100);
    ++visited;
  }
  EXPECT_EQ(visited, 3);
  queue.apply(world);
  EXPECT_EQ(positions.count(), 3u + 600u);
}

// A walk (or count(), single(), is_empty()) inside another walk, or after a get(), must not put in
// order a storage whose items the outer code still holds.
TEST_F(QueryTest, InnerWalksLeaveHeldItemsInPlace) {
  world.insert(m, Health{50});  // an older entity gains Health: that storage is out of order for now
  Query<Entity, const Position&, Health*> outer(world);
  Query<const Health&> inner(world);
  for (auto [e, pos, health] : outer) {
    EXPECT_EQ(inner.count(), 3u);
    if (health) health->value += pos.x;
  }
  EXPECT_EQ(world.get<Health>(p)->value, 101);
  EXPECT_EQ(world.get<Health>(m)->value, 52);
  EXPECT_EQ(world.get<Health>(h)->value, 5);

  world.insert(d, Health{7});  // out of order again
  auto held = outer.get(p);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(inner.count(), 4u);
  std::get<2>(*held)->value = 1;
  EXPECT_EQ(world.get<Health>(p)->value, 1);
  EXPECT_EQ(world.get<Health>(d)->value, 7);
}

// Change detection as one system instance sees it: last_run is the tick of its previous run.
TEST(ChangeDetection, MutableAccessMarksChangedEvenForEqualValues) {
  World world;
  Entity e = world.spawn(Health{5});
  Tick t0 = world.increment_change_tick();
  auto changed_since = [&](Tick last) { return Query<Entity, Changed<Health>>(world, {last, world.change_tick()}).count(); };
  EXPECT_EQ(changed_since(0), 1u);   // first run: everything counts as changed
  EXPECT_EQ(changed_since(t0), 0u);  // nothing written since

  struct Case {
    const char* what;
    void (*write)(Mut<Health>&);
    bool marks;
  };
  const Case cases[] = {
      {"arrow with the same value", [](Mut<Health>& h) { h->value = 5; }, true},
      {"deref", [](Mut<Health>& h) { (*h).value += 0; }, true},
      {"get_mut", [](Mut<Health>& h) { h.get_mut(); }, true},
      {"plain read", [](Mut<Health>& h) { (void)h.get().value; }, false},
      {"bypass", [](Mut<Health>& h) { h.bypass_change_detection().value = 6; }, false},
      {"set_if_neq equal", [](Mut<Health>& h) { h.set_if_neq(Health{h.get().value}); }, false},
      {"set_if_neq different", [](Mut<Health>& h) { h.set_if_neq(Health{99}); }, true},
  };
  for (const Case& c : cases) {
    Tick before = world.increment_change_tick();  // the reader's previous run
    Tick writer = world.increment_change_tick();  // a writer running after it
    for (Mut<Health> health : Query<Health&>(world, {before, writer})) c.write(health);
    EXPECT_EQ(changed_since(before), c.marks ? 1u : 0u) << c.what;
  }
  EXPECT_EQ(world.get<Health>(e)->value, 99);
}

TEST(ChangeDetection, InsertAndReplacementCountAsAddedAndChanged) {
  World world;
  Entity e = world.spawn(Health{1});
  Tick reader = world.increment_change_tick();
  EXPECT_EQ((Query<Entity, Added<Health>>(world, {reader, world.change_tick()}).count()), 0u);
  world.insert(e, Health{1});  // replacement with an equal value
  EXPECT_EQ((Query<Entity, Added<Health>>(world, {reader, world.change_tick()}).count()), 1u);
  EXPECT_EQ((Query<Entity, Changed<Health>>(world, {reader, world.change_tick()}).count()), 1u);
}

// A reader whose change filters no value could pass since its previous run finds nothing without a
// walk; each kind of write ends that quiet, and an Or that also holds a plain filter still walks.
TEST(ChangeDetection, QuietTypesMatchNothingAndEveryWriteEndsTheQuiet) {
  World world;
  const Entity e = world.spawn(Health{1}, Position{1});
  const Entity other = world.spawn(Health{2});
  struct Case {
    const char* what;
    std::function<Entity(World&)> write;  // the entity the reader must find
  };
  const Case cases[] = {
      {"nothing written", [](World&) { return Entity::null(); }},
      {"get_mut", [&](World& w) { return w.get_mut<Health>(other)->value = 3, other; }},
      {"a query's write",
       [&](World& w) {
         for (auto [x, h] : Query<Entity, Health&>(w, {0, w.change_tick()})) {
           if (x == e) h->value = 4;
         }
         return e;
       }},
      {"an insert on an entity", [&](World& w) { return w.insert(other, Position{2}), other; }},
      {"a replacement", [&](World& w) { return w.insert(e, Health{1}), e; }},
  };
  for (const Case& c : cases) {
    const Tick reader = world.increment_change_tick();
    world.increment_change_tick();
    const Entity written = c.write(world);
    std::vector<Entity> found;
    for (Entity x : Query<Entity, Or<Changed<Health>, Added<Position>>>(world, {reader, world.change_tick()})) found.push_back(x);
    EXPECT_EQ(found, written.is_null() ? std::vector<Entity>{} : std::vector<Entity>{written}) << c.what;
    EXPECT_EQ((Query<Entity, Changed<Position>>(world, {reader, world.change_tick()}).count()),
              std::string_view(c.what) == "an insert on an entity" ? 1u : 0u)
        << c.what;
  }
  const Tick reader = world.increment_change_tick();
  EXPECT_EQ((Query<Entity, Or<Changed<Health>, With<Position>>>(world, {reader, world.change_tick()}).count()), 2u);
}

// A value counts as added for a reader only when it came after the reader's previous run: one
// inserted at the tick of that run was already there then.
TEST(ChangeDetection, AddedOnlyAfterTheReadersPreviousRun) {
  World world;
  world.increment_change_tick();
  const Tick inserted = world.change_tick();
  world.spawn(Health{1});
  world.increment_change_tick();
  const auto added_for = [&](Tick last_run) {
    bool added = false;
    for (Mut<Health> health : Query<Health&>(world, {last_run, world.change_tick()})) added = health.is_added();
    return added;
  };
  EXPECT_TRUE(added_for(inserted - 1));
  EXPECT_FALSE(added_for(inserted));
}

// Ticks are kept in 32 bits from the world's epoch: across billions of system runs, with the
// epoch moved on between updates, a reader that runs now and then still sees exactly what was
// written, inserted or set since its previous run; and reading back a component's ticks gives the
// world's own.
TEST(ChangeDetection, ChangesReadTheSameAcrossBillionsOfRuns) {
  struct Seen {
    std::vector<Entity> changed, added;
    bool resource_changed = false;
  };
  World world;
  world.insert_resource(Seen{});
  world.insert_resource(Velocity{});
  const Entity a = world.spawn(Health{1});
  const Entity b = world.spawn(Health{2});
  Schedule reader("reader");
  reader.add([](Query<Entity, Changed<Health>> changed, Query<Entity, Added<Position>> added, Res<Velocity> velocity,
                ResMut<Seen> seen) {
    seen->changed.clear();
    for (Entity e : changed) seen->changed.push_back(e);
    seen->added.clear();
    for (Entity e : added) seen->added.push_back(e);
    seen->resource_changed = velocity.is_changed();
  });
  reader.initialize(world);
  reader.run(world);
  EXPECT_EQ(world.resource<Seen>().changed, (std::vector<Entity>{a, b}));  // the first run sees everything

  for (int round = 1; round <= 12; ++round) {
    world.skip_change_ticks(Tick{1} << 29);  // half a billion system runs later (2^32 and more in all)
    world.check_change_ticks();
    EXPECT_LE(world.change_tick() - world.tick_epoch(), Tick{1} << 31) << round;
    const Tick now = world.change_tick();
    world.get_mut<Health>(round % 2 ? b : a)->value += 1;
    if (round == 7) world.insert(a, Position{7});
    if (round == 4) world.resource_mut<Velocity>()->dx = 4;
    EXPECT_EQ(world.find_storage<Health>()->ticks(world.find_storage<Health>()->slot(round % 2 ? b : a)).changed, now);
    reader.run(world);
    const Seen& seen = world.resource<Seen>();
    EXPECT_EQ(seen.changed, (std::vector<Entity>{round % 2 ? b : a})) << round;
    EXPECT_EQ(seen.added, round == 7 ? std::vector<Entity>{a} : std::vector<Entity>{}) << round;
    EXPECT_EQ(seen.resource_changed, round == 4) << round;
  }
}

}  // namespace
}  // namespace engine
