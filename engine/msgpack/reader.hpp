#pragma once
// Reads MessagePack values front to back for the record reader of codec.hpp. Every read checks
// that its bytes are there; the first fault stops the reader with one message text, and every
// later read fails at once.
//
// Cut input has three messages: a missing marker "IO error while reading marker: failed to fill
// whole buffer"; missing bytes of a count, a length, a number or an ext type "IO error while
// reading data: failed to fill whole buffer"; a string, bin or ext body shorter than announced
// "IO error while reading data: unexpected end of file".
//
// Nesting: every array, map or ext value the reader opens takes one level of a budget of 1024,
// given back once the value is read; reaching 0 fails with "depth limit exceeded". So at most 1023
// such values are open at once, and the recursion of the reader stays bounded.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/math/u128.hpp"

namespace engine::msgpack {

// A failed read: its one message text.
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

// The marker byte's name, as the messages show it: "FixPos(5)", "FixNeg(-1)", "FixMap(2)",
// "FixArray(3)", "FixStr(1)", "Null", "Reserved", "Bin8", ..., "Map32".
std::string marker_name(uint8_t marker);

bool is_unsigned_marker(uint8_t m);  // positive fixint, uint 8–64
bool is_signed_marker(uint8_t m);    // negative fixint, int 8–64
inline bool is_integer_marker(uint8_t m) { return is_unsigned_marker(m) || is_signed_marker(m); }
inline bool is_float_marker(uint8_t m) { return m == 0xca || m == 0xcb; }
inline bool is_string_marker(uint8_t m) { return (m >= 0xa0 && m <= 0xbf) || (m >= 0xd9 && m <= 0xdb); }
inline bool is_bin_marker(uint8_t m) { return m >= 0xc4 && m <= 0xc6; }
inline bool is_array_marker(uint8_t m) { return (m >= 0x90 && m <= 0x9f) || m == 0xdc || m == 0xdd; }
inline bool is_map_marker(uint8_t m) { return (m >= 0x80 && m <= 0x8f) || m == 0xde || m == 0xdf; }
inline bool is_ext_marker(uint8_t m) { return (m >= 0xc7 && m <= 0xc9) || (m >= 0xd4 && m <= 0xd8); }

// Where UTF-8 stops being valid, the way the messages report it.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;  // none: the input ends inside a sequence
};
std::optional<Utf8Fault> check_utf8(std::span<const uint8_t> bytes);
// "invalid utf-8 sequence of {} bytes from index {}" or "incomplete utf-8 byte sequence from index {}".
std::string utf8_fault_text(const Utf8Fault& fault);
// The bytes as text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::span<const uint8_t> bytes);

class Reader {
 public:
  static constexpr uint16_t kDepthBudget = 1024;

  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool failed() const { return error_.has_value(); }
  const Error& error() const { return *error_; }
  // Stops the reader with this message (the first one stays); false, so reads can return it.
  bool fail(std::string message) {
    if (!error_) error_ = Error{std::move(message)};
    return false;
  }

  std::optional<uint8_t> peek() const {
    if (failed() || pos_ >= bytes_.size()) return std::nullopt;
    return bytes_[pos_];
  }
  bool marker(uint8_t& out);
  // `count` bytes big-endian (a count, a length or a number).
  bool data(int count, uint64_t& out);
  // A body of `length` bytes.
  bool body(std::size_t length, std::span<const uint8_t>& out);

  // The value of an integer marker, widened: unsigned forms zero-extended, signed ones sign-extended.
  bool integer(uint8_t marker, engine::i128& out);
  bool floating(uint8_t marker, double& out);
  // The element count of an array or map marker, or the body length of a string or bin marker.
  bool length(uint8_t marker, std::size_t& out);

  bool enter();  // takes a nesting level
  void leave() { ++budget_; }

  // Reads one value from `bytes` in place of the input (a bin value handing out its bytes as
  // elements), with the same budget and error.
  template <class F>
  bool from_bytes(std::span<const uint8_t> bytes, F&& read) {
    const auto saved_bytes = bytes_;
    const std::size_t saved_pos = pos_;
    bytes_ = bytes;
    pos_ = 0;
    const bool ok = read();
    bytes_ = saved_bytes;
    pos_ = saved_pos;
    return ok;
  }

  // Reads and drops one well-formed value of any kind.
  bool skip_value();

  // The fault for a value that the caller does not accept in place of `expected`, the marker
  // already taken: nil, booleans, numbers (read), strings (read; invalid UTF-8 has its own
  // message), bin values, arrays and maps (count read, one level taken) and ext values (length
  // read, one level taken) give "invalid type: {found}, expected {expected}"; 0xc1 gives
  // "wrong msgpack marker Reserved".
  bool fail_unexpected(uint8_t marker, std::string_view expected);

  // Message texts.
  static std::string invalid_type(std::string_view found, std::string_view expected);
  static std::string invalid_value(std::string_view found, std::string_view expected);
  static std::string invalid_length(std::size_t count, std::string_view expected);
  static std::string wrong_marker(uint8_t marker);
  static std::string integer_words(engine::i128 value);
  static std::string float_words(double value);
  static std::string bool_words(bool value);

 private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
  uint16_t budget_ = kDepthBudget;
  std::optional<Error> error_;
};

}  // namespace engine::msgpack
