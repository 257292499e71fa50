/*
 * Parses language identifiers into canonical parts and ranks the available languages for one
 * request. Parsing splits the text at its separators and consumes the parts in the fixed order
 * language, script, region, variants, so the same identifier compares equal however it was typed.
 * Negotiation works on Range, a lower-case copy of the parts, and runs a series of matches over a
 * shrinking pool: what an early step takes is gone for the later ones, and that gives the result
 * its order. The steps share and rewrite one wanted range, so they cannot be swapped freely.
 */
#include "engine/fluent/language.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace engine::fluent {

namespace {

// An empty text passes, so the callers below check the length as well.
bool all_of(std::string_view s, int (*pred)(int)) {
  return std::all_of(s.begin(), s.end(), [pred](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}
bool is_alpha(std::string_view s) { return all_of(s, [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? 1 : 0; }); }
bool is_digits(std::string_view s) { return all_of(s, [](int c) { return c >= '0' && c <= '9' ? 1 : 0; }); }
bool is_alnum(std::string_view s) { return all_of(s, [](int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? 1 : 0; }); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Four letters are left out because that length belongs to a script; this lets parse tell a
// leading script from a language.
bool is_language(std::string_view s) { return is_alpha(s) && ((s.size() >= 2 && s.size() <= 3) || (s.size() >= 5 && s.size() <= 8)); }
bool is_script(std::string_view s) { return s.size() == 4 && is_alpha(s); }
bool is_region(std::string_view s) { return (s.size() == 2 && is_alpha(s)) || (s.size() == 3 && is_digits(s)); }
bool is_variant(std::string_view s) {
  return is_alnum(s) && ((s.size() >= 5 && s.size() <= 8) || (s.size() == 4 && s[0] >= '0' && s[0] <= '9'));
}

// A language identifier as a pattern for matching: an empty part is "any" where the matching
// allows it. Every part is lower case.
struct Range {
  std::string language, script, region, variant;

  // Negotiation knows languages of 2 or 3 letters, letter regions and at most one variant; any
  // other identifier takes part in no match.
  static std::optional<Range> of(const LanguageIdentifier& id) {
    // A region of three characters is a numeric one, as in "es-419".
    if (id.language().size() > 3 || id.region().size() == 3 || id.variants().size() > 1) return std::nullopt;
    std::string variant = id.variants().empty() ? std::string() : id.variants()[0];
    return Range{lower(id.language()), lower(id.script()), lower(id.region()), variant};
  }

  // Absent parts leave no gap: language "en" with region "us" gives "en-us", the form the table in
  // likely is keyed by.
  std::string key() const {
    std::string out = language;
    for (const std::string* part : {&script, &region, &variant}) {
      if (!part->empty()) out += "-" + *part;
    }
    return out;
  }
};

// An empty part is a wildcard only on a side flagged as a range. Without the flags an empty part
// equals nothing but another empty part.
bool part_matches(const std::string& mine, const std::string& other, bool mine_is_range, bool other_is_range) {
  return (mine_is_range && mine.empty()) || (other_is_range && other.empty()) || mine == other;
}

bool matches(const Range& available, const Range& requested, bool available_is_range, bool requested_is_range) {
  return part_matches(available.language, requested.language, available_is_range, requested_is_range) &&
         part_matches(available.script, requested.script, available_is_range, requested_is_range) &&
         part_matches(available.region, requested.region, available_is_range, requested_is_range) &&
         part_matches(available.variant, requested.variant, available_is_range, requested_is_range);
}

// The likely full form of a short identifier (CLDR likely subtags), for the languages where it
// decides a match: a language alone gets its usual script and region, and a language whose main
// region has the language's own letters gets that region.
std::optional<Range> likely(const Range& range) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> table{{
      {"de", "de-latn-de"},
      {"en", "en-latn-us"},
      {"es", "es-latn-es"},
      {"fr", "fr-latn-fr"},
      {"it", "it-latn-it"},
      {"ja", "ja-jpan-jp"},
      {"pt", "pt-latn-br"},
      {"ru", "ru-cyrl-ru"},
      {"zh", "zh-hans-cn"},
  }};
  static constexpr std::array<std::string_view, 15> own_region{"az", "bg", "cs", "de", "es", "fi", "fr", "hu",
                                                               "it", "lt", "lv", "nl", "pl", "ro", "ru"};
  std::string key = range.key();
  // The whole key is compared, so "en" is found here but "en-gb" is not.
  for (const auto& [from, to] : table) {
    if (key == from) {
      return Range::of(*LanguageIdentifier::parse(to));
    }
  }
  // The region is replaced even when the request names another one: "es-mx" becomes "es-es", while
  // script and variant stay as they were.
  if (std::find(own_region.begin(), own_region.end(), range.language) != own_region.end()) {
    Range out = range;
    out.region = range.language;
    return out;
  }
  return std::nullopt;
}

}  // namespace

Expected<LanguageIdentifier, std::string> LanguageIdentifier::parse(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the last character so that the final part is pushed too. Even an empty text
  // yields one (empty) part, which makes parts[0] valid below; an empty part as in "en-" fits no
  // subtag and is refused.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-' || text[i] == '_') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  auto bad = [&] { return fmt::format("not a language identifier: \"{}\"", text); };
  LanguageIdentifier id;
  std::size_t i = 0;
  if (is_language(parts[0])) {
    id.language_ = lower(parts[0]);
    ++i;
  } else if (is_script(parts[0])) {
    // The index stays put, so the next check reads this same part as the script.
    id.language_ = "und";
  } else {
    return bad();
  }
  if (i < parts.size() && is_script(parts[i])) {
    id.script_ = lower(parts[i]);
    id.script_[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(id.script_[0])));
    ++i;
  }
  if (i < parts.size() && is_region(parts[i])) {
    id.region_ = upper(parts[i]);
    ++i;
  }
  for (; i < parts.size(); ++i) {
    if (!is_variant(parts[i])) return bad();
    std::string variant = lower(parts[i]);
    // A repeated variant is an error, also when the two differ only in case.
    if (std::find(id.variants_.begin(), id.variants_.end(), variant) != id.variants_.end()) return bad();
    id.variants_.push_back(std::move(variant));
  }
  // Sorting makes the order in which variants were written irrelevant to equality and to the text
  // form.
  std::sort(id.variants_.begin(), id.variants_.end());
  return id;
}

std::string LanguageIdentifier::to_string() const {
  std::string out = language_;
  if (!script_.empty()) out += "-" + script_;
  if (!region_.empty()) out += "-" + region_;
  for (const std::string& v : variants_) out += "-" + v;
  return out;
}

std::vector<LanguageIdentifier> negotiate_languages(const LanguageIdentifier& requested,
                                                    const std::vector<LanguageIdentifier>& available,
                                                    const std::optional<LanguageIdentifier>& default_language) {
  // The pointers refer into the caller's list, which must stay unchanged until the function
  // returns.
  std::vector<std::pair<Range, const LanguageIdentifier*>> pool;
  for (const LanguageIdentifier& id : available) {
    if (auto range = Range::of(id)) pool.emplace_back(*range, &id);
  }
  std::vector<LanguageIdentifier> chosen;
  // Moves the matches from the pool to the result in the order they were offered, so an identifier
  // is chosen at most once, at the earliest step that fits it.
  auto take_if = [&](auto&& pred) {
    for (auto it = pool.begin(); it != pool.end();) {
      if (pred(it->first)) {
        chosen.push_back(*it->second);
        it = pool.erase(it);
      } else {
        ++it;
      }
    }
  };

  std::optional<Range> request = Range::of(requested);
  // With an empty pool the steps below find nothing, and just the default language can remain.
  if (!request) pool.clear();
  Range wanted = request.value_or(Range{});
  // 1. The same identifier.
  take_if([&](const Range& a) { return a.key() == wanted.key(); });
  // 2. An available identifier that leaves out parts of the requested one ("en" for "en-US").
  take_if([&](const Range& a) { return matches(a, wanted, true, false); });
  // 3. The same against the likely full form of the request ("es-ES" for "es").
  if (auto full = likely(wanted)) {
    wanted = *full;
    take_if([&](const Range& a) { return matches(a, wanted, true, false); });
  }
  // 4. Any variant.
  wanted.variant.clear();
  // Both sides are ranges now, so parts missing from the wanted range match anything too.
  take_if([&](const Range& a) { return matches(a, wanted, true, true); });
  // 5. The likely region of the language alone.
  wanted.region.clear();
  // Brings in the main region for requests that step 3 could not widen: "en-GB" finds no entry
  // there, but with the region cleared it is "en" and becomes "en-latn-us", which takes "en-US".
  if (auto full = likely(wanted)) {
    wanted = *full;
    take_if([&](const Range& a) { return matches(a, wanted, true, false); });
  }
  // 6. Any region.
  wanted.region.clear();
  // For a request "es-MX" with "es-AR", "es-ES" and "es" on offer, step 2 takes "es", step 3
  // "es-ES" and this one "es-AR".
  take_if([&](const Range& a) { return matches(a, wanted, true, true); });

  // The default is added whether or not it is among the available languages.
  if (default_language && std::find(chosen.begin(), chosen.end(), *default_language) == chosen.end()) {
    chosen.push_back(*default_language);
  }
  return chosen;
}

}  // namespace engine::fluent
