/*
 * Turns parsed Fluent patterns into display text for one locale. A Bundle indexes the messages and
 * terms of its resources by id, and each format_pattern call creates a Resolver that walks the
 * pattern recursively: patterns evaluate placeables, and references and selects lead back to
 * patterns. Ordinary mistakes are appended to the caller's error list and replaced by a fallback
 * in braces, so the rest of the text still comes out. Exceeding an expansion limit instead throws
 * Abandon, which discards the whole text.
 */
#include "engine/fluent/bundle.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

namespace engine::fluent {

namespace {

// A value met while formatting: text, a number with its display options, or nothing (what stands
// in for a missing message, variable or term; shown as its fallback in braces).
struct Number {
  double value = 0;
  NumberOptions options;
  // Set by function() when an option value is rejected, and kept from then on. text() then prints
  // the number plainly, and matches() accepts no plural category but "other".
  bool invalid_options = false;
};
struct None {
  std::string fallback = "???";
};
using Value = std::variant<std::string, Number, None>;
using Params = std::map<std::string, Value, std::less<>>;

// These marks keep the direction of an inserted value, such as a right-to-left name, from
// reordering the text around it.
constexpr std::string_view first_strong_isolate = "\u2068";
constexpr std::string_view pop_directional_isolate = "\u2069";

// Abandons the whole formatting.
struct Abandon {
  std::string message;
};

// Counts UTF-16 code units in UTF-8 text by looking at lead bytes. A four-byte character counts as
// a surrogate pair, so "é" followed by an emoji is 6 bytes but 1 + 2 = 3 units.
std::size_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The state of one formatting run. The placeable count and the set of open patterns cover the
// whole recursion, so an instance serves a single top-level pattern.
class Resolver {
 public:
  Resolver(const Bundle& bundle, const Arguments* arguments, std::vector<std::string>* errors)
      : bundle_(bundle), arguments_(arguments), errors_(errors) {}

  // Yields text, or None when the pattern is already being expanded. Even a lone placeable becomes
  // text here, so a message that holds just a number acts as a string when used as a selector.
  Value pattern(const Pattern& pattern) {
    if (dirty_.count(&pattern) != 0) {
      report("Cyclic reference");
      return None{};
    }
    // Plain text cannot refer to anything, so it skips the cycle bookkeeping.
    if (pattern.elements.size() == 1 && !pattern.elements[0].is_placeable()) return pattern.elements[0].text;
    dirty_.insert(&pattern);
    // A placeable standing alone has no neighbours to disturb and gets no marks; in "Hi { $name
    // }!" the pattern has three elements and the name is wrapped.
    bool isolate = bundle_.options().use_isolating && pattern.elements.size() > 1;
    std::string out;
    for (const PatternElement& element : pattern.elements) {
      if (!element.is_placeable()) {
        out += element.text;
        continue;
      }
      // Counted across all nested patterns, not per pattern. This bounds messages that each refer
      // several times to the next, whose expansion would otherwise grow exponentially without
      // being cyclic.
      if (++placeables_ > max_placeables) {
        dirty_.erase(&pattern);
        throw Abandon{fmt::format("Too many placeables expanded: {}, max allowed is {}", placeables_, max_placeables)};
      }
      std::string part = text(expression(*element.expression));
      if (std::size_t length = utf16_length(part); length > max_placeable_length) {
        dirty_.erase(&pattern);
        throw Abandon{fmt::format("Too many characters in placeable ({}, max allowed is {})", length, max_placeable_length)};
      }
      if (isolate) out += first_strong_isolate;
      out += part;
      if (isolate) out += pop_directional_isolate;
    }
    // Once closed, the same pattern may be expanded again, so naming one message twice in a row is
    // no cycle.
    dirty_.erase(&pattern);
    return out;
  }

  std::string text(const Value& value) const {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* n = std::get_if<Number>(&value)) {
      if (n->invalid_options) return plain_number(n->value);
      return format_number(n->value, n->options, bundle_.locale());
    }
    return "{" + std::get<None>(value).fallback + "}";
  }

  void report(std::string message) {
    if (errors_) errors_->push_back(std::move(message));
  }

 private:
  const Bundle& bundle_;
  const Arguments* arguments_;
  std::vector<std::string>* errors_;
  const Params* params_ = nullptr;  // inside a term: the arguments the term was given
  // The patterns open on the current call path, identified by address.
  std::set<const Pattern*> dirty_;
  uint32_t placeables_ = 0;

  Value expression(const Expression& e) {
    switch (e.kind) {
      case Expression::Kind::StringLiteral:
        return e.text;
      case Expression::Kind::NumberLiteral:
      {
        Number literal{e.number, {}, false};
        // Keeps the precision as written: 1.50 carries 2 digits, so its trailing zero survives.
        // The plural choice sees the same option.
        literal.options.minimum_fraction_digits = e.fraction_digits;
        return literal;
      }
      case Expression::Kind::VariableReference:
        return variable(e);
      case Expression::Kind::MessageReference:
        return message(e);
      case Expression::Kind::TermReference:
        return term(e);
      case Expression::Kind::FunctionReference:
        return function(e);
      case Expression::Kind::SelectExpression:
        return select(e);
      case Expression::Kind::Placeable:
        return expression(*e.inner);
    }
    return None{};
  }

  Value variable(const Expression& e) {
    // Tested for null, not for emptiness: a term called without arguments still cannot see the
    // caller's variables. The same holds for messages referenced from inside the term.
    if (params_) {
      // A term sees only what it was given; a missing one is not a mistake.
      if (auto it = params_->find(e.id); it != params_->end()) return it->second;
      return None{"$" + e.id};
    }
    if (arguments_) {
      if (auto it = arguments_->find(e.id); it != arguments_->end()) {
        if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
        return Number{std::get<double>(it->second), {}, false};
      }
    }
    report(fmt::format("Unknown variable: ${}", e.id));
    return None{"$" + e.id};
  }

  Value message(const Expression& e) {
    const Message* m = bundle_.get_message(e.id);
    if (!m) {
      report(fmt::format("Unknown message: {}", e.id));
      return None{e.id};
    }
    if (!e.attribute.empty()) {
      for (const Attribute& attribute : m->attributes) {
        if (attribute.id == e.attribute) return pattern(attribute.value);
      }
      report(fmt::format("Unknown attribute: {}.{}", e.id, e.attribute));
      return None{e.id + "." + e.attribute};
    }
    if (!m->has_value) {
      report(fmt::format("No value: {}", e.id));
      return None{e.id};
    }
    return pattern(m->value);
  }

  Value term(const Expression& e) {
    const Term* t = bundle_.get_term(e.id);
    if (!t) {
      report(fmt::format("Unknown term: -{}", e.id));
      return None{"-" + e.id};
    }
    const Pattern* chosen = &t->value;
    if (!e.attribute.empty()) {
      chosen = nullptr;
      for (const Attribute& attribute : t->attributes) {
        if (attribute.id == e.attribute) chosen = &attribute.value;
      }
      if (!chosen) {
        report(fmt::format("Unknown attribute: -{}.{}", e.id, e.attribute));
        return None{"-" + e.id + "." + e.attribute};
      }
    }
    Params given;
    // Evaluated before params_ is switched, hence in the caller's scope. If a name is given twice,
    // the first value stays.
    for (const NamedArgument& named : e.named) given.emplace(named.name, expression(named.value));
    const Params* outer = params_;
    params_ = &given;
    Value result = pattern(*chosen);
    // Restores the enclosing scope, which may be that of another term, for whatever follows the
    // reference.
    params_ = outer;
    return result;
  }

  Value function(const Expression& e) {
    if (e.id != "NUMBER") {
      report(fmt::format("Unknown function: {}()", e.id));
      return None{e.id + "()"};
    }
    std::vector<Value> positional;
    // Arguments after the first are evaluated too, so their mistakes are reported although their
    // values go unused.
    for (const Expression& argument : e.positional) positional.push_back(expression(argument));
    if (!positional.empty()) {
      // No second report here: the missing value was dealt with where it was looked up. The
      // fallback nests, so a missing $count shows as "{NUMBER($count)}".
      if (const auto* none = std::get_if<None>(&positional[0])) return None{"NUMBER(" + none->fallback + ")"};
    }
    const Number* number = positional.empty() ? nullptr : std::get_if<Number>(&positional[0]);
    if (!number) {
      report("Invalid argument to NUMBER");
      return None{"NUMBER()"};
    }
    // Starts from the argument's own options, so a literal's fraction digits and the settings of
    // an inner NUMBER call persist unless overridden.
    Number out = *number;
    for (const NamedArgument& named : e.named) {
      Value v = expression(named.value);
      const auto* as_number = std::get_if<Number>(&v);
      const auto* as_text = std::get_if<std::string>(&v);
      if (named.name == "useGrouping") {
        if (as_number && as_number->value == 0) {
          out.options.grouping = NumberOptions::Grouping::Off;
        } else if (as_text && (*as_text == "auto" || *as_text == "true" || *as_text == "false")) {
          // The strings "true" and "false" both mean the default, as in JavaScript's
          // Intl.NumberFormat. Turning grouping off takes the number 0 or an empty string.
          out.options.grouping = NumberOptions::Grouping::Auto;
        } else if (as_text && *as_text == "always") {
          out.options.grouping = NumberOptions::Grouping::Always;
        } else if (as_text && *as_text == "min2") {
          out.options.grouping = NumberOptions::Grouping::Min2;
        } else if (as_text && as_text->empty()) {
          out.options.grouping = NumberOptions::Grouping::Off;
        } else {
          out.invalid_options = true;
        }
        continue;
      }
      std::optional<uint32_t>* field = named.name == "minimumIntegerDigits"    ? &out.options.minimum_integer_digits
                                       : named.name == "minimumFractionDigits" ? &out.options.minimum_fraction_digits
                                       : named.name == "maximumFractionDigits" ? &out.options.maximum_fraction_digits
                                                                               : nullptr;
      if (!field) continue;  // options that change nothing here are left alone
      // NaN stands for "no usable number": from_chars leaves it untouched when the text does not
      // parse, and the range test below then rejects it. Fractions are rounded down, so 2.7 gives
      // 2.
      double amount = NAN;
      if (as_number) amount = as_number->value;
      if (as_text) std::from_chars(as_text->data(), as_text->data() + as_text->size(), amount);
      if (std::isnan(amount) || amount < 0 || amount > 101) {
        out.invalid_options = true;
      } else {
        *field = static_cast<uint32_t>(std::floor(amount));
      }
    }
    return out;
  }

  Value select(const Expression& e) {
    Value selector = expression(*e.inner);
    const Variant* fallback = nullptr;
    for (const Variant& variant : e.variants) {
      if (variant.is_default) fallback = &variant;
    }
    // A missing selector goes straight to the default variant, which the expression must have.
    if (std::holds_alternative<None>(selector)) return pattern(fallback->value);
    // The first match in written order wins. In English, the value 1 takes [one] if that stands
    // before [1].
    for (const Variant& variant : e.variants) {
      if (matches(selector, variant.key)) return pattern(variant.value);
    }
    return pattern(fallback->value);
  }

  bool matches(const Value& selector, const VariantKey& key) const {
    // Text is never compared with number keys, so the string "5" does not match [5].
    if (const auto* s = std::get_if<std::string>(&selector)) return !key.is_number && *s == key.name;
    const auto* n = std::get_if<Number>(&selector);
    if (!n) return false;
    // Compares values alone, so [1] matches 1.0 whatever its display options are.
    if (key.is_number) return n->value == key.number;
    if (n->invalid_options) return key.name == "other";
    return plural_category(n->value, n->options, bundle_.locale()) == key.name;
  }
};

}  // namespace

Bundle::Bundle(LanguageIdentifier locale, BundleOptions options) : locale_(std::move(locale)), options_(options) {}

// The first definition of an id stays in force; later ones are reported and ignored. Messages and
// terms are indexed separately, so they may share an id. Comments and Junk are passed over.
std::vector<std::string> Bundle::add_resource(std::shared_ptr<const Resource> resource) {
  std::vector<std::string> errors;
  for (const Entry& entry : resource->entries) {
    if (const auto* message = std::get_if<Message>(&entry)) {
      if (!messages_.emplace(message->id, message).second) {
        errors.push_back(fmt::format("Attempt to override an existing message: \"{}\"", message->id));
      }
    } else if (const auto* term = std::get_if<Term>(&entry)) {
      if (!terms_.emplace(term->id, term).second) {
        errors.push_back(fmt::format("Attempt to override an existing term: \"-{}\"", term->id));
      }
    }
  }
  // The indexes point into this resource's entries, so the bundle must hold on to it for those
  // pointers to stay valid.
  resources_.push_back(std::move(resource));
  return errors;
}

const Message* Bundle::get_message(std::string_view id) const {
  auto it = messages_.find(id);
  return it == messages_.end() ? nullptr : it->second;
}

const Term* Bundle::get_term(std::string_view id) const {
  auto it = terms_.find(id);
  return it == terms_.end() ? nullptr : it->second;
}

std::vector<std::string> Bundle::message_ids() const {
  std::vector<std::string> ids;
  for (const auto& [id, message] : messages_) ids.push_back(id);
  return ids;
}

// Appends to errors without clearing it; null means mistakes go unrecorded, while the fallbacks
// still appear in the text.
std::string Bundle::format_pattern(const Pattern& pattern, const Arguments* arguments,
                                   std::vector<std::string>* errors) const {
  Resolver resolver(*this, arguments, errors);
  try {
    return resolver.text(resolver.pattern(pattern));
  } catch (Abandon& abandon) {
    // Errors gathered before the limit was hit stay in the list, and this one comes last.
    resolver.report(std::move(abandon.message));
    return "{???}";
  }
}

}  // namespace engine::fluent
