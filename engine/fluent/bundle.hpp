#pragma once
// A bundle: the messages and terms of one language, and the formatting of their patterns with
// named arguments. Formatting never fails: a missing message, term, variable or attribute, a cycle
// or an unknown function puts a placeholder in braces into the text ("{$name}", "{-term}", "{???}")
// and adds a line to the caller's error list. The one function is NUMBER, with the options
// useGrouping, minimumIntegerDigits, minimumFractionDigits and maximumFractionDigits.

#include "engine/fluent/ast.hpp"
#include "engine/fluent/language.hpp"
#include "engine/fluent/number.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::fluent {

// An argument given to a pattern: text, or a number.
using Argument = std::variant<std::string, double>;
using Arguments = std::map<std::string, Argument, std::less<>>;

struct BundleOptions {
  // Wraps each placeable of a pattern with more than one part in Unicode isolation marks (U+2068
  // and U+2069), so that right-to-left text placed into left-to-right text keeps its order.
  bool use_isolating = true;
};

// More placeables than this in one formatting, or a placeable longer than this many UTF-16 units,
// abandons the formatting ("{???}"): a small resource must not expand into gigabytes.
inline constexpr uint32_t max_placeables = 100;
inline constexpr std::size_t max_placeable_length = 2500;

class Bundle {
 public:
  explicit Bundle(LanguageIdentifier locale, BundleOptions options = {});

  const LanguageIdentifier& locale() const { return locale_; }
  const BundleOptions& options() const { return options_; }

  // Adds the messages and terms of a resource. An id that the bundle already has keeps its first
  // definition; each repeat is returned as an error.
  std::vector<std::string> add_resource(std::shared_ptr<const Resource> resource);

  bool has_message(std::string_view id) const { return messages_.find(id) != messages_.end(); }
  const Message* get_message(std::string_view id) const;
  const Term* get_term(std::string_view id) const;
  // Ids of every message, in name order.
  std::vector<std::string> message_ids() const;

  // The text of a pattern of this bundle (a message's value or attribute). Problems are appended
  // to `errors` when it is given.
  std::string format_pattern(const Pattern& pattern, const Arguments* arguments = nullptr,
                             std::vector<std::string>* errors = nullptr) const;

 private:
  LanguageIdentifier locale_;
  BundleOptions options_;
  std::vector<std::shared_ptr<const Resource>> resources_;
  std::map<std::string, const Message*, std::less<>> messages_;
  std::map<std::string, const Term*, std::less<>> terms_;
};

}  // namespace engine::fluent
