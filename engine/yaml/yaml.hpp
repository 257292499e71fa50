#pragma once
// YAML files of described records (engine/reflect). One template writes and one reads any type
// built from:
//
//   bool, integers, f32/f64, std::string
//   records               a block mapping of the fields in declaration order
//   std::map<string, V>   a block mapping, in the map's order
//   std::pair, std::array a block sequence whose items start at the key's column ("- 1366.0")
//   std::vector           the same, of any length (empty: "[]"); items are scalars
//   plain enums           the variant name as a plain scalar
//   data enums            a unit variant as its plain name, a newtype variant as its value tagged
//                         with the variant's name ("!Fixed 60")
//
// Writing: one document, no start marker, two-space indentation, a final line break. Floats take
// the shortest text that reads back to the same value, with a fractional part ("1.0", "0.8");
// infinities and NaN are ".inf", "-.inf", ".nan". Texts are plain where YAML reads them back as the
// same text, single-quoted where a plain scalar would read as a number, boolean or null ('1'),
// double-quoted where they hold control characters, and a literal block when they hold a line
// break. Lines are never folded; characters outside ASCII are written as UTF-8.
//
// Reading is strict: the whole text must be UTF-8 and hold exactly one document; every field of a
// record is required and may appear once; keys that are not fields are skipped; inside a map a
// key given twice keeps its last value; numbers must be numbers (a quoted "1.0" is a text), a
// float accepts an integer, booleans are true/false; a variant name may be quoted ('Fullscreen'
// is the text Fullscreen); sequences must have the exact length; a newtype variant must be tagged. Errors name the path of the value ("video.fps_limiter") and its
// line and column.
//
//   std::string text = engine::yaml::to_string(settings);
//   engine::Expected<Settings, engine::yaml::Error> back = engine::yaml::from_string<Settings>(text);

#include <yaml-cpp/yaml.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/expected.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/shapes.hpp"

namespace engine::yaml {

struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

namespace detail {

using reflect::is_vector;

template <class T>
inline constexpr bool is_string_map = false;
template <class V, class C, class A>
inline constexpr bool is_string_map<std::map<std::string, V, C, A>> = true;

template <class T>
inline constexpr bool is_sequence = false;
template <class A, class B>
inline constexpr bool is_sequence<std::pair<A, B>> = true;
template <class T, std::size_t N>
inline constexpr bool is_sequence<std::array<T, N>> = true;

template <class T>
inline constexpr bool unsupported = false;

// A value written on its own line below its key (a mapping or a sequence) rather than after it.
template <class T>
constexpr bool is_block() {
  if constexpr (is_string_map<T> || is_sequence<T> || is_vector<T>) {
    return true;
  } else if constexpr (reflect::Record<T> && !reflect::DataEnum<T>) {
    return reflect::shape_of<T>() == reflect::Shape::Record;
  } else {
    return false;
  }
}

// ---- Scalars (yaml.cpp) ------------------------------------------------------------------------

std::string float_text(double value, bool single_precision);
std::string string_scalar(std::string_view text, std::size_t indent);
std::string key_text(std::string_view key);

// A scalar as the reader sees it: its text, whether it was plain (unquoted, untagged), its tag.
bool is_plain(const YAML::Node& node);
bool is_quoted(const YAML::Node& node);  // '…' or "…", untagged
std::optional<double> parse_float(const std::string& text);
std::optional<uint64_t> parse_unsigned(const std::string& text);
std::optional<int64_t> parse_signed(const std::string& text);
std::optional<bool> parse_bool(const std::string& text);
std::string where(const YAML::Node& node);
std::string kind_name(const YAML::Node& node);

// ---- Writing -----------------------------------------------------------------------------------

class Writer {
 public:
  std::string take() { return std::move(out_); }

  // Writes value as the content of a key (or the document when indent is 0 and it is a block).
  template <class T>
  void value(const T& v, std::size_t indent) {
    if constexpr (std::same_as<T, bool>) {
      out_ += v ? "true" : "false";
    } else if constexpr (reflect::IntegerNumber<T>) {
      out_ += std::to_string(v);
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
      out_ += float_text(v, std::same_as<T, float>);
    } else if constexpr (std::same_as<T, std::string>) {
      out_ += string_scalar(v, indent);
    } else if constexpr (reflect::DescribedEnum<T>) {
      out_ += reflect::variant_name(v);
    } else if constexpr (reflect::DataEnum<T>) {
      std::visit([&](const auto& alternative) { variant(alternative, indent); }, v.variant());
    } else if constexpr (is_string_map<T>) {
      for (const auto& [key, item] : v) entry(key_text(key), item, indent);
    } else if constexpr (is_sequence<T>) {
      std::apply([&](const auto&... items) { (sequence_item(items, indent), ...); }, as_tuple(v));
    } else if constexpr (is_vector<T>) {
      for (const auto& item : v) sequence_item(item, indent);
    } else if constexpr (reflect::Record<T>) {
      reflect::for_each_member(v, [&](std::string_view name, const auto& member) {
        entry(std::string(name), member, indent);
      });
    } else {
      static_assert(unsupported<T>, "engine::yaml writes only engine/reflect-described types and the listed containers");
    }
  }

 private:
  template <class A, class B>
  static auto as_tuple(const std::pair<A, B>& p) {
    return std::tie(p.first, p.second);
  }
  template <class T, std::size_t N>
  static const std::array<T, N>& as_tuple(const std::array<T, N>& a) {
    return a;
  }

  template <class T>
  void entry(const std::string& key, const T& item, std::size_t indent) {
    out_.append(indent, ' ');
    out_ += key;
    out_ += ':';
    if constexpr (is_vector<T>) {
      out_ += item.empty() ? " []\n" : "\n";
      value(item, indent);  // items at the key's column
    } else if constexpr (is_sequence<T>) {
      out_ += '\n';
      value(item, indent);  // items at the key's column
    } else if constexpr (is_block<T>()) {
      out_ += '\n';
      value(item, indent + 2);
    } else {
      out_ += ' ';
      value(item, indent + 2);
      out_ += '\n';
    }
  }

  template <class T>
  void sequence_item(const T& item, std::size_t indent) {
    static_assert(!is_block<T>(), "engine::yaml writes sequences of scalars only");
    out_.append(indent, ' ');
    out_ += "- ";
    value(item, indent + 2);
    out_ += '\n';
  }

  template <class Alt>
  void variant(const Alt& alternative, std::size_t indent) {
    constexpr auto shape = reflect::shape_of<Alt>();
    if constexpr (shape == reflect::Shape::Unit) {
      out_ += Alt::type_name;
    } else {
      static_assert(shape == reflect::Shape::Tuple && reflect::field_count<Alt>() == 1,
                    "engine::yaml writes unit and newtype variants only");
      out_ += '!';
      out_ += Alt::type_name;
      out_ += ' ';
      reflect::for_each_member(alternative, [&](std::string_view, const auto& inner) { value(inner, indent); });
    }
  }

  std::string out_;
};

// ---- Reading -----------------------------------------------------------------------------------

class Reader {
 public:
  Error take_error() { return std::move(error_); }

  template <class T>
  bool read(const YAML::Node& node, const std::string& path, T& out) {
    if constexpr (std::same_as<T, bool>) {
      std::optional<bool> v = plain_scalar(node, path, "a boolean") ? parse_bool(node.Scalar()) : std::nullopt;
      if (!v) return fail(node, path, "expected a boolean (true or false)");
      out = *v;
      return true;
    } else if constexpr (reflect::IntegerNumber<T>) {
      if (!plain_scalar(node, path, "an integer")) return false;
      if constexpr (std::is_signed_v<T>) {
        std::optional<int64_t> v = parse_signed(node.Scalar());
        if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) {
          return fail(node, path, integer_range<T>());
        }
        out = static_cast<T>(*v);
      } else {
        std::optional<uint64_t> v = parse_unsigned(node.Scalar());
        if (!v || *v > std::numeric_limits<T>::max()) return fail(node, path, integer_range<T>());
        out = static_cast<T>(*v);
      }
      return true;
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
      std::optional<double> v = plain_scalar(node, path, "a number") ? parse_float(node.Scalar()) : std::nullopt;
      if (!v) return fail(node, path, "expected a number");
      out = static_cast<T>(*v);
      return true;
    } else if constexpr (std::same_as<T, std::string>) {
      if (!node.IsScalar()) return fail(node, path, "expected a text, found " + kind_name(node));
      out = node.Scalar();
      return true;
    } else if constexpr (reflect::DescribedEnum<T>) {
      if (!text_scalar(node, path, "a variant name")) return false;
      std::optional<T> v = reflect::enum_description<T>().parse(node.Scalar());
      if (!v) return fail(node, path, unknown_variant<T>(node.Scalar()));
      out = *v;
      return true;
    } else if constexpr (reflect::DataEnum<T>) {
      return read_data_enum(node, path, out);
    } else if constexpr (is_string_map<T>) {
      if (!node.IsMap()) return fail(node, path, "expected a mapping, found " + kind_name(node));
      T result;
      for (const auto& pair : node) {
        if (!pair.first.IsScalar()) return fail(pair.first, path, "expected a text key");
        typename T::mapped_type item{};
        if (!read(pair.second, join(path, pair.first.Scalar()), item)) return false;
        result.insert_or_assign(pair.first.Scalar(), std::move(item));  // the last of a repeated key wins
      }
      out = std::move(result);
      return true;
    } else if constexpr (is_sequence<T>) {
      return read_sequence(node, path, out);
    } else if constexpr (is_vector<T>) {
      if (!node.IsSequence()) return fail(node, path, "expected a sequence, found " + kind_name(node));
      T result;
      for (std::size_t i = 0; i < node.size(); ++i) {
        typename T::value_type item{};
        if (!read(node[i], join(path, std::to_string(i)), item)) return false;
        result.push_back(std::move(item));
      }
      out = std::move(result);
      return true;
    } else if constexpr (reflect::Record<T>) {
      return read_record(node, path, out);
    } else {
      static_assert(unsupported<T>, "engine::yaml reads only engine/reflect-described types and the listed containers");
      return false;
    }
  }

 private:
  static std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  bool fail(const YAML::Node& node, const std::string& path, const std::string& message) {
    error_.message = (path.empty() ? std::string() : path + ": ") + message + where(node);
    return false;
  }

  // A variant name is a text: quoted ('Fullscreen', "Fullscreen") it is the same text as plain.
  bool text_scalar(const YAML::Node& node, const std::string& path, std::string_view expected) {
    if (node.IsScalar() && (is_plain(node) || is_quoted(node))) return true;
    std::string found = node.IsScalar() ? "a tagged text" : kind_name(node);
    return fail(node, path, "expected " + std::string(expected) + ", found " + found);
  }

  bool plain_scalar(const YAML::Node& node, const std::string& path, std::string_view expected) {
    if (node.IsScalar() && is_plain(node)) return true;
    std::string found = node.IsScalar() ? "a quoted or tagged text" : kind_name(node);
    return fail(node, path, "expected " + std::string(expected) + ", found " + found);
  }

  template <class T>
  static std::string integer_range() {
    return "expected an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
           std::to_string(std::numeric_limits<T>::max());
  }

  template <class T>
  static std::string unknown_variant(const std::string& found) {
    std::string expected;
    auto add = [&](std::string_view name) {
      if (!expected.empty()) expected += ", ";
      expected += name;
    };
    if constexpr (reflect::DescribedEnum<T>) {
      for (const auto& v : reflect::enum_description<T>().variants) add(v.name);
    } else {
      reflect::for_each_alternative<T>([&](auto alt, std::size_t) { add(decltype(alt)::type::type_name); });
    }
    return "unknown variant `" + found + "`, expected one of " + expected;
  }

  template <class T>
  bool read_sequence(const YAML::Node& node, const std::string& path, T& out) {
    constexpr std::size_t n = std::tuple_size_v<T>;
    if (!node.IsSequence()) return fail(node, path, "expected a sequence of " + std::to_string(n) + ", found " + kind_name(node));
    if (node.size() != n) {
      return fail(node, path, "expected a sequence of " + std::to_string(n) + " items, found " + std::to_string(node.size()));
    }
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (read(node[I], join(path, std::to_string(I)), std::get<I>(out)) && ...);
    }(std::make_index_sequence<n>{});
  }

  template <class T>
  bool read_record(const YAML::Node& node, const std::string& path, T& out) {
    if (!node.IsMap()) return fail(node, path, "expected a mapping, found " + kind_name(node));
    constexpr std::size_t n = reflect::field_count<T>();
    std::array<bool, n> seen{};
    for (const auto& pair : node) {
      if (!pair.first.IsScalar()) continue;  // not a field name: skipped
      const std::string& key = pair.first.Scalar();
      bool ok = true;
      std::size_t index = 0;
      reflect::for_each_field<T>([&](const auto& field) {
        std::size_t i = index++;
        if (!ok || field.name != key) return;
        if (seen[i]) {
          ok = fail(pair.first, path, "duplicate field `" + key + "`");
          return;
        }
        seen[i] = true;
        ok = read(pair.second, join(path, key), field.get(out));
      });
      if (!ok) return false;
    }
    bool ok = true;
    std::size_t index = 0;
    reflect::for_each_field<T>([&](const auto& field) {
      if (ok && !seen[index]) ok = fail(node, path, "missing field `" + std::string(field.name) + "`");
      ++index;
    });
    return ok;
  }

  template <class T>
  bool read_data_enum(const YAML::Node& node, const std::string& path, T& out) {
    const std::string& tag = node.Tag();
    bool tagged = tag.size() > 1 && tag[0] == '!' && tag != "!";
    if (!tagged) {
      if (!node.IsScalar()) {
        return fail(node, path, "invalid type: " + kind_name(node) + ", expected a YAML tag starting with '!'");
      }
      if (!is_plain(node) && !is_quoted(node)) return fail(node, path, "expected a variant name, found a tagged text");
    }
    std::string name = tagged ? tag.substr(1) : node.Scalar();
    bool found = false;
    bool ok = true;
    reflect::for_each_alternative<T>([&](auto alt, std::size_t) {
      using Alt = typename decltype(alt)::type;
      if (found || Alt::type_name != name) return;
      found = true;
      constexpr auto shape = reflect::shape_of<Alt>();
      if constexpr (shape == reflect::Shape::Unit) {
        if (tagged) {
          ok = fail(node, path, "variant `" + name + "` carries no value and is written without a tag");
        } else {
          out = T{Alt{}};
        }
      } else {
        if (!tagged) {
          ok = fail(node, path, "variant `" + name + "` carries a value: write it tagged, as !" + name + " <value>");
          return;
        }
        Alt value{};
        reflect::for_each_member(value, [&](std::string_view, auto& inner) {
          if (ok) ok = read_untagged(node, join(path, name), inner);
        });
        if (ok) out = T{std::move(value)};
      }
    });
    if (!found) return fail(node, path, unknown_variant<T>(name));
    return ok;
  }

  // The payload of a tagged node: read as if the tag were absent.
  template <class V>
  bool read_untagged(const YAML::Node& node, const std::string& path, V& out) {
    if (node.IsScalar()) {
      YAML::Node plain(node.Scalar());
      plain.SetTag("?");
      plain.SetStyle(YAML::EmitterStyle::Default);
      return read(plain, path, out) || (error_.message += where(node), false);
    }
    return read(node, path, out);
  }

  Error error_;
};

// Parses text into exactly one document (UTF-8, one document).
Expected<YAML::Node, Error> load_document(std::string_view text);

}  // namespace detail

template <class T>
std::string to_string(const T& value) {
  detail::Writer writer;
  writer.value(value, 0);
  return writer.take();
}

template <class T>
Expected<T, Error> from_string(std::string_view text) {
  Expected<YAML::Node, Error> document = detail::load_document(text);
  if (!document) return document.error();
  T value{};
  detail::Reader reader;
  if (!reader.read(*document, "", value)) return reader.take_error();
  return value;
}

}  // namespace engine::yaml
