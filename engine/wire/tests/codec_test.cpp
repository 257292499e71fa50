// The byte rules of the wire codec on small records: the integer forms, strings, lists, enums, the
// engine's shared shapes, and every way a message is refused.

#include "engine/wire/codec.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/time/timer.hpp"

namespace engine::wire {
namespace {

namespace r = engine::reflect;

// Each int is cut to its low eight bits, so a value above 255 would wrap without a word.
Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Decodes a message that must fail and returns the kind of its error. If it decodes after all, the
// EXPECT has already failed the test and TrailingBytes is returned only to have a value, so even a
// case that expects TrailingBytes cannot pass by accident.
template <class T>
ErrorKind refusal(const Bytes& message, Options options = {}) {
  auto result = decode<T>(message, options);
  EXPECT_FALSE(result.has_value()) << "decoded a refused message";
  return result.has_value() ? ErrorKind::TrailingBytes : result.error().kind;
}

// Fixtures: one field of each kind.
using U16 = r::Newtype<"U16", uint16_t>;
using U32 = r::Newtype<"U32", uint32_t>;
using U64 = r::Newtype<"U64", uint64_t>;
using U128 = r::Newtype<"U128", u128>;
using Text = r::Newtype<"Text", std::string>;
using Flag = r::Newtype<"Flag", bool>;
using Byte = r::Newtype<"Byte", uint8_t>;
using Points = r::Newtype<"Points", std::vector<Vec2>>;
using Pair = r::Newtype<"Pair", std::array<uint32_t, 2>>;
using Empty = r::Unit<"Empty">;

enum class Colour : uint8_t { Red, Green, Blue };
// Only the argument's type matters, to select this overload. The enumerators count from 0 in the
// order listed, and the tests below expect those numbers as the wire index: Blue is 02.
constexpr auto describe(Colour) {
  return r::enumeration<Colour>("Colour", {{"Red", Colour::Red}, {"Green", Colour::Green}, {"Blue", Colour::Blue}});
}

namespace shape {
using Dot = r::Unit<"Dot">;
using Circle = r::Newtype<"Circle", float>;
struct Box {
  uint32_t w = 0;
  uint32_t h = 0;
  static constexpr std::string_view type_name = "Box";
  // The order of this tuple is the order on the wire: w, then h.
  static constexpr auto fields() { return std::tuple{r::field("w", &Box::w), r::field("h", &Box::h)}; }
  bool operator==(const Box&) const = default;
};
}  // namespace shape

// A variant's place in this list is its wire index: Dot 0, Circle 1, Box 2. Reordering the list
// changes the encoding.
struct Shape : r::Enum<shape::Dot, shape::Circle, shape::Box> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Shape";
};

// A record whose last member is run-time state that does not travel.
struct Pool {
  uint32_t current = 0;
  uint32_t max = 0;
  // fields() leaves this out, so a decoded pool keeps the 7. A default other than zero lets a test
  // tell a kept default from a cleared member.
  uint32_t accumulator = 7;
  static constexpr std::string_view type_name = "Pool";
  static constexpr auto fields() { return std::tuple{r::field("current", &Pool::current), r::field("max", &Pool::max)}; }
  // Compares accumulator as well, so a round trip is equal only if the original held 7 there.
  bool operator==(const Pool&) const = default;
};

struct Message {
  Colour colour = Colour::Red;
  std::string text;
  Shape shape;
  std::vector<Pool> pools;
  // Generation 1, because the decoder refuses a reference with generation 0; a default Message can
  // thus make the round trip.
  Entity owner{1, 1};
  static constexpr std::string_view type_name = "Message";
  static constexpr auto fields() {
    return std::tuple{r::field("colour", &Message::colour), r::field("text", &Message::text),
                      r::field("shape", &Message::shape), r::field("pools", &Message::pools),
                      r::field("owner", &Message::owner)};
  }
  bool operator==(const Message&) const = default;
};

// What has no wire form is known before anything runs.
struct WithSigned {
  // This one signed member is enough to make the whole record not Encodable.
  int32_t x = 0;
  static constexpr std::string_view type_name = "WithSigned";
  static constexpr auto fields() { return std::tuple{r::field("x", &WithSigned::x)}; }
};
static_assert(Encodable<Message> && Encodable<Transform> && Encodable<Timer> && Encodable<Pair>);
static_assert(!Encodable<WithSigned> && !Encodable<double> && !Encodable<std::optional<uint32_t>>);
// An Empty takes no bytes, so the bytes left in a message could not bound the number of elements
// in a list of them.
static_assert(!Encodable<std::map<uint32_t, uint32_t>> && !Encodable<char> && !Encodable<std::vector<Empty>>);
// Shape can be its index alone, since Dot has no fields. In Message the colour index, the text
// length, the shape index and the pool count take at least one byte each; owner takes 9, because a
// valid reference is at least 2^32 and so needs FD and eight bytes.
static_assert(min_size<Transform>() == 40 && min_size<Shape>() == 1 && min_size<Message>() == 1 + 1 + 1 + 1 + 9);

TEST(WireCodec, IntegersTakeTheirShortestFormAndAnyFormDecodes) {
  struct Case {
    uint64_t value;
    Bytes shortest;
  };
  // The values lie on both sides of each change of form: 250 is the last to fit one byte, FB with
  // two bytes reaches 65535, FC with four reaches 2^32 - 1, and FD with eight takes the rest. 251
  // cannot stand for itself, because FB is a marker.
  const Case cases[] = {
      {0, bytes({0x00})},
      {250, bytes({0xFA})},
      {251, bytes({0xFB, 0xFB, 0x00})},
      {300, bytes({0xFB, 0x2C, 0x01})},
      {65535, bytes({0xFB, 0xFF, 0xFF})},
      {65536, bytes({0xFC, 0x00, 0x00, 0x01, 0x00})},
      {4294967295, bytes({0xFC, 0xFF, 0xFF, 0xFF, 0xFF})},
      {4294967296, bytes({0xFD, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00})},
      {1'700'000'000'000, bytes({0xFD, 0x00, 0x68, 0xE5, 0xCF, 0x8B, 0x01, 0x00, 0x00})},
      {UINT64_MAX, bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(U64{c.value}), c.shortest) << c.value;
    EXPECT_EQ(decode<U64>(c.shortest)->value, c.value);
    // Up to 64 bits a u128 is written exactly like a u64, which is why varint128 hands everything
    // but FE to varint.
    EXPECT_EQ(encode(U128{c.value}), c.shortest) << c.value;
  }
  EXPECT_EQ(encode(U32{250}), bytes({0xFA}));
  EXPECT_EQ(encode(U16{251}), bytes({0xFB, 0xFB, 0x00}));

  // Wider forms than needed are accepted.
  EXPECT_EQ(decode<U32>(bytes({0xFB, 0x05, 0x00}))->value, 5u);
  EXPECT_EQ(decode<U16>(bytes({0xFC, 0x05, 0x00, 0x00, 0x00}))->value, 5u);
  EXPECT_EQ(decode<U32>(bytes({0xFD, 0x05, 0, 0, 0, 0, 0, 0, 0}))->value, 5u);
  EXPECT_EQ(decode<U128>(bytes({0xFE, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))->value, 5u);

  // Beyond 64 bits only a 128-bit field has a form.
  const u128 two_to_64 = u128{1} << 64;
  // The low half comes first and is zero; the 01 is the lowest byte of the high half, so the value
  // is 1 * 2^64.
  const Bytes wide = bytes({0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(encode(U128{two_to_64}), wide);
  EXPECT_TRUE(decode<U128>(wide)->value == two_to_64);
  const u128 max = ~u128{0};
  EXPECT_TRUE(decode<U128>(encode(U128{max}))->value == max);

  // u8 is always one raw byte.
  EXPECT_EQ(encode(Byte{251}), bytes({0xFB}));
  // FF is the reserved marker in the wider integers, but here it is plain 255.
  EXPECT_EQ(decode<Byte>(bytes({0xFF}))->value, 255);
}

// The refusals run while the array is being built, so a message that wrongly decodes is reported
// inside refusal, without its name; the loop then compares the kinds and names the case.
TEST(WireCodec, IntegerFormsThatDoNotFitAreRefused) {
  struct Case {
    const char* what;
    ErrorKind kind;
    ErrorKind got;
  };
  // FE on a u64 is refused by its marker alone, even though the sixteen bytes after it are zero
  // and the value would fit. FD on a u32 is read in full first and refused only because 2^32 is
  // above the field's limit. In the last case 05 is a complete u32 and the 00 is left over.
  const Case cases[] = {
      {"FE on a u64", ErrorKind::OutOfRange,
       refusal<U64>(bytes({0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))},
      {"FE on a u32", ErrorKind::OutOfRange, refusal<U32>(bytes({0xFE, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))},
      {"FF on a u64", ErrorKind::InvalidValue, refusal<U64>(bytes({0xFF}))},
      {"FF on a u128", ErrorKind::InvalidValue, refusal<U128>(bytes({0xFF}))},
      {"2^32 on a u32", ErrorKind::OutOfRange, refusal<U32>(bytes({0xFD, 0, 0, 0, 0, 0x01, 0, 0, 0}))},
      {"65536 on a u16", ErrorKind::OutOfRange, refusal<U16>(bytes({0xFC, 0, 0, 0x01, 0}))},
      {"nothing", ErrorKind::UnexpectedEnd, refusal<U32>(bytes({}))},
      {"FB and one byte", ErrorKind::UnexpectedEnd, refusal<U32>(bytes({0xFB, 0x05}))},
      {"FD and seven bytes", ErrorKind::UnexpectedEnd, refusal<U64>(bytes({0xFD, 1, 2, 3, 4, 5, 6, 7}))},
      {"FE and fifteen bytes", ErrorKind::UnexpectedEnd,
       refusal<U128>(bytes({0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))},
      {"a byte too many", ErrorKind::TrailingBytes, refusal<U32>(bytes({0x05, 0x00}))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.kind) << c.what;
}

TEST(WireCodec, BoolsAndFloats) {
  EXPECT_EQ(encode(Flag{true}), bytes({0x01}));
  EXPECT_EQ(encode(Flag{false}), bytes({0x00}));
  EXPECT_EQ(refusal<Flag>(bytes({0x02})), ErrorKind::InvalidBool);
  EXPECT_EQ(refusal<Flag>(bytes({0xFF})), ErrorKind::InvalidBool);

  // 0.5f has the bits 3F000000 and -1.0f the bits BF800000; each is sent lowest byte first.
  EXPECT_EQ(encode(Vec2{0.5f, -1.0f}), bytes({0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF}));
  // x is complete, but only three of the four bytes of y are there.
  EXPECT_EQ(refusal<Vec2>(bytes({0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80})), ErrorKind::UnexpectedEnd);

  // Any bit pattern travels unless only finite numbers are taken.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float odd : {nan, inf, -inf}) {
    const Bytes message = encode(Vec2{1.0f, odd});
    auto back = decode<Vec2>(message);
    ASSERT_TRUE(back.has_value());
    // Compared as bits, because a NaN is not equal to itself and == would fail on a faithful copy.
    EXPECT_EQ(std::bit_cast<uint32_t>(back->y), std::bit_cast<uint32_t>(odd));
    auto refused = decode<Vec2>(message, Options{.finite_floats_only = true});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::NonFinite);
    // x takes bytes 0 to 3, so y starts at 4. The error gives the start of the bad float, not the
    // cursor, which is already at 8.
    EXPECT_EQ(refused.error().offset, 4u);
  }
  // Both values are unusual but finite: negative zero, and a number just under the largest float
  // of about 3.4e38.
  EXPECT_TRUE(decode<Vec2>(encode(Vec2{-0.0f, 3e38f}), Options{.finite_floats_only = true}).has_value());
}

TEST(WireCodec, StringsAreLengthAndUtf8) {
  EXPECT_EQ(encode(Text{""}), bytes({0x00}));
  EXPECT_EQ(encode(Text{"hi"}), bytes({0x02, 0x68, 0x69}));
  const Bytes long_text = encode(Text{std::string(300, 'a')});
  // A length of 300 is above 250 and takes FB and two bytes, so the total is 3 + 300 = 303.
  ASSERT_EQ(long_text.size(), 303u);
  EXPECT_EQ(Bytes(long_text.begin(), long_text.begin() + 3), bytes({0xFB, 0x2C, 0x01}));
  EXPECT_EQ(decode<Text>(long_text)->value, std::string(300, 'a'));
  // Holds characters of two bytes (ü, ß), three (世, 界) and four (🎮) besides ASCII, so it passes
  // through each accepting branch of is_utf8.
  const std::string multilingual = "Grüße, 世界 🎮";
  EXPECT_EQ(decode<Text>(encode(Text{multilingual}))->value, multilingual);

  const std::vector<Bytes> invalid = {
      bytes({0x01, 0x80}),              // a lone continuation byte
      bytes({0x02, 0xC0, 0x80}),        // an overlong NUL
      bytes({0x03, 0xE0, 0x80, 0x80}),  // an overlong three-byte form
      bytes({0x03, 0xED, 0xA0, 0x80}),  // a surrogate
      bytes({0x04, 0xF4, 0x90, 0x80, 0x80}),  // above U+10FFFF
      bytes({0x01, 0xF5}),              // never a lead byte
      bytes({0x02, 0xE2, 0x82}),        // cut short inside the string
      bytes({0x02, 0x68, 0xFF}),
  };
  // The announced length is right in each of these messages, so only the content of the string can
  // be the cause.
  for (const Bytes& message : invalid) EXPECT_EQ(refusal<Text>(message), ErrorKind::InvalidUtf8) << message.size();

  // Three bytes are announced and two follow, so count fails before the text is looked at.
  EXPECT_EQ(refusal<Text>(bytes({0x03, 0x68, 0x69})), ErrorKind::UnexpectedEnd);
}

TEST(WireCodec, ForgedLengthsFailBeforeAnythingIsReserved) {
  // 2^32 bytes or elements announced, three present.
  const Bytes forged = bytes({0xFD, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63});
  // As text the limit is the 3 bytes left; as points of 8 bytes it is 3 / 8 = 0. The announced
  // 2^32 exceeds both.
  EXPECT_EQ(refusal<Text>(forged), ErrorKind::UnexpectedEnd);
  EXPECT_EQ(refusal<Points>(forged), ErrorKind::UnexpectedEnd);
  // UINT64_MAX times the element size would wrap around in 64 bits; a check that divides the bytes
  // left is not fooled.
  EXPECT_EQ(refusal<Points>(bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})), ErrorKind::UnexpectedEnd);
  // Two points need 16 bytes: 15 are not enough, even though 15 bytes could hold fifteen counts.
  Bytes two_points = encode(Points{{{1, 2}, {3, 4}}});
  EXPECT_EQ(decode<Points>(two_points)->value.size(), 2u);
  // 15 bytes remain after the count, and 15 / 8 = 1 is less than the 2 announced.
  two_points.pop_back();
  EXPECT_EQ(refusal<Points>(two_points), ErrorKind::UnexpectedEnd);
  // Fixed-size arrays carry no count.
  EXPECT_EQ(encode(Pair{{{300, 1}}}), bytes({0xFB, 0x2C, 0x01, 0x01}));
}

TEST(WireCodec, EnumsAreTheirIndexThenTheVariantsFields) {
  EXPECT_EQ(encode(Colour::Blue), bytes({0x02}));
  EXPECT_EQ(decode<Colour>(bytes({0x01})).value(), Colour::Green);
  EXPECT_EQ(decode<Colour>(bytes({0xFB, 0x01, 0x00})).value(), Colour::Green);
  // 3 is a possible index that names no variant, hence InvalidValue. 2^32 on the next line is too
  // large to be an index at all, hence OutOfRange. The FE form after it is refused by its marker,
  // although its value, 0, would be Red.
  EXPECT_EQ(refusal<Colour>(bytes({0x03})), ErrorKind::InvalidValue);
  EXPECT_EQ(refusal<Colour>(bytes({0xFD, 0, 0, 0, 0, 1, 0, 0, 0})), ErrorKind::OutOfRange);
  EXPECT_EQ(refusal<Colour>(bytes({0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})), ErrorKind::OutOfRange);

  EXPECT_EQ(encode(Shape{shape::Dot{}}), bytes({0x00}));
  EXPECT_EQ(encode(Shape{shape::Circle{5.0f}}), bytes({0x01, 0x00, 0x00, 0xA0, 0x40}));
  // The first 02 is the index of Box and the second is w; FB 2C 01 is h, 300.
  EXPECT_EQ(encode(Shape{shape::Box{2, 300}}), bytes({0x02, 0x02, 0xFB, 0x2C, 0x01}));
  EXPECT_EQ(decode<Shape>(bytes({0x02, 0x02, 0xFB, 0x2C, 0x01})).value(), (Shape{shape::Box{2, 300}}));
  EXPECT_EQ(refusal<Shape>(bytes({0x03})), ErrorKind::InvalidValue);
  // The index selects Circle, whose float then finds two of its four bytes.
  EXPECT_EQ(refusal<Shape>(bytes({0x01, 0x00, 0x00})), ErrorKind::UnexpectedEnd);
}

TEST(WireCodec, RecordsCarryTheirDescribedFieldsOnly) {
  // The numbers are picked to show in the bytes: 250 takes one byte and 300 takes three, while the
  // accumulators 99 and 3 must not appear.
  const Message message{Colour::Green, "ok", shape::Circle{1.0f}, {{250, 300, 99}, {1, 2, 3}}, Entity{3, 1}};
  const Bytes encoded = encode(message);
  EXPECT_EQ(encoded, bytes({0x01, 0x02, 0x6F, 0x6B, 0x01, 0x00, 0x00, 0x80, 0x3F,  // colour, text, shape
                            0x02, 0xFA, 0xFB, 0x2C, 0x01, 0x01, 0x02,                // two pools, no accumulators
                            0xFD, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));  // entity 1 × 2^32 + 3
  auto back = decode<Message>(encoded);
  ASSERT_TRUE(back.has_value());
  Message expected = message;
  for (Pool& pool : expected.pools) pool.accumulator = 7;  // what a fresh pool starts with
  EXPECT_EQ(*back, expected);

  // A record runs out of input after some of its fields: the whole message fails, named.
  for (std::size_t cut = 0; cut < encoded.size(); ++cut) {
    auto partial = decode<Message>(std::span(encoded).first(cut));
    ASSERT_FALSE(partial.has_value()) << cut;
    EXPECT_EQ(partial.error().kind, ErrorKind::UnexpectedEnd) << cut;
  }
  auto short_owner = decode<Message>(std::span(encoded).first(encoded.size() - 1));
  // colour takes 1 byte, text 3, shape 5 and pools 7, so owner starts at byte 16. That start is
  // reported, not byte 24, where the shortened message ends.
  EXPECT_EQ(short_owner.error().message(), "unexpected end of message at byte 16 (Message.owner)");
}

TEST(WireCodec, EntityReferencesNeedAGeneration) {
  using Owner = r::Newtype<"Owner", Entity>;
  // The index is the low half and the generation the high half, so this travels as 2 * 2^32 + 7.
  EXPECT_EQ(decode<Owner>(encode(Owner{Entity{7, 2}}))->value, (Entity{7, 2}));
  EXPECT_EQ(decode<Owner>(bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))->value,
            (Entity{UINT32_MAX, UINT32_MAX}));
  // 2^32 - 1 is the largest number whose high half, the generation, is still 0.
  EXPECT_EQ(refusal<Owner>(bytes({0xFC, 0xFF, 0xFF, 0xFF, 0xFF})), ErrorKind::InvalidEntity);
  EXPECT_EQ(refusal<Owner>(bytes({0x05})), ErrorKind::InvalidEntity);
  // A null reference can be encoded, but the result does not decode.
  EXPECT_EQ(refusal<Owner>(encode(Owner{Entity::null()})), ErrorKind::InvalidEntity);
}

TEST(WireCodec, DurationsAndTimers) {
  // 500,000,000 is 0x1DCD6500. In the next check 0xB2D05E00 is 3,000,000,000 nanoseconds, or 3 s,
  // which added to 2 s gives 5 s and no remainder.
  EXPECT_EQ(encode(Duration{2, 500'000'000}), bytes({0x02, 0xFC, 0x00, 0x65, 0xCD, 0x1D}));
  // Whole seconds in the nanoseconds carry over; a carry past the largest duration is refused.
  EXPECT_EQ(decode<Duration>(bytes({0x02, 0xFC, 0x00, 0x5E, 0xD0, 0xB2})).value(), (Duration{5, 0}));
  // The seconds are already UINT64_MAX and 0x3B9ACA00 nanoseconds are exactly one more second, so
  // the carry has nowhere to go.
  EXPECT_EQ(refusal<Duration>(bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x00, 0xCA, 0x9A,
                                     0x3B})),
            ErrorKind::OutOfRange);

  // A timer: elapsed, paused, length, mode, finished, times finished in the last tick.
  Timer timer(Duration::from_millis(1500), TimerMode::Repeating);
  // 1.6 s on a repeating timer of 1.5 s finishes it once and leaves 0.1 s, or 100,000,000 ns
  // (0x05F5E100), as the elapsed time.
  timer.tick(Duration::from_millis(1600));
  timer.pause();
  const Bytes encoded = encode(timer);
  EXPECT_EQ(encoded, bytes({0x00, 0xFC, 0x00, 0xE1, 0xF5, 0x05,  // 0.1 s elapsed
                            0x01,                                // paused
                            0x01, 0xFC, 0x00, 0x65, 0xCD, 0x1D,  // 1.5 s long
                            0x01, 0x01, 0x01}));                  // repeating, finished, once
  EXPECT_EQ(decode<Timer>(encoded).value(), timer);
  Bytes bad_mode = encoded;
  // Six bytes of elapsed time, one for paused and six for the length come first, so byte 13 is the
  // mode. 2 is past the last mode; a change in the fields before it would move this position.
  bad_mode[13] = 0x02;
  EXPECT_EQ(refusal<Timer>(bad_mode), ErrorKind::InvalidValue);
}

TEST(WireCodec, TransformsAreFortyBytes) {
  const Transform t = Transform::from_xyz(1.0f, 2.0f, 0.0f);
  const Bytes encoded = encode(t);
  // A float has no short form, so the size stays the same whatever the values are.
  EXPECT_EQ(encoded.size(), 40u);
  // 1.0f has the bits 3F800000, so the x given above comes first in the encoding.
  EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 4), bytes({0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(decode<Transform>(encoded).value(), t);
}

TEST(WireCodec, LayoutTextNamesTheShapeNotTheFieldNames) {
  // Names of types and of Shape's variants appear, but field names such as owner do not, and
  // Colour shows only its number of values. Renaming a field leaves this text alone, while
  // changing a type, the order or the number of colours alters it.
  EXPECT_EQ(layout<Message>(), "Message(Colour#3,str,Shape{Dot|Circle(f32)|Box(u32,u32)},[Pool(u32,u32)],entity)");
  // The fixed size is part of the text, which sets an array apart from a list such as
  // [Pool(u32,u32)], whose count travels in the message.
  EXPECT_EQ(layout<Pair>(), "Pair([u32;2])");
  EXPECT_EQ(layout<Duration>(), "Duration(u64,u32)");
}

}  // namespace
}  // namespace engine::wire
