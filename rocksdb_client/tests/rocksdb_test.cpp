/*
 * Runs the store against real databases, giving each test that opens one its own temporary
 * directory. Tests write Player records told apart by their xp, read them back by family and key,
 * and compare most failures with the exact text of their KvStoreError. In each of these tests the
 * TempDir is declared before the handles, so they are destroyed first and the database is closed
 * when its directory is removed.
 */
#include "rocksdb_client/rocksdb.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "models/player.hpp"
#include "rocksdb_client/tests/temp_dir.hpp"

namespace rocksdb_client {
namespace {

using shared::models::player::Attributes;
using shared::models::player::Player;
using testing::TempDir;

// Both flags are needed for a first open: without the first RocksDB refuses a directory that holds
// no database, without the second it refuses a named family that does not exist yet.
rocksdb::Options creating() {
  rocksdb::Options options;
  options.create_if_missing = true;
  options.create_missing_column_families = true;
  return options;
}

// The xp is set after creation, so it is the mark by which a test tells which write it has read
// back.
Player record(uint32_t xp) {
  Player p = Player::create(Attributes::all(20));
  p.xp = xp;
  return p;
}

TEST(KvStoreError, TextFormIsTheDebugForm) {
  EXPECT_EQ(KvStoreError{errors::KeyNotFound{"1@steam"}}.text(), "KeyNotFound(\"1@steam\")");
  EXPECT_EQ(KvStoreError{errors::InvalidColumnFamily{"chat"}}.text(), "InvalidColumnFamily(\"chat\")");
  // The message holds real quotes and a real line break; the text form escapes both, so it stays
  // on one line.
  EXPECT_EQ(KvStoreError{errors::DbError{{"IO error: \"x\"\n"}}}.text(), "DbError(Error { message: \"IO error: \\\"x\\\"\\n\" })");
  EXPECT_EQ(KvStoreError{errors::DeserializationError{"missing field `xp`"}}.text(),
            "DeserializationError(\"missing field `xp`\")");
  EXPECT_EQ(KvStoreError{errors::IoError{errors::os_error(std::error_code(EACCES, std::generic_category()))}}.text(),
            "IoError(Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" })");
}

TEST(RocksDB, RecordsGoInAndComeBackByColumnFamily) {
  TempDir dir;
  auto db = RocksDB::open_cf(creating(), dir / "db", {"players", "chat"});
  ASSERT_TRUE(db) << db.error().text();
  // The named families keep the order given, and "default" follows them although nobody asked for
  // it.
  EXPECT_EQ(db->column_families(), (std::vector<std::string>{"players", "chat", "default"}));

  const Player a = record(5), b = record(6);
  // The batch holds pointers, so a and b must stay alive until the call returns; the records are
  // encoded inside it.
  ASSERT_TRUE(db->batch_insert_cf<Player>("players", {{"a@steam", &a}, {"b@steam", &b}}));
  ASSERT_TRUE(db->insert_cf("players", "c@steam", record(7)));
  EXPECT_EQ(db->get_cf<Player>("players", "a@steam")->xp, 5u);
  EXPECT_EQ(db->get_cf<Player>("players", "b@steam")->xp, 6u);
  EXPECT_EQ(db->get_cf<Player>("players", "c@steam")->xp, 7u);
  // An empty batch writes nothing and succeeds.
  EXPECT_TRUE(db->batch_insert_cf<Player>("players", std::vector<BatchItem<Player>>{}));

  auto absent = db->get_cf<Player>("players", "nobody@steam");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().text(), "KeyNotFound(\"nobody@steam\")");
  // Families are apart: the same key elsewhere is absent.
  EXPECT_EQ(db->get_cf<Player>("chat", "a@steam").error().text(), "KeyNotFound(\"a@steam\")");
}

// Decoding takes one record from the front of the value: bytes after it are ignored, but a value
// that ends too early is an error.
TEST(RocksDB, StoredBytesAreReadFromTheirStart) {
  TempDir dir;
  auto db = RocksDB::open_cf(creating(), dir / "db", {"players"});
  ASSERT_TRUE(db);
  std::vector<uint8_t> bytes = engine::msgpack::encode(record(9));
  std::vector<uint8_t> trailing = bytes;
  // 0xc1 is the one marker MessagePack never uses, so a decoder that read past the record would
  // fail here.
  trailing.push_back(0xc1);
  ASSERT_TRUE(db->put_bytes("players", "long", trailing));
  EXPECT_EQ(db->get_cf<Player>("players", "long")->xp, 9u);
  bytes.resize(bytes.size() - 3);
  ASSERT_TRUE(db->put_bytes("players", "short", bytes));
  EXPECT_EQ(db->get_cf<Player>("players", "short").error().text(),
            "DeserializationError(\"IO error while reading marker: failed to fill whole buffer\")");
}

TEST(RocksDB, AFreshDirectoryHasOnlyTheDefaultFamily) {
  TempDir dir;
  auto db = RocksDB::open_with_existing_cfs(creating(), dir / "new");
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_EQ(db->column_families(), (std::vector<std::string>{"default"}));
  // A family that is not open is reported as such, not as a missing key, even though the options
  // would have allowed creating it at open.
  EXPECT_EQ(db->get_cf<Player>("players", "1@steam").error().text(), "InvalidColumnFamily(\"players\")");
  EXPECT_EQ(db->insert_cf("chat", "1_2", record(1)).error().text(), "InvalidColumnFamily(\"chat\")");
  // A batch on a family that is not open fails before anything is encoded or written.
  const Player p = record(1);
  EXPECT_EQ((db->batch_insert_cf<Player>("players", {{"1@steam", &p}}).error().text()),
            "InvalidColumnFamily(\"players\")");
}

TEST(RocksDB, AnEmptyExistingDirectoryOpensAsANewDatabase) {
  TempDir dir;
  std::filesystem::create_directory(dir / "empty");
  auto db = RocksDB::open_with_existing_cfs(creating(), dir / "empty");
  ASSERT_TRUE(db) << db.error().text();
  // RocksDB keeps a CURRENT file in every database, so its presence shows that one was created in
  // the empty directory.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "empty" / "CURRENT"));
}

// A plain file stands where a parent directory is needed. The fallback open passes the system
// error on as an IoError, while open_cf puts it as text into a DbError, which is why the inner
// quotes are escaped there.
TEST(RocksDB, DirectoriesThatCannotBeMade) {
  TempDir dir;
  std::ofstream(dir / "file") << "not a directory";
  auto fallback = RocksDB::open_with_existing_cfs(creating(), dir / "file/db");
  ASSERT_FALSE(fallback);
  EXPECT_EQ(fallback.error().text(), "IoError(Os { code: 20, kind: NotADirectory, message: \"Not a directory\" })");
  auto named = RocksDB::open_cf(creating(), dir / "file/db", {"players"});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().text(),
            "DbError(Error { message: \"Failed to create RocksDB directory: `Os { code: 20, kind: NotADirectory, "
            "message: \\\"Not a directory\\\" }`.\" })");
}

TEST(RocksDB, NewDirectoriesArePrivate) {
  TempDir dir;
  ASSERT_TRUE(RocksDB::open_cf(creating(), dir / "a/b/db", {"players"}));
  for (const char* sub : {"a", "a/b", "a/b/db"}) {
    struct stat info {};
    ASSERT_EQ(::stat((dir / sub).c_str(), &info), 0);
    // The mask drops the file type bits from the mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << sub;
  }
}

// RocksDB locks the directory for as long as a database is open, so a second open fails even
// within the same process.
TEST(RocksDB, ASecondOpenOfTheSameDirectoryFailsOnItsLock) {
  TempDir dir;
  auto first = RocksDB::open_cf(creating(), dir / "db", {"players", "chat"});
  ASSERT_TRUE(first);
  auto second = RocksDB::open_cf(creating(), dir / "db", {"players", "chat"});
  ASSERT_FALSE(second);
  EXPECT_TRUE(std::holds_alternative<errors::DbError>(second.error().variant()));
  EXPECT_NE(second.error().text().find("lock"), std::string::npos) << second.error().text();
  // The handle is shared: the database closes with its last copy, and then opens again.
  { RocksDB copy = *first; }
  // The copy is gone but `first` still holds the database: the read reaches it and finds no such
  // key.
  EXPECT_TRUE(first->get_cf<Player>("players", "x").error().is<errors::KeyNotFound>());
}

TEST(RocksDB, FallbackOpenKeepsEveryFamilyAndEnsuresTheNamedOnes) {
  TempDir dir;
  {
    // The inner scope closes this handle and so frees the lock before the directory is opened
    // again.
    auto old = RocksDB::open_cf(creating(), dir / "db", {"players", "legacy"});
    ASSERT_TRUE(old);
    ASSERT_TRUE(old->insert_cf("players", "1@steam", record(42)));
  }
  // A family the server does not name keeps the plain open from working...
  ASSERT_FALSE(RocksDB::open_cf(creating(), dir / "db", {"players", "chat"}));
  // "chat" is not in the list: the refused open above added no family.
  EXPECT_EQ(*RocksDB::list_cf(dir / "db"), (std::vector<std::string>{"default", "players", "legacy"}));
  // ...and the fallback opens what is there plus what the server needs.
  auto db = RocksDB::open_with_existing_cfs(creating(), dir / "db", {"players", "chat"});
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_TRUE(db->has_cf("chat"));
  EXPECT_TRUE(db->has_cf("legacy"));
  EXPECT_EQ(db->get_cf<Player>("players", "1@steam")->xp, 42u);
  EXPECT_EQ(RocksDB::list_cf(dir / "nothing").error().variant().index(), 0u);  // DbError
}

// The files of the database's tables: what its write buffers were flushed to.
std::size_t table_files(const std::filesystem::path& folder) {
  std::size_t n = 0;
  // The comparison counts as 1 or 0, so only table files add to the sum.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.path().extension() == ".sst";
  return n;
}

// Every family takes the column-family options given: a small write buffer goes to disk once
// full instead of holding every version of a record in memory.
TEST(RocksDB, FamiliesTakeTheWriteBufferOfTheOptions) {
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "a 64 KiB write buffer" : "the default write buffer");
    TempDir dir;
    rocksdb::Options options = creating();
    if (small) options.write_buffer_size = 64 * 1024;
    auto db = RocksDB::open_cf(options, dir / "db", {"players"});
    ASSERT_TRUE(db) << db.error().text();
    // Every write goes to one key, but the write buffer keeps the older versions too. 64 KiB over
    // 4000 writes is about 16 bytes each, less than a key and its record take, so the small buffer
    // fills.
    for (uint32_t xp = 0; xp < 4000; ++xp) ASSERT_TRUE(db->insert_cf("players", "1@steam", record(xp)));
    // Flushing happens on a background thread, so the small case polls for up to 200 × 10 ms = 2
    // s; the default case does not wait.
    for (int wait = 0; wait < 200 && small && table_files(dir / "db") == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(table_files(dir / "db") > 0, small);
    EXPECT_EQ(db->get_cf<Player>("players", "1@steam")->xp, 3999u);
  }
}

}  // namespace
}  // namespace rocksdb_client
