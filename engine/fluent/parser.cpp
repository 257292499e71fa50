/*
 * Reads Fluent source by recursive descent into a Resource, with one cursor moving over a view of
 * the text. run() takes entry after entry, and the syntax methods start with the cursor on their
 * first character and leave it behind what they used. A syntax error is thrown as Failure from any
 * depth, caught in run() and turned into Junk; reading then resumes at a line that can start an
 * entry, so one bad message does not cost the others. Patterns are first collected as raw pieces,
 * because the indentation to remove is known only after their last line.
 */
#include "engine/fluent/parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace engine::fluent {

// Gathers the annotations from the Junk entries, in the order of the source.
std::vector<Annotation> Resource::errors() const {
  std::vector<Annotation> out;
  for (const Entry& entry : entries) {
    if (const auto* junk = std::get_if<Junk>(&entry)) {
      out.insert(out.end(), junk->annotations.begin(), junk->annotations.end());
    }
  }
  return out;
}

// Counts bytes, not characters, so a two-byte letter moves the column by two. An offset past the
// end gives the position of the end. The scan starts at the top on each call.
SourcePosition position_of(std::string_view source, std::size_t offset) {
  SourcePosition pos;
  offset = std::min(offset, source.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (source[i] == '\n') {
      ++pos.line;
      pos.column = 1;
    } else {
      ++pos.column;
    }
  }
  return pos;
}

// Needs the same text that was parsed, since the annotation holds just an offset into it.
std::string describe(std::string_view source, const Annotation& annotation) {
  SourcePosition pos = position_of(source, annotation.offset);
  return fmt::format("{}:{}: {}: {}", pos.line, pos.column, annotation.code, annotation.message);
}

namespace {

// Thrown inside the parser only: the entry being read becomes Junk.
struct Failure {
  std::string code;
  std::string message;
  std::size_t offset;
};

bool is_id_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_id_char(char c) { return is_id_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits a code point into one to four bytes, six bits for each byte after the first. U+20AC takes
// the third branch and gives E2 82 AC. The caller has already replaced surrogates and values past
// U+10FFFF.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A pattern piece before the common indentation of its lines is known.
struct RawElement {
  enum class Kind { Text, Indent, Placeable } kind;
  std::string text;
  std::size_t newlines = 0;
  std::size_t indent = 0;
  std::unique_ptr<Expression> expression;
};

// Holds the cursor p_ and the nesting depth for one pass over the text. Methods that look ahead
// and find nothing put the cursor back, so the caller sees the blanks and line ends they skipped.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Resource run() {
    Resource resource;
    skip_blank_block();
    std::optional<Comment> pending;  // a "#" comment that may belong to the next message or term
    auto flush_pending = [&] {
      if (pending) resource.entries.emplace_back(std::move(*pending));
      pending.reset();
    };
    while (!eof()) {
      std::size_t start = p_;
      try {
        // A thrown Failure leaves placeable() before it lowers the count, so each entry starts
        // from zero again.
        depth_ = 0;
        Entry entry = entry_at_cursor();
        // Checked inside the try block, so leftover text after an otherwise good entry turns the
        // whole entry into Junk.
        if (!eof() && !at_line_end()) fail("E0003", "Expected a line end");
        if (pending) {
          if (auto* message = std::get_if<Message>(&entry)) {
            message->comment = std::move(pending->content);
            pending.reset();
          } else if (auto* term = std::get_if<Term>(&entry)) {
            term->comment = std::move(pending->content);
            pending.reset();
          }
          flush_pending();
        }
        skip_line_end();
        std::size_t blank_lines = skip_blank_block();
        const auto* comment = std::get_if<Comment>(&entry);
        // A comment belongs to the next entry only if it has one "#" and no blank line follows.
        // The entry after it is not read yet, so the comment waits in `pending` until that
        // succeeds or fails.
        if (comment && comment->level == 1 && blank_lines == 0 && !eof() && (is_id_start(s_[p_]) || s_[p_] == '-')) {
          pending = std::move(std::get<Comment>(entry));
        } else {
          resource.entries.push_back(std::move(entry));
        }
      } catch (Failure& failure) {
        // The comment before a failed entry is kept as an entry of its own, ahead of the Junk.
        flush_pending();
        // Moves at least one character past `start`, which keeps the loop from trying the same
        // place forever.
        skip_to_next_entry_start(start, failure.offset);
        Junk junk;
        junk.content = std::string(s_.substr(start, p_ - start));
        junk.start = start;
        junk.annotations.push_back(Annotation{std::move(failure.code), std::move(failure.message), failure.offset});
        resource.entries.emplace_back(std::move(junk));
      }
    }
    flush_pending();
    return resource;
  }

 private:
  std::string_view s_;
  std::size_t p_ = 0;
  uint32_t depth_ = 0;

  [[noreturn]] void fail(std::string code, std::string message) { throw Failure{std::move(code), std::move(message), p_}; }

  bool eof() const { return p_ >= s_.size(); }
  // Reading past the end gives a zero character, so look-ahead needs no bounds check. A zero byte
  // in the text looks the same, which is why callers also ask eof() where the difference counts.
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  char cur() const { return at(p_); }
  // A carriage return counts only together with a line feed; alone it is ordinary text.
  bool line_end_at(std::size_t i) const { return at(i) == '\n' || (at(i) == '\r' && at(i + 1) == '\n'); }
  bool at_line_end() const { return line_end_at(p_); }

  void skip_line_end() {
    if (cur() == '\n') {
      ++p_;
    } else if (cur() == '\r' && at(p_ + 1) == '\n') {
      p_ += 2;
    }
  }

  std::size_t skip_blank_inline() {
    std::size_t start = p_;
    while (cur() == ' ' && !eof()) ++p_;
    return p_ - start;
  }

  // Spaces and line ends; true when at least one line end was crossed.
  bool skip_blank() {
    bool crossed = false;
    while (!eof()) {
      if (cur() == ' ') {
        ++p_;
      } else if (at_line_end()) {
        skip_line_end();
        crossed = true;
      } else {
        break;
      }
    }
    return crossed;
  }

  // Whole lines holding nothing but spaces (a last line may end at the end of the text); returns
  // the number of line ends passed.
  std::size_t skip_blank_block() {
    std::size_t lines = 0;
    while (!eof()) {
      std::size_t line_start = p_;
      skip_blank_inline();
      if (at_line_end()) {
        skip_line_end();
        ++lines;
      } else if (eof()) {
        break;
      } else {
        // Gives back the indentation of the first line with content, because pattern() measures it
        // and entries must start in the first column.
        p_ = line_start;
        break;
      }
    }
    return lines;
  }

  void expect(char c) {
    if (cur() != c || eof()) fail("E0003", fmt::format("Expected token: \"{}\"", c));
    ++p_;
  }

  // Junk runs from the start of the failed entry through the line where reading stopped, and on
  // through every following line that cannot start an entry.
  void skip_to_next_entry_start(std::size_t start, std::size_t error_offset) {
    // Steps back to the last line end at or before the failure, since that line may itself start
    // an entry. In "a = {", line end, "b = 1", reading fails at the second "=", but the Junk ends
    // after the first line and "b" is read again as a message. The test for zero keeps q - 1 from
    // wrapping.
    std::size_t q = std::min(error_offset, s_.size());
    std::size_t last_newline = q < s_.size() && s_[q] == '\n' ? q : (q == 0 ? std::string_view::npos : s_.rfind('\n', q - 1));
    p_ = (last_newline != std::string_view::npos && last_newline > start) ? last_newline : start;
    while (!eof()) {
      if (s_[p_] != '\n') {
        ++p_;
        continue;
      }
      ++p_;
      if (eof()) break;
      char c = s_[p_];
      // Lines that begin with a space, a brace or other signs stay in the Junk.
      if (is_id_start(c) || c == '-' || c == '#') break;
    }
  }

  std::string identifier() {
    if (eof() || !is_id_start(cur())) fail("E0004", "Expected a character from range: \"a-zA-Z\"");
    std::size_t start = p_++;
    while (!eof() && is_id_char(cur())) ++p_;
    return std::string(s_.substr(start, p_ - start));
  }

  Entry entry_at_cursor() {
    char c = cur();
    if (c == '#') return comment();
    if (c == '-') return term();
    if (is_id_start(c)) return message();
    // An indented line ends up here too, as its spaces were not skipped.
    fail("E0002", "Expected an entry start");
  }

  // One comment line: the "#" marks, a space and the text; returns the level and the text.
  std::optional<std::pair<uint8_t, std::string>> comment_line(bool must) {
    std::size_t start = p_;
    std::size_t hashes = 0;
    while (at(p_ + hashes) == '#' && p_ + hashes < s_.size()) ++hashes;
    // Four or more marks are no comment. When one is required, the cursor goes behind the third
    // mark, so the error points to where the space should be.
    if (hashes == 0 || hashes > 3) {
      if (must) {
        p_ += std::min<std::size_t>(hashes, 3);
        fail("E0003", "Expected token: \" \"");
      }
      return std::nullopt;
    }
    p_ += hashes;
    std::string text;
    if (eof() || at_line_end()) {
      // an empty comment line
    } else if (cur() == ' ') {
      ++p_;
      std::size_t text_start = p_;
      while (!eof() && !at_line_end()) ++p_;
      text = std::string(s_.substr(text_start, p_ - text_start));
    } else {
      // The first line of a comment must be well formed and throws; a continuation line just
      // reports that it does not belong.
      if (must) fail("E0003", "Expected token: \" \"");
      p_ = start;
      return std::nullopt;
    }
    return std::pair<uint8_t, std::string>{static_cast<uint8_t>(hashes), std::move(text)};
  }

  Comment comment() {
    auto first = comment_line(true);
    Comment comment{first->first, std::move(first->second)};
    // Following lines of the same level continue the comment.
    while (at_line_end()) {
      std::size_t line_end = p_;
      skip_line_end();
      std::size_t hashes = 0;
      while (at(p_ + hashes) == '#' && p_ + hashes < s_.size()) ++hashes;
      // A line of another level starts a new comment. The cursor returns to the line end before
      // it, which run() expects after an entry.
      if (hashes != comment.level) {
        p_ = line_end;
        break;
      }
      auto next = comment_line(false);
      if (!next) {
        p_ = line_end;
        break;
      }
      comment.content += '\n';
      comment.content += next->second;
    }
    return comment;
  }

  Message message() {
    Message message;
    message.id = identifier();
    skip_blank_inline();
    expect('=');
    // The value may be missing as long as attributes follow; this is checked once both have been
    // read.
    if (auto value = maybe_pattern()) {
      message.has_value = true;
      message.value = std::move(*value);
    }
    message.attributes = attributes();
    if (!message.has_value && message.attributes.empty()) {
      fail("E0005", fmt::format("Expected message \"{}\" to have a value or attributes", message.id));
    }
    return message;
  }

  Term term() {
    ++p_;  // "-"
    Term term;
    term.id = identifier();
    skip_blank_inline();
    expect('=');
    auto value = maybe_pattern();
    // Unlike a message, a term cannot consist of attributes alone.
    if (!value) fail("E0006", fmt::format("Expected term \"-{}\" to have a value", term.id));
    term.value = std::move(*value);
    term.attributes = attributes();
    return term;
  }

  std::vector<Attribute> attributes() {
    std::vector<Attribute> out;
    while (true) {
      // The next attribute may be several lines down, so blanks are crossed on trial and given
      // back when no "." follows.
      std::size_t save = p_;
      skip_blank();
      if (cur() != '.' || eof()) {
        p_ = save;
        break;
      }
      ++p_;
      Attribute attribute;
      attribute.id = identifier();
      skip_blank_inline();
      expect('=');
      auto value = maybe_pattern();
      if (!value) fail("E0012", "Expected value");
      attribute.value = std::move(*value);
      out.push_back(std::move(attribute));
    }
    return out;
  }

  // Looks past the current line end: the indentation and first character of the next line that is
  // not blank. Returns whether that line continues a pattern.
  bool continues_pattern(std::size_t from) const {
    std::size_t q = from;
    // skip blank lines
    while (q < s_.size()) {
      std::size_t line_start = q;
      while (q < s_.size() && s_[q] == ' ') ++q;
      if (line_end_at(q)) {
        // A blank line decides nothing; the next line with content does.
        q += s_[q] == '\r' ? 2 : 1;
        continue;
      }
      if (q >= s_.size()) return false;
      std::size_t indent = q - line_start;
      char c = s_[q];
      // An opening brace continues the pattern even in the first column. Other text has to be
      // indented and must not begin with a sign that starts a variant or an attribute or closes a
      // select expression.
      if (c == '{') return true;
      return indent > 0 && c != '[' && c != '*' && c != '.' && c != '}';
    }
    return false;
  }

  std::optional<Pattern> maybe_pattern() {
    skip_blank_inline();
    if (eof()) return std::nullopt;
    // The value may begin on the line below its "=", provided that line counts as a continuation.
    if (at_line_end() && !continues_pattern(p_)) return std::nullopt;
    return pattern();
  }

  Pattern pattern() {
    std::vector<RawElement> raw;
    while (!eof()) {
      char c = cur();
      if (c == '{') {
        RawElement element{RawElement::Kind::Placeable, {}, 0, 0, nullptr};
        element.expression = std::make_unique<Expression>(placeable());
        raw.push_back(std::move(element));
        continue;
      }
      if (c == '}') fail("E0027", "Unbalanced closing brace in TextElement.");
      if (at_line_end()) {
        if (!continues_pattern(p_)) break;
        // Blank lines inside the pattern are counted as line ends and so survive in the text; the
        // spaces on them are dropped.
        std::size_t newlines = skip_blank_block();
        std::size_t indent = skip_blank_inline();
        raw.push_back(RawElement{RawElement::Kind::Indent, {}, newlines, indent, nullptr});
        continue;
      }
      std::size_t start = p_;
      while (!eof() && cur() != '{' && cur() != '}' && !at_line_end()) ++p_;
      raw.push_back(RawElement{RawElement::Kind::Text, std::string(s_.substr(start, p_ - start)), 0, 0, nullptr});
    }
    return dedent(std::move(raw));
  }

  // Removes the smallest indentation found on the continuation lines from each of them. With lines
  // indented by 4 and 6 spaces the common part is 4, and the second line keeps 2. Text on the line
  // of the "=" has no Indent piece and does not count. Without any Indent the starting maximum is
  // never used.
  static Pattern dedent(std::vector<RawElement> raw) {
    std::size_t common = std::numeric_limits<std::size_t>::max();
    for (const RawElement& element : raw) {
      if (element.kind == RawElement::Kind::Indent) common = std::min(common, element.indent);
    }
    Pattern pattern;
    auto append_text = [&](std::string text) {
      // Neighbouring text pieces are merged, so a text of several lines without placeables becomes
      // a single element.
      if (!pattern.elements.empty() && !pattern.elements.back().is_placeable()) {
        pattern.elements.back().text += text;
      } else {
        pattern.elements.push_back(PatternElement{std::move(text), nullptr});
      }
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
      RawElement& element = raw[i];
      switch (element.kind) {
        case RawElement::Kind::Text:
          append_text(std::move(element.text));
          break;
        case RawElement::Kind::Indent: {
          // A pattern that starts on its own line does not start with the line end before it.
          std::string text = i == 0 ? std::string() : std::string(element.newlines, '\n');
          text.append(element.indent - common, ' ');
          append_text(std::move(text));
          break;
        }
        case RawElement::Kind::Placeable:
          pattern.elements.push_back(PatternElement{{}, std::move(element.expression)});
          break;
      }
    }
    // Only text at the very end is trimmed; blanks in front of a final placeable stay.
    if (!pattern.elements.empty() && !pattern.elements.back().is_placeable()) {
      std::string& last = pattern.elements.back().text;
      // Trailing blanks go, a lone CR among them too: it ends the last line of a file as a line end would.
      std::size_t end = last.find_last_not_of(" \n\r");
      last.erase(end == std::string::npos ? 0 : end + 1);
    }
    // An indentation that was removed completely can leave an empty text behind, for example
    // between a leading line end and a placeable.
    std::erase_if(pattern.elements, [](const PatternElement& e) { return !e.is_placeable() && e.text.empty(); });
    return pattern;
  }

  Expression placeable() {
    // Deeper nesting than any text needs would only exhaust the stack.
    if (depth_ >= max_nesting) fail("E0099", fmt::format("Placeables nested deeper than {}", max_nesting));
    ++depth_;
    Expression result = placeable_body();
    --depth_;
    return result;
  }

  Expression placeable_body() {
    ++p_;  // "{"
    skip_blank();
    Expression expression = inline_expression();
    skip_blank();
    if (cur() == '-' && at(p_ + 1) == '>') {
      // Runs before the arrow is consumed, so an error about the selector points at the arrow.
      check_selector(expression);
      p_ += 2;
      skip_blank_inline();
      Expression select;
      select.kind = Expression::Kind::SelectExpression;
      select.inner = std::make_unique<Expression>(std::move(expression));
      select.variants = variant_list();
      skip_blank();
      expect('}');
      return select;
    }
    // A term's attribute is allowed as a selector, handled above, but not as text to insert.
    if (expression.kind == Expression::Kind::TermReference && !expression.attribute.empty()) {
      fail("E0019", "Attributes of terms cannot be used as placeables");
    }
    expect('}');
    return expression;
  }

  // Lets literals, variables, function calls and attributes of terms through. fail() throws, so
  // the cases that end in it do not run on into the next one.
  void check_selector(const Expression& selector) {
    switch (selector.kind) {
      case Expression::Kind::MessageReference:
        if (selector.attribute.empty()) fail("E0016", "Message references cannot be used as selectors");
        fail("E0018", "Attributes of messages cannot be used as selectors");
      case Expression::Kind::TermReference:
        if (selector.attribute.empty()) fail("E0017", "Terms cannot be used as selectors");
        return;
      case Expression::Kind::Placeable:
        fail("E0029", "Placeables cannot be used as selectors");
      default:
        return;
    }
  }

  std::vector<Variant> variant_list() {
    std::vector<Variant> variants;
    bool has_default = false;
    while (true) {
      std::size_t save = p_;
      bool crossed = skip_blank();
      bool is_default = cur() == '*' && at(p_ + 1) == '[';
      // No further variant: the cursor goes back to before the blanks, and the caller skips them
      // again on its way to the closing brace.
      if (!is_default && cur() != '[') {
        p_ = save;
        break;
      }
      // Matters for the first variant, which must stand on a line below the arrow; the pattern of
      // a later one's predecessor has already ended at a line end.
      if (!crossed) fail("E0003", "Expected a line end before a variant");
      if (is_default) {
        if (has_default) fail("E0015", "Only one variant can be marked as default (*)");
        has_default = true;
        ++p_;
      }
      Variant variant;
      variant.is_default = is_default;
      variant.key = variant_key();
      auto value = maybe_pattern();
      if (!value) fail("E0012", "Expected value");
      variant.value = std::move(*value);
      variants.push_back(std::move(variant));
    }
    if (variants.empty()) fail("E0011", "Expected at least one variant after \"->\"");
    if (!has_default) fail("E0010", "Expected one of the variants to be marked as default (*)");
    if (!at_line_end() && !eof()) fail("E0003", "Expected a line end after the variants");
    return variants;
  }

  VariantKey variant_key() {
    expect('[');
    skip_blank();
    VariantKey key;
    // A minus sign starts a number only with a digit behind it.
    if (is_digit(cur()) || (cur() == '-' && is_digit(at(p_ + 1)))) {
      Expression number = number_literal();
      key.is_number = true;
      // The key keeps the spelling as well as the value and the count of decimals, so "1" and
      // "1.0" remain distinguishable.
      key.name = std::move(number.text);
      key.number = number.number;
      key.fraction_digits = number.fraction_digits;
    } else if (is_id_start(cur()) && !eof()) {
      key.name = identifier();
    } else {
      fail("E0013", "Expected variant key");
    }
    skip_blank();
    expect(']');
    return key;
  }

  Expression inline_expression() {
    char c = cur();
    if (eof()) fail("E0028", "Expected an inline expression");
    if (c == '{') {
      Expression nested;
      nested.kind = Expression::Kind::Placeable;
      // Goes through placeable() so that nested braces count towards the nesting limit.
      nested.inner = std::make_unique<Expression>(placeable());
      return nested;
    }
    if (c == '"') return string_literal();
    // Must come before the test for a term, because both can start with "-": "-5" is a number and
    // "-brand" a term.
    if (is_digit(c) || (c == '-' && is_digit(at(p_ + 1)))) return number_literal();
    if (c == '-') {
      ++p_;
      Expression term;
      term.kind = Expression::Kind::TermReference;
      term.id = identifier();
      if (cur() == '.' && !eof()) {
        ++p_;
        term.attribute = identifier();
      }
      // The parenthesis may follow after blanks or line ends; if there is none, they are given
      // back.
      std::size_t save = p_;
      skip_blank();
      if (cur() == '(' && !eof()) {
        call_arguments(term);
      } else {
        p_ = save;
      }
      return term;
    }
    if (c == '$') {
      ++p_;
      Expression variable;
      variable.kind = Expression::Kind::VariableReference;
      variable.id = identifier();
      return variable;
    }
    if (is_id_start(c)) {
      Expression reference;
      reference.id = identifier();
      if (cur() == '.' && !eof()) {
        ++p_;
        reference.kind = Expression::Kind::MessageReference;
        reference.attribute = identifier();
        // Returned before any parenthesis is looked for, so an attribute of a message cannot be
        // called.
        return reference;
      }
      std::size_t save = p_;
      skip_blank();
      if (cur() == '(' && !eof()) {
        // The case of the name is checked only once a parenthesis makes it a call. "NUMBER"
        // without one is an ordinary message reference.
        bool upper = std::all_of(reference.id.begin(), reference.id.end(), [](char ch) {
          return (ch >= 'A' && ch <= 'Z') || is_digit(ch) || ch == '_' || ch == '-';
        });
        if (!upper) fail("E0008", "The callee has to be an upper-case identifier or a term");
        reference.kind = Expression::Kind::FunctionReference;
        call_arguments(reference);
        return reference;
      }
      p_ = save;
      reference.kind = Expression::Kind::MessageReference;
      return reference;
    }
    fail("E0028", "Expected an inline expression");
  }

  void call_arguments(Expression& call) {
    // Set even for "()", so an empty argument list differs from none.
    call.has_arguments = true;
    expect('(');
    skip_blank();
    std::set<std::string, std::less<>> names;
    while (true) {
      // Accepts an empty list and also a comma before the closing parenthesis, as in
      // "NUMBER($n,)".
      if (cur() == ')' && !eof()) {
        ++p_;
        return;
      }
      // An argument name looks like a message reference until the colon appears. It is therefore
      // read as an expression first and turned into a name afterwards, if it has no attribute.
      Expression argument = inline_expression();
      skip_blank();
      if (cur() == ':' && !eof()) {
        if (argument.kind != Expression::Kind::MessageReference || !argument.attribute.empty()) {
          fail("E0009", "The argument name has to be a simple identifier");
        }
        ++p_;
        skip_blank();
        Expression value;
        // Named arguments take literals only; a variable or reference is refused here.
        if (cur() == '"') {
          value = string_literal();
        } else if (is_digit(cur()) || (cur() == '-' && is_digit(at(p_ + 1)))) {
          value = number_literal();
        } else {
          fail("E0014", "Expected literal");
        }
        if (!names.insert(argument.id).second) fail("E0022", "Named arguments must be unique");
        call.named.push_back(NamedArgument{std::move(argument.id), std::move(value)});
      } else {
        // Applies from the first named argument on: "($n, a: 1)" is fine, "(a: 1, $n)" is not.
        if (!call.named.empty()) fail("E0021", "Positional arguments must not follow named arguments");
        call.positional.push_back(std::move(argument));
      }
      skip_blank();
      if (cur() == ',' && !eof()) {
        ++p_;
        skip_blank();
        continue;
      }
      if (cur() == ')' && !eof()) {
        ++p_;
        return;
      }
      fail("E0003", "Expected token: \")\"");
    }
  }

  Expression string_literal() {
    ++p_;  // opening quote
    Expression literal;
    literal.kind = Expression::Kind::StringLiteral;
    while (true) {
      // A string ends on the line it began on.
      if (eof() || at_line_end()) fail("E0020", "Unterminated string expression");
      char c = cur();
      if (c == '"') {
        ++p_;
        return literal;
      }
      if (c != '\\') {
        // Bytes are copied one at a time, so UTF-8 text passes through unchanged.
        literal.text += c;
        ++p_;
        continue;
      }
      char escaped = at(p_ + 1);
      if (escaped == '"' || escaped == '\\') {
        literal.text += escaped;
        p_ += 2;
        continue;
      }
      if (escaped == 'u' || escaped == 'U') {
        std::size_t digits = escaped == 'u' ? 4 : 6;
        p_ += 2;
        uint32_t cp = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          char h = cur();
          int v = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
          if (v < 0 || eof()) fail("E0026", "Invalid Unicode escape sequence");
          cp = cp * 16 + static_cast<uint32_t>(v);
          ++p_;
        }
        // Surrogates and values past the last code point cannot be text.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
        append_utf8(literal.text, cp);
        continue;
      }
      // Moves past the backslash so that the error points at the character that is not an escape.
      ++p_;
      fail("E0025", "Unknown escape sequence");
    }
  }

  Expression number_literal() {
    std::size_t start = p_;
    if (cur() == '-') ++p_;
    while (!eof() && is_digit(cur())) ++p_;
    uint32_t fraction = 0;
    if (cur() == '.' && !eof()) {
      ++p_;
      // A point must have a digit behind it, so "1." is an error and not the number 1.
      if (!is_digit(cur()) || eof()) fail("E0004", "Expected a character from range: \"0-9\"");
      while (!eof() && is_digit(cur())) {
        ++p_;
        ++fraction;
      }
    }
    Expression number;
    number.kind = Expression::Kind::NumberLiteral;
    number.text = std::string(s_.substr(start, p_ - start));
    // The value alone would lose trailing zeros: "1.50" has two decimals here but equals 1.5.
    number.fraction_digits = fraction;
    // Reads the point the same way in any locale, unlike the strtod family.
    std::from_chars(number.text.data(), number.text.data() + number.text.size(), number.number);
    return number;
  }
};

}  // namespace

Resource parse(std::string_view source) { return Parser(source).run(); }

}  // namespace engine::fluent
