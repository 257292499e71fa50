#pragma once
// Reads a whole RON text into a value tree: exactly one value, optionally preceded by extension
// attributes, with whitespace and comments (// and nested /* */) between any two tokens. Nesting
// deeper than max_depth is an error, never a stack overflow.

#include "engine/ron/error.hpp"
#include "engine/ron/value.hpp"

#include <cstdint>
#include <string_view>

namespace engine::ron {

inline constexpr uint32_t max_depth = 128;

Result<Document> parse(std::string_view text);

}  // namespace engine::ron
