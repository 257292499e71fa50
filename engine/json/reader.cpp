#include "engine/json/reader.hpp"

#include <set>
#include <vector>

namespace engine::json {

namespace {

// Thrown from inside the parser when an object names a key again; ends the parse at once.
struct DuplicateKey {
  std::string key;
};

// nlohmann's messages start with "[json.exception.<kind>.<id>] "; the rest is the description.
std::string without_prefix(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

Expected<Value, Error> parse_strict(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  const Value::parser_callback_t check_keys = [&](int, Value::parse_event_t event, Value& parsed) {
    switch (event) {
      case Value::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Value::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Value::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) {
          throw DuplicateKey{parsed.get<std::string>()};
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Value value = Value::parse(text.begin(), text.end(), check_keys, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    // The parser takes a NUL for the end of the input: whatever follows one would go unread. A NUL
    // is never part of JSON text (inside a string it must be escaped), so one here is trailing text.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
      return Error{fmt::format("syntax error at byte {}: a NUL byte after the value; expected end of input", nul + 1)};
    }
    return value;
  } catch (const DuplicateKey& duplicate) {
    return Error{fmt::format("duplicate field `{}`", duplicate.key)};
  } catch (const Value::exception& e) {
    return Error{without_prefix(e.what())};
  }
}

std::string describe_value(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Value::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
    case Value::value_t::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
    case Value::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    case Value::value_t::string: return fmt::format("string {:?}", value.get_ref<const std::string&>());
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    default: return "a value of another kind";
  }
}

}  // namespace engine::json
