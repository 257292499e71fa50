/*
 * Keeps one RocksDB database with its column families and hands failures back as `KvStoreError`
 * values. Opening gathers the family names, opens them together and fills a name index; reads and
 * writes look a family up there before they touch the database. The index is filled only while
 * opening, and the open database sits behind a shared pointer, so it closes when the last holder
 * lets go.
 */
#include "rocksdb_client/rocksdb.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include <fmt/format.h>
#include <rocksdb/db.h>
#include <rocksdb/write_batch.h>

#include "engine/fmt/debug.hpp"
#include "engine/msgpack/reader.hpp"

namespace rocksdb_client {

namespace fs = std::filesystem;

struct RocksDB::Database {
  std::string path;
  std::unique_ptr<rocksdb::DB> db;
  std::vector<rocksdb::ColumnFamilyHandle*> handles;
  std::unordered_map<std::string, rocksdb::ColumnFamilyHandle*> by_name;

  // Handles have to be given back while the database is open, so this comes before `Close` and
  // before the pointer deletes the object. After a failed open `db` is still null, hence the early
  // return. A destructor has nowhere to report a failed close, so that status is marked as
  // ignored.
  ~Database() {
    if (!db) return;
    for (rocksdb::ColumnFamilyHandle* handle : handles) db->DestroyColumnFamilyHandle(handle);
    db->Close().PermitUncheckedError();
  }

  rocksdb::ColumnFamilyHandle* find(std::string_view name) const {
    auto it = by_name.find(std::string(name));
    return it == by_name.end() ? nullptr : it->second;
  }
};

namespace {

KvStoreError db_error(const rocksdb::Status& status) {
  // RocksDB's messages are bytes; invalid UTF-8 becomes the replacement character.
  const std::string text = status.ToString();
  return errors::DbError{errors::Error{engine::msgpack::lossy_utf8(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))}};
}

KvStoreError db_error(std::string message) { return errors::DbError{errors::Error{std::move(message)}}; }

// Opens with these families ("default" added when missing), each with the column-family part of
// the options; the directory exists already.
Result<std::unique_ptr<rocksdb::DB>> open_families(const rocksdb::Options& options, const std::string& path,
                                                   std::vector<std::string> names,
                                                   std::vector<rocksdb::ColumnFamilyHandle*>& handles) {
  if (std::find(names.begin(), names.end(), rocksdb::kDefaultColumnFamilyName) == names.end()) {
    names.push_back(rocksdb::kDefaultColumnFamilyName);
  }
  std::vector<rocksdb::ColumnFamilyDescriptor> descriptors;
  for (const std::string& name : names) descriptors.emplace_back(name, rocksdb::ColumnFamilyOptions(options));
  rocksdb::DB* raw = nullptr;
  rocksdb::Status status = rocksdb::DB::Open(rocksdb::DBOptions(options), path, descriptors, &handles, &raw);
  if (!status.ok()) return db_error(status);
  return std::unique_ptr<rocksdb::DB>(raw);
}

}  // namespace

// Creates each level from the top with access for the owner only; directories that exist keep
// their mode. For `/data/db` the root is skipped, then `/data` and `/data/db` are made.
std::error_code create_private_directories(const std::string& path) {
  // The loop would not run for an empty path, and the function would report success.
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  fs::path built;
  for (const fs::path& part : fs::path(path)) {
    built /= part;
    if (part == "/" || part.empty()) continue;
    if (::mkdir(built.c_str(), 0700) == 0) continue;
    // Saved at once, because the directory check below can change errno.
    const int error = errno;
    std::error_code ec;
    // An existing entry is fine if it is a directory, even one another process made a moment ago;
    // a plain file in the way becomes ENOTDIR.
    if (error == EEXIST && fs::is_directory(built, ec)) continue;
    return std::error_code(error == EEXIST ? ENOTDIR : error, std::generic_category());
  }
  return {};
}

Result<std::vector<std::string>> RocksDB::list_cf(const std::string& path) {
  std::vector<std::string> names;
  rocksdb::Status status = rocksdb::DB::ListColumnFamilies(rocksdb::DBOptions(), path, &names);
  if (!status.ok()) return db_error(status);
  return names;
}

Result<RocksDB> RocksDB::open_cf(const rocksdb::Options& options, const std::string& path,
                                 const std::vector<std::string>& column_families) {
  // `open_with_existing_cfs` creates an absent directory itself and reports a failure as an
  // `IoError`; here the same failure becomes a `DbError` with the system error inside its text.
  if (std::error_code ec = create_private_directories(path)) {
    return db_error(fmt::format("Failed to create RocksDB directory: `{}`.", engine::debug_string(errors::os_error(ec))));
  }
  auto database = std::make_shared<Database>();
  database->path = path;
  auto db = open_families(options, path, column_families, database->handles);
  if (!db) return db.error();
  database->db = std::move(*db);
  for (rocksdb::ColumnFamilyHandle* handle : database->handles) database->by_name[handle->GetName()] = handle;
  return RocksDB(std::move(database));
}

Result<RocksDB> RocksDB::open_with_existing_cfs(const rocksdb::Options& options, const std::string& path,
                                                const std::vector<std::string>& ensure) {
  std::vector<std::string> names;
  std::error_code ec;
  // RocksDB keeps a file named CURRENT in a database directory. A directory without it counts as
  // new, so no families are listed and the names come from `ensure`.
  if (fs::is_directory(path, ec) && fs::exists(fs::path(path) / "CURRENT", ec)) {
    auto existing = list_cf(path);
    if (!existing) return existing.error();
    names = std::move(*existing);
  } else if (!fs::exists(path, ec)) {
    if (std::error_code made = create_private_directories(path)) return KvStoreError{errors::IoError{errors::os_error(made)}};
  }
  // The listed names stay, because RocksDB refuses a writable open that leaves out an existing
  // family. Whether an absent family gets created depends on the caller's options.
  for (const std::string& name : ensure) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (names.empty()) names.push_back(rocksdb::kDefaultColumnFamilyName);
  return open_cf(options, path, names);
}

Result<std::string> RocksDB::get_bytes(std::string_view cf, std::string_view key) const {
  rocksdb::ColumnFamilyHandle* handle = database_->find(cf);
  if (!handle) return KvStoreError{errors::InvalidColumnFamily{std::string(cf)}};
  rocksdb::PinnableSlice value;
  rocksdb::Status status = database_->db->Get(rocksdb::ReadOptions(), handle, rocksdb::Slice(key.data(), key.size()), &value);
  // A missing key gets its own error, so callers can tell it from a failing database.
  if (status.IsNotFound()) return KvStoreError{errors::KeyNotFound{std::string(key)}};
  if (!status.ok()) return db_error(status);
  // Copies the bytes, since the pinned memory is released together with `value`.
  return value.ToString();
}

Result<void> RocksDB::put_bytes(std::string_view cf, std::string_view key, std::span<const uint8_t> value) const {
  rocksdb::ColumnFamilyHandle* handle = database_->find(cf);
  if (!handle) return KvStoreError{errors::InvalidColumnFamily{std::string(cf)}};
  // Default write options log the write without a sync: it survives a crash of the process, but
  // the latest writes can be lost when the machine goes down.
  rocksdb::Status status =
      database_->db->Put(rocksdb::WriteOptions(), handle, rocksdb::Slice(key.data(), key.size()),
                         rocksdb::Slice(reinterpret_cast<const char*>(value.data()), value.size()));
  if (!status.ok()) return db_error(status);
  return {};
}

Result<void> RocksDB::write_batch(std::string_view cf,
                                  std::span<const std::pair<std::string_view, std::vector<uint8_t>>> items) const {
  rocksdb::ColumnFamilyHandle* handle = database_->find(cf);
  if (!handle) return KvStoreError{errors::InvalidColumnFamily{std::string(cf)}};
  // Items are collected first, so an error in `Put` returns with nothing stored, and the single
  // `Write` applies all of them or none. If a key occurs twice, the later item wins.
  rocksdb::WriteBatch batch;
  for (const auto& [key, value] : items) {
    rocksdb::Status status = batch.Put(handle, rocksdb::Slice(key.data(), key.size()),
                                       rocksdb::Slice(reinterpret_cast<const char*>(value.data()), value.size()));
    if (!status.ok()) return db_error(status);
  }
  rocksdb::Status status = database_->db->Write(rocksdb::WriteOptions(), &batch);
  if (!status.ok()) return db_error(status);
  return {};
}

bool RocksDB::has_cf(std::string_view cf) const { return database_->find(cf) != nullptr; }

std::vector<std::string> RocksDB::column_families() const {
  std::vector<std::string> names;
  // The result includes "default" even when the caller did not name it, since opening adds it.
  for (rocksdb::ColumnFamilyHandle* handle : database_->handles) names.push_back(handle->GetName());
  return names;
}

const std::string& RocksDB::path() const { return database_->path; }

}  // namespace rocksdb_client
