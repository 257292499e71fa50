#pragma once
// Why a wire message was refused. The decoder stops at the first fault and names the byte where
// the offending value starts and, when it is inside a record, the record and field being read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::wire {

enum class ErrorKind : uint8_t {
  UnexpectedEnd,  // the message ends inside a value, or announces more bytes or elements than it holds
  OutOfRange,     // an integer too large for its field, or the 128-bit marker on a narrower field
  InvalidValue,   // a variant index past the last variant, or the reserved marker 255
  InvalidBool,    // a bool byte other than 0 and 1
  InvalidUtf8,    // string bytes that are not UTF-8
  InvalidEntity,  // an entity reference below 2^32 (generation 0 names no entity)
  NonFinite,      // NaN or an infinity where only finite numbers are taken
  TrailingBytes,  // bytes left over after the whole message was read
};

std::string_view describe(ErrorKind kind);

struct Error {
  ErrorKind kind = ErrorKind::UnexpectedEnd;
  std::size_t offset = 0;   // byte position in the message
  std::string_view record;  // the innermost record being read ("ChatMessageSend"), or empty
  std::string_view field;   // its field ("text"), or empty

  // "invalid UTF-8 at byte 1 (ChatMessageSend.text)"
  std::string message() const;

  bool operator==(const Error&) const = default;
};

}  // namespace engine::wire
