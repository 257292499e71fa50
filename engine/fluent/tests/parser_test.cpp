/*
 * Parses small sources and compares the resulting tree, printed back as compact text, with the
 * expected text. The printers recurse from entries to patterns to expressions and back, following
 * the nesting of the tree. A broken entry prints only its error code, so one expected string shows
 * both what failed and where reading picked up again. The printed form is a notation for comparing
 * and need not be valid source.
 */
#include "engine/fluent/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace engine::fluent;

// Declared ahead because the two overloads call each other: a variant of a select expression holds
// a pattern, and a pattern holds expressions.
std::string show(const Pattern& pattern);

std::string show(const Expression& e) {
  switch (e.kind) {
    case Expression::Kind::StringLiteral:
      // The text is already decoded and is not escaped again here, so a quote inside the literal
      // prints bare.
      return "\"" + e.text + "\"";
    case Expression::Kind::NumberLiteral:
      return e.text;
    case Expression::Kind::VariableReference:
      return "$" + e.id;
    case Expression::Kind::MessageReference:
      return e.id + (e.attribute.empty() ? "" : "." + e.attribute);
    case Expression::Kind::TermReference:
    case Expression::Kind::FunctionReference: {
      std::string out = (e.kind == Expression::Kind::TermReference ? "-" : "") + e.id +
                        (e.attribute.empty() ? "" : "." + e.attribute);
      // The flag keeps a bare -brand apart from a call with an empty argument list, which the two
      // argument lists alone could not show.
      if (!e.has_arguments) return out;
      out += "(";
      // Positional arguments come first, then named ones, each followed by a comma: -brand(case:
      // "acc", n: 2) prints as -brand(case:"acc",n:2,).
      for (const Expression& p : e.positional) out += show(p) + ",";
      for (const NamedArgument& n : e.named) out += n.name + ":" + show(n.value) + ",";
      return out + ")";
    }
    case Expression::Kind::SelectExpression: {
      // For a select expression inner is the selector; for a nested placeable below it is the
      // wrapped expression.
      std::string out = show(*e.inner) + " ->";
      for (const Variant& v : e.variants) out += (v.is_default ? " *[" : " [") + v.key.name + "] " + show(v.value);
      return out;
    }
    case Expression::Kind::Placeable:
      return "{" + show(*e.inner) + "}";
  }
  return "?";
}

std::string show(const Pattern& pattern) {
  std::string out;
  for (const PatternElement& element : pattern.elements) {
    // These braces belong to the pattern element, and a nested placeable adds its own pair, so {{
    // 7 }} prints as {{7}}.
    out += element.is_placeable() ? "{" + show(*element.expression) + "}" : element.text;
  }
  return out;
}

// One line per entry: "id=value", "id.attr=value", "-term=value", "#comment", "junk:CODE".
std::string show(const Resource& resource) {
  std::string out;
  for (const Entry& entry : resource.entries) {
    if (const auto* m = std::get_if<Message>(&entry)) {
      // has_value separates a message made only of attributes, printed as its bare id, from one
      // with a pattern. A comment attached to the message is not printed, so tests must check it
      // on the entry itself.
      out += m->id + (m->has_value ? "=" + show(m->value) : "") + "\n";
      for (const Attribute& a : m->attributes) out += m->id + "." + a.id + "=" + show(a.value) + "\n";
    } else if (const auto* t = std::get_if<Term>(&entry)) {
      out += "-" + t->id + "=" + show(t->value) + "\n";
      for (const Attribute& a : t->attributes) out += "-" + t->id + "." + a.id + "=" + show(a.value) + "\n";
    } else if (const auto* c = std::get_if<Comment>(&entry)) {
      out += std::string(c->level, '#') + c->content + "\n";
    } else {
      // Only the first annotation is shown; junk without one would make at(0) throw and fail the
      // test.
      out += "junk:" + std::get<Junk>(entry).annotations.at(0).code + "\n";
    }
  }
  return out;
}

struct Case {
  std::string_view source;
  std::string_view expected;
};

TEST(FluentParser, ReadsMessagesTermsAttributesAndPlaceables) {
  // Whitespace around ids, "=" and placeable contents disappears, while spaces inside the text
  // stay. The last row has quotes and backslashes outside a placeable, where they are ordinary
  // text and no escape is decoded.
  const Case cases[] = {
      {"hello = Hello, world!\n", "hello=Hello, world!\n"},
      {"a = 1\nb = 2", "a=1\nb=2\n"},
      {"a   =    spaced   \n", "a=spaced\n"},
      {"a = { $user } joined\n", "a={$user} joined\n"},
      {"a = {\"lit\"} {-5.50} {{ 7 }}\n", "a={\"lit\"} {-5.50} {{7}}\n"},
      {"-brand = Tovrin\n    .gender = neuter\n", "-brand=Tovrin\n-brand.gender=neuter\n"},
      {"a = { -brand } { -brand(case: \"acc\", n: 2) }\n", "a={-brand} {-brand(case:\"acc\",n:2,)}\n"},
      {"a = { other } { other.tip }\n", "a={other} {other.tip}\n"},
      {"a = { NUMBER($n, useGrouping: 0) }\n", "a={NUMBER($n,useGrouping:0,)}\n"},
      {"button =\n    .title = Hover\n    .aria = Press\n", "button\nbutton.title=Hover\nbutton.aria=Press\n"},
      {"a = {$n ->\n  [one] one thing\n *[other] {$n} things\n}\n", "a={$n -> [one] one thing *[other] {$n} things}\n"},
      {"a = { $n ->\n    [0] none\n   *[many] lots\n  }\n", "a={$n -> [0] none *[many] lots}\n"},
      {"a = { -brand.gender ->\n  *[neuter] it\n}\n", "a={-brand.gender -> *[neuter] it}\n"},
      {"a = \"\\u0041\\U01F600\\\\\\\"\"\n", "a=\"\\u0041\\U01F600\\\\\\\"\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse(c.source)), c.expected) << c.source;
}

TEST(FluentParser, StringLiteralsHoldTheirDecodedValue) {
  Resource r = parse("a = { \"\\u0041\\U01F600 \\\\ \\\" \\uD800\" }\n");
  const auto& m = std::get<Message>(r.entries.at(0));
  EXPECT_EQ(m.value.elements.at(0).expression->text, "A\U0001F600 \\ \" \uFFFD");
}

TEST(FluentParser, MultilinePatternsLoseTheirCommonIndent) {
  // The smallest indent among the lines that start below the "=" line is removed from each of
  // them. With "second" at 6 spaces and "third" at 4, four go and "second" keeps two; text on the
  // "=" line has no say. Blank lines between text survive, those at the end are dropped, and CRLF
  // becomes a plain newline.
  const Case cases[] = {
      {"a =\n    one\n    two\n", "a=one\ntwo\n"},
      {"a = first\n      second\n    third\n", "a=first\n  second\nthird\n"},
      {"a =\n    one\n\n\n    two\n\n\nb = x\n", "a=one\n\n\ntwo\nb=x\n"},
      {"a =\n      deep\n    shallow   \n", "a=  deep\nshallow\n"},
      {"a = line\n    { $x }\n", "a=line\n{$x}\n"},
      {"a =\n{ $x } at column zero\n", "a={$x} at column zero\n"},
      {"a = text\r\n    more\r\n", "a=text\nmore\n"},
      {"a = last\r", "a=last\n"},  // a lone CR ending the file ends the line, not the text
      {"a = last \r", "a=last\n"},
      {"a = x\n    .title = y\r", "a=x\na.title=y\n"},
      {"a = first\n    last\r   \n", "a=first\nlast\n"},
      {"a = keeps [brackets] * and . inside\n", "a=keeps [brackets] * and . inside\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse(c.source)), c.expected) << c.source;
}

TEST(FluentParser, CommentsStandAloneOrBelongToTheNextMessage) {
  // A "#" comment directly above a message joins it and leaves the listing; a blank line between
  // them, as after "Alone", keeps it as an entry of its own.
  Resource r = parse("### Resource\n\n## Group\n\n# About hello\n# second line\nhello = Hi\n\n# Alone\n\nbye = Bye\n");
  EXPECT_EQ(show(r), "###Resource\n##Group\nhello=Hi\n#Alone\nbye=Bye\n");
  // Index 2, because the "###" and "##" comments are entries 0 and 1.
  EXPECT_EQ(std::get<Message>(r.entries.at(2)).comment, "About hello\nsecond line");
}

TEST(FluentParser, BrokenEntriesBecomeJunkAndReadingGoesOn) {
  // Junk runs up to the next line that can begin an entry, so indented lines, and the ".attr" line
  // after "-t =", are swallowed with it. In the first row the open brace lets reading run into the
  // second line, yet b must still come out whole. A select needs exactly one default variant: none
  // gives E0010, two give E0015. A term attribute is refused as a plain placeable, though it is
  // valid as a selector.
  const Case cases[] = {
      {"a = {\nb = fine\n", "junk:E0003\nb=fine\n"},
      {"a = { }\nb = fine\n", "junk:E0028\nb=fine\n"},
      {"a =\nb = fine\n", "junk:E0005\nb=fine\n"},
      {"-t =\n.attr = x\n", "junk:E0006\n"},
      {"a = { $x }}\nb = fine\n", "junk:E0027\nb=fine\n"},
      {"a = { $x ->\n  [one] x\n}\nb = ok\n", "junk:E0010\nb=ok\n"},
      {"a = { $x ->\n *[one] x\n *[two] y\n}\n", "junk:E0015\n"},
      {"a = { $x -> }\n", "junk:E0011\n"},
      {"a = { msg -> \n *[x] y\n}\n", "junk:E0016\n"},
      {"a = { msg.attr -> \n *[x] y\n}\n", "junk:E0018\n"},
      {"a = { -term -> \n *[x] y\n}\n", "junk:E0017\n"},
      {"a = { -term.attr }\n", "junk:E0019\n"},
      {"a = { F(x: 1, 2) }\n", "junk:E0021\n"},
      {"a = { F(x: 1, x: 2) }\n", "junk:E0022\n"},
      {"a = { F(x: $y) }\n", "junk:E0014\n"},
      {"a = { lower(1) }\n", "junk:E0008\n"},
      {"a = { \"open\n", "junk:E0020\n"},
      {"a = { \"\\q\" }\n", "junk:E0025\n"},
      {"a = { \"\\u12\" }\n", "junk:E0026\n"},
      {"#bad comment\nb = fine\n", "junk:E0003\nb=fine\n"},
      {"  indented = no\nb = fine\n", "junk:E0002\nb=fine\n"},
      {"a = x\n    .1 = y\n", "junk:E0004\n"},
      {"1a = x\n  continued junk\n  more\nb = fine\n", "junk:E0002\nb=fine\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse(c.source)), c.expected) << c.source;
}

TEST(FluentParser, JunkKeepsItsTextAndTheErrorPosition) {
  std::string_view source = "ok = 1\nbad = { 1 2 }\n   still bad\nnext = 2\n";
  Resource r = parse(source);
  // An assertion rather than an expectation, since the entries are indexed right after.
  ASSERT_EQ(r.entries.size(), 3u);
  const auto& junk = std::get<Junk>(r.entries[1]);
  // The indented line and its newline belong to the junk, which ends just before "next".
  EXPECT_EQ(junk.content, "bad = { 1 2 }\n   still bad\n");
  auto errors = r.errors();
  ASSERT_EQ(errors.size(), 1u);
  // Lines and columns count from 1; column 11 of the second line is the "2", found where the
  // closing brace was due.
  EXPECT_EQ(describe(source, errors[0]), "2:11: E0003: Expected token: \"}\"");
}

TEST(FluentParser, DeepNestingIsJunkNotACrash) {
  // Input nested beyond the limit must end as one junk entry instead of using up the stack, and
  // the following entry must still be read.
  std::string deep = "a = " + std::string(10000, '{') + "1" + std::string(10000, '}') + "\nb = fine\n";
  EXPECT_EQ(show(parse(deep)), "junk:E0099\nb=fine\n");
  // Exactly max_nesting levels are still accepted, so the limit is inclusive.
  std::string fine = "a = " + std::string(max_nesting, '{') + "1" + std::string(max_nesting, '}') + "\n";
  EXPECT_EQ(parse(fine).errors().size(), 0u);
}

TEST(FluentParser, EmptyAndBlankResourcesHaveNoEntries) {
  EXPECT_TRUE(parse("").entries.empty());
  // The last line holds only spaces and has no newline; it must not turn into junk either.
  EXPECT_TRUE(parse("\n\n   \n  ").entries.empty());
}

}  // namespace
