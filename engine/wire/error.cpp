/*
 * Turns a decoding fault into one line of text: a fixed phrase for its kind, the byte offset, and
 * the record and field as far as locate has filled them in.
 */
#include "engine/wire/error.hpp"

#include <fmt/format.h>

namespace engine::wire {

std::string_view describe(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::UnexpectedEnd: return "unexpected end of message";
    case ErrorKind::OutOfRange: return "integer out of range";
    case ErrorKind::InvalidValue: return "invalid variant index";
    case ErrorKind::InvalidBool: return "invalid bool";
    case ErrorKind::InvalidUtf8: return "invalid UTF-8";
    case ErrorKind::InvalidEntity: return "invalid entity reference";
    case ErrorKind::NonFinite: return "number not finite";
    case ErrorKind::TrailingBytes: break;
  }
  // TrailingBytes breaks out of the switch to get here, so the function still returns a phrase if
  // kind holds a number outside the enum.
  return "bytes after the end of the message";
}

std::string Error::message() const {
  if (record.empty()) return fmt::format("{} at byte {}", describe(kind), offset);
  if (field.empty()) return fmt::format("{} at byte {} ({})", describe(kind), offset, record);
  return fmt::format("{} at byte {} ({}.{})", describe(kind), offset, record, field);
}

}  // namespace engine::wire
