/*
 * Builds `Os` values from operating system error codes and writes errors as text. `os_error` takes
 * number, kind and message from one code, and `debug_fmt` gives such a value its place in the
 * debug text.
 */
#include "rocksdb_client/errors.hpp"

#include <cerrno>
#include <cstring>

#include "engine/fmt/debug.hpp"

namespace rocksdb_client::errors {

namespace {

// The kind of an operating system error, by its number.
std::string_view kind_of(int code) {
  switch (code) {
    case ENOENT: return "NotFound";
    case EACCES: case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case ENOSPC: return "StorageFull";
    case EROFS: return "ReadOnlyFilesystem";
    case ENAMETOOLONG: return "InvalidFilename";
    case EINTR: return "Interrupted";
    case EINVAL: return "InvalidInput";
    case EAGAIN: return "WouldBlock";
    case ENOMEM: return "OutOfMemory";
    default: return "Uncategorized";
  }
}

}  // namespace

void debug_fmt(std::string& out, const Os& error) {
  out += "Os { code: ";
  out += std::to_string(error.code);
  out += ", kind: ";
  out += error.kind;
  out += ", message: ";
  // The debug form adds the quotes and escapes, which the kind does without.
  engine::debug_to(out, error.message);
  out += " }";
}

Os os_error(const std::error_code& code) {
  // The number is looked up as an errno whatever the code's category, so it has to be one.
  return Os{code.value(), std::string(kind_of(code.value())), code.message()};
}

std::string KvStoreError::text() const { return engine::debug_string(*this); }

}  // namespace rocksdb_client::errors
