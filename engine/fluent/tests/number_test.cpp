/*
 * Checks number formatting and plural categories against tables of language, value, options and
 * expected text. Each row carries its own options, so defaults and explicit digit counts sit side
 * by side. The two tables belong together because the plural category follows the number as it is
 * shown, after rounding and padding.
 */
#include "engine/fluent/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace engine::fluent;

LanguageIdentifier lang(std::string_view text) { return *LanguageIdentifier::parse(text); }

using G = NumberOptions::Grouping;

// Options by position; -1 leaves a digit count unset.
NumberOptions opts(G grouping, int min_integer = -1, int min_fraction = -1, int max_fraction = -1) {
  NumberOptions o;
  o.grouping = grouping;
  // Zero is a real setting, so only negative arguments leave a field unset: a maximum of 0
  // fraction digits turns 2.5 into "3".
  if (min_integer >= 0) o.minimum_integer_digits = static_cast<uint32_t>(min_integer);
  if (min_fraction >= 0) o.minimum_fraction_digits = static_cast<uint32_t>(min_fraction);
  if (max_fraction >= 0) o.maximum_fraction_digits = static_cast<uint32_t>(max_fraction);
  return o;
}

TEST(FluentNumber, FormatsWithTheMarksOfTheLanguage) {
  struct Case {
    std::string_view language;
    double value;
    NumberOptions options;
    std::string_view expected;
  };
  // Spanish of Spain leaves four digits ungrouped (1234,5) and groups five (12.345,678), while
  // es-AR groups four. Rounding comes before grouping, so 999.9996 becomes 1000 and then gains its
  // comma. A negative value that rounds to zero keeps its sign.
  const Case cases[] = {
      {"en-US", 1234.5, {}, "1,234.5"},
      {"es-ES", 1234.5, {}, "1234,5"},
      {"es-ES", 12345.678, {}, "12.345,678"},
      {"es-AR", 1234.5, {}, "1.234,5"},
      {"en-US", 1234567, {}, "1,234,567"},
      {"en-US", 0.0005, {}, "0.001"},
      {"en-US", 1.0005, {}, "1.001"},  // rounds the shortest decimal form, half away from zero
      {"en-US", 1.00049, {}, "1"},
      {"en-US", -1.2345, {}, "-1.235"},
      {"en-US", -0.0001, {}, "-0"},
      {"en-US", 999.9996, {}, "1,000"},
      {"en-US", 1e21, {}, "1,000,000,000,000,000,000,000"},
      {"en-US", 27015, opts(G::Off), "27015"},
      {"es-ES", 1234, opts(G::Always), "1.234"},
      {"en-US", 1234, opts(G::Min2), "1234"},
      {"en-US", 5.5, opts(G::Auto, 3), "005.5"},
      {"en-US", 1, opts(G::Auto, -1, 2), "1.00"},
      {"en-US", 2.5, opts(G::Auto, -1, -1, 0), "3"},
      {"en-US", 0.05, opts(G::Auto, -1, -1, 1), "0.1"},
      {"en-US", 1, opts(G::Auto, -1, 2, 1), "1"},
      {"fr-FR", 1234.5, {}, "1,234.5"},
      {"en-US", NAN, {}, "NaN"},
      {"es-ES", -INFINITY, {}, "-∞"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_number(c.value, c.options, lang(c.language)), c.expected) << c.language << " " << c.value;
  }
}

TEST(FluentNumber, PluralCategoriesOfEnglishAndSpanish) {
  struct Case {
    std::string_view language;
    double value;
    NumberOptions options;
    std::string_view expected;
  };
  // Visible fraction digits count: English 1 shown as "1.0" is "other", while Spanish keeps "one".
  // Spanish whole millions are "many", but 1000000 with a forced fraction digit, or 2000000.5,
  // falls back to "other".
  const Case cases[] = {
      {"en-US", 1, {}, "one"},
      {"en-US", -1, {}, "one"},
      {"en-US", 0, {}, "other"},
      {"en-US", 2, {}, "other"},
      {"en-US", 1, opts(G::Auto, -1, 1), "other"},  // "1.0"
      {"en-US", 1.0004, {}, "one"},                           // shown as "1"
      {"es-ES", 1, opts(G::Auto, -1, 1), "one"},
      {"es-AR", 1, {}, "one"},
      {"es-ES", 1000000, {}, "many"},
      {"es-ES", 3000000, {}, "many"},
      {"es-ES", 1000000, opts(G::Auto, -1, 1), "other"},
      {"es-ES", 2000000.5, {}, "other"},
      {"es-ES", 0, {}, "other"},
      {"fr-FR", 1, {}, "other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plural_category(c.value, c.options, lang(c.language)), c.expected) << c.language << " " << c.value;
  }
}

}  // namespace
