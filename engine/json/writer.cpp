/*
 * Serializes a built JSON value: indent -1 keeps it on one line, and the `replace` handler
 * substitutes invalid UTF-8 instead of throwing.
 */
#include "engine/json/writer.hpp"

namespace engine::json::detail {

std::string dump_compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace engine::json::detail
