#pragma once
// The tree of a Fluent resource: messages, terms and comments, and Junk for every stretch of text
// that did not parse, with the error that made it Junk. Patterns hold their final text: indentation
// common to the lines of a multiline pattern is removed, line ends are "\n", and trailing blanks
// of the last line are gone. String literals hold their value with escapes already decoded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine::fluent {

struct Expression;

// One piece of a pattern: text, or a placeable (`expression` set).
struct PatternElement {
  std::string text;
  std::unique_ptr<Expression> expression;

  bool is_placeable() const { return expression != nullptr; }
};

struct Pattern {
  std::vector<PatternElement> elements;
};

// The key of a variant: a number literal or an identifier.
struct VariantKey {
  bool is_number = false;
  std::string name;            // the identifier, or the number literal as written
  double number = 0;           // the number literal's value
  uint32_t fraction_digits = 0;  // digits after the decimal point in the number literal
};

struct Variant {
  VariantKey key;
  Pattern value;
  bool is_default = false;
};

struct NamedArgument;

struct Expression {
  enum class Kind : uint8_t {
    StringLiteral,      // text: the decoded value
    NumberLiteral,      // text: the literal as written; number, fraction_digits
    VariableReference,  // id
    MessageReference,   // id, attribute
    TermReference,      // id, attribute, arguments when has_arguments
    FunctionReference,  // id, arguments
    SelectExpression,   // selector, variants
    Placeable,          // inner: a placeable nested in a placeable
  };

  Kind kind = Kind::StringLiteral;
  std::string text;
  double number = 0;
  uint32_t fraction_digits = 0;
  std::string id;
  std::string attribute;  // empty: no attribute accessor
  bool has_arguments = false;
  std::vector<Expression> positional;
  std::vector<NamedArgument> named;
  std::unique_ptr<Expression> inner;  // the selector of a select expression, or the nested expression
  std::vector<Variant> variants;
};

// A named call argument: its value is a string or number literal.
struct NamedArgument {
  std::string name;
  Expression value;
};

struct Attribute {
  std::string id;
  Pattern value;
};

struct Message {
  std::string id;
  bool has_value = false;
  Pattern value;
  std::vector<Attribute> attributes;
  std::string comment;  // the "#" comment written right above the message, if any
};

struct Term {
  std::string id;  // without the leading "-"
  Pattern value;
  std::vector<Attribute> attributes;
  std::string comment;
};

struct Comment {
  uint8_t level = 1;  // 1 for "#", 2 for "##" (group), 3 for "###" (resource)
  std::string content;
};

// Why a piece of text was not understood: a short code, a message and the byte offset at which the
// parser gave up.
struct Annotation {
  std::string code;
  std::string message;
  std::size_t offset = 0;
};

struct Junk {
  std::string content;
  std::size_t start = 0;
  std::vector<Annotation> annotations;
};

using Entry = std::variant<Message, Term, Comment, Junk>;

struct Resource {
  std::vector<Entry> entries;

  // Every annotation of every Junk entry, in order.
  std::vector<Annotation> errors() const;
};

}  // namespace engine::fluent
