#pragma once
// A localization: the bundles of a language chain, best language first. A message is taken from
// the first bundle that has it with a value; a message with attributes only counts as absent.

#include "engine/fluent/bundle.hpp"
#include "engine/fluent/language.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::fluent {

class Localization {
 public:
  Localization() = default;
  explicit Localization(std::vector<std::shared_ptr<const Bundle>> bundles) : bundles_(std::move(bundles)) {}

  // The chain for a requested language: the offered bundles ordered by negotiate_languages, the
  // default language last. Bundles of languages outside the chain are left out.
  static Localization build(const LanguageIdentifier& requested, const LanguageIdentifier& default_language,
                            const std::vector<std::shared_ptr<const Bundle>>& offered);

  const std::vector<std::shared_ptr<const Bundle>>& bundles() const { return bundles_; }
  std::vector<LanguageIdentifier> languages() const;

  // The formatted value of the first message `id` with a value, or nothing when no bundle has one.
  // Formatting problems are appended to `errors` when given; the text is kept as formatted.
  std::optional<std::string> try_format(std::string_view id, const Arguments* arguments = nullptr,
                                        std::vector<std::string>* errors = nullptr) const;

  // The look-ups the game's texts use. format: try_format without the errors, or "[" + id + "]"
  // when no bundle has the message. get_or: format without arguments, or `fallback` when that is
  // a text in square brackets (a missing message, or a translation that reads like one).
  std::string format(std::string_view id, const Arguments* arguments = nullptr) const;
  std::string format(std::string_view id, const Arguments& arguments) const { return format(id, &arguments); }
  std::string get_or(std::string_view id, std::string_view fallback) const;

 private:
  std::vector<std::shared_ptr<const Bundle>> bundles_;
};

}  // namespace engine::fluent
