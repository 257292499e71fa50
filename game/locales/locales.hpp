#pragma once
// The client's languages and its texts: the languages offered, the localization state, the
// language-change event, and L10nBuilder for texts with arguments.
//
// Every text the HUD and the menus show is looked up by its Fluent key in the Localization
// resource (engine/fluent), which holds the bundles of the current language and its fallbacks:
//
//   void screen(engine::Res<engine::fluent::Localization> l10n, ...) {
//     ui.button(l10n->format("start-lobby"));                       // "[start-lobby]" when missing
//     ui.label(l10n->get_or("match-in-progress-desc", "You have an active match."));
//     ui.label(L10nBuilder(*l10n, "available-points").arg("points", points).build());
//   }
//
// Keys are written as literals at the look-up (or through locale_key() in tables) so that the
// locale key check finds them; see tools/locale_keys.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/folder.hpp"
#include "engine/asset/handle.hpp"
#include "engine/fluent/language.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/reflect/reflect.hpp"

namespace game::locales {

using engine::fluent::LanguageIdentifier;
using engine::fluent::Localization;

// The languages offered, in the order of the language selector: en-US, es-ES, es-AR.
struct Locales {
  std::vector<LanguageIdentifier> locales;

  static Locales offered();
  // The selector's label of a language: "English", "Español", "Argentino", or "Unknown".
  static std::string_view display_name(const LanguageIdentifier& language);
};

// The folder "locales" being loaded.
struct LocaleAssets {
  engine::asset::Handle<engine::asset::LoadedFolder> folder;
};

enum class LocalizationState : uint8_t { Loading, Ready };

constexpr auto describe(LocalizationState) {
  using enum LocalizationState;
  return engine::reflect::enumeration<LocalizationState>("LocalizationState", {{"Loading", Loading}, {"Ready", Ready}});
}

// Written when the localization has been rebuilt for a new language.
struct LocaleChanged {
  LanguageIdentifier previous;
  LanguageIdentifier next;
};

// A key in a table of keys (`constexpr std::array rows{locale_key("attr-strength"), ...}`): the
// key itself, marked for the locale key check.
constexpr std::string_view locale_key(std::string_view key) { return key; }

// A look-up with named arguments: texts, or whole numbers (which Fluent reads as numbers).
class L10nBuilder {
 public:
  L10nBuilder(const Localization& localization, std::string_view key) : localization_(&localization), key_(key) {}

  L10nBuilder& arg(std::string_view name, std::string value);
  L10nBuilder& arg(std::string_view name, std::string_view value) { return arg(name, std::string(value)); }
  L10nBuilder& arg(std::string_view name, const char* value) { return arg(name, std::string(value)); }
  L10nBuilder& arg(std::string_view name, uint16_t value) { return number(name, value); }
  L10nBuilder& arg(std::string_view name, int32_t value) { return number(name, value); }
  L10nBuilder& arg(std::string_view name, uint32_t value) { return number(name, value); }

  // Localization::format with the key and the arguments.
  std::string build() const { return localization_->format(key_, arguments_); }

 private:
  L10nBuilder& number(std::string_view name, double value);

  const Localization* localization_;
  std::string key_;
  engine::fluent::Arguments arguments_;
};

}  // namespace game::locales
