#pragma once
// Language identifiers (language, optional script, optional region, optional variants, as in
// "en-US" or "sr-Latn-RS") and the negotiation that turns one requested language into the ordered
// list of available languages to read texts from.

#include "engine/base/expected.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::fluent {

class LanguageIdentifier {
 public:
  // Subtags may be separated by "-" or "_" and written in any case. The language is 2, 3 or 5 to 8
  // letters (a leading script alone stands for the language "und"); the script 4 letters; the
  // region 2 letters or 3 digits; each variant 5 to 8 letters or digits, or a digit and 3 more.
  static Expected<LanguageIdentifier, std::string> parse(std::string_view text);

  const std::string& language() const { return language_; }
  const std::string& script() const { return script_; }  // empty when absent
  const std::string& region() const { return region_; }  // empty when absent
  const std::vector<std::string>& variants() const { return variants_; }

  // The canonical text form: "en-US", "sr-Latn-RS", "de-DE-1996".
  std::string to_string() const;

  bool operator==(const LanguageIdentifier&) const = default;

 private:
  std::string language_;  // lower case
  std::string script_;    // title case
  std::string region_;    // upper case
  std::vector<std::string> variants_;  // lower case, sorted
};

// The "filtering" strategy of Fluent language negotiation for one requested language: every
// available language that matches it, best matches first (the same language, then the same
// language and region with its likely script, then other regions of the language). The default
// language, when given and not already chosen, comes last. Negotiation reads only identifiers with
// a language of 2 or 3 letters, a region of letters and at most one variant: a request such as
// "es-419" or "english" matches no available language.
std::vector<LanguageIdentifier> negotiate_languages(const LanguageIdentifier& requested,
                                                    const std::vector<LanguageIdentifier>& available,
                                                    const std::optional<LanguageIdentifier>& default_language);

}  // namespace engine::fluent
