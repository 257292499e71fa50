#pragma once
// The value tree of a RON text: what was written, before any record gives it meaning.
//
//   ()                      Unit
//   true                    bool
//   -12, 0xff, 1_000        Integer (sign and magnitude, so every u64 and i64 fits)
//   1.5, 2e-3, inf, NaN     Float
//   'c'                     char32_t
//   "text", r#"raw"#        std::string (escapes resolved)
//   Potion                  Identifier (a unit variant or unit struct)
//   [a, b]                  List
//   {k: v}                  Map
//   (a, b), Speed(5)        Tuple (named or not)
//   (x: 1), Pool(max: 40)   Struct (named or not), fields in written order
//   Some(v), None           Option

#include "engine/ron/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::ron {

struct Value;
struct MapEntry;
struct StructField;

struct Unit {};

struct Integer {
  uint64_t magnitude = 0;
  bool negative = false;
  bool has_sign = false;  // written with + or -
  uint8_t radix = 10;
};

// A number with a fraction or exponent (or inf, NaN, or a decimal integer beyond 64 bits), parsed
// from its text at both widths so that neither is rounded twice.
struct Float {
  double value = 0.0;
  float single = 0.0f;
  bool integer_literal = false;  // written as an integer too large for 64 bits
};

struct Identifier {
  std::string name;
};

struct List {
  std::vector<Value> items;
};

struct Map {
  std::vector<MapEntry> entries;
};

struct Tuple {
  std::string name;  // empty when anonymous
  std::vector<Value> items;
};

struct Struct {
  std::string name;  // empty when anonymous
  std::vector<StructField> fields;
};

struct Option {
  std::vector<Value> some;  // one value for Some(v), none for None
  const Value* get() const { return some.empty() ? nullptr : some.data(); }
};

struct Value {
  using Data =
      std::variant<Unit, bool, Integer, Float, char32_t, std::string, Identifier, List, Map, Tuple, Struct, Option>;

  Data data;
  Position at;

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&data);
  }
  // The name written before a value: an identifier's own name, a tuple's or struct's name.
  std::string_view name() const;
  // What the value is, for messages: "integer", "list", "`Speed(...)`".
  std::string describe() const;
};

struct MapEntry {
  Value key;
  Value value;
};

struct StructField {
  std::string name;
  Position at;
  Value value;
};

// The optional features a file switches on with #![enable(...)] at its beginning.
struct Extensions {
  bool implicit_some = false;            // Some(v) may be written as v
  bool unwrap_newtypes = false;          // a one-field tuple struct Name(v) is written as v
  bool unwrap_variant_newtypes = false;  // Variant((a: 1)) may be written Variant(a: 1)
  bool operator==(const Extensions&) const = default;
};

struct Document {
  Extensions extensions;
  Value value;
};

}  // namespace engine::ron
