#pragma once
// Reading one content definition file: exactly one RON record of the kind, decoded through the
// record's description, then checked so that every value meant for a timer can become one.
// Either the whole record comes out or an error that says why; never a partial record.

#include <string>
#include <string_view>
#include <utility>

#include "core/util/timer_values.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/ron/ron.hpp"

namespace mechanics_core::util {

template <class Definition>
engine::asset::LoadResult<Definition> read_definition(std::string_view text) {
  engine::ron::Result<Definition> record = engine::ron::from_str<Definition>(text);
  if (!record) return engine::asset::LoadError{record.error().to_string()};
  if (auto bad = find_bad_timer_value(*record)) return engine::asset::LoadError{std::move(*bad)};
  return std::move(record).value();
}

}  // namespace mechanics_core::util
