/*
 * Holds the decoding steps that do not depend on the target type: scalars, access to tuples and
 * variants, and error messages. The templates choose a reader by type, pass in limits and names,
 * and narrow the result. A reader that fails stores its error in error_ and returns false or null,
 * and callers stop there. Returned item pointers lead into the value tree or to a static empty
 * list, so the tree has to outlive their use.
 */
#include "engine/ron/decode.hpp"

namespace engine::ron::detail {
namespace {

// Shows the value in base 10 whatever base it was written in: 0x1F gives 31.
std::string written_integer(const Integer& i) {
  return fmt::format("{}{}", i.negative ? "-" : i.has_sign ? "+" : "", i.magnitude);
}

}  // namespace

// Returns false so that a reader can report and leave in one statement; it replaces an error
// already stored.
bool Decoder::fail(Position at, std::string message) {
  error_ = Error{at, std::move(message)};
  return false;
}

bool Decoder::mismatch(const Value& v, std::string_view expected) {
  return fail(v.at, fmt::format("expected {}, found {}", expected, v.describe()));
}

bool Decoder::unknown_variant(const Value& v, std::string_view name, std::string_view enumeration,
                              std::span<const std::string_view> expected) {
  std::string names;
  for (std::string_view candidate : expected) {
    names += names.empty() ? "`" : ", `";
    names += candidate;
    names += '`';
  }
  return fail(v.at, fmt::format("unknown variant `{}` of {}, expected one of {}", name, enumeration, names));
}

bool Decoder::read_bool(const Value& v, bool& out) {
  const auto* value = v.get_if<bool>();
  if (value == nullptr) return mismatch(v, "a boolean");
  out = *value;
  return true;
}

bool Decoder::read_unsigned(const Value& v, uint64_t max, std::string_view type, uint64_t& out) {
  const auto* integer = v.get_if<Integer>();
  if (integer == nullptr) {
    const auto* large = v.get_if<Float>();
    // An integer literal held as a Float is reported as out of range, not as the wrong type.
    if (large != nullptr && large->integer_literal) return fail(v.at, fmt::format("integer out of range for {}", type));
    return mismatch(v, type);
  }
  // For uint8_t max is 255, so 256 and -1 both stop here. Testing the range before the sign
  // reports -1 as out of range, while +5 passes and is refused below for its sign.
  if ((integer->negative && integer->magnitude != 0) || integer->magnitude > max) {
    return fail(v.at, fmt::format("integer {} out of range for {}", written_integer(*integer), type));
  }
  if (integer->has_sign) return fail(v.at, fmt::format("{} is written without a sign", type));
  out = integer->magnitude;
  return true;
}

bool Decoder::read_signed(const Value& v, int64_t min, int64_t max, std::string_view type, int64_t& out) {
  const auto* integer = v.get_if<Integer>();
  if (integer == nullptr) {
    const auto* large = v.get_if<Float>();
    if (large != nullptr && large->integer_literal) return fail(v.at, fmt::format("integer out of range for {}", type));
    return mismatch(v, type);
  }
  // For int8_t, min + 1 is -127, so the negative limit is 127 + 1 = 128 and the positive one 127.
  // Negating min itself would overflow for int64_t.
  const uint64_t limit = integer->negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
  if (integer->magnitude > limit) {
    return fail(v.at, fmt::format("integer {} out of range for {}", written_integer(*integer), type));
  }
  // Negating in unsigned arithmetic reaches the minimum without overflow.
  out = static_cast<int64_t>(integer->negative ? 0 - integer->magnitude : integer->magnitude);
  return true;
}

namespace {

// Returns false without setting an error, so each read_float can name its own type in the message.
template <class F>
bool float_from(const Value& v, F& out) {
  if (const auto* number = v.get_if<Float>()) {
    if constexpr (std::same_as<F, float>) out = number->single;
    else out = number->value;
    return true;
  }
  const auto* integer = v.get_if<Integer>();
  // Takes 10 as 10.0 but refuses 0x10.
  if (integer == nullptr || integer->radix != 10) return false;
  // One rounding, straight from the integer (never through a wider float).
  const F magnitude = static_cast<F>(integer->magnitude);
  out = integer->negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool Decoder::read_float(const Value& v, float& out) {
  if (float_from(v, out)) return true;
  // float_from refuses an Integer only for its base, so finding one here settles the message.
  const auto* integer = v.get_if<Integer>();
  if (integer != nullptr) return fail(v.at, fmt::format("expected f32, found an integer in base {}", integer->radix));
  return mismatch(v, "f32");
}

bool Decoder::read_float(const Value& v, double& out) {
  if (float_from(v, out)) return true;
  const auto* integer = v.get_if<Integer>();
  if (integer != nullptr) return fail(v.at, fmt::format("expected f64, found an integer in base {}", integer->radix));
  return mismatch(v, "f64");
}

bool Decoder::read_string(const Value& v, std::string& out) {
  const auto* text = v.get_if<std::string>();
  if (text == nullptr) return mismatch(v, "a string");
  out = *text;
  return true;
}

bool Decoder::read_char(const Value& v, char32_t& out) {
  const auto* c = v.get_if<char32_t>();
  if (c == nullptr) return mismatch(v, "a char");
  out = *c;
  return true;
}

const std::vector<Value>* Decoder::tuple_items(const Value& v, std::size_t arity) {
  static const std::vector<Value> none;
  const auto* tuple = v.get_if<Tuple>();
  // A tuple with a name in front is refused here; record_items accepts one.
  if (tuple != nullptr && tuple->name.empty() && tuple->items.size() == arity) return &tuple->items;
  if (arity == 0 && v.get_if<Unit>() != nullptr) return &none;
  mismatch(v, fmt::format("a tuple of {} element{}", arity, arity == 1 ? "" : "s"));
  return nullptr;
}

const std::vector<Value>* Decoder::record_items(const Value& v, std::size_t arity, std::string_view record) {
  static const std::vector<Value> none;
  const std::vector<Value>* items = nullptr;
  // The name is not checked here: read_record has compared it already, and for an unwrapped
  // variant it is the variant's name, not the record's.
  if (const auto* tuple = v.get_if<Tuple>()) items = &tuple->items;
  else if (v.get_if<Unit>() != nullptr) items = &none;
  if (items == nullptr) {
    fail(v.at, fmt::format("expected the elements of {}, found {}", record, v.describe()));
    return nullptr;
  }
  if (items->size() != arity) {
    fail(v.at, fmt::format("expected {} element{} in {}, found {}", arity, arity == 1 ? "" : "s", record,
                           items->size()));
    return nullptr;
  }
  return items;
}

// At most one pointer is set; both are null when no value is carried. An empty Tuple still gives
// non-null items, so a unit variant refuses it. Some(x) counts as one element.
Payload Decoder::payload_of(const Value& v) {
  if (const auto* tuple = v.get_if<Tuple>()) return {&tuple->items, nullptr};
  if (const auto* record = v.get_if<Struct>()) return {nullptr, &record->fields};
  if (const auto* option = v.get_if<Option>(); option != nullptr && option->get() != nullptr) {
    return {&option->some, nullptr};
  }
  return {};
}

// Lets an enum have variants called Some or None, although an Option holds those. An empty result
// tells the callers that v has no name.
std::string_view Decoder::variant_name_of(const Value& v) {
  if (const auto* option = v.get_if<Option>()) return option->get() != nullptr ? "Some" : "None";
  return v.name();
}

}  // namespace engine::ron::detail
