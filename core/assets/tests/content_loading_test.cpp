// The content loading from start to gate, in an app with the real plugins, over a content tree
// written into a temporary working directory (and over the shipped assets/).

#include "core/assets/plugin.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/network/conditions.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/progress/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace {

namespace fs = std::filesystem;
using namespace mechanics_core;
using engine::log::Level;
using state::GameState;
using state::ServerState;

// The cooldown goes in as raw text so that a test can write a value the reader must refuse, such
// as -1.0. Names are not escaped and may not contain a quote.
std::string spell_file(uint32_t id, std::string_view name, std::string_view cooldown = "1.0") {
  return fmt::format(R"(SpellDefinition(id: {}, name: "{}", sprite: "x", description: "", kind: Projectile, cost: 10,
    level: 1, learn: 1, upgrade: 1, cooldown: {}, speed: 100.0, range: 100.0, duration: 0.5, cast_time: 0.5,
    radius: 5.0, effects: [(kind: Damage(10), type: Instant)]))",
                     id, name, cooldown);
}
std::string buff_file(uint32_t id, std::string_view name) {
  return fmt::format(R"((id: {}, name: "{}", sprite: "x", description: "", duration: 5.0, effects: []))", id, name);
}
// The spell and item lists are empty, so a monster never points at records a test has not written.
std::string monster_file(uint32_t id, std::string_view name) {
  return fmt::format(R"((id: {}, name: "{}", xp: 10, level: 1, health: (current: 10, regen: 1, max: 10),
    stamina: (current: 10, regen: 1, max: 10), mana: (current: 0, regen: 0, max: 0),
    stats: (physical_attack: 1, physical_defense: 1, magical_attack: 1, magical_defense: 1, cast_time: 100,
            cooldown_reduction: 0, crit_chance: 0, evasion: 0, attack_speed: 1, speed: 50),
    aggro_range: 100.0, size: (10.0, 5.0), spell_ids: [], item_ids: []))",
                     id, name);
}
std::string item_file(uint32_t id, std::string_view name) {
  return fmt::format(R"((id: {}, name: "{}", description: "", image: "x.png", kind: Resource, drop_chance: 100.0,
    stackable: true, max_stack: 10, price: 1, effects: [], radius: 5.0))",
                     id, name);
}
std::string npc_file(uint32_t id, std::string_view name) {
  return fmt::format(R"((id: {}, name: "{}", interactive: true, size: (20.0, 15.0)))", id, name);
}

// A working directory holding an "assets" tree, made afresh for each test and left afterwards.
class ContentTree {
 public:
  // The process id keeps test programs running side by side apart. Tests within one process share
  // the name, hence the removal before the directory is made.
  ContentTree()
      : root_(fs::temp_directory_path() /
              fmt::format("content_loading_{}_{}", ::getpid(), testing::UnitTest::GetInstance()->random_seed())),
        previous_(fs::current_path()) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    // From here on relative paths resolve inside the tree; previous_ was taken in the initializer
    // list, before this change.
    fs::current_path(root_);
  }
  ~ContentTree() {
    // Leaves the tree before deleting it, and also undoes any change of directory made by the test
    // itself.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  // Missing parent directories are made and an existing file is replaced, so a test can spoil one
  // file of the clean tree by writing it again.
  void write(const fs::path& relative, std::string_view text) const {
    fs::create_directories((root_ / relative).parent_path());
    // The stream is a temporary: it closes, and so flushes, at the end of this statement, before
    // an app can read the file.
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  // One record with ID 0 per kind is the smallest content that passes the gate. A test that adds a
  // valid second record has to give it ID 1.
  void clean_content() const {
    write("assets/spells/fireball/definition.spell.ron", spell_file(0, "Fireball"));
    write("assets/buffs/might/definition.buff.ron", buff_file(0, "Might"));
    write("assets/monsters/slime/definition.monster.ron", monster_file(0, "Slime"));
    write("assets/items/definitions/coin.item.ron", item_file(0, "Coin"));
    write("assets/npcs/definitions/maren.npc.ron", npc_file(0, "Maren"));
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
  fs::path previous_;
};

// The app as both programs build it, as far as the content loading goes.
class LoadingApp {
 public:
  explicit LoadingApp(const fs::path& asset_root) {
    // In Manual mode background work waits until run_pending is called, which lets a test hold a
    // file in loading for as long as it needs.
    app_.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                     engine::asset::AssetPlugin{asset_root});
    app_.insert_state(ServerState::Loading);
    app_.insert_state(GameState{state::game_state::Loading{}});
    app_.add_plugins(engine::progress::ProgressPlugin<ServerState>{{{ServerState::Loading, ServerState::Migrating}}});
    monster::register_definition_loading(app_, network::has_authority);
    spell::register_definition_loading(app_, network::has_authority);
    buff::register_definition_loading(app_, network::has_authority);
    item::register_definition_loading(app_, network::has_authority);
    npc::register_definition_loading(app_, network::has_authority);
    app_.add_plugins(assets::AssetLoadPlugin{network::has_authority});
    // Records the status so that the test goes on and can examine it. The handler keeps `this`, so
    // a LoadingApp must not be copied or moved.
    app_.set_fatal_handler([this](int status) { fatal_ = status; });
  }

  engine::App& app() { return app_; }
  ServerState server_state() { return app_.world().resource<engine::State<ServerState>>().get(); }
  GameState game_state() { return app_.world().resource<engine::State<GameState>>().get(); }
  std::optional<int> fatal() const { return fatal_; }
  template <class R>
  const R& resource() {
    return app_.world().resource<R>();
  }
  // Updates until the server leaves `state`, at most `limit` frames; the frames it took.
  int update_while(ServerState state, int limit = 10) {
    int frames = 0;
    // A fatal error ends the loop too: the server then stays in its state, and the remaining
    // frames would run for nothing. If the state never changes the result equals `limit`; if it
    // has already changed, 0.
    while (frames < limit && !fatal_ && server_state() == state) {
      app_.update();
      ++frames;
    }
    return frames;
  }

 private:
  engine::App app_;
  std::optional<int> fatal_;
};

class ContentLoading : public testing::Test {
 protected:
  // Debug output is switched on for the gate because its dumps of the definition lists are
  // checked. The destructor sets the filter back to info for the tests that follow.
  ContentLoading() { engine::log::set_filter("info,mechanics_core::assets=debug,mechanics_core::spell=debug"); }
  ~ContentLoading() override { engine::log::set_filter("info"); }

  std::vector<std::string> lines(Level level) const { return capture_.messages(level); }
  std::vector<std::string> lines(Level level, std::string_view target) const { return capture_.messages(level, target); }
  // The last error line is the one that stopped the program, whatever was logged before it; with
  // no error the text is empty and a comparison fails plainly.
  std::string fatal_message() const {
    const auto errors = capture_.messages(Level::Error);
    return errors.empty() ? std::string{} : errors.back();
  }

  // A LoadingApp is a local of the test body, so it is gone before this member deletes the files
  // below it.
  ContentTree tree_;
  engine::log::CaptureSink capture_;
};

TEST_F(ContentLoading, CleanTreeOpensConnectingAndTheMatchWaits) {
  tree_.clean_content();
  LoadingApp app(tree_.root() / "assets");

  app.app().update();  // frame 1: Loading entered, files requested, the tracker asks for Migrating
  EXPECT_EQ(app.server_state(), ServerState::Loading);
  app.app().update();  // frame 2: Migrating entered, lists filled, the gate asks for Connecting
  EXPECT_EQ(app.server_state(), ServerState::Migrating);
  // Frame 3 applies what the gate asked for in frame 2, both the server state and the game state.
  app.app().update();
  EXPECT_EQ(app.server_state(), ServerState::Connecting);
  EXPECT_EQ(app.game_state(), GameState{state::game_state::Waiting{}});
  EXPECT_FALSE(app.fatal());

  // The whole list is compared, so an extra, missing or reordered line fails. Of the three kinds
  // whose lines are checked here, spells alone also name each file.
  EXPECT_EQ(lines(Level::Info, "mechanics_core::spell"),
            (std::vector<std::string>{"Loading spell definitions from: assets/spells",
                                      "Loading spell definition: spells/fireball/definition.spell.ron",
                                      "Loaded 1 spell definition files", "Migrated and sorted 1 spell definitions by ID",
                                      "Index 0: Fireball (ID: 0)"}));
  EXPECT_EQ(lines(Level::Info, "mechanics_core::item"),
            (std::vector<std::string>{"Loading items from: assets/items/definitions", "Loaded 1 item definition files",
                                      "Migrated and sorted 1 item definitions by ID", "Index 0: Coin (ID: 0)"}));
  EXPECT_EQ(lines(Level::Info, "mechanics_core::npc"),
            (std::vector<std::string>{"Loading npcs from: assets/npcs/definitions", "Loaded 1 npc definition files",
                                      "Migrated and sorted 1 npc definitions by ID", "Index 0: Maren (ID: 0)"}));
  EXPECT_EQ(lines(Level::Info, "mechanics_core::assets"), std::vector<std::string>{"All assets loaded successfully!"});
  const auto dumps = lines(Level::Debug, "mechanics_core::assets");
  ASSERT_EQ(dumps.size(), 4u);
  EXPECT_TRUE(dumps[0].starts_with("MonsterDefs: MonsterDefinitions([MonsterDefinition { id: 0, name: \"Slime\""))
      << dumps[0];
  EXPECT_TRUE(dumps[1].starts_with("ItemsDefs: ItemDefinitions([ItemDefinition { id: 0")) << dumps[1];
  EXPECT_TRUE(dumps[2].starts_with("SpellDefs: SpellDefinitions([SpellDefinition { id: 0")) << dumps[2];
  EXPECT_TRUE(dumps[3].starts_with("NpcDefs: NpcDefinitions([NpcDefinition { id: 0")) << dumps[3];
  EXPECT_TRUE(lines(Level::Warn).empty());
  // Buffs appear in none of the dumps, so their record is read from the resource.
  EXPECT_EQ(app.resource<buff::BuffDefinitions>().list.at(0).name, "Might");
}

TEST_F(ContentLoading, RecordsAreSortedByIdWhateverTheListingOrder) {
  tree_.clean_content();
  // By folder name the files come as b, c, fireball with ids 1, 2, 0, and a directory listing
  // promises no order at all, so only sorting can guarantee 0, 1, 2.
  tree_.write("assets/spells/c/definition.spell.ron", spell_file(2, "C"));
  tree_.write("assets/spells/b/definition.spell.ron", spell_file(1, "B"));
  LoadingApp app(tree_.root() / "assets");
  app.update_while(ServerState::Loading);
  app.update_while(ServerState::Migrating);
  EXPECT_EQ(app.server_state(), ServerState::Connecting);
  const auto& spells = app.resource<spell::SpellDefinitions>().list;
  ASSERT_EQ(spells.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(spells[i].id, i);
}

TEST_F(ContentLoading, AFileStillLoadingHoldsTheServerInLoading) {
  tree_.clean_content();
  LoadingApp app(tree_.root() / "assets");
  // Spells read in the background here, on the (manual) I/O pool.
  engine::asset::register_loader<spell::SpellDefinition>(
      app.app(), {"spell.ron"},
      [](std::string_view bytes, engine::asset::LoadContext&) { return spell::read_spell_definition(bytes); },
      engine::asset::AssetServer::Loading::Background);

  // Four frames would be enough to reach Connecting, as the clean tree needs three; with the spell
  // file pending the tracker has 4 of 5 done and stays.
  app.app().update(4);
  EXPECT_EQ(app.server_state(), ServerState::Loading);
  EXPECT_TRUE(app.resource<spell::SpellDefinitions>().list.empty());

  app.app().world().resource<engine::task::TaskPools>().run_pending();
  // The first frame still ends in Loading because the tracker only asks for Migrating; the second
  // enters it.
  EXPECT_EQ(app.update_while(ServerState::Loading), 2);  // applied in First, tracked in Last
  app.update_while(ServerState::Migrating);
  EXPECT_EQ(app.server_state(), ServerState::Connecting);
  EXPECT_EQ(app.resource<spell::SpellDefinitions>().list.size(), 1u);
}

TEST_F(ContentLoading, ASecondEntryIntoMigratingKeepsTheListsAndChecksAgain) {
  tree_.clean_content();
  LoadingApp app(tree_.root() / "assets");
  app.update_while(ServerState::Loading);
  app.update_while(ServerState::Migrating);
  ASSERT_EQ(app.server_state(), ServerState::Connecting);
  capture_.clear();

  app.app().world().resource_ptr<engine::NextState<ServerState>>()->set(ServerState::Migrating);
  app.app().update();
  EXPECT_EQ(app.server_state(), ServerState::Migrating);
  app.app().update();
  EXPECT_EQ(app.server_state(), ServerState::Connecting);
  // The gate's line stands alone: no loading or migrating line appears, so neither step did its
  // work again.
  EXPECT_EQ(lines(Level::Info), std::vector<std::string>{"All assets loaded successfully!"});
  // Adding the record again would give 2 here, and the gate would have found 2 definitions for 1
  // handle.
  EXPECT_EQ(app.resource<spell::SpellDefinitions>().list.size(), 1u);
}

// The listings are read below the asset root like the files themselves, so a program started in
// any folder finds its content.
TEST_F(ContentLoading, TheContentIsFoundWhereverTheProgramStarts) {
  fs::current_path(fs::temp_directory_path());  // the tree's destructor returns to where the test started
  LoadingApp app(fs::path{TOVRIN_SOURCE_DIR} / "assets");
  app.update_while(ServerState::Loading);
  app.update_while(ServerState::Migrating);
  EXPECT_EQ(app.server_state(), ServerState::Connecting);
  EXPECT_FALSE(app.fatal());
  EXPECT_FALSE(app.resource<spell::SpellDefinitions>().list.empty());
}

TEST_F(ContentLoading, TheShippedContentLoadsCleanly) {
  fs::current_path(TOVRIN_SOURCE_DIR);  // the tree's destructor returns to where the test started
  LoadingApp app(fs::path{TOVRIN_SOURCE_DIR} / "assets");
  app.update_while(ServerState::Loading);
  app.update_while(ServerState::Migrating);
  EXPECT_EQ(app.server_state(), ServerState::Connecting);
  EXPECT_FALSE(app.fatal());
  EXPECT_TRUE(lines(Level::Warn).empty());
  EXPECT_TRUE(lines(Level::Error).empty());
  // Lower bounds rather than exact counts let new content be added without touching the test.
  EXPECT_GE(app.resource<spell::SpellDefinitions>().list.size(), 4u);
  EXPECT_GE(app.resource<buff::BuffDefinitions>().list.size(), 3u);
  EXPECT_GE(app.resource<monster::MonsterDefinitions>().list.size(), 3u);
  EXPECT_GE(app.resource<item::ItemDefinitions>().list.size(), 6u);
  EXPECT_GE(app.resource<npc::NpcDefinitions>().list.size(), 2u);
}

TEST_F(ContentLoading, AProgramConnectedAsAClientLoadsAndChecksNothing) {
  // No content here at all: a client connected to a server mirrors its states and must not stop.
  LoadingApp app(tree_.root() / "assets");
  // With this status has_authority does not hold, so neither the loading steps nor the gate run.
  app.app().insert_resource(network::NetworkStatus{network::ClientStatus::Connected, false});
  app.app().update(4);
  // Migrating is reached because nothing was requested and so nothing is pending. It is also the
  // end of the way, as only the gate moves the server on.
  EXPECT_EQ(app.server_state(), ServerState::Migrating);
  EXPECT_FALSE(app.fatal());
  EXPECT_TRUE(app.resource<spell::SpellDefinitionHandles>().handles.empty());
  EXPECT_FALSE(capture_.contains("Loading spell definitions from: assets/spells"));
}

// A tree that must not start, and what the start says about it.
struct BrokenTree {
  const char* what;
  // Applied to the clean tree before the app is built. Being a plain function pointer, it takes
  // only lambdas without captures, so the tree comes in as the argument.
  void (*spoil)(const ContentTree&);
  std::vector<std::string> warnings;  // every WARN, in order
  // A function rather than a text, because some messages hold the temporary path or depend on the
  // listing order.
  std::string (*fatal)(const ContentTree&);  // the stopping message after "...cannot start: "
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// the bytes of the struct.
void PrintTo(const BrokenTree& c, std::ostream* out) { *out << c.what; }

class ContentLoadingStops : public ContentLoading, public testing::WithParamInterface<BrokenTree> {};

TEST_P(ContentLoadingStops, WithItsWarningsAndOneFatalMessage) {
  tree_.clean_content();
  GetParam().spoil(tree_);
  LoadingApp app(tree_.root() / "assets");
  app.update_while(ServerState::Loading);
  app.update_while(ServerState::Migrating);

  EXPECT_EQ(app.fatal(), 101);
  // The gate sets neither next state on failure, so both values stay as they were when it ran.
  EXPECT_EQ(app.server_state(), ServerState::Migrating);
  EXPECT_EQ(app.game_state(), GameState{state::game_state::Loading{}});
  EXPECT_FALSE(capture_.contains("All assets loaded successfully!"));
  EXPECT_EQ(lines(Level::Warn), GetParam().warnings);
  EXPECT_EQ(fatal_message(), "The game content is not usable, the server cannot start: " + GetParam().fatal(tree_));
}

// Each case breaks a single kind, so the message holds one text; the other four kinds stay clean
// and must not be mentioned.
INSTANTIATE_TEST_SUITE_P(
    Trees, ContentLoadingStops,
    testing::Values(
        BrokenTree{"a spell file that does not read",
                   [](const ContentTree& t) { t.write("assets/spells/fireball/definition.spell.ron", "(id: 0,"); },
                   {"Spells not fully loaded", "Spell handles and definitions size mismatch"},
                   [](const ContentTree&) -> std::string {
                     return "spell definition \"spells/fireball/definition.spell.ron\" could not be loaded";
                   }},
        BrokenTree{"a cooldown that cannot be a timer",
                   [](const ContentTree& t) {
                     // The file is well-formed here; the reader refuses the negative value, which
                     // ends in the same failed load as broken syntax.
                     t.write("assets/spells/fireball/definition.spell.ron", spell_file(0, "Fireball", "-1.0"));
                   },
                   {"Spells not fully loaded", "Spell handles and definitions size mismatch"},
                   [](const ContentTree&) -> std::string {
                     return "spell definition \"spells/fireball/definition.spell.ron\" could not be loaded";
                   }},
        BrokenTree{"a buff file that does not read",
                   [](const ContentTree& t) { t.write("assets/buffs/might/definition.buff.ron", "()"); },
                   {"Buffs not fully loaded", "Buff handles and definitions size mismatch"},
                   [](const ContentTree&) -> std::string {
                     return "buff definition \"buffs/might/definition.buff.ron\" could not be loaded";
                   }},
        BrokenTree{"a gap in the monster ids",
                   [](const ContentTree& t) {
                     // With ids 0 and 2 both files load and the counts agree at 2, so only the ID
                     // check can catch this.
                     t.write("assets/monsters/wolf/definition.monster.ron", monster_file(2, "Wolf"));
                   },
                   {"Monster definition ID mismatch: expected index 1, got ID 2"},
                   [](const ContentTree&) -> std::string {
                     return "monster definition \"monsters/wolf/definition.monster.ron\" has ID 2 where ID 1 belongs "
                            "(IDs must run 0 to 1)";
                   }},
        BrokenTree{"an item id given twice",
                   [](const ContentTree& t) {
                     // Together with the coin's 0 the sorted ids are 0, 1, 1: index 1 is right and
                     // index 2 holds a 1.
                     t.write("assets/items/definitions/potion.item.ron", item_file(1, "Potion"));
                     t.write("assets/items/definitions/elixir.item.ron", item_file(1, "Elixir"));
                   },
                   {"Item definition ID mismatch: expected index 2, got ID 1"},
                   [](const ContentTree& t) {
                     // The second of the two files with id 1 in listing order stands at index 2.
                     std::string second;
                     for (const auto& e : fs::directory_iterator(t.root() / "assets/items/definitions")) {
                       const std::string name = e.path().filename().string();
                       // Each match overwrites the last, which leaves the later of the two in the
                       // listing.
                       if (name == "potion.item.ron" || name == "elixir.item.ron") second = name;
                     }
                     return fmt::format("item definition \"items/definitions/{}\" has ID 1 where ID 2 belongs (IDs "
                                        "must run 0 to 2)",
                                        second);
                   }},
        BrokenTree{"an empty kind",
                   [](const ContentTree& t) { fs::remove(t.root() / "assets/npcs/definitions/maren.npc.ron"); },
                   {},
                   [](const ContentTree&) -> std::string {
                     // No handles and no records agree at 0 and nothing failed to load, hence the
                     // empty warning list above.
                     return "no npc definitions: the directory \"assets/npcs/definitions\" holds no definition files";
                   }},
        BrokenTree{"a missing directory",
                   [](const ContentTree& t) { fs::remove_all(t.root() / "assets/monsters"); },
                   {},
                   [](const ContentTree& t) {
                     // The root is a temporary path known only at run time, so the message is put
                     // together here.
                     return fmt::format("no monster definitions: the directory \"assets/monsters\" was not found "
                                        "below the asset root \"{}\"",
                                        (t.root() / "assets").string());
                   }},
        BrokenTree{"a directory named like an NPC file",
                   [](const ContentTree& t) { fs::create_directories(t.root() / "assets/npcs/definitions/x.npc.ron"); },
                   {"NPCs not fully loaded", "NPC handles and definitions size mismatch"},
                   [](const ContentTree&) -> std::string {
                     // The listing takes entries by name, so the directory gets a handle and then
                     // fails to load; the good NPC file is not named.
                     return "npc definition \"npcs/definitions/x.npc.ron\" could not be loaded";
                   }}),
    [](const testing::TestParamInfo<BrokenTree>& info) { return "case" + std::to_string(info.index); });

}  // namespace
