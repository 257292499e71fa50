// The round reset chain on small worlds: what goes, what is reset, what stays.

#include "core/state/round_reset.hpp"

#include "core/state/monster_respawn.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::state {
namespace {

using engine::Entity;
using engine::log::CaptureSink;
using engine::log::Level;

// Copies the events of one type that the world still holds, in sending order, from first_id() up
// to but not including end_id(). No reader position is involved, so asking twice gives the same
// list. The event type must have been added to the world first.
template <class T>
std::vector<T> sent(const engine::World& world) {
  const auto& events = world.resource<engine::Events<T>>();
  std::vector<T> out;
  for (uint64_t id = events.first_id(); id < events.end_id(); ++id) out.push_back(events.at(id));
  return out;
}

// The second and fourth values are fixed and not zero, so comparing a whole pool after a reset
// also shows whether the reset left them alone.
common::Pool pool(uint32_t current, uint32_t max) { return {current, 3, max, 250}; }

// Gives each test a fresh world and a log capture. A test spawns what it needs, passes the systems
// to run(), then compares the entities, the sent events and the log lines.
class RoundReset : public ::testing::Test {
 protected:
  // The event queues have to exist before a system sends into them and before sent() looks them up
  // as resources.
  RoundReset() {
    engine::add_event<buff::CleanupBuffsEvent>(world);
    engine::add_event<buff::SpawnBuffEvent>(world);
    engine::add_event<spell::CleanupPlayerEffectsEvent>(world);
  }

  // Chains the systems in argument order within a schedule built for this one call, so a test that
  // passes several of them also fixes their order.
  template <class... S>
  void run(S&&... systems) {
    engine::Schedule schedule("round reset");
    schedule.add(engine::chain(std::forward<S>(systems)...));
    schedule.run(world);
  }

  // Health starts at 10 of 100, mana at 0 of 50 and stamina full, so a refill shows on two pools
  // and must leave the third as it is. There is no collider, inventory or ActiveBuffs here; tests
  // insert these where they matter. The z of 3 shows later whether a move touched more than x and
  // y.
  Entity spawn_player(uint64_t id, player::PlayerState state = player::PlayerState::Idle) {
    return world.spawn(player::Player{id}, state, common::Health{pool(10, 100)}, common::Mana{pool(0, 50)},
                       common::Stamina{pool(50, 50)}, engine::Transform::from_xyz(1, 2, 3));
  }

  engine::World world;
  CaptureSink logs;
};

TEST_F(RoundReset, ClearsGroundItemsMonstersAndGroundBuffsWithTheirChildren) {
  const Entity item = world.spawn(item::Item{3});
  // The label has no component that a clean-up could match. It goes because removing an item takes
  // its children along.
  const Entity item_label = world.spawn();
  world.add_child(item, item_label);
  const Entity monster = world.spawn(monster::Monster{10000}, monster::Killed{});  // dying ones go too
  const Entity other_monster = world.spawn(monster::Monster{10001});
  const Entity ground_buff = world.spawn(buff::Buff{1});
  const Entity player = spawn_player(7);
  const Entity map = world.spawn(map::Map{});
  // A bare transform stands for everything the clean-ups must not touch.
  const Entity npc = world.spawn(engine::Transform{});

  run(cleanup_ground_items, cleanup_monsters, cleanup_ground_buffs);

  for (Entity gone : {item, item_label, monster, other_monster, ground_buff}) EXPECT_FALSE(world.contains(gone));
  for (Entity kept : {player, map, npc}) EXPECT_TRUE(world.contains(kept));
  // The counts are of matched entities, not of everything removed: the label is not part of "1
  // items", while the monster marked Killed is part of "2 monsters".
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{
                                            "🧹 Cleaning up 1 items from the ground for new round",
                                            "✅ All ground items cleaned up",
                                            "🧹 Cleaning up 2 monsters for new round",
                                            "✅ All monsters cleaned up",
                                            "🧹 Cleaning up 1 buffs from the ground for new round",
                                            "✅ All ground buffs cleaned up",
                                        }));
  // The one player has no ActiveBuffs, so removing the buff on the ground asks for no buff removal
  // from anybody.
  EXPECT_TRUE(sent<buff::CleanupBuffsEvent>(world).empty());
}

// With nothing to remove and no map in the world, even the "cleaned up" lines are left out.
TEST_F(RoundReset, AnEmptyGroundLogsNothing) {
  spawn_player(7);
  run(cleanup_ground_items, cleanup_monsters, cleanup_ground_buffs, spawn_map_buffs);
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(RoundReset, ActiveBuffsAreRemovedOnceEachAlsoWithoutGroundBuffs) {
  const Entity buffed = spawn_player(7);
  const Entity plain = spawn_player(8);
  const Entity dead_buffed = spawn_player(9);
  world.insert(buffed, buff::ActiveBuffs{{buff::ActiveBuff{2, {}, {}, true}}});
  // An empty ActiveBuffs still leads to a request: having the component decides, not the length of
  // its list. Being dead does not exempt a player either.
  world.insert(dead_buffed, buff::ActiveBuffs{}, player::Dead{});
  (void)plain;

  run(cleanup_ground_buffs);

  // One request per player with the component, and none for the plain player.
  EXPECT_EQ(sent<buff::CleanupBuffsEvent>(world),
            (std::vector<buff::CleanupBuffsEvent>{{buffed, false}, {dead_buffed, false}}));
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{"🧹 Removing active buffs from player 7",
                                                                  "🧹 Removing active buffs from player 9"}));
  // The buff clean-up itself removes ActiveBuffs when it reads the request.
  EXPECT_TRUE(world.has<buff::ActiveBuffs>(buffed));
}

TEST_F(RoundReset, EveryBuffPointOfEveryMapIsRequestedUnchecked) {
  map::Map empty;
  empty.name = "empty.tmx";
  map::Map grass;
  grass.name = "bo_grass.tmx";
  // Buff 1 stands at two points and must be asked for twice, so ids are not merged. The last id is
  // the largest uint32_t and no buff definitions are in this world, which shows that the id is
  // passed on without a lookup.
  grass.buffs = {{1, {10, 20}}, {1, {30, 40}}, {4294967295u, {-5, 0}}};
  world.spawn(std::move(empty));
  world.spawn(std::move(grass));

  run(spawn_map_buffs);

  // A map point holds the id first and the position second; the request puts the map name first
  // and the id last. The map without buff points adds nothing.
  EXPECT_EQ(sent<buff::SpawnBuffEvent>(world), (std::vector<buff::SpawnBuffEvent>{
                                                   {"bo_grass.tmx", {10, 20}, 1},
                                                   {"bo_grass.tmx", {30, 40}, 1},
                                                   {"bo_grass.tmx", {-5, 0}, 4294967295u},
                                               }));
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(RoundReset, PlayersComeBackIdleWithFullPoolsAndTheLivingCollider) {
  const Entity caster = spawn_player(7, player::PlayerState::Casting);
  const Entity dead = spawn_player(8, player::PlayerState::Paralized);
  // Differs from the living collider, so the comparison below fails if the reset keeps what the
  // dead player had.
  const collisions::Collider dead_collider{collisions::ColliderShape::Capsule{20, 15}, 0x80, 0x18, false};
  world.insert(dead, player::Dead{}, player::RespawnTimer{}, dead_collider);

  run(reset_players);

  for (Entity e : {caster, dead}) {
    EXPECT_EQ(*world.get<player::PlayerState>(e), player::PlayerState::Idle);
    EXPECT_EQ(*world.get<common::Health>(e), (common::Health{pool(100, 100)}));  // regen and progress kept
    // Mana goes from 0 to its own maximum of 50, not to a value shared with health.
    EXPECT_EQ(*world.get<common::Mana>(e), (common::Mana{pool(50, 50)}));
    EXPECT_EQ(*world.get<common::Stamina>(e), (common::Stamina{pool(50, 50)}));
    // The caster had no collider before the run and the dead player had another one, so the reset
    // has to insert as well as replace.
    EXPECT_EQ(*world.get<collisions::Collider>(e), living_player_collider());
  }
  // A dead player stays dead until its respawn timer brings it back.
  EXPECT_TRUE(world.has<player::Dead>(dead));
  EXPECT_TRUE(world.has<player::RespawnTimer>(dead));
  // Each player gets one request to clean up its spell effects, the dead one included.
  EXPECT_EQ(sent<spell::CleanupPlayerEffectsEvent>(world),
            (std::vector<spell::CleanupPlayerEffectsEvent>{{caster, spell::CleanupReason::RoundReset},
                                                           {dead, spell::CleanupReason::RoundReset}}));
  // The line names the state being left, so it has to be read before Idle is written over it.
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{"🔄 Resetting player 7 state from Casting to Idle",
                                                                  "🔄 Resetting player 8 state from Paralized to Idle"}));
}

TEST_F(RoundReset, TreasureLeavesLivingInventoriesOnly) {
  item::ItemDefinitions definitions;
  auto definition = [](uint32_t id, std::string name, item::ItemKind kind) {
    item::ItemDefinition d;
    d.id = id;
    d.name = std::move(name);
    d.kind = kind;
    return d;
  };
  // The kind alone marks an item as treasure: here items 2 and 3. Id 42, used below, has no
  // definition on purpose.
  definitions.list = {definition(0, "Coin", item::ItemKind::Resource),
                      definition(1, "Health Potion", item::ItemKind::Consumable),
                      definition(2, "Golden Idol", item::ItemKind::Treasure),
                      definition(3, "Ruby", item::ItemKind::Treasure)};
  world.insert_resource(std::move(definitions));

  const Entity holder = spawn_player(7);
  // Loses one idol and two rubies, 3 units in all. The potions and the unknown item 42 stay in
  // their old order.
  world.insert(holder, common::Inventory{{{2, 1}, {1, 4}, {3, 2}, {42, 1}}, 30});
  const Entity other = spawn_player(8);
  world.insert(other, common::Inventory{{{3, 5}}, 0});
  const Entity dead = spawn_player(9);
  // A dead player keeps its idol, although the same item is taken from a living one.
  world.insert(dead, common::Inventory{{{2, 1}}, 0}, player::Dead{});
  const Entity used_up = spawn_player(10);
  world.insert(used_up, common::Inventory{{{3, 0}, {1, 1}}, 0});  // a used-up slot keeps its item id

  // Read after the inserts above, so these do not count as newer than it. The increment that
  // follows gives the writes of the run a later tick; without a gap between the two, set-up and
  // removal could not be told apart.
  const engine::Tick before = world.change_tick();  // what a replication reader last saw
  world.increment_change_tick();
  run(remove_treasure_from_inventories);
  // The inventories that lost treasure are marked changed, so that clients stop showing it.
  std::vector<Entity> changed;
  // The two ticks are the bounds of the search: inventories written after the first one, up to
  // now.
  for (Entity entity : engine::Query<Entity, engine::Changed<common::Inventory>>(world, {before, world.change_tick()})) {
    changed.push_back(entity);
  }
  // The dead player is missing because its inventory was not written. Marking it as changed
  // without a removal would fail here.
  EXPECT_EQ(changed, (std::vector<Entity>{holder, other, used_up}));

  EXPECT_EQ(*world.get<common::Inventory>(holder), (common::Inventory{{{1, 4}, {42, 1}}, 30}));  // coins untouched
  EXPECT_EQ(*world.get<common::Inventory>(other), (common::Inventory{{}, 0}));
  EXPECT_EQ(*world.get<common::Inventory>(dead), (common::Inventory{{{2, 1}}, 0}));
  EXPECT_EQ(*world.get<common::Inventory>(used_up), (common::Inventory{{{1, 1}}, 0}));
  // The total adds units, not slots: 3 from player 7, 5 from player 8 and 0 from player 10 make 8.
  // Emptying a slot with no units is still logged by name.
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{
                                            "💎 Removing Golden Idol x1 from player 7",
                                            "💎 Removing Ruby x2 from player 7",
                                            "📦 Removed 3 treasure items from player 7",
                                            "💎 Removing Ruby x5 from player 8",
                                            "📦 Removed 5 treasure items from player 8",
                                            "💎 Removing Ruby x0 from player 10",  // no units: no count line
                                            "✅ Removed 8 total treasure items from all players",
                                        }));
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{"Could not find item definition for item ID 42"}));

  // An unknown item survives every reset, warned about each time; with no treasure left nothing
  // more is logged.
  logs.clear();
  // The dead player still carries its idol during this second run. As it is skipped, neither an
  // item line nor a total appears.
  run(remove_treasure_from_inventories);
  EXPECT_EQ(world.get<common::Inventory>(holder)->items.size(), 2u);
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{"Could not find item definition for item ID 42"}));
  EXPECT_TRUE(logs.messages(Level::Info).empty());
}

// The value after the first run is 1, so the counter starts at 0 and holds the number of the round
// that has just begun.
TEST_F(RoundReset, RoundCounterCountsEveryRoundSinceStartUp) {
  world.insert_resource(RoundCounter{});
  for (uint32_t round = 1; round <= 3; ++round) {
    run(increment_round_counter);
    EXPECT_EQ(world.resource<RoundCounter>().value, round);
  }
}

// A missing Teams counts as no teams: the round start still runs, and finds no team for anybody.
TEST_F(RoundReset, WithoutTeamsNobodyHasATeamSpawn) {
  // This map has no spawn points and no Teams resource is inserted, so the system has to cope with
  // the resource being absent and leave the player in place with a warning.
  world.spawn(map::Map{});
  const Entity ann = spawn_player(11);
  run(spawn_players_at_team_spawns);
  EXPECT_EQ(world.get<engine::Transform>(ann)->translation, (engine::Vec3{1, 2, 3}));
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{"Could not find spawn position for player 11"}));
}

TEST_F(RoundReset, PlayersGoToTheirTeamsSpawnPoints) {
  // Player id "1" is on the first team and "2" on the second. The connections below tie client ids
  // 11 and 22 to them, and it is the client id that a Player component carries.
  team::Teams teams = team::Teams::create_from_env({"1"}, {"2"});
  teams.update_player_connection("1", 11, "Ann");
  teams.update_player_connection("2", 22, "Bo");
  world.insert_resource(std::move(teams));
  // Drops anything logged while the teams were set up, so the expectations see the run alone.
  logs.clear();
  map::Map a;
  a.name = "a.tmx";
  // Point number 0 belongs to the first team and 1 to the second. Each team has a single point
  // over both maps, so the random choice has one possible result; the point numbered 2 must not be
  // used.
  a.spawns = {{0, {100, 200}}};
  map::Map b;
  b.name = "b.tmx";
  b.spawns = {{1, {-300, 400}}, {2, {9, 9}}};
  world.spawn(std::move(a));
  world.spawn(std::move(b));
  const Entity ann = spawn_player(11);
  const Entity bo = spawn_player(22);
  world.insert(bo, player::Dead{});  // the dead are placed too
  // Client 33 is on neither team and has to stay at its first position.
  const Entity stranger = spawn_player(33);

  run(spawn_players_at_team_spawns);

  // The x and y come from the spawn point, while the z of 3 is the player's own.
  EXPECT_EQ(world.get<engine::Transform>(ann)->translation, (engine::Vec3{100, 200, 3}));
  EXPECT_EQ(world.get<engine::Transform>(bo)->translation, (engine::Vec3{-300, 400, 3}));
  EXPECT_EQ(world.get<engine::Transform>(stranger)->translation, (engine::Vec3{1, 2, 3}));
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{"Could not find spawn position for player 33"}));
  EXPECT_EQ(logs.messages(Level::Info),
            (std::vector<std::string>{"📍 Player 11 spawned at team spawn Vec2(100.0, 200.0)",
                                      "📍 Player 22 spawned at team spawn Vec2(-300.0, 400.0)"}));
}

// The members in the order of the Learn chain (its first member, the Learn timer, is the match
// plugin's): each sees what the one before left.
class RoundResetChain : public RoundReset {
 protected:
  // Adds what the whole chain reads. The counter starts at 1, so the first start_round() begins
  // round 2. The single definition sits at index 0, the id that the map's one monster point names,
  // with a maximum health of 100.
  RoundResetChain() {
    engine::add_event<monster::SpawnMonsterEvent>(world);
    world.insert_resource(RoundCounter{1});
    world.insert_resource(team::Teams{});
    world.insert_resource(item::ItemDefinitions{});
    world.insert_resource(monster::NextMonsterId{});
    monster::MonsterDefinitions definitions;
    definitions.list.resize(1);
    definitions.list[0].name = "Goblin";
    definitions.list[0].health = {100, 0, 100, 0};
    world.insert_resource(std::move(definitions));
    map::Map grass;
    grass.name = "bo_grass.tmx";
    grass.monsters = {{0, {1, 1}}};
    world.spawn(std::move(grass));
  }

  void start_round() {
    // The order matters. The counter goes up before the monsters are respawned, as their health
    // depends on the round. Old monsters go before new ones come; the other way round, the
    // clean-up would remove the new ones too.
    run(increment_round_counter, spawn_players_at_team_spawns, cleanup_ground_items, cleanup_monsters,
        cleanup_ground_buffs, spawn_map_buffs, reset_players, respawn_monsters_for_round,
        remove_treasure_from_inventories);
  }

  // Goes through all entities, so dying monsters that have not been removed yet would be counted
  // as well.
  std::size_t monsters() {
    std::size_t count = 0;
    for (Entity e : world.entities()) count += world.has<monster::Monster>(e) ? 1 : 0;
    return count;
  }
};

TEST_F(RoundResetChain, PracticeKeepsExactlyOneMonsterRoundAfterRound) {
  world.insert_resource(GameMode::Practice);
  // If the clean-up missed this one, the first round would end with 2 monsters instead of 1.
  world.spawn(monster::Monster{10000});  // left over from the last round
  for (int round = 0; round < 3; ++round) {
    start_round();
    EXPECT_EQ(monsters(), 1u);
  }
  // Three rounds on top of the starting value of 1.
  EXPECT_EQ(world.resource<RoundCounter>().value, 4u);
}

TEST_F(RoundResetChain, MonstersAreScaledByTheRoundThatStarts) {
  world.insert_resource(GameMode::Competitive);
  start_round();  // round 2
  // In this mode the monster arrives as a request, one for the map's single monster point, so the
  // test reads the event and does not count entities.
  const auto& requests = world.resource<engine::Events<monster::SpawnMonsterEvent>>();
  ASSERT_EQ(requests.len(), 1u);
  // The request carries its own scaled definition: a maximum of 100 becomes 115 in round 2.
  EXPECT_EQ(requests.at(requests.first_id()).definition.health.max, 115u);
}

}  // namespace
}  // namespace mechanics_core::state
