// The store in an app of its own: the database opened from the start request, players loaded or
// created and spawned in their teams, records saved every 0.2 s when changed, chat lines kept,
// and the mends: unreadable records kept and their players turned away, failed batches written
// again, leaving and stopping players saved at once, selections clamped.

#include "server/store/plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/map/membership.hpp"
#include "core/network/udp/client.hpp"
#include "core/player/colliders.hpp"
#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"
#include "engine/msgpack/tests/hex.hpp"
#include "rocksdb_client/tests/temp_dir.hpp"

namespace server::store {
namespace {

namespace net = mechanics_core::network;
namespace stored = shared::models::player;
using engine::log::CaptureSink;
using engine::log::Level;
using mechanics_core::state::ServerState;
using mechanics_core::team::TeamId;
using rocksdb_client::testing::TempDir;

// 7.8125 ms is 1/128 s, so 25 steps make 195.3125 ms and 26 make 203.125 ms. That is why the tests
// of the 0.2 s save expect nothing after 25 steps and a record after the 26th.
constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);

// The store plugin with what it reads of its neighbours, on a clock of one fixed step per update,
// and the server's UDP transport on 127.0.0.1 with real clients of the link: the store spawns
// players only for clients the transport knows.
class StoreApp {
 public:
  // The events and resources the store reads are put in before its plugin, and the app is updated
  // once in Loading, so that start() begins from a settled state. A port that can't be bound
  // throws, which fails the test at construction.
  StoreApp() {
    namespace udp = net::udp;
    udp::ServerSettings settings;
    settings.bind_address = "127.0.0.1";
    settings.channels = layout();
    auto bound = udp::UdpServer::bind(settings);
    if (!bound) throw std::runtime_error(bound.error());
    app_.insert_resource(net::UdpServerTransport{std::move(*bound)});
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
    app_.add_plugins(engine::StatesPlugin{});
    app_.add_event<net::server::Server>(engine::EventOptions{.retained = true, .capacity = 16});
    app_.add_event<net::server::SpawnPlayerEvent>();
    app_.insert_resource(mechanics_core::state::OnlinePlayers{});
    app_.insert_resource(mechanics_core::team::Teams{});
    app_.add_plugins(Plugin{});
    app_.insert_state(ServerState::Loading);
    // The handler keeps the status for fatal_status(), so a test can look at it after start()
    // returns. It captures this, so a StoreApp must stay where it was built.
    app_.set_fatal_handler([this](int status) { fatal_status_ = status; });
    app_.update();
  }

  // The start request read on entering Connecting, then Connected.
  void start(net::server::Server request) {
    // The request goes out before the state changes, because it is read while Connecting is being
    // entered; sent after that update, it would come too late.
    world().send_event(std::move(request));
    world().resource_mut<engine::NextState<ServerState>>()->set(ServerState::Connecting);
    app_.update();
    // Connected is asked for only after the update that entered Connecting, so each state gets an
    // update of its own and the database work of the first is done before the second.
    world().resource_mut<engine::NextState<ServerState>>()->set(ServerState::Connected);
    app_.update();
  }
  // An empty list leaves the request's own team setting untouched instead of replacing it with an
  // empty one, so start(path, {}, {"7"}) sets team B alone.
  void start(const std::string& db_path, std::vector<std::string> team_a = {}, std::vector<std::string> team_b = {}) {
    net::server::Server request;
    request.db_path = db_path;
    request.steam_api_key = "secret-key";
    request.steam_app_id = "480";
    if (!team_a.empty()) request.team_a = std::move(team_a);
    if (!team_b.empty()) request.team_b = std::move(team_b);
    start(std::move(request));
  }

  // A client of the link connects (or leaves) and the server knows it.
  void connect(uint64_t client) {
    net::udp::ClientSettings settings;
    settings.server_ip = "127.0.0.1";
    settings.port = link().port();
    settings.client_id = client;
    settings.channels = layout();
    auto made = net::udp::UdpClient::connect(settings);
    if (!made) throw std::runtime_error(made.error());
    clients_.push_back(std::move(*made));
    pump_until([&] { return link().is_connected(client); });
  }
  // The client stays in clients_ after disconnecting, so pump_until goes on polling and flushing
  // it until the server has noticed. Returning earlier would let a test send a request for a
  // client the server still counts as connected.
  void leave(uint64_t client) {
    for (auto& c : clients_) {
      if (c->client_id() == client) c->disconnect();
    }
    pump_until([&] { return !link().is_connected(client); });
  }

  // Admits a player (its client connects first); it exists after the next step.
  engine::Entity admit(uint64_t client, const std::string& name, const std::string& email) {
    // Without a connected client the store would drop the request, so this is done for the caller.
    // A test of clients that are not connected must send SpawnPlayerEvent itself.
    if (!link().is_connected(client)) connect(client);
    world().send_event(net::server::SpawnPlayerEvent{client, name, email});
    step();
    return player(client);
  }
  // Gives a default entity when no player belongs to the client, so after an admission that may be
  // refused, check with contains() or player_count() before using the result.
  engine::Entity player(uint64_t client) {
    for (auto [entity, player] : engine::Query<engine::Entity, const mechanics_core::player::Player&>(world())) {
      if (player.value == client) return entity;
    }
    return {};
  }
  std::size_t player_count() { return engine::Query<const mechanics_core::player::Player&>(world()).count(); }

  void step(std::size_t count = 1) { app_.update(count); }
  template <class T>
  T& component(engine::Entity e) {
    // The pointer is not checked: the entity must exist and carry a T. The reference points into
    // the world, so take it anew after steps that may add or remove entities or components.
    return *world().get_mut<T>(e);
  }
  const rocksdb_client::RocksDB& db() { return world().resource<MyRocksDB>().db; }
  std::optional<stored::Player> stored_record(const std::string& email) {
    // Every failed read becomes nullopt, whether the key is absent or its bytes can't be decoded.
    // A test that must tell these apart reads the raw bytes, as the one for the unreadable record
    // does.
    auto record = db().get_cf<stored::Player>(kPlayers, email);
    if (!record) return std::nullopt;
    return *record;
  }

  engine::World& world() { return app_.world(); }
  engine::App& app() { return app_; }
  std::optional<int> fatal_status() const { return fatal_status_; }
  net::udp::UdpServer& link() { return *world().resource_mut<net::UdpServerTransport>()->server; }

 private:
  // Server and clients are both built from this one layout, so the two ends agree on their
  // channels.
  static net::udp::ChannelLayout layout() {
    net::udp::ChannelLayout channels;
    channels.server = {net::Delivery::ReliableOrdered};
    channels.client = {net::Delivery::ReliableOrdered};
    return channels;
  }
  template <class Done>
  void pump_until(Done done) {
    // Up to 3000 rounds with a sleep of 1 ms each give the link at least 3 s to settle. The app is
    // not updated here, so waiting on the network doesn't advance the save timer or disturb the
    // tests' step counts.
    for (int i = 0; i < 3000 && !done(); ++i) {
      const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
      // The link is given real time from the steady clock, unlike the app, whose clock moves by
      // kStep per update.
      link().poll(engine::Duration::from_nanos(static_cast<uint64_t>(
                      std::chrono::duration_cast<std::chrono::nanoseconds>(since_start).count())),
                  link_events_);
      link().flush();
      std::vector<net::udp::ClientMessage> ignored;
      for (auto& c : clients_) {
        c->poll(ignored);
        c->flush();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition is asked once more, so a link that settles in the last round still counts;
    // otherwise the exception fails the test here and not at some later, less telling check.
    if (!done()) throw std::runtime_error("the link did not settle");
  }

  // Declared first and so destroyed last: the clients are gone before the app that holds the
  // server's transport.
  engine::App app_;
  std::optional<int> fatal_status_;
  std::vector<std::unique_ptr<net::udp::UdpClient>> clients_;
  std::vector<net::udp::ServerEvent> link_events_;
};

// RocksDB by default refuses a path without a database and a family that doesn't exist yet; these
// two options let the tests prepare databases of their own before the store opens them.
rocksdb::Options creating() {
  rocksdb::Options options;
  options.create_if_missing = true;
  options.create_missing_column_families = true;
  return options;
}

TEST(StoreStart, OpensTheDatabaseWithBothFamiliesAndInstallsTheStartSettings) {
  TempDir dir;
  CaptureSink logs;
  StoreApp store;
  net::server::Server request;
  // Neither "new" nor "new/db" exists yet, so the store has to get the parent directory made as
  // well as the database.
  request.db_path = dir / "new/db";
  request.api = "http://127.0.0.1:8080";
  request.steam_api_key = "secret-key";
  request.steam_app_id = "480";
  request.team_a = std::vector<std::string>{"1", "2"};
  store.start(request);
  ASSERT_TRUE(store.world().has_resource<MyRocksDB>());
  EXPECT_EQ(*rocksdb_client::RocksDB::list_cf(dir / "new/db"), (std::vector<std::string>{"default", "players", "chat"}));
  EXPECT_EQ(store.world().resource<net::server::SteamConfig>().web_api_key, "secret-key");
  EXPECT_EQ(store.world().resource<net::ApiEndpoint>().address, "http://127.0.0.1:8080");
  EXPECT_EQ(store.world().resource<mechanics_core::team::Teams>().member_count(), 2u);
  EXPECT_TRUE(logs.contains("Steam configuration: App ID 480"));
  EXPECT_TRUE(logs.contains("initialized api endpoint: http://127.0.0.1:8080"));
  EXPECT_TRUE(logs.contains("Initialized RocksDB at " + dir / "new/db"));
  // Looks through the captured records of every level: the App ID may be logged, the web API key
  // may not.
  for (const auto& record : logs.records()) EXPECT_EQ(record.message.find("secret-key"), std::string::npos);
}

// RocksDB opens a database for writing only if every family in it is named, so the store has to
// list "legacy" although it has no use for it. The first handle lives in its own braces, since its
// lock must be released before the store opens the same path.
TEST(StoreStart, ADatabaseWithOtherFamiliesOpensWithThemAndGainsTheMissingOnes) {
  TempDir dir;
  { ASSERT_TRUE(rocksdb_client::RocksDB::open_cf(creating(), dir / "db", {"players", "legacy"})); }
  StoreApp store;
  store.start(dir / "db");
  ASSERT_TRUE(store.world().has_resource<MyRocksDB>());
  EXPECT_TRUE(store.db().has_cf("chat"));
  EXPECT_TRUE(store.db().has_cf("legacy"));
}

TEST(StoreStart, ADatabaseThatDoesNotOpenStopsTheServer) {
  TempDir dir;
  // The holder lives until the end of the test, and RocksDB lets only one handle open a database
  // for writing, even within one process.
  auto holder = rocksdb_client::RocksDB::open_cf(creating(), dir / "db", {"players", "chat"});
  ASSERT_TRUE(holder);
  CaptureSink logs;
  StoreApp store;
  store.start(dir / "db");  // locked by the holder
  EXPECT_EQ(store.fatal_status(), 101);
  const auto errors = logs.messages(Level::Error);
  ASSERT_FALSE(errors.empty());
  // Only the beginning is compared, because the rest is RocksDB's own text.
  EXPECT_TRUE(errors.back().starts_with("RocksDB open failed: DbError(Error { message: ")) << errors.back();
}

TEST(StoreStart, WithoutADatabasePathNobodyIsSpawned) {
  CaptureSink logs;
  StoreApp store;
  net::server::Server request;
  request.steam_api_key = "k";
  store.start(request);
  store.admit(5, "Ann", "5@steam");
  // 40 steps are 312.5 ms, longer than a save period, so a spawn or a save that merely came late
  // would show as well.
  store.step(40);
  EXPECT_FALSE(store.world().has_resource<MyRocksDB>());
  EXPECT_EQ(store.player_count(), 0u);
  EXPECT_FALSE(logs.contains("Initialized RocksDB at "));
}

// The client id is 11 but the team comes from the email: "7@steam" is looked up as "7", which is
// in the list of team B. The absent record is logged as an error once, and the player still gets
// the starting values.
TEST(StoreLoading, AFirstConnectionStartsFreshInTheTeamOfTheLists) {
  TempDir dir;
  CaptureSink logs;
  StoreApp store;
  store.start(dir / "db", {"3"}, {"7"});
  const engine::Entity ann = store.admit(11, "Ann", "7@steam");
  ASSERT_TRUE(store.world().contains(ann));
  EXPECT_TRUE(logs.contains("ClientID: 11, name: Ann, email: 7@steam"));
  EXPECT_EQ(logs.count(Level::Error, "Failed to retrieve player data for email '7@steam': KeyNotFound(\"7@steam\")"), 1u);
  EXPECT_TRUE(logs.contains("Assigning player Ann to team: B"));
  EXPECT_EQ(store.component<mechanics_core::common::Health>(ann).current, 400u);
  EXPECT_EQ(store.component<mechanics_core::common::Mana>(ann).max, 450u);
  EXPECT_EQ(store.component<mechanics_core::common::Stamina>(ann).max, 475u);
  const auto& at = store.component<engine::Transform>(ann).translation;
  EXPECT_EQ(at.x, -90.0f);
  EXPECT_EQ(at.y, -240.0f);
  EXPECT_EQ(at.z, 0.0f);
  EXPECT_EQ(store.component<mechanics_core::player::PlayerTeam>(ann).value, TeamId::B);
  EXPECT_EQ(store.component<mechanics_core::map::MapMarker>(ann).value, "");
  const auto& collider = store.component<mechanics_core::collisions::Collider>(ann);
  EXPECT_EQ(collider.layer, 1u);
  EXPECT_EQ(collider.mask, 27u);
  EXPECT_FALSE(collider.sensor);
  ASSERT_TRUE(std::holds_alternative<mechanics_core::collisions::ColliderShape::Capsule>(collider.shape.variant()));
  EXPECT_EQ(store.world().resource<mechanics_core::state::OnlinePlayers>().client_of("7@steam"), 11u);
}

// The requests are sent directly, because admit() would connect the clients first. A refused
// player must leave no trace: no entity, no entry among the online players, no "ClientID" line and
// no record.
TEST(StoreLoading, OnlyAClientStillConnectedGetsAPlayer) {
  TempDir dir;
  CaptureSink logs;
  StoreApp store;
  store.start(dir / "db");
  // 7 never connected; 8 left after its admission, before the step that reads its request.
  store.connect(8);
  store.leave(8);
  store.world().send_event(net::server::SpawnPlayerEvent{7, "Ghost", "7@steam"});
  store.world().send_event(net::server::SpawnPlayerEvent{8, "Gone", "8@steam"});
  store.step(3);
  EXPECT_EQ(store.player_count(), 0u);
  EXPECT_TRUE(store.world().resource<mechanics_core::state::OnlinePlayers>().empty());
  EXPECT_TRUE(logs.contains("Client 7 left before its player Ghost was spawned: nothing to spawn"));
  EXPECT_TRUE(logs.contains("Client 8 left before its player Gone was spawned: nothing to spawn"));
  EXPECT_FALSE(logs.contains("ClientID: 7, name: Ghost, email: 7@steam"));
  // 60 steps are 468.75 ms, more than two save periods, enough for a wrongly kept player to have
  // been written.
  store.step(60);
  EXPECT_FALSE(store.stored_record("7@steam"));
  EXPECT_FALSE(store.stored_record("8@steam"));
}

TEST(StoreLoading, AStoredRecordComesBackInTheTeamOfTheListsWithItsCooldowns) {
  TempDir dir;
  StoreApp store;
  store.start(dir / "db", {}, {"7"});
  stored::Player record = stored::Player::create(stored::Attributes::all(20));
  // The stored team loses to the lists: the record says A, "7" is listed for B, and the player
  // comes back in B.
  record.team = "A";
  record.xp = 900;
  record.state = stored::State::Casting;
  record.spells = {{{3, 2, 1500, true}, {1, 1, 0, false}}, 5};  // a selection past the list
  // The record lies under the full email, while the team look-up uses the bare "7"; the two keys
  // must not be mixed up.
  ASSERT_TRUE(store.db().insert_cf(kPlayers, "7@steam@steam", record));
  const engine::Entity ann = store.admit(11, "Ann", "7@steam@steam");  // both endings go for the look-up
  EXPECT_EQ(store.component<mechanics_core::player::PlayerTeam>(ann).value, TeamId::B);
  EXPECT_EQ(store.component<mechanics_core::player::PlayerXP>(ann).value, 900u);
  EXPECT_EQ(store.component<mechanics_core::player::PlayerState>(ann), mechanics_core::player::PlayerState::Casting);
  const auto& book = store.component<mechanics_core::common::Spellbook>(ann);
  ASSERT_EQ(book.list.size(), 2u);
  // The stored number is the time still to wait, so 1500 becomes a fresh timer of 1500 ms with
  // nothing elapsed, and 0 becomes a timer of zero length.
  EXPECT_EQ(book.list[0].cd.duration(), engine::Duration::from_millis(1500));
  EXPECT_EQ(book.list[0].cd.elapsed(), engine::Duration::zero());
  EXPECT_TRUE(book.list[1].cd.duration().is_zero());
  EXPECT_EQ(book.selected, 1u);  // clamped to the last spell
}

TEST(StoreLoading, AStoredSelectionPastTheSpellsSelectsTheLastOne) {
  TempDir dir;
  StoreApp store;
  store.start(dir / "db");
  struct Case {
    std::size_t spells;
    uint64_t stored, loaded;
  };
  // With spells, the highest valid selection is their count less one: 2 spells turn 2 and 5 into 1
  // and leave 0 and 1 alone. An empty list needs care, as 0 - 1 would wrap around in unsigned
  // numbers; there the selection is 0.
  const Case cases[] = {{2, 2, 1}, {2, 5, 1}, {2, 1, 1}, {2, 0, 0}, {0, 0, 0}, {0, 1, 0}};
  uint64_t client = 20;
  for (const Case& c : cases) {
    stored::Player record = stored::Player::create(stored::Attributes::all(20));
    record.spells.list.assign(c.spells, stored::Spell{1, 1, 0, false});
    record.spells.selected = c.stored;
    // Each case takes a client and an email of its own, 21 to 26, so no case meets the player or
    // record of another. The record is stored before the admission, which is when it is read.
    const std::string email = std::to_string(++client) + "@steam";
    ASSERT_TRUE(store.db().insert_cf(kPlayers, email, record));
    const engine::Entity player = store.admit(client, "P", email);
    EXPECT_EQ(store.component<mechanics_core::common::Spellbook>(player).selected, c.loaded)
        << c.spells << " spells, selection " << c.stored;
  }
}

// "1" is in neither list, so the log says "unassigned" while the component still holds A: the
// fallback shows in the entity, not in the log line.
TEST(StoreLoading, APlayerInNoTeamPlaysForTeamA) {
  TempDir dir;
  CaptureSink logs;
  StoreApp store;
  store.start(dir / "db", {"5"}, {"6"});
  const engine::Entity dev = store.admit(3, "dev", "1@steam");
  EXPECT_EQ(logs.count(Level::Warn, "Player dev (SteamID: 1) has no team assignment"), 1u);
  EXPECT_TRUE(logs.contains("Assigning player dev to team: unassigned"));
  EXPECT_EQ(store.component<mechanics_core::player::PlayerTeam>(dev).value, TeamId::A);
}

TEST(StoreLoading, AnUnreadableRecordTurnsThePlayerAwayAndStaysAsItIs) {
  TempDir dir;
  CaptureSink logs;
  StoreApp store;
  store.start(dir / "db");
  const std::vector<uint8_t> damaged = {0x9e, 0x00, 0x01};
  ASSERT_TRUE(store.db().put_bytes(kPlayers, "4@steam", damaged));
  store.admit(9, "Bo", "4@steam");
  // Two save periods go by, so the check below also proves that no save writes fresh values over
  // the damaged bytes.
  store.step(60);
  EXPECT_EQ(store.player_count(), 0u);
  EXPECT_EQ(logs.count(Level::Error,
                       "Failed to retrieve player data for email '4@steam': DeserializationError(\"IO error while reading "
                       "marker: failed to fill whole buffer\")"),
            1u);
  EXPECT_TRUE(logs.contains("Turning client 9 away: the stored record of '4@steam' is kept for repair"));
  // Read as raw bytes, since stored_record() would give nullopt both for a record left as it was
  // and for one deleted.
  auto bytes = store.db().get_bytes(kPlayers, "4@steam");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), damaged);
}

// The step inside admit() does not count towards the period, as the timer starts with the first
// step that finds a player. Saves are then due at the 26th and 52nd steps.
TEST(StoreSaving, EveryTwoHundredMillisecondsOnlyWhatChanged) {
  TempDir dir;
  StoreApp store;
  store.start(dir / "db");
  const engine::Entity ann = store.admit(1, "Ann", "1@steam");  // exists from the next step on
  store.step(25);
  EXPECT_FALSE(store.stored_record("1@steam"));  // 25 steps with a player: not yet
  store.step(1);
  ASSERT_TRUE(store.stored_record("1@steam"));  // the 26th
  EXPECT_EQ(store.stored_record("1@steam")->team, "A");

  // Positions are stored as whole numbers cut towards zero, so 10.9 becomes 10 and -3.7 becomes
  // -3. Until the 52nd step the record keeps the starting place.
  store.component<engine::Transform>(ann).translation = {10.9f, -3.7f, 4.0f};
  store.step(25);
  EXPECT_EQ(store.stored_record("1@steam")->position, (std::array<int32_t, 2>{-90, -240}));
  store.step(1);  // the 52nd
  EXPECT_EQ(store.stored_record("1@steam")->position, (std::array<int32_t, 2>{10, -3}));

  // A second player: the batch holds only the one that changed.
  engine::log::set_filter("info,server::store=debug");
  CaptureSink logs;
  const engine::Entity bo = store.admit(2, "Bo", "2@steam");
  // Counting from Ann's first step, Bo's admission is the 53rd and these end at the 83rd. One save
  // falls in between, at about the 77th, and holds Bo alone because Ann hasn't changed since the
  // 52nd.
  store.step(30);
  store.component<mechanics_core::player::PlayerXP>(bo).value = 40;
  // These reach the 109th step and take in just one more save, at about the 103rd, now with Bo's
  // new XP. A longer run would still log nothing further, as unchanged players are left out.
  store.step(26);
  // Puts the filter back for the tests that follow in this process; the "Saved" lines are at debug
  // level and need the wider one.
  engine::log::set_filter("info");
  EXPECT_EQ(logs.messages(Level::Debug, "server::store"),
            (std::vector<std::string>{"Saved 1 player records: 2@steam", "Saved 1 player records: 2@steam"}));
  EXPECT_EQ(store.stored_record("2@steam")->xp, 40u);
}

// Saves go to disk every few hundred kilobytes: the versions of the records do not pile up in the
// server's memory over a match.
TEST(StoreSaving, TheWriteBufferGoesToDiskWhenFull) {
  TempDir dir;
  StoreApp store;
  store.start(dir / "db");
  // RocksDB keeps new writes in memory and its log, and makes an .sst table file once a buffer is
  // flushed, so counting these files shows whether a flush took place.
  const auto tables = [&] {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "db")) n += entry.path().extension() == ".sst";
    return n;
  };
  stored::Player record = stored::Player::create(stored::Attributes::all(20));
  std::size_t written = 0;
  // One key is written over and over with a changing XP: the live data stays one record while its
  // versions fill the buffer. Only the values' bytes are counted, so the buffer in fact receives
  // more than three times its size.
  for (uint32_t xp = 0; written < 3 * kWriteBufferBytes; ++xp) {
    record.xp = xp;
    ASSERT_TRUE(store.db().insert_cf(kPlayers, "1@steam", record));
    written += engine::msgpack::encode(record).size();
  }
  // The flush runs on a background thread, hence the wait of up to 200 times 10 ms, about 2 s.
  for (int wait = 0; wait < 200 && tables() == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(tables(), 0u);
}

TEST(StoreSaving, NoPlayersNoWrites) {
  TempDir dir;
  StoreApp store;
  store.start(dir / "db");
  // 100 steps are 781.25 ms, not a multiple of 200 ms, so a timer that had been running would show
  // some elapsed time. Exactly zero means it stood still without players.
  store.step(100);
  EXPECT_EQ(store.world().resource<SaveTimer>().timer.elapsed(), engine::Duration::zero());
}

TEST(StoreSaving, RecordsOfThePlayersComponents) {
  TempDir dir;
  StoreApp store;
  store.start(dir / "db");
  const engine::Entity ann = store.admit(1, "Ann", "1@steam");
  auto& book = store.component<mechanics_core::common::Spellbook>(ann);
  book.list = {{3, 2, engine::Timer(engine::Duration::from_secs(2), engine::TimerMode::Once), true},
               {4, 1, engine::Timer(engine::Duration::from_secs(1), engine::TimerMode::Once), false}};
  // A record keeps the time left: 2 s less 500 ms gives 1500. The other timer, of 1 s, is ticked
  // past its end and must give 0, not a negative or wrapped number.
  book.list[0].cd.tick(engine::Duration::from_millis(500));
  book.list[1].cd.tick(engine::Duration::from_secs(3));  // finished
  store.component<mechanics_core::player::PlayerState>(ann) = mechanics_core::player::PlayerState::Casting;
  store.component<mechanics_core::common::Attributes>(ann).intelligence = 33;
  store.component<mechanics_core::common::Inventory>(ann) = {{{4, 1}, {1, 3}}, 120};
  // The accumulator is deliberately set to something other than zero, because the record must hold
  // 0 whatever the component says.
  store.component<mechanics_core::common::Health>(ann).regen_accumulator = 77;
  store.component<mechanics_core::player::PlayerTeam>(ann).value = TeamId::B;

  PlayerRecordQuery query(store.world());
  const stored::Player record = record_of(*query.get(ann));
  EXPECT_TRUE(record.spells.list[0].cd == 1500);
  EXPECT_TRUE(record.spells.list[1].cd == 0);
  EXPECT_EQ(record.state, stored::State::Casting);
  EXPECT_EQ(record.attributes.intelligence, 33u);
  EXPECT_EQ(record.inventory.slots, (std::vector<stored::InventorySlot>{{4, 1}, {1, 3}}));
  EXPECT_EQ(record.inventory.balance, 120u);
  EXPECT_EQ(record.health.regen_accumulator, 0u);
  EXPECT_EQ(record.team, "B");

  // Converting a float outside the range of int32_t is undefined in C++, so such values are
  // clamped and NaN becomes 0. 2147483648.0f is the edge case: it is one above the maximum, which
  // a float can't represent exactly.
  const std::vector<std::pair<float, int32_t>> coordinates = {
      {10.9f, 10}, {-3.7f, -3}, {-0.5f, 0}, {3e9f, std::numeric_limits<int32_t>::max()},
      {-3e9f, std::numeric_limits<int32_t>::min()}, {std::nanf(""), 0}, {2147483648.0f, 2147483647},
  };
  for (const auto& [value, expected] : coordinates) EXPECT_EQ(stored_coordinate(value), expected) << value;
}

TEST(StoreSaving, AFailedBatchIsWrittenAtTheNextSave) {
  TempDir dir;
  CaptureSink logs;
  StoreApp store;
  store.start(dir / "db");
  store.admit(1, "Ann", "1@steam");
  // The players' family goes away: the next save fails.
  auto defaults_only = rocksdb_client::RocksDB::open_with_existing_cfs(creating(), dir / "other");
  ASSERT_TRUE(defaults_only);
  // Keeps a handle to the first database while the resource is replaced, so that it can be put
  // back afterwards.
  const rocksdb_client::RocksDB good = store.db();
  store.world().insert_resource(MyRocksDB{*defaults_only});
  store.step(26);
  EXPECT_EQ(logs.count(Level::Error, "Failed to batch save players to RocksDB: InvalidColumnFamily(\"players\")"), 1u);
  // Nothing changed since, and still the record is written once the database takes it.
  store.world().insert_resource(MyRocksDB{good});
  // Shows that the failed save left nothing behind, so the record found after the next 26 steps
  // must come from the retry.
  EXPECT_FALSE(store.stored_record("1@steam"));
  store.step(26);
  EXPECT_TRUE(store.stored_record("1@steam"));
}

TEST(StoreSaving, ALeavingPlayerIsSavedAtOnce) {
  TempDir dir;
  StoreApp store;
  store.start(dir / "db");
  const engine::Entity ann = store.admit(1, "Ann", "1@steam");
  // A regular save comes first and stores XP 0, so the 55 found later can only come from the
  // leaving.
  store.step(26);
  ASSERT_TRUE(store.stored_record("1@steam"));
  ASSERT_EQ(store.stored_record("1@steam")->xp, 0u);
  store.component<mechanics_core::player::PlayerXP>(ann).value = 55;
  // No step follows: the save must be finished by the time trigger() returns, while the player's
  // entity still exists.
  store.world().trigger(net::server::PlayerLeaving{1, ann});
  EXPECT_EQ(store.stored_record("1@steam")->xp, 55u);
}

TEST(StoreSaving, StoppingSavesEveryChangedPlayer) {
  TempDir dir;
  StoreApp store;
  store.start(dir / "db");
  const engine::Entity ann = store.admit(1, "Ann", "1@steam");
  const engine::Entity bo = store.admit(2, "Bo", "2@steam");
  store.component<mechanics_core::player::PlayerXP>(ann).value = 5;
  store.component<mechanics_core::player::PlayerXP>(bo).value = 6;
  store.world().send_event(engine::AppExit::error(130));
  // Only two steps have run since Ann appeared, far short of the 26 of a regular save, so both
  // records come from the stop, here one with an error status.
  store.step();
  EXPECT_EQ(store.stored_record("1@steam")->xp, 5u);
  EXPECT_EQ(store.stored_record("2@steam")->xp, 6u);
}

TEST(StoreChat, EachRelayedLineUnderItsKey) {
  TempDir dir;
  CaptureSink logs;
  StoreApp store;
  store.start(dir / "db");
  using mechanics_core::chat::ChatChannel;
  using mechanics_core::chat::ChatMessageReceive;
  using mechanics_core::chat::ChatMessageStoreEvent;
  const ChatMessageReceive hi{"Ann", "hi", 1'700'000'000'000, ChatChannel::Global};
  store.world().send_event(ChatMessageStoreEvent{"1700000000000_11", hi});
  // One step is enough, as chat lines don't wait for the 0.2 s save, and no player has to be
  // online.
  store.step();
  auto bytes = store.db().get_bytes(kChat, "1700000000000_11");
  ASSERT_TRUE(bytes);
  // Compares the raw bytes, so a change to the encoding of stored lines fails here even if writing
  // and reading still agree with each other.
  EXPECT_EQ(engine::msgpack::testing::to_hex(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size())),
            "94 a3 41 6e 6e a2 68 69 c4 10 00 00 00 00 00 00 00 00 00 00 01 8b cf e5 68 00 a6 47 6c 6f 62 61 6c");
  // The same client twice in one millisecond: the later line replaces the earlier.
  store.world().send_event(ChatMessageStoreEvent{"1700000000000_11", {"Ann", "again", 1'700'000'000'000, ChatChannel::Team}});
  store.step();
  // A put under an existing key replaces its value, so one line remains and no error is logged.
  EXPECT_EQ(store.db().get_cf<ChatMessageReceive>(kChat, "1700000000000_11")->text, "again");
  EXPECT_TRUE(logs.messages(Level::Error).empty());
}

}  // namespace
}  // namespace server::store
