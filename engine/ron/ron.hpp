#pragma once
// The game's RON reader: content files are read into a value tree (parse.hpp), then into the
// record they describe through its engine/reflect description (decode.hpp).
//
//   auto item = engine::ron::from_str<ItemDefinition>(text);
//   if (!item) logger.error("{}", item.error());   // "12:5: missing field `radius` in ItemDefinition"
//
// A file switches on RON's optional extensions itself, with one or more attributes before the
// value: #![enable(implicit_some, unwrap_newtypes, unwrap_variant_newtypes)]. Errors carry the
// line and column (1-based) of the offending text or value.

#include "engine/ron/decode.hpp"
#include "engine/ron/error.hpp"
#include "engine/ron/parse.hpp"
#include "engine/ron/value.hpp"

#include <string_view>

namespace engine::ron {

template <class T>
Result<T> from_str(std::string_view text) {
  Result<Document> document = parse(text);
  if (!document) return document.error();
  return from_value<T>(document->value, document->extensions);
}

}  // namespace engine::ron
