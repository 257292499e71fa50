#pragma once
// Persisted<T>: one record tied to one file. Building it loads the file, or, when there is no
// file, creates its folder and writes the default as a new file; set() takes a new value in
// memory first and then rewrites the whole file in place. Each step logs a line naming the record
// and the file (information on success, error on failure).
//
//   auto settings = Persisted<Settings>::build("game settings", Format::Yaml, "local/state/settings.yaml",
//                                              Settings::make_default());
//   if (!settings) return fail(settings.error().message);
//   settings->set(changed);   // the new value stays in memory even when the write fails
//
// A file that cannot be read or parsed is an error of build(); the file is left untouched.
//
// Formats: YAML (engine/yaml) or compact JSON (engine/json, for records it supports).

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/expected.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/json/writer.hpp"
#include "engine/yaml/yaml.hpp"

namespace engine::persist {

enum class Format : uint8_t { Yaml, Json };

constexpr auto describe(Format) {
  return reflect::enumeration<Format>("Format", {{"Yaml", Format::Yaml}, {"Json", Format::Json}});
}

struct PersistError {
  std::string message;  // the display text
  bool operator==(const PersistError&) const = default;
};

namespace detail {
// File steps shared by every record type; each logs its own line.
Expected<std::string, PersistError> read_file(std::string_view name, const std::filesystem::path& path);
Expected<void, PersistError> write_file(std::string_view name, const std::filesystem::path& path,
                                        const std::string& text, bool create_parent);
void log_loaded(std::string_view name, const std::filesystem::path& path);
PersistError parse_failed(std::string_view name, const std::filesystem::path& path, const std::string& error);
PersistError unsupported_format(std::string_view name);

template <class T>
Expected<std::string, PersistError> encode(std::string_view name, Format format, const T& value) {
  if (format == Format::Json) {
    if constexpr (json::supports<T>()) {
      return json::to_string(value);
    } else {
      return unsupported_format(name);
    }
  }
  return yaml::to_string(value);
}

struct DecodeError {
  std::string message;  // the reader's error text
};

// The value of a file's text.
template <class T>
Expected<T, DecodeError> decode(Format format, std::string_view text) {
  if (format == Format::Json) {
    if constexpr (json::supports<T>()) {
      Expected<T, json::Error> value = json::read<T>(text);
      if (!value) return DecodeError{value.error().message};
      return std::move(*value);
    } else {
      return DecodeError{"the record cannot be kept as JSON"};
    }
  }
  Expected<T, yaml::Error> value = yaml::from_string<T>(text);
  if (!value) return DecodeError{value.error().message};
  return std::move(*value);
}
}  // namespace detail

template <class T>
class Persisted {
 public:
  static Expected<Persisted, PersistError> build(std::string name, Format format, std::filesystem::path path,
                                                 T default_value) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      Expected<std::string, PersistError> text = detail::read_file(name, path);
      if (!text) return text.error();
      Expected<T, detail::DecodeError> value = detail::decode<T>(format, *text);
      if (!value) return detail::parse_failed(name, path, value.error().message);
      detail::log_loaded(name, path);
      return Persisted(std::move(name), format, std::move(path), std::move(*value));
    }
    Persisted created(std::move(name), format, std::move(path), std::move(default_value));
    Expected<std::string, PersistError> text = detail::encode(created.name_, format, created.value_);
    if (!text) return text.error();
    Expected<void, PersistError> written = detail::write_file(created.name_, created.path_, *text, /*create_parent=*/true);
    if (!written) return written.error();
    return created;
  }

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  // The value in memory, changed without writing the file (until the next set()).
  T& value_in_memory() { return value_; }

  // Replaces the value, then rewrites the file.
  Expected<void, PersistError> set(T value) {
    value_ = std::move(value);
    Expected<std::string, PersistError> text = detail::encode(name_, format_, value_);
    if (!text) return text.error();
    return detail::write_file(name_, path_, *text, /*create_parent=*/false);
  }

  const std::string& name() const { return name_; }
  Format format() const { return format_; }
  const std::filesystem::path& path() const { return path_; }

  friend void debug_fmt(std::string& out, const Persisted& p) {
    out += "Persisted { name: ";
    debug_to(out, p.name_);
    out += ", format: ";
    debug_to(out, p.format_);
    out += ", path: ";
    debug_to(out, p.path_.string());
    out += ", value: ";
    debug_to(out, p.value_);
    out += ", revert_to_default_on_read_errors: false }";
  }

 private:
  Persisted(std::string name, Format format, std::filesystem::path path, T value)
      : name_(std::move(name)), format_(format), path_(std::move(path)), value_(std::move(value)) {}

  std::string name_;
  Format format_;
  std::filesystem::path path_;
  T value_;
};

}  // namespace engine::persist
