// The byte form of stored player records: what the server writes, and the reader's answers to
// every form it may meet in a database (written by us or by anything else).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/msgpack/codec.hpp"
#include "engine/msgpack/tests/hex.hpp"
#include "models/player.hpp"

namespace shared::models::player {
namespace {

using engine::msgpack::decode;
using engine::msgpack::encode;
using engine::msgpack::testing::from_hex;
using engine::msgpack::testing::to_hex;
using Bytes = std::vector<uint8_t>;

Player fresh_record() {
  Player p = Player::create(Attributes::all(20));
  p.team = "A";
  return p;
}

Player rich_record() {
  Player p = fresh_record();
  p.xp = 70000;
  p.team = "B";
  // -33000 is below the int 16 range and 129 is above the 127 that fits in a single byte, so both
  // need wider forms than small numbers do.
  p.position = {-33000, 129};
  p.state = State::Casting;
  p.spells = {{{3, 2, 1500, true}, {1, 1, 0, false}}, 1};
  p.inventory = {{{7, 2}, {4, 1}}, 300};
  return p;
}

// Each field of a record encoded on its own, in declaration order.
std::vector<Bytes> field_parts(const Player& p) {
  std::vector<Bytes> parts;
  engine::reflect::for_each_member(p, [&](std::string_view, const auto& value) { parts.push_back(encode(value)); });
  return parts;
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The positional form with some elements given as hex instead.
Bytes positional(std::vector<std::pair<std::size_t, std::string>> replaced, const Player& p = fresh_record()) {
  std::vector<Bytes> parts = field_parts(p);
  // The index is the stored position, from 0 for xp to 13 for attributes, and is not checked. The
  // hex may hold any marker, so one element can be malformed while its neighbours stay valid.
  for (const auto& [index, hex] : replaced) parts[index] = from_hex(hex);
  // A fixarray header keeps the count in its low four bits: 14 parts give 0x9e, and more than 15
  // would not fit.
  Bytes out = {static_cast<uint8_t>(0x90 | parts.size())};
  for (const Bytes& part : parts) append(out, part);
  return out;
}

// The keyed form: entries in the given order, each a key and a value, both hex.
Bytes keyed(const std::vector<std::pair<std::string, Bytes>>& entries) {
  Bytes out;
  // A fixmap header has room for 15 entries. Beyond that comes a map 16 whose high count byte is
  // fixed at 0, so this helper reaches 255 entries; 16 of them give de 00 10.
  if (entries.size() < 16) {
    out = {static_cast<uint8_t>(0x80 | entries.size())};
  } else {
    out = {0xde, 0x00, static_cast<uint8_t>(entries.size())};
  }
  for (const auto& [key, value] : entries) {
    append(out, from_hex(key));
    append(out, value);
  }
  return out;
}

Bytes name_key(std::string_view name) { return encode(std::string(name)); }

// Every field keyed by its name, in reverse order.
Bytes keyed_by_name(const Player& p) {
  std::vector<std::pair<std::string, Bytes>> entries;
  std::vector<Bytes> parts = field_parts(p);
  std::size_t i = 0;
  engine::reflect::for_each_field<Player>([&](const auto& field) {
    // Inserting at the front puts attributes first and xp last. `parts[i++]` pairs names with
    // values only because both walks visit the fields in the same order.
    entries.insert(entries.begin(), {to_hex(name_key(field.name)), parts[i++]});
  });
  return keyed(entries);
}

Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

std::string error_of(const Bytes& bytes) {
  auto result = decode<Player>(bytes);
  // The word "read" stands for success, so a row that expects an error but decodes fails with a
  // readable difference.
  return result ? std::string("read") : result.error().message;
}

TEST(StoredEncoding, WorkedExamplesByteForByte) {
  // Integers take their shortest form: 20 is the single byte 14, 150 needs cc 96, 400 is cd 01 90,
  // -90 is d0 a6 and -240 is d1 ff 10. The state is stored by name, a4 followed by the letters of
  // "Idle".
  EXPECT_EQ(to_hex(encode(fresh_record())),
            "9e 00 01 01 00 93 cd 01 90 0c cd 01 90 93 cd 01 c2 16 cd 01 c2 93 cd 01 db 2f cd 01 db 9a 46 5a 46 56 "
            "32 32 2e 2e 42 cc 96 a1 41 92 d0 a6 d1 ff 10 a4 49 64 6c 65 92 90 00 92 90 00 98 14 14 14 14 14 14 14 14");
  EXPECT_EQ(encode(fresh_record()).size(), 69u);
  // The cooldown is a 16-byte binary in big-endian order even when small: 1500 is 0x05dc and fills
  // just the last two bytes.
  EXPECT_EQ(to_hex(encode(Spell{3, 2, 1500, true})),
            "94 03 02 c4 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 dc c3");
  // Sixteen spells open their list with an array 16.
  Spellbook sixteen{std::vector<Spell>(16), 0};
  const Bytes book = encode(sixteen);
  EXPECT_EQ(to_hex(std::span(book).first(4)), "92 dc 00 10");
}

TEST(StoredEncoding, WrittenRecordsReadBackWithTheAccumulatorAtZero) {
  Player p = rich_record();
  p.health.regen_accumulator = 9;  // run-time state: never stored
  auto back = decode<Player>(encode(p));
  ASSERT_TRUE(back) << back.error().message;
  // Decoding leaves the accumulator at 0, so the expected record has to drop its 9 before the
  // comparison.
  p.health.regen_accumulator = 0;
  EXPECT_EQ(*back, p);
  // Bytes after the value are not looked at.
  Bytes trailing = encode(p);
  // c1 is a reserved marker that the reader refuses as a value, so decoding would fail if it went
  // on past the record.
  append(trailing, from_hex("c1 c1 ff"));
  EXPECT_TRUE(decode<Player>(trailing));
}

TEST(StoredEncoding, KeyedFormsInAnyOrderAndAtAnyLevel) {
  const Player p = rich_record();
  auto by_name = decode<Player>(keyed_by_name(p));
  ASSERT_TRUE(by_name) << by_name.error().message;
  EXPECT_EQ(*by_name, p);

  // Indexes and names mixed, a nested pool keyed by index, an unknown name and the index 14
  // skipped with whatever nesting they hold.
  std::vector<Bytes> parts = field_parts(p);
  std::vector<std::pair<std::string, Bytes>> entries;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Even positions get their number as key, a single byte such as 04; odd ones stay blank until
    // the next loop fills in the field's name.
    entries.push_back({i % 2 == 0 ? to_hex(encode(uint32_t(i))) : "", parts[i]});
  }
  std::size_t i = 0;
  engine::reflect::for_each_field<Player>([&](const auto& field) {
    if (entries[i].first.empty()) entries[i].first = to_hex(name_key(field.name));
    ++i;
  });
  // Entry 4 is health. The map sets max and current to 0x01c2 = 450 and regen to 0x16 = 22, in an
  // order unlike the stored one.
  entries[4].second = from_hex("83 02 cd 01 c2 a7 63 75 72 72 65 6e 74 cd 01 c2 01 16");  // max, current, 1: regen
  // The value nests arrays, maps, nil and an extension. The reader has to step over exactly these
  // bytes, or it would take the middle of the value for the next key.
  entries.push_back({"a5 65 78 74 72 61", from_hex("92 81 a1 6b 93 90 80 c0 d4 01 02")});  // "extra"
  // 14 is one past the last field index. This entry also brings the map to 16, which makes `keyed`
  // switch to the map 16 header.
  entries.push_back({"0e", from_hex("91 91 91 00")});
  std::swap(entries[0], entries[13]);
  auto mixed = decode<Player>(keyed(entries));
  ASSERT_TRUE(mixed) << mixed.error().message;
  Player expected = p;
  expected.health = {450, 22, 450, 0};
  EXPECT_EQ(*mixed, expected);
}

TEST(StoredEncoding, ReaderErrorTable) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  Bytes thirteen = encode(fresh_record());
  thirteen[0] = 0x9d;
  // The attributes take nine bytes, the header 98 and eight values of one byte each. The count was
  // lowered to match, so the input ends exactly after the 13th element.
  thirteen.resize(thirteen.size() - 9);  // without the attributes
  Bytes fifteen = encode(fresh_record());
  fifteen[0] = 0x9f;
  fifteen.push_back(0x00);
  auto without_attributes = [] {
    Bytes bytes = keyed_by_name(fresh_record());
    // The first entry is the last field: drop it and count one entry less.
    const Bytes attributes = encode(fresh_record().attributes);
    // Keeps the map header and removes the key, one length byte plus ten letters, together with
    // its value. This relies on `keyed_by_name` putting the last field first.
    bytes.erase(bytes.begin() + 1, bytes.begin() + 1 + 11 + static_cast<std::ptrdiff_t>(attributes.size()));
    // 0x8e becomes 0x8d; with the old count the reader would look for a 14th entry and run out of
    // bytes before it could report a missing field.
    bytes[0] -= 1;
    return bytes;
  }();
  // Positions used below: 0 xp, 4 health, 8 team, 9 position, 10 state, 11 spells. The cooldown
  // rows start with 92 91 94 01 01: a spellbook of two elements, a list of one spell, four values
  // in it, the first two being 1. In the row for a cut cooldown 16 bytes are announced but 14
  // remain: two zeros, three bytes of inventory and nine of attributes.
  const std::vector<Case> cases = {
      {"empty", {}, "IO error while reading marker: failed to fill whole buffer"},
      {"13 elements", thirteen, "invalid length 13, expected struct Player with 14 elements"},
      {"15 elements", fifteen, "array had incorrect length, expected 14"},
      {"no attributes", without_attributes, "missing field `attributes`"},
      {"xp twice", keyed({{"a2 78 70", from_hex("01")}, {"00", from_hex("02")}}), "duplicate field `xp`"},
      {"signed key", keyed({{"d0 01", from_hex("01")}}), "invalid type: integer `1`, expected field identifier"},
      {"nil key", keyed({{"c0", from_hex("01")}}), "invalid type: unit value, expected field identifier"},
      {"array key", keyed({{"91 00", from_hex("01")}}), "invalid type: sequence, expected field identifier"},
      {"xp -1", positional({{0, "d0 ff"}}), "invalid value: integer `-1`, expected u32"},
      {"xp 2^32", positional({{0, "cf 00 00 00 01 00 00 00 00"}}), "invalid value: integer `4294967296`, expected u32"},
      {"xp as text", positional({{0, "a1 35"}}), "wrong msgpack marker FixStr(1)"},
      {"xp nil", positional({{0, "c0"}}), "invalid type: unit value, expected u32"},
      {"xp reserved", positional({{0, "c1"}}), "wrong msgpack marker Reserved"},
      {"state lower case", positional({{10, "a7 63 61 73 74 69 6e 67"}}),
       "unknown variant `casting`, expected one of `Idle`, `Moving`, `Dashing`, `Casting`, `Attacking`, "
       "`Paralized`, `Meditating`"},
      {"state bin", positional({{10, "c4 02 ff 41"}}),
       "unknown variant `\xEF\xBF\xBD" "A`, expected one of `Idle`, `Moving`, `Dashing`, `Casting`, `Attacking`, "
       "`Paralized`, `Meditating`"},
      {"state 7", positional({{10, "07"}}), "invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {"state signed", positional({{10, "ff"}}), "invalid type: integer `-1`, expected variant identifier"},
      {"state map to 0", positional({{10, "81 a7 43 61 73 74 69 6e 67 00"}}), "wrong msgpack marker FixPos(0)"},
      {"state map of 2", positional({{10, "82 a4 49 64 6c 65 c0 a4 49 64 6c 65 c0"}}),
       "array had incorrect length, expected 2"},
      {"state map cut", cut(positional({{10, "81 a4 49 64 6c 65"}}), 55),
       "IO error while reading marker: failed to fill whole buffer"},
      {"cd bin of 8", positional({{11, "92 91 94 01 01 c4 08 00 00 00 00 00 00 00 01 c3 00"}}),
       "array had incorrect length, expected 16"},
      {"cd bin 16", positional({{11, "92 91 94 01 01 c5 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 c3 00"}}),
       "wrong msgpack marker Bin16"},
      {"cd fixarray", positional({{11, "92 91 94 01 01 92 00 00 c3 00"}}), "array had incorrect length, expected 16"},
      {"cd cut", positional({{11, "92 91 94 01 01 c4 10 00 00"}}), "IO error while reading data: unexpected end of file"},
      {"incd 1", positional({{11, "92 91 94 01 01 00 01 00"}}), "invalid type: integer `1`, expected a boolean"},
      {"incd text", positional({{11, "92 91 94 01 01 00 a0 00"}}), "wrong msgpack marker FixStr(0)"},
      {"team invalid", positional({{8, "a2 41 ff"}}),
       "string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 1"},
      {"team bin invalid", positional({{8, "c4 01 ff"}}), "invalid value: byte array, expected a string"},
      {"team number", positional({{8, "05"}}), "invalid type: integer `5`, expected a string"},
      {"team array", positional({{8, "90"}}), "invalid type: sequence, expected a string"},
      {"position of 3", positional({{9, "93 01 02 03"}}), "array had incorrect length, expected 2"},
      {"position of 1", positional({{9, "91 01"}}), "invalid length 1, expected an array of length 2"},
      {"position map", positional({{9, "80"}}), "invalid type: map, expected an array of length 2"},
      {"position bin of 1", positional({{9, "c4 01 07"}}), "invalid length 1, expected an array of length 2"},
      {"pool of 2", positional({{4, "92 01 02"}}), "invalid length 2, expected struct Pool with 3 elements"},
      {"pool text", positional({{4, "a1 78"}}), "invalid type: string \"x\", expected struct Pool"},
      {"pool ext", positional({{4, "c7 01 05 00"}}), "invalid type: newtype struct, expected struct Pool"},
      {"player from bin", from_hex("c4 05 01 02 03 04 05"), "invalid type: integer `5`, expected struct Pool"},
      {"spellbook from bin", positional({{11, "c4 03 00 00 00"}}), "invalid type: integer `0`, expected a sequence"},
      {"list from bin", positional({{11, "92 c4 01 09 00"}}), "invalid type: integer `9`, expected struct Spell"},
      {"list map", positional({{11, "92 80 00"}}), "invalid type: map, expected a sequence"},
      {"selected -1", positional({{11, "92 90 ff"}}), "invalid value: integer `-1`, expected usize"},
  };
  // A binary can stand in for a sequence of small integers, which explains several rows: in
  // `player from bin` the bytes 1 to 4 fill xp, level, points and att_points, and the 5 then lands
  // where the health pool belongs.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.what;
}

TEST(StoredEncoding, TolerantForms) {
  struct Case {
    const char* what;
    Bytes bytes;
    // Null marks a row whose decoding is meant to fail; the others inspect the decoded player.
    void (*check)(const Player&);
  };
  // A binary read as a sequence gives one unsigned value per byte, and bytes left over are
  // dropped: 0a 02 14 63 63 is a pool of 10, 2 and 20, and c8 in a position is 200. A real array
  // with too many elements is refused, as the error table shows. A cooldown given as a signed
  // integer is widened with its sign, so -1 sets all 128 bits.
  const std::vector<Case> cases = {
      {"xp uint 64", positional({{0, "cf 00 00 00 00 00 00 00 05"}}), [](const Player& p) { EXPECT_EQ(p.xp, 5u); }},
      {"level by uint 8 key", keyed({{"cc 01", from_hex("07")}}), nullptr},
      {"state name", positional({{10, "a7 43 61 73 74 69 6e 67"}}),
       [](const Player& p) { EXPECT_EQ(p.state, State::Casting); }},
      {"state index", positional({{10, "03"}}), [](const Player& p) { EXPECT_EQ(p.state, State::Casting); }},
      {"state bin", positional({{10, "c4 07 43 61 73 74 69 6e 67"}}),
       [](const Player& p) { EXPECT_EQ(p.state, State::Casting); }},
      {"state map", positional({{10, "81 a7 43 61 73 74 69 6e 67 c0"}}),
       [](const Player& p) { EXPECT_EQ(p.state, State::Casting); }},
      {"cd bin", positional({{11, "92 91 94 01 01 c4 10 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 c3 00"}}),
       [](const Player& p) { EXPECT_TRUE(p.spells.list[0].cd == ((engine::u128{1} << 64) | 2)); }},
      {"cd uint 8", positional({{11, "92 91 94 01 01 cc c8 c3 00"}}),
       [](const Player& p) { EXPECT_TRUE(p.spells.list[0].cd == 200); }},
      {"cd int 8 -1", positional({{11, "92 91 94 01 01 d0 ff c3 00"}}),
       [](const Player& p) { EXPECT_TRUE(p.spells.list[0].cd == ~engine::u128{0}); }},
      {"team bin", positional({{8, "c4 01 42"}}), [](const Player& p) { EXPECT_EQ(p.team, "B"); }},
      {"position bin", positional({{9, "c4 03 07 c8 01"}}),
       [](const Player& p) { EXPECT_EQ(p.position, (std::array<int32_t, 2>{7, 200})); }},
      {"pool bin of 5", positional({{4, "c4 05 0a 02 14 63 63"}}),
       [](const Player& p) { EXPECT_EQ(p.health, (Pool{10, 2, 20, 0})); }},
      {"stats bin", positional({{7, "c4 0a 01 02 03 04 05 06 07 08 09 0a"}}),
       [](const Player& p) { EXPECT_EQ(p.stats, (Stats{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})); }},
      {"empty list bin", positional({{11, "92 c4 00 00"}}), [](const Player& p) { EXPECT_TRUE(p.spells.list.empty()); }},
  };
  for (const Case& c : cases) {
    auto result = decode<Player>(c.bytes);
    if (c.check == nullptr) {
      // The one-entry map stops for want of fields only after the key selected `level`.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, "missing field `xp`") << c.what;
      continue;
    }
    ASSERT_TRUE(result) << c.what << ": " << result.error().message;
    c.check(*result);
  }
}

TEST(StoredEncoding, NestingBudgetOfAPlayer) {
  // A keyed Player with an unknown entry holding `depth` nested arrays, then every field.
  auto nested = [](int depth) {
    // 0x8f announces 15 entries: the unknown `z` and the 14 fields.
    Bytes bytes = {0x8f, 0xa1, 'z'};
    // Each 0x91 opens an array of one element; the nil after the loop fills the innermost.
    for (int i = 0; i < depth; ++i) bytes.push_back(0x91);
    bytes.push_back(0xc0);
    Bytes rest = keyed_by_name(fresh_record());
    // Leaves out the header of the inner map, as the 15 above already counts its entries.
    bytes.insert(bytes.end(), rest.begin() + 1, rest.end());
    return bytes;
  };
  // The player's own map is a container too: with 1022 arrays inside it 1023 are open at once and
  // the read succeeds, while one more is refused.
  EXPECT_TRUE(decode<Player>(nested(1022)));
  EXPECT_EQ(error_of(nested(1023)), "depth limit exceeded");
}

TEST(StoredEncoding, ForgedCountsReserveLittle) {
  // A list that announces four billion spells and holds none fails for want of bytes, quickly.
  auto forged = decode<Spellbook>(from_hex("92 dd ff ff ff ff"));
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error().message, "IO error while reading marker: failed to fill whole buffer");
}

}  // namespace
}  // namespace shared::models::player
