/*
 * Supplies the fixed list of languages with their selector labels, and collects named arguments
 * that a chained builder later hands to the formatter.
 */
#include "game/locales/locales.hpp"

namespace game::locales {

Locales Locales::offered() {
  Locales out;
  for (std::string_view text : {"en-US", "es-ES", "es-AR"}) out.locales.push_back(*LanguageIdentifier::parse(text));
  return out;
}

std::string_view Locales::display_name(const LanguageIdentifier& language) {
  std::string text = language.to_string();
  if (text == "en-US") return "English";
  if (text == "es-ES") return "Español";
  if (text == "es-AR") return "Argentino";
  return "Unknown";
}

L10nBuilder& L10nBuilder::arg(std::string_view name, std::string value) {
  // Setting the same name twice keeps the later value, even when one is text and the other a
  // number.
  arguments_.insert_or_assign(std::string(name), std::move(value));
  return *this;
}

L10nBuilder& L10nBuilder::number(std::string_view name, double value) {
  arguments_.insert_or_assign(std::string(name), value);
  return *this;
}

}  // namespace game::locales
