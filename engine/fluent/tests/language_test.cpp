/*
 * Checks how language tags are parsed and printed, how a requested language selects an ordered
 * chain from the offered ones, and how message lookups walk that chain. The parsing helper feeds
 * both the negotiation table and the bundles, so the tests share one notion of a language. Bundles
 * switch isolation off, which lets the expected strings be compared as plain text.
 */
#include "engine/fluent/language.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/fluent/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine::fluent;

// Pass only text that is a valid tag; the expectation names the text that was not.
LanguageIdentifier lang(std::string_view text) {
  auto id = LanguageIdentifier::parse(text);
  EXPECT_TRUE(id.has_value()) << text;
  return *id;
}

std::string join(const std::vector<LanguageIdentifier>& ids) {
  std::string out;
  // The separator depends on out still being empty, so the first id gets none and an empty list
  // gives "".
  for (const auto& id : ids) out += (out.empty() ? "" : " ") + id.to_string();
  return out;
}

TEST(LanguageIdentifier, ParsesToTheCanonicalForm) {
  // Case is normalised per subtag and "_" counts as "-". Variants come out sorted, so rozaj-biske
  // becomes biske-rozaj, and a tag that begins with a script gets the language "und".
  const std::pair<std::string_view, std::string_view> valid[] = {
      {"en-US", "en-US"},       {"en-us", "en-US"},           {"EN_us", "en-US"},
      {"es-419", "es-419"},     {"sr-latn-rs", "sr-Latn-RS"}, {"english", "english"},
      {"de-DE-1996", "de-DE-1996"}, {"sl-rozaj-biske", "sl-biske-rozaj"}, {"Latn-US", "und-Latn-US"},
  };
  for (const auto& [text, canonical] : valid) EXPECT_EQ(lang(text).to_string(), canonical) << text;

  // Refused are empty subtags, lengths that fit no subtag, and a repeated script or variant.
  for (std::string_view text : {"", "??", "e", "en-", "-en", "en--US", "abcdefghi", "en-US-x", "en-Latn-Latn",
                                "de-1996-1996", "en-US-toolongvariant"}) {
    EXPECT_FALSE(LanguageIdentifier::parse(text).has_value()) << text;
  }
}

TEST(LanguageNegotiation, FiltersTheOfferedLanguagesAndEndsWithTheDefault) {
  const std::vector<LanguageIdentifier> offered{lang("en-US"), lang("es-ES"), lang("es-AR")};
  // The default is also an offered language, so the chains below show that it is listed once: a
  // request for es-AR puts it first and es-ES follows.
  const LanguageIdentifier fallback = lang("es-AR");
  const std::pair<std::string_view, std::string_view> table[] = {
      {"en-US", "en-US es-AR"},
      {"en-us", "en-US es-AR"},
      {"es-ES", "es-ES es-AR"},
      {"es-AR", "es-AR es-ES"},
      {"es", "es-ES es-AR"},
      {"es-MX", "es-ES es-AR"},
      {"en", "en-US es-AR"},
      {"en-GB", "en-US es-AR"},
      {"fr-FR", "es-AR"},
      {"english", "es-AR"},
      {"es-419", "es-AR"},
  };
  for (const auto& [requested, chain] : table) {
    EXPECT_EQ(join(negotiate_languages(lang(requested), offered, fallback)), chain) << requested;
  }
  // Without a default, a request that matches nothing leaves the chain empty.
  EXPECT_EQ(join(negotiate_languages(lang("fr"), offered, std::nullopt)), "");
}

TEST(Localization, TakesEachMessageFromTheFirstBundleThatHasAValue) {
  auto bundle = [](std::string_view locale, std::string_view source) {
    auto b = std::make_shared<Bundle>(lang(locale), BundleOptions{.use_isolating = false});
    EXPECT_TRUE(b->add_resource(std::make_shared<Resource>(parse(source))).empty());
    return std::shared_ptr<const Bundle>(b);
  };
  std::vector<std::shared_ptr<const Bundle>> offered{
      bundle("en-US", "hello = Hello\nonly-attrs =\n    .tip = Tip\n"),
      bundle("es-ES", "hello = Hola\nonly-es = Solo en España\n"),
      bundle("es-AR", "hello = Hola, che\nonly-attrs = Valor\nonly-es = Solo acá\n"),
  };
  Localization en = Localization::build(lang("en-US"), lang("es-AR"), offered);
  EXPECT_EQ(join(en.languages()), "en-US es-AR");
  EXPECT_EQ(en.try_format("hello"), "Hello");
  EXPECT_EQ(en.try_format("only-attrs"), "Valor");  // attributes alone do not count as the message
  // es-ES has this message and is offered earlier, but it is not in the chain en-US, es-AR, so the
  // es-AR text is used.
  EXPECT_EQ(en.try_format("only-es"), "Solo acá");
  EXPECT_EQ(en.try_format("missing"), std::nullopt);

  Localization es = Localization::build(lang("es-ES"), lang("es-AR"), offered);
  EXPECT_EQ(es.try_format("only-es"), "Solo en España");
  Localization unknown = Localization::build(lang("fr-FR"), lang("es-AR"), offered);
  EXPECT_EQ(unknown.try_format("hello"), "Hola, che");
}

TEST(Localization, FormatAndGetOrStandInForMissingMessages) {
  auto bundle = std::make_shared<Bundle>(lang("en-US"), BundleOptions{.use_isolating = false});
  EXPECT_TRUE(bundle->add_resource(std::make_shared<Resource>(parse(R"(
hello = Hello, { $name }!
bracketed = [not really missing]
empty = { "" }
only-attrs =
    .tip = Tip
)"))).empty());
  Localization l10n({bundle});
  EXPECT_EQ(l10n.format("hello", Arguments{{"name", std::string("Ana")}}), "Hello, Ana!");
  EXPECT_EQ(l10n.format("hello"), "Hello, {$name}!");  // a missing argument is not a failure
  EXPECT_EQ(l10n.format("nowhere"), "[nowhere]");
  EXPECT_EQ(l10n.format("only-attrs"), "[only-attrs]");
  EXPECT_EQ(l10n.get_or("nowhere", "Fallback"), "Fallback");
  // This message exists, yet its bracketed text gives the fallback too, so a translation enclosed
  // in brackets does not come through get_or.
  EXPECT_EQ(l10n.get_or("bracketed", "Fallback"), "Fallback");
  EXPECT_EQ(l10n.get_or("hello", "Fallback"), "Hello, {$name}!");
  // An empty text is still a value and must not be replaced by the fallback.
  EXPECT_EQ(l10n.get_or("empty", "Fallback"), "");
  // With no bundles at all, format still answers with the bracketed id.
  EXPECT_EQ(Localization().format("anything"), "[anything]");
}

}  // namespace
