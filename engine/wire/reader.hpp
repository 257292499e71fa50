#pragma once
// Reads the wire's byte forms from a message, strictly: every read checks that its bytes are
// there and well-formed, and the first fault stops the reader with an Error (error.hpp). The
// variable-length integers are accepted in any of their forms (FB 05 00 reads as 5), but never
// wider than the field: the 128-bit form only on a 128-bit field, and the value must fit.
//
// The reader never trusts an announced length: a string or list longer than what the rest of the
// message can hold fails before anything is reserved.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/math/u128.hpp"
#include "engine/wire/error.hpp"

namespace engine::wire {

struct Options {
  // Refuse NaN and the infinities in every f32: what a client sends is taken only when finite.
  bool finite_floats_only = false;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes, Options options = {}) : bytes_(bytes), options_(options) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  const Options& options() const { return options_; }

  bool u8(uint8_t& out) {
    if (pos_ >= bytes_.size()) return fail(ErrorKind::UnexpectedEnd, pos_);
    out = bytes_[pos_++];
    return true;
  }

  bool boolean(bool& out) {
    const std::size_t at = pos_;
    uint8_t byte = 0;
    if (!u8(byte)) return false;
    if (byte > 1) return fail(ErrorKind::InvalidBool, at);
    out = byte == 1;
    return true;
  }

  bool f32(float& out);

  // An unsigned integer of at most 64 bits that must not exceed `max`.
  bool varint(uint64_t& out, uint64_t max) {
    // The one-byte form, the common case, inline.
    if (pos_ < bytes_.size() && bytes_[pos_] < kOneByteLimit) {
      if (bytes_[pos_] > max) return fail(ErrorKind::OutOfRange, pos_);
      out = bytes_[pos_++];
      return true;
    }
    return long_varint(out, max);
  }
  bool varint128(u128& out);

  // A string: its length in bytes, then that many bytes of UTF-8.
  bool text(std::string& out);

  // The element count of a list whose elements take at least `min_element_size` bytes each (at
  // least 1): more elements than the rest of the message can hold is an unexpected end.
  bool count(std::size_t& out, std::size_t min_element_size);

  // Stops the reader; false, so that reads can `return fail(...)`.
  bool fail(ErrorKind kind, std::size_t at) {
    if (!failed_) error_ = Error{kind, at, {}, {}};
    failed_ = true;
    return false;
  }
  // Names the record and field being read, unless an inner one is named already.
  void locate(std::string_view record, std::string_view field) {
    if (failed_ && error_.record.empty()) {
      error_.record = record;
      error_.field = field;
    }
  }

  bool failed() const { return failed_; }
  const Error& error() const { return error_; }

 private:
  static constexpr uint8_t kOneByteLimit = 251;

  bool long_varint(uint64_t& out, uint64_t max);
  // `count` bytes little-endian; false (unexpected end at `at`) when fewer remain.
  bool little_endian(int count, std::size_t at, uint64_t& out);

  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
  Options options_;
  bool failed_ = false;
  Error error_;
};

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::span<const uint8_t> bytes);

}  // namespace engine::wire
