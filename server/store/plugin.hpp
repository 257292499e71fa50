#pragma once
// The persistence of the dedicated server: one RocksDB database (rocksdb_client) holding each
// player's record in the column family "players", under the player's email, and every relayed
// chat line in "chat", under "<timestamp>_<client id>"; values are MessagePack.
//
// On entering ServerState::Connecting, init_clients takes the start request: the Steam settings
// of the ticket check, the backend address, the teams from the team lists, and the database
// (opened with "players" and "chat"; a database that holds other families too is opened with all
// of its own plus these two; a failure stops the server with "RocksDB open failed: {error}").
//
// While Connected, on every fixed step:
//   retrieve_player_data   each admitted player (SpawnPlayerEvent) whose client is still
//                          connected is spawned from its stored record, or from a fresh one when
//                          it has none, in the team the lists give it (team A when none); a
//                          record that exists but cannot be read turns the client away and stays
//                          as it is
//   save_players_state     every 0.2 s, the records of the players that changed since their last
//                          save, all in one atomic batch; a failed batch is written again at the
//                          next save
//   store_chat_messages    each relayed chat line
// A player who leaves, and every player when the server stops, is saved at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/chat/messages.hpp"
#include "core/common/attributes.hpp"
#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/network/api_endpoint.hpp"
#include "core/network/server/admission.hpp"
#include "core/network/server/plugin.hpp"
#include "core/player/components.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/app/app.hpp"
#include "engine/app/exit.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"
#include "models/player.hpp"
#include "rocksdb_client/rocksdb.hpp"

namespace server {

// Resource: the open database, shared by reference count; dropping the last copy closes it.
struct MyRocksDB {
  rocksdb_client::RocksDB db;
};

}  // namespace server

namespace server::store {

inline constexpr std::string_view kPlayers = "players";
inline constexpr std::string_view kChat = "chat";

// Resource: player email → hash of the record last written for that player.
struct PlayerSavedStates {
  std::unordered_map<std::string, uint64_t> hashes;
};

// The database's write buffer, per column family. Every save is a new version of a player's
// record, and versions pile up in memory until the buffer goes to disk: the default 64 MiB grew the
// server by about 1 kB a second for every two players for the whole match. A small buffer is
// written out within minutes (a table of one version per record) and keeps the memory flat.
inline constexpr std::size_t kWriteBufferBytes = 256 * 1024;

// Resource: the save period.
struct SaveTimer {
  engine::Timer timer{engine::Duration::from_millis(200), engine::TimerMode::Repeating};
};

// The SteamID of a player email: the email without every trailing "@steam".
std::string_view steam_id_of(std::string_view email);

// The stored record of a player's components.
using PlayerRecordQuery =
    engine::Query<engine::Entity, const mechanics_core::player::PlayerEmail&, const mechanics_core::common::Level&,
                  const mechanics_core::player::PlayerXP&, const mechanics_core::common::Health&,
                  const mechanics_core::common::Mana&, const mechanics_core::common::Stamina&,
                  const engine::Transform&, const mechanics_core::common::Stats&,
                  const mechanics_core::common::Attributes&, const mechanics_core::player::PlayerState&,
                  const mechanics_core::player::PlayerTeam&, const mechanics_core::player::SkillPoints&,
                  const mechanics_core::player::AttributePoints&, const mechanics_core::common::Inventory&,
                  const mechanics_core::common::Spellbook&>;
shared::models::player::Player record_of(const PlayerRecordQuery::Item& player);

// A whole-unit position: the fraction dropped, saturated at the i32 range, NaN as 0.
int32_t stored_coordinate(float value);

engine::Result init_clients(engine::EventReader<mechanics_core::network::server::Server> requests,
                            engine::Commands commands);

void retrieve_player_data(engine::EventReader<mechanics_core::network::server::SpawnPlayerEvent> spawns,
                          engine::ResMut<mechanics_core::state::OnlinePlayers> online,
                          engine::Res<mechanics_core::team::Teams> teams, engine::Res<MyRocksDB> database,
                          std::optional<engine::ResMut<mechanics_core::network::UdpServerTransport>> transport,
                          engine::Commands commands);

void save_players_state(engine::Res<engine::Time<engine::Fixed>> time, engine::ResMut<SaveTimer> timer,
                        engine::ResMut<PlayerSavedStates> saved, PlayerRecordQuery players,
                        engine::Res<MyRocksDB> database);

void store_chat_messages(engine::EventReader<mechanics_core::chat::ChatMessageStoreEvent> messages,
                         engine::Res<MyRocksDB> database);

// Observer: the record of a player whose client left, written before the entity goes.
void save_leaving_player(engine::Trigger<mechanics_core::network::server::PlayerLeaving> leaving,
                         PlayerRecordQuery players, std::optional<engine::ResMut<PlayerSavedStates>> saved,
                         std::optional<engine::Res<MyRocksDB>> database);

// Last, in the update that asks the app to end: every changed record, written before the
// database closes.
void save_players_on_exit(engine::EventReader<engine::AppExit> exits, engine::ResMut<PlayerSavedStates> saved,
                          PlayerRecordQuery players, std::optional<engine::Res<MyRocksDB>> database);

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace server::store
