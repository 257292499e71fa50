#pragma once
// The failures of the key-value store, as values: the store never stops the program, its callers
// log what they get and go on.
//
// The one text form of an error is its debug text, the variant name with its payload in
// parentheses, texts quoted and escaped:
//
//   KeyNotFound("76561197960287930@steam")
//   InvalidColumnFamily("chat")
//   DbError(Error { message: "IO error: lock hold by current process ..." })
//   IoError(Os { code: 13, kind: PermissionDenied, message: "Permission denied" })

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"

namespace rocksdb_client::errors {

namespace r = engine::reflect;

// RocksDB's own error: its message.
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
  static constexpr std::string_view type_name = "Error";
  static constexpr auto fields() { return std::tuple{r::field("message", &Error::message)}; }
};

// The operating system's error: its number, its kind and its text.
struct Os {
  int32_t code = 0;
  std::string kind;  // printed as a bare name
  std::string message;
  bool operator==(const Os&) const = default;
  static constexpr std::string_view type_name = "Os";
};
void debug_fmt(std::string& out, const Os& error);

// An operating system error from an error code.
Os os_error(const std::error_code& code);

struct Utf8Fault {
  uint64_t valid_up_to = 0;
  std::optional<uint8_t> error_len;
  bool operator==(const Utf8Fault&) const = default;
  static constexpr std::string_view type_name = "Utf8Error";
  static constexpr auto fields() {
    return std::tuple{r::field("valid_up_to", &Utf8Fault::valid_up_to), r::field("error_len", &Utf8Fault::error_len)};
  }
};
struct FromUtf8Error {
  std::vector<uint8_t> bytes;
  Utf8Fault error;
  bool operator==(const FromUtf8Error&) const = default;
  static constexpr std::string_view type_name = "FromUtf8Error";
  static constexpr auto fields() {
    return std::tuple{r::field("bytes", &FromUtf8Error::bytes), r::field("error", &FromUtf8Error::error)};
  }
};

template <r::Name N, class T>
struct ErrorCase {
  T value{};
  bool operator==(const ErrorCase&) const = default;
  static constexpr std::string_view type_name = N.view();
  static constexpr auto shape = r::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{r::field("0", &ErrorCase::value)}; }
};

using DbError = ErrorCase<"DbError", Error>;
using SerializationError = ErrorCase<"SerializationError", std::string>;
using DeserializationError = ErrorCase<"DeserializationError", std::string>;
using KeyNotFound = ErrorCase<"KeyNotFound", std::string>;
using InvalidColumnFamily = ErrorCase<"InvalidColumnFamily", std::string>;
using IoError = ErrorCase<"IoError", Os>;
using Utf8Error = ErrorCase<"Utf8Error", FromUtf8Error>;
using SystemTimeError = ErrorCase<"SystemTimeError", engine::Duration>;
using PropertyAccessError = ErrorCase<"PropertyAccessError", std::string>;
using InvalidQuery = ErrorCase<"InvalidQuery", std::string>;

struct KvStoreError : r::Enum<DbError, SerializationError, DeserializationError, KeyNotFound, InvalidColumnFamily,
                              IoError, Utf8Error, SystemTimeError, PropertyAccessError, InvalidQuery> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "KvStoreError";

  // The debug text, the error's one text form.
  std::string text() const;
};

}  // namespace rocksdb_client::errors

namespace rocksdb_client {
using errors::KvStoreError;
}  // namespace rocksdb_client
