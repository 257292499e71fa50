#pragma once
// Reads the text of a Fluent resource (".ftl") into its tree. Parsing never fails as a whole: a
// message, term or comment that does not parse becomes a Junk entry holding its text and the
// error, and reading goes on at the next line that can start an entry (a letter, "-" or "#" at the
// start of a line). Resource::errors() lists what went wrong.

#include "engine/fluent/ast.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::fluent {

// Placeables nested deeper than this make their entry Junk.
inline constexpr uint32_t max_nesting = 64;

Resource parse(std::string_view source);

// 1-based line and column (in bytes) of a byte offset into the source.
struct SourcePosition {
  uint32_t line = 1;
  uint32_t column = 1;
};
SourcePosition position_of(std::string_view source, std::size_t offset);

// "<line>:<column>: <code>: <message>", for logs.
std::string describe(std::string_view source, const Annotation& annotation);

}  // namespace engine::fluent
