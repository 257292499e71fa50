#pragma once
// The server's key-value store: one RocksDB database with named column families, whose values
// are records in MessagePack (engine/msgpack). Every failure comes back as a KvStoreError.
//
//   rocksdb::Options options;
//   options.create_if_missing = true;
//   options.create_missing_column_families = true;
//   auto db = RocksDB::open_cf(options, "./rocksdb", {"players", "chat"});
//   db->batch_insert_cf<Player>("players", {{"1@steam", &record}});
//   auto back = db->get_cf<Player>("players", "1@steam");
//
// A RocksDB is a shared handle: copies share the open database, which closes when the last copy
// goes. Its column families are fixed when it opens, so the name table needs no lock; RocksDB
// takes concurrent reads and writes. Keys are texts, stored as their bytes.
//
// Directories the store creates (the database's and its missing parents) are made with
// permissions 0700: the database holds the players' records.

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rocksdb/options.h>

#include "engine/base/expected.hpp"
#include "engine/msgpack/codec.hpp"
#include "rocksdb_client/errors.hpp"

namespace rocksdb_client {

template <class T>
using Result = engine::Expected<T, KvStoreError>;

// One item of a batch: the key and the record to store under it.
template <class T>
using BatchItem = std::pair<std::string, const T*>;

class RocksDB {
 public:
  // The column families of the database at `path`, in RocksDB's order.
  static Result<std::vector<std::string>> list_cf(const std::string& path);

  // Opens the database with exactly these column families (and "default"), creating `path` and
  // its missing parents first, every family with the column-family part of `options` (its write
  // buffer, for one). Missing families are created only when the options allow it; a database
  // holding a family that is not named does not open.
  static Result<RocksDB> open_cf(const rocksdb::Options& options, const std::string& path,
                                 const std::vector<std::string>& column_families);

  // Opens the database with every column family it already has, plus `ensure` (created when the
  // options allow it); a directory without a database opens as a new one with "default" and
  // `ensure` only.
  static Result<RocksDB> open_with_existing_cfs(const rocksdb::Options& options, const std::string& path,
                                                const std::vector<std::string>& ensure = {});

  // The record stored under `key`.
  template <class T>
  Result<T> get_cf(std::string_view cf, std::string_view key) const {
    auto bytes = get_bytes(cf, key);
    if (!bytes) return bytes.error();
    auto record = engine::msgpack::decode<T>(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!record) return KvStoreError{errors::DeserializationError{record.error().message}};
    return std::move(*record);
  }

  template <class T>
  Result<void> insert_cf(std::string_view cf, std::string_view key, const T& value) const {
    if (!has_cf(cf)) return KvStoreError{errors::InvalidColumnFamily{std::string(cf)}};
    return put_bytes(cf, key, engine::msgpack::encode(value));
  }

  // Every record of the batch in one atomic write: all of them or none.
  template <class T>
  Result<void> batch_insert_cf(std::string_view cf, std::span<const BatchItem<T>> items) const {
    if (!has_cf(cf)) return KvStoreError{errors::InvalidColumnFamily{std::string(cf)}};
    std::vector<std::pair<std::string_view, std::vector<uint8_t>>> encoded;
    encoded.reserve(items.size());
    for (const auto& [key, value] : items) encoded.emplace_back(key, engine::msgpack::encode(*value));
    return write_batch(cf, encoded);
  }
  template <class T>
  Result<void> batch_insert_cf(std::string_view cf, const std::vector<BatchItem<T>>& items) const {
    return batch_insert_cf<T>(cf, std::span<const BatchItem<T>>(items));
  }

  // The raw values behind the record operations.
  Result<std::string> get_bytes(std::string_view cf, std::string_view key) const;
  Result<void> put_bytes(std::string_view cf, std::string_view key, std::span<const uint8_t> value) const;
  Result<void> write_batch(std::string_view cf,
                           std::span<const std::pair<std::string_view, std::vector<uint8_t>>> items) const;

  bool has_cf(std::string_view cf) const;
  // The column families this handle opened, "default" included.
  std::vector<std::string> column_families() const;
  const std::string& path() const;

 private:
  struct Database;
  explicit RocksDB(std::shared_ptr<Database> database) : database_(std::move(database)) {}

  std::shared_ptr<Database> database_;
};

// The operations of the store, for code that takes any store: RocksDB is the only one.
template <class S>
concept KVStore = requires(const S& store, std::string_view text) {
  { store.has_cf(text) } -> std::same_as<bool>;
  { store.get_bytes(text, text) } -> std::same_as<Result<std::string>>;
};
static_assert(KVStore<RocksDB>);

// Creates `path` and its missing parents with permissions 0700; existing directories are left as
// they are.
std::error_code create_private_directories(const std::string& path);

}  // namespace rocksdb_client
