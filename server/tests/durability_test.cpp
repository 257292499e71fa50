// The database survives a server killed outright: three times a server with three moving players
// is killed with SIGKILL while it saves; every record the server had logged as written is found
// afterwards, and every stored record reads.

#include <gtest/gtest.h>

#include <rocksdb/db.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "models/player.hpp"
#include "rocksdb_client/rocksdb.hpp"
#include "rocksdb_client/tests/temp_dir.hpp"
#include "server/tests/bot.hpp"
#include "engine/testing/process.hpp"

namespace server {
namespace {

using namespace std::chrono_literals;
using shared::models::player::Player;

const std::filesystem::path kProgram = TOVRIN_SERVER_PROGRAM;
const std::filesystem::path kSource = TOVRIN_SOURCE_DIR;

// The emails of every batch the server's log reports written ("Saved 2 player records: a, b").
std::set<std::string> saved_emails(const std::string& log, std::size_t* batches = nullptr) {
  // The expression is built once, since the test runs this over the whole log every frame. The
  // group ends at the line break, so the keys of one batch never run into the next line.
  static const std::regex line("Saved [0-9]+ player records: ([^\n]*)");
  std::set<std::string> emails;
  std::size_t count = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    ++count;
    std::string keys = (*it)[1];
    std::size_t start = 0;
    // Splits at ", ": for "a, b" the comma is at 1, "a" is taken, start becomes 3, no further
    // comma is found, and "b" is taken as the rest.
    while (start <= keys.size()) {
      const std::size_t comma = keys.find(", ", start);
      emails.insert(keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 2;
    }
  }
  if (batches) *batches = count;
  return emails;
}

// Every key and value of the "players" family, read without the store's help.
std::vector<std::pair<std::string, std::string>> all_players(const std::string& path) {
  std::vector<rocksdb::ColumnFamilyDescriptor> families;
  for (const char* name : {"default", "players", "chat"}) families.emplace_back(name, rocksdb::ColumnFamilyOptions());
  std::vector<rocksdb::ColumnFamilyHandle*> handles;
  rocksdb::DB* raw = nullptr;
  std::vector<std::pair<std::string, std::string>> out;
  // A database that doesn't open gives an empty list, which the caller notices as a wrong number
  // of records.
  if (!rocksdb::DB::OpenForReadOnly(rocksdb::DBOptions(), path, families, &handles, &raw).ok()) return out;
  std::unique_ptr<rocksdb::DB> db(raw);
  // Handles come back in the order of the descriptors, so index 1 is "players". The iterator is
  // declared after db and so destroyed before it, as RocksDB requires.
  std::unique_ptr<rocksdb::Iterator> it(db->NewIterator(rocksdb::ReadOptions(), handles[1]));
  for (it->SeekToFirst(); it->Valid(); it->Next()) out.emplace_back(it->key().ToString(), it->value().ToString());
  for (auto* handle : handles) db->DestroyColumnFamilyHandle(handle);
  return out;
}

// All three rounds use one database, so the second and third servers have to start from what a
// killed one left behind.
TEST(Durability, RecordsLoggedAsWrittenSurviveAKill) {
  rocksdb_client::testing::TempDir dir;
  const std::string db_path = dir / "db";
  std::set<std::string> logged;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const uint16_t port = engine::testing::free_udp_port();
    // The store's filter must be at debug: the "Saved" lines are the only evidence of a write, and
    // without them the loop below would run into its 120 s limit.
    engine::testing::Process server(kProgram,
                            {"start", "--local", "--dev-admission", "--bind-address", "127.0.0.1", "--port",
                             std::to_string(port), "--db-path", db_path},
                            kSource,
                            {{"STEAM_WEB_API_KEY", ""},
                             {"TEAM_A", std::nullopt},
                             {"TEAM_B", std::nullopt},
                             {"TOVRIN_LOG", "info,server::store=debug"}});
    ASSERT_TRUE(server.read_until_contains("Server state changed: Connected", 120s)) << server.output();

    std::vector<std::unique_ptr<testing::Bot>> bots;
    for (uint64_t i = 0; i < 3; ++i) bots.push_back(std::make_unique<testing::Bot>(port, 9000 + 10 * round + i));
    std::size_t batches = 0;
    const auto start = std::chrono::steady_clock::now();
    // The rounds wait for 4, 5 and 6 batches, so the kills come at different points of a server's
    // run.
    const std::size_t wanted = 4 + static_cast<std::size_t>(round);
    for (int frame = 0; batches < wanted; ++frame) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, 120s) << server.output();
      for (std::size_t i = 0; i < bots.size(); ++i) {
        // Each bot turns by 0.05 rad per frame and starts 2 rad from the next, so all keep moving
        // and each save period finds changed records.
        const float angle = static_cast<float>(frame) * 0.05f + static_cast<float>(i) * 2.0f;
        bots[i]->walk({std::cos(angle), std::sin(angle)});
        bots[i]->update();
      }
      server.drain();
      // The whole log is read again each time, so batches is set to the total and not added to.
      saved_emails(server.output(), &batches);
      std::this_thread::sleep_for(7ms);
    }
    // Somewhere inside the next save period.
    std::this_thread::sleep_for(std::chrono::milliseconds(60 * round + 45));
    // The sleep above was 45, 105 or 165 ms, within the 200 ms period. SIGKILL can't be caught, so
    // no saving on shutdown can help.
    server.signal(SIGKILL);
    EXPECT_EQ(server.wait_for_exit(30s), 128 + SIGKILL);
    // Read again after the exit, because a batch may have been logged since the last drain in the
    // loop.
    const std::set<std::string> emails = saved_emails(server.output());
    logged.insert(emails.begin(), emails.end());
    EXPECT_EQ(emails.size(), 3u) << server.output();
  }

  // With default options a database is not created if absent, so a lost one fails the open instead
  // of passing as empty.
  rocksdb::Options options;
  auto db = rocksdb_client::RocksDB::open_cf(options, db_path, {"players", "chat"});
  ASSERT_TRUE(db) << db.error().text();
  for (const std::string& email : logged) {
    auto record = db->get_cf<Player>("players", email);
    EXPECT_TRUE(record) << email << ": " << record.error().text();
  }
  // Another path is used because the new open runs before the assignment drops the old handle,
  // which still holds the lock on db_path. The result is not looked at.
  db = rocksdb_client::RocksDB::open_cf(options, dir / "unused", {"players"});  // lets the first handle go
  const auto stored = all_players(db_path);
  // Every logged key was found above, so equal counts mean that nothing is stored which the log
  // didn't report.
  EXPECT_EQ(stored.size(), logged.size());
  for (const auto& [key, value] : stored) {
    auto record = engine::msgpack::decode<Player>(std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
    EXPECT_TRUE(record) << key << ": " << record.error().message;
  }
}

}  // namespace
}  // namespace server
