/*
 * Orders bundles by language negotiation and looks messages up along the resulting chain. build
 * fixes the order once; try_format walks it until a bundle has a value, and format and get_or add
 * their fallbacks on top of that.
 */
#include "engine/fluent/localization.hpp"

namespace engine::fluent {

Localization Localization::build(const LanguageIdentifier& requested, const LanguageIdentifier& default_language,
                                 const std::vector<std::shared_ptr<const Bundle>>& offered) {
  std::vector<LanguageIdentifier> available;
  for (const auto& bundle : offered) available.push_back(bundle->locale());
  std::vector<std::shared_ptr<const Bundle>> chain;
  for (const LanguageIdentifier& language : negotiate_languages(requested, available, default_language)) {
    // The first bundle offered for a language stands for it. A default language that no bundle was
    // offered for adds nothing to the chain.
    for (const auto& bundle : offered) {
      if (bundle->locale() == language) {
        chain.push_back(bundle);
        break;
      }
    }
  }
  return Localization(std::move(chain));
}

std::vector<LanguageIdentifier> Localization::languages() const {
  std::vector<LanguageIdentifier> out;
  for (const auto& bundle : bundles_) out.push_back(bundle->locale());
  return out;
}

std::optional<std::string> Localization::try_format(std::string_view id, const Arguments* arguments,
                                                    std::vector<std::string>* errors) const {
  for (const auto& bundle : bundles_) {
    const Message* message = bundle->get_message(id);
    // The first value found ends the search, even when formatting it reports errors.
    if (message && message->has_value) return bundle->format_pattern(message->value, arguments, errors);
  }
  return std::nullopt;
}

std::string Localization::format(std::string_view id, const Arguments* arguments) const {
  if (auto text = try_format(id, arguments)) return std::move(*text);
  return "[" + std::string(id) + "]";
}

std::string Localization::get_or(std::string_view id, std::string_view fallback) const {
  std::string text = format(id);
  // front() needs a character, hence the check first; an empty translation is returned as it is.
  if (!text.empty() && text.front() == '[' && text.back() == ']') return std::string(fallback);
  return text;
}

}  // namespace engine::fluent
