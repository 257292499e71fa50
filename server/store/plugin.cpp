/*
 * Moves player records between live entities and a RocksDB database, and appends chat messages to
 * it. The start request, read on entering Connecting, opens the database and inserts the resources
 * that the later systems take as parameters, so it has to come first. While Connected, fixed steps
 * spawn admitted players from their records and write changes back. The periodic save, the save of
 * a leaving player and the save at exit share one path: changed_records builds and hashes the
 * records, write_records writes them and notes the hashes. Those hashes, kept by email, are what
 * lets an unchanged record be skipped.
 */
#include "server/store/plugin.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/player/bundle.hpp"
#include "core/player/colliders.hpp"
#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"

namespace server::store {

namespace {

inline constexpr engine::log::Logger logger{"server::store"};

namespace net = mechanics_core::network;
namespace stored = shared::models::player;
using mechanics_core::team::TeamId;

// Base attributes of a player that has no record yet.
inline constexpr uint32_t kFreshAttribute = 20;

// Used as a run condition, so that a game connected to someone else's server does not keep records
// itself.
bool server_or_single_player(std::optional<engine::Res<net::NetworkStatus>> status) {
  return !net::client_connected(status);
}

template <class P>
stored::Pool stored_pool(const P& pool) {
  // The fourth field is stored as 0 whatever the live pool holds; only current, regen and max
  // carry over.
  return {pool.current, pool.regen, pool.max, 0};
}

// Copies every field of `from` into the field of the same name of `to`.
template <class To, class From>
To fields_by_name(const From& from) {
  // Value-initialised, so a field of the target that finds no partner keeps its default instead of
  // an indeterminate value.
  To to{};
  engine::reflect::for_each_member(from, [&](std::string_view name, const auto& value) {
    engine::reflect::for_each_member(to, [&](std::string_view to_name, auto& target) {
      // Name and type must both match. The type test is made at compile time, because an
      // assignment between unrelated types would not compile; a field whose type differs between
      // the two structs is left at its default without any message.
      if constexpr (std::is_same_v<std::decay_t<decltype(target)>, std::decay_t<decltype(value)>>) {
        if (to_name == name) target = value;
      }
    });
  });
  return to;
}

// The team letter of the first team listing this SteamID, or "unassigned".
std::string team_letter_of(const mechanics_core::team::Teams& teams, std::string_view steam_id) {
  // Teams are searched in their listed order, so a SteamID that stands in two teams belongs to the
  // earlier one.
  for (const auto& team : teams.teams) {
    for (const auto& member : team.members) {
      if (member.id == steam_id) return std::string(mechanics_core::team::letter(team.id));
    }
  }
  return "unassigned";
}

// A record waiting to be written, with the hash taken from that same record, so that the hash
// noted later matches what was stored.
struct Pending {
  std::string email;
  stored::Player record;
  uint64_t hash = 0;
};

// The records of `players` whose hash differs from the last one written (all of them with
// `only` unset, or the one entity `only`).
std::vector<Pending> changed_records(const PlayerRecordQuery& players, const PlayerSavedStates& saved,
                                     std::optional<engine::Entity> only = std::nullopt) {
  std::vector<Pending> pending;
  // Decides for one player whether its record must be written. The saved hashes are only read
  // here; noting them is left to write_records, after the batch has succeeded.
  auto consider = [&](const PlayerRecordQuery::Item& item) {
    stored::Player record = record_of(item);
    const uint64_t hash = record.calculate_hash();
    const std::string& email = std::get<1>(item).value;
    auto it = saved.hashes.find(email);
    // An email without a noted hash falls through, so a player's first save in this run is made
    // even if nothing changed since the record was loaded.
    if (it != saved.hashes.end() && it->second == hash) return;
    // The same email twice in one save: the later entity's record is the one written.
    for (Pending& p : pending) {
      if (p.email == email) {
        // Replacing the earlier entry keeps each email once in the batch. With records A and then
        // B under one email, B is written and the hash of B is noted.
        p = Pending{email, std::move(record), hash};
        return;
      }
    }
    pending.push_back(Pending{email, std::move(record), hash});
  };
  if (only) {
    // An entity that lacks one of the queried components gives no item, and the result stays
    // empty.
    if (auto item = players.get(*only)) consider(*item);
  } else {
    for (auto item : players) consider(item);
  }
  return pending;
}

// Writes the records in one batch; the hashes are noted only once the batch is written.
bool write_records(const rocksdb_client::RocksDB& db, PlayerSavedStates& saved, const std::vector<Pending>& pending) {
  // Nothing to write counts as success, and the database is not touched.
  if (pending.empty()) return true;
  std::vector<rocksdb_client::BatchItem<stored::Player>> items;
  items.reserve(pending.size());
  // The items hold pointers to the records inside pending, so pending must stay alive and
  // unchanged until the batch call returns.
  for (const Pending& p : pending) items.emplace_back(p.email, &p.record);
  auto written = db.batch_insert_cf<stored::Player>(kPlayers, items);
  if (!written) {
    logger.error("Failed to batch save players to RocksDB: {}", written.error().text());
    // The hashes are left as they were, so the next call of changed_records finds the same players
    // changed and the write is tried again.
    return false;
  }
  for (const Pending& p : pending) saved.hashes[p.email] = p.hash;
  // The list of emails is put together only when debug lines are wanted, since saves can come
  // several times a second.
  if (logger.enabled(engine::log::Level::Debug)) {
    std::string keys;
    for (const Pending& p : pending) keys += (keys.empty() ? "" : ", ") + p.email;
    logger.debug("Saved {} player records: {}", pending.size(), keys);
  }
  return true;
}

}  // namespace

// The result is a view into the argument, so the caller's string must outlive it. "7@steam@steam"
// gives "7", an email without the suffix comes back whole, and "@steam" alone gives an empty view.
std::string_view steam_id_of(std::string_view email) {
  constexpr std::string_view kSuffix = "@steam";
  while (email.ends_with(kSuffix)) email.remove_suffix(kSuffix.size());
  return email;
}

int32_t stored_coordinate(float value) {
  // NaN has to be caught first: both comparisons below are false for it, and converting it to an
  // integer is undefined behaviour.
  if (std::isnan(value)) return 0;
  // The bound is 2^31, because the largest int32_t, 2147483647, has no exact float. The largest
  // float below the bound is 2147483520, which still fits the cast.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // toward zero
}

stored::Player record_of(const PlayerRecordQuery::Item& item) {
  // The names are bound by position, so their order must follow the component list of
  // PlayerRecordQuery. Two components of the same type would be swapped without a compile error.
  const auto& [entity, email, level, xp, health, mana, stamina, transform, stats, attributes, state, team, points,
               att_points, inventory, spellbook] = item;
  (void)entity;
  (void)email;
  stored::Player record;
  record.xp = xp.value;
  record.level = level.value;
  record.points = points.value;
  record.att_points = att_points.value;
  record.health = stored_pool(health);
  record.mana = stored_pool(mana);
  record.stamina = stored_pool(stamina);
  record.stats = fields_by_name<stored::Stats>(stats);
  // The letter is stored, but retrieve_player_data sets the team again from the lists when the
  // player is loaded.
  record.team = std::string(mechanics_core::team::letter(team.value));
  // Only x and y are stored, in whole units: 12.9 becomes 12 and -3.7 becomes -3, so a move within
  // one unit leaves the position in the record unchanged.
  record.position = {stored_coordinate(transform.translation.x), stored_coordinate(transform.translation.y)};
  record.state = mechanics_core::player::stored_state_from(state);
  for (const auto& spell : spellbook.list) {
    // The cooldown is stored as the time still left, in milliseconds, so it does not depend on the
    // clock of the run that saved it.
    record.spells.list.push_back({spell.id, spell.lvl, spell.cd.remaining().as_millis(), spell.incd});
  }
  record.spells.selected = spellbook.selected;
  for (const auto& slot : inventory.items) record.inventory.slots.push_back({slot.item_id, slot.quantity});
  record.inventory.balance = inventory.balance;
  record.attributes = mechanics_core::player::stored_attributes_from(attributes);
  return record;
}

engine::Result init_clients(engine::EventReader<net::server::Server> requests, engine::Commands commands) {
  for (const net::server::Server& request : requests.read()) {
    // The key goes into the resource, while the log line below names the app id alone; the program
    // test checks that the key stays out of the output.
    commands.insert_resource(net::server::SteamConfig{request.steam_api_key, request.steam_app_id});
    logger.info("Steam configuration: App ID {}", request.steam_app_id);
    if (request.api) {
      commands.insert_resource(net::ApiEndpoint{*request.api});
      logger.info("initialized api endpoint: {}", *request.api);
    }
    // A missing list is treated as an empty one, so that the Teams resource exists in either case;
    // retrieve_player_data takes it as a required parameter.
    commands.insert_resource(mechanics_core::team::Teams::create_from_env(
        request.team_a.value_or(std::vector<std::string>{}), request.team_b.value_or(std::vector<std::string>{})));
    // Without a path no MyRocksDB is inserted, which is why the savers for leaving and for exit
    // take it as optional.
    if (!request.db_path) continue;

    rocksdb::Options options;
    options.create_if_missing = true;
    options.create_missing_column_families = true;
    options.write_buffer_size = kWriteBufferBytes;
    const std::vector<std::string> families = {std::string(kPlayers), std::string(kChat)};
    auto opened = rocksdb_client::RocksDB::open_cf(options, *request.db_path, families);
    // RocksDB refuses to open a database for writing unless each of its existing families is
    // named. The second attempt therefore adds the families found on disk. It follows any failure
    // of the first, and if it fails too, its error is the one reported.
    if (!opened) opened = rocksdb_client::RocksDB::open_with_existing_cfs(options, *request.db_path, families);
    if (!opened) return engine::Error{"RocksDB open failed: " + opened.error().text()};
    commands.insert_resource(MyRocksDB{std::move(*opened)});
    logger.info("Initialized RocksDB at {}", *request.db_path);
  }
  return {};
}

void retrieve_player_data(engine::EventReader<net::server::SpawnPlayerEvent> spawns,
                          engine::ResMut<mechanics_core::state::OnlinePlayers> online,
                          engine::Res<mechanics_core::team::Teams> teams, engine::Res<MyRocksDB> database,
                          std::optional<engine::ResMut<net::UdpServerTransport>> transport,
                          engine::Commands commands) {
  for (const net::server::SpawnPlayerEvent& spawn : spawns.read()) {
    // A client that left after its admission and before this step gets no player: nobody would
    // ever despawn it, and its pair would stay online.
    if (!transport || !(*transport)->server || !(*transport)->server->is_connected(spawn.client_id)) {
      logger.warn("Client {} left before its player {} was spawned: nothing to spawn", spawn.client_id, spawn.name);
      continue;
    }
    online->insert(spawn.client_id, spawn.email);
    logger.info("ClientID: {}, name: {}, email: {}", spawn.client_id, spawn.name, spawn.email);
    const std::string_view steam_id = steam_id_of(spawn.email);
    // Teams are looked up by SteamID, whereas the record below is looked up by the full email.
    const std::string team = team_letter_of(*teams, steam_id);
    if (team == "unassigned") logger.warn("Player {} (SteamID: {}) has no team assignment", spawn.name, steam_id);
    logger.info("Assigning player {} to team: {}", spawn.name, team);

    auto stored_record = database->db.get_cf<stored::Player>(kPlayers, spawn.email);
    stored::Player record;
    if (stored_record) {
      record = std::move(*stored_record);
    } else {
      logger.error("Failed to retrieve player data for email '{}': {}", spawn.email, stored_record.error().text());
      // Only a missing key means a new player. With any other error, a fresh record would be saved
      // over the stored one within a fifth of a second, so the client is disconnected instead.
      if (!stored_record.error().is<rocksdb_client::errors::KeyNotFound>()) {
        // A record that exists but cannot be read now is kept as it is: no player is made for it.
        logger.error("Turning client {} away: the stored record of '{}' is kept for repair", spawn.client_id,
                     spawn.email);
        if (transport && (*transport)->server) (*transport)->server->disconnect(spawn.client_id);
        continue;
      }
      record = stored::Player::create(stored::Attributes::all(kFreshAttribute));
    }
    // A selection past the end of the stored list selects the last spell (or the first slot).
    if (record.spells.selected >= record.spells.list.size()) {
      // With four spells and a stored selection of 6, the selection becomes 3; with an empty list
      // it becomes 0. It is done before the bundle takes over the record.
      record.spells.selected = record.spells.list.empty() ? 0 : record.spells.list.size() - 1;
    }

    auto bundle = mechanics_core::player::PlayerBundle::create(spawn.client_id, spawn.email, spawn.name,
                                                               std::move(record));
    // The lists decide the team, not the letter in the record, so a player moved to another team
    // between runs starts in the new one. Without a listing the player goes to team A.
    bundle.get<mechanics_core::player::PlayerTeam>().value =
        mechanics_core::team::parse_team_id(team).value_or(TeamId::A);
    commands.spawn(std::move(bundle), mechanics_core::map::MapMarker{})
        .insert(mechanics_core::player::living_player_collider());
  }
}

void save_players_state(engine::Res<engine::Time<engine::Fixed>> time, engine::ResMut<SaveTimer> timer,
                        engine::ResMut<PlayerSavedStates> saved, PlayerRecordQuery players,
                        engine::Res<MyRocksDB> database) {
  // The timer is not ticked while there are no players, so it stands still and resumes from the
  // same point when one appears.
  if (players.is_empty()) return;
  // Fixed steps add up in the timer until 200 ms are reached; the steps in between end here,
  // before any record is built.
  if (!timer->timer.tick(time->delta()).just_finished()) return;
  // The result can be ignored: a failure has been logged, and the unchanged hashes bring the same
  // records back at the next period.
  write_records(database->db, *saved, changed_records(players, *saved));
}

void store_chat_messages(engine::EventReader<mechanics_core::chat::ChatMessageStoreEvent> messages,
                         engine::Res<MyRocksDB> database) {
  for (const auto& message : messages.read()) {
    auto written = database->db.insert_cf(kChat, message.key, message.message);
    // Each message is its own write. One that fails is logged and not tried again, since its event
    // has already been read.
    if (!written) logger.error("Failed to store chat message: {}", written.error().text());
  }
}

void save_leaving_player(engine::Trigger<net::server::PlayerLeaving> leaving, PlayerRecordQuery players,
                         std::optional<engine::ResMut<PlayerSavedStates>> saved,
                         std::optional<engine::Res<MyRocksDB>> database) {
  // The observer is not tied to a server state, so it can fire before a database exists; then
  // there is nothing to write to.
  if (!saved || !database) return;
  // Only the leaving entity is considered, and the shared hashes skip it if the last periodic save
  // already wrote the same record.
  write_records((*database)->db, **saved, changed_records(players, **saved, leaving->entity));
}

void save_players_on_exit(engine::EventReader<engine::AppExit> exits, engine::ResMut<PlayerSavedStates> saved,
                          PlayerRecordQuery players, std::optional<engine::Res<MyRocksDB>> database) {
  if (exits.is_empty()) return;
  // Marks the exit requests as read, so that a further update does not save again for the same
  // request.
  exits.clear();
  if (!database) return;
  const auto pending = changed_records(players, *saved);
  // Leaves before the log line, which would otherwise report a save of 0 players.
  if (pending.empty()) return;
  if (write_records((*database)->db, *saved, pending)) logger.info("Saved {} players before shutting down", pending.size());
}

void Plugin::build(engine::App& app) const {
  using mechanics_core::state::ServerState;
  app.init_resource<PlayerSavedStates>();
  app.init_resource<SaveTimer>();
  app.add_event<mechanics_core::chat::ChatMessageStoreEvent>();
  // Entering Connecting comes before the systems below, which run in Connected and take the
  // database and the teams as given.
  app.add_systems(engine::on_enter(ServerState::Connecting), engine::system(init_clients).run_if(server_or_single_player));
  app.add_systems(engine::FixedUpdate, engine::system(retrieve_player_data).run_if(engine::in_state(ServerState::Connected)));
  // Both conditions must hold for the two systems. Neither takes the database as optional, so they
  // depend on init_clients having inserted it.
  app.add_systems(engine::FixedUpdate, engine::group(save_players_state, store_chat_messages)
                                           .run_if(server_or_single_player)
                                           .run_if(engine::in_state(ServerState::Connected)));
  app.add_observer(save_leaving_player);
  // In Last, the save sees the changes that the earlier schedules of the same update made to the
  // players. It has no state condition, so an exit during start-up reaches it as well.
  app.add_systems(engine::Last, save_players_on_exit);
}

}  // namespace server::store
