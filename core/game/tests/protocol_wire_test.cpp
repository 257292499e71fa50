// The protocol as GamePlugin registers it, on the wire: the component numbers against the rule
// table, the bytes of the protocol's own examples through the registered codecs, a round trip of
// every client event, server event and replicated component, and the messages that are refused.

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/buff/components.hpp"
#include "core/buff/events.hpp"
#include "core/chat/messages.hpp"
#include "core/collisions/collider.hpp"
#include "core/common/attributes.hpp"
#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/game/tests/game_test_support.hpp"
#include "core/item/components.hpp"
#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/monster/events.hpp"
#include "core/network/protocol.hpp"
#include "core/network/wire.hpp"
#include "core/npc/components.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/spell/components.hpp"
#include "core/spell/events.hpp"
#include "core/state/events.hpp"
#include "core/team/events.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core {
namespace {

using engine::Duration;
using engine::Timer;
using engine::TimerMode;
using engine::Vec2;
using engine::wire::Bytes;
using engine::wire::ErrorKind;
using network::Decoded;
using network::EventChannel;
using network::Protocol;
using network::ReplicatedComponent;

// Takes ints so that the tables can mix hex and decimal without casts. Each value is cut to eight
// bits, so keep them between 0 and 255.
Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Takes the left side by value and appends to that copy, so shared pieces such as `one` and `nan`
// can be used in many messages without being changed.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Holds one app for the whole suite, since the tests only read the protocol that its plugins
// registered. Tests look up a codec by kind and name and pass values through it as std::any, so
// one loop can handle many types.
class ProtocolWire : public ::testing::Test {
 protected:
  // Adding the plugins is enough to fill the Protocol resource: the app is never stepped here.
  static void SetUpTestSuite() {
    app_ = std::make_unique<engine::App>();
    testing::add_engine_plugins(*app_);
    app_->add_plugins(testing::shipped_game());
  }
  // Destroys the app when the suite ends, and not during the destruction of static objects at
  // program exit.
  static void TearDownTestSuite() { app_.reset(); }

  // The reference leads into the shared app's world and is valid until the suite is torn down.
  static const Protocol& protocol() { return app_->world().resource<Protocol>(); }

  // Tells codec() which of the protocol's three lists to search.
  enum class Kind { ClientEvent, ServerEvent, Component };

  // The codec registered under a protocol name.
  struct Codec {
    // For a name that is found, codec() sets exactly one of the two pointers, and encode and
    // decode branch on which one it is. Both point into the Protocol resource and own nothing.
    const EventChannel* channel = nullptr;
    const ReplicatedComponent* component = nullptr;

    bool encode(const std::any& value, Bytes& out) const {
      return channel ? channel->encode(value, out) : component->encode(value, out);
    }
    // A channel is given the whole message, but a component reads from a Reader and may stop
    // early. Leftover bytes are turned into an error here, so both kinds refuse them: Dead takes
    // no bytes, so a single 0x00 gives TrailingBytes at position 0.
    Decoded decode(const Bytes& message) const {
      if (channel) return channel->decode(message);
      engine::wire::Reader reader(message);
      Decoded value = component->decode(reader);
      if (value && !reader.at_end()) return engine::wire::Error{ErrorKind::TrailingBytes, reader.position(), {}, {}};
      return value;
    }
  };

  // Returns the first entry with the name. A component registered under several numbers, such as
  // MapMarker, is therefore tested through its lowest number.
  static Codec codec(Kind kind, std::string_view name) {
    Codec found;
    if (kind == Kind::Component) {
      for (const auto& c : protocol().components) {
        if (c.name == name) return Codec{nullptr, &c};
      }
    } else {
      const auto& list = kind == Kind::ClientEvent ? protocol().client_events : protocol().server_events;
      for (const auto& slot : list) {
        if (slot.entry.name == name) return Codec{&slot.entry, nullptr};
      }
    }
    // Records the failure without ending the test, because ASSERT macros cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "nothing registered as " << name;
    return found;
  }

  // Inline, so the static member needs no separate definition outside the class.
  static inline std::unique_ptr<engine::App> app_;
};

// A value of a protocol record and what it reads back as (the same, but for the fields that do
// not travel), comparable without knowing its type.
struct Sample {
  // The reflected type name, which has to equal the registered name because it is the key for
  // finding the codec.
  std::string_view name;
  std::any value;
  std::any read_back;
  // A plain function pointer that remembers the type T the two std::any values hold, so tables and
  // loops can compare them without a template.
  bool (*same)(const std::any&, const std::any&) = nullptr;
};

// For types whose fields all travel: the value is stored twice, as the input and as the expected
// result. T needs operator==, and both arguments of `same` must hold a T.
template <class T>
Sample sample(T value) {
  const std::string_view name = engine::reflect::type_name_of<T>();
  return Sample{name, value, value,
                [](const std::any& a, const std::any& b) { return *std::any_cast<T>(&a) == *std::any_cast<T>(&b); }};
}

// For types with fields that stay behind: builds the plain sample, then replaces only the expected
// result. Health uses it to send an accumulator of 55 and expect 0.
template <class T>
Sample sample(T value, T read_back) {
  Sample s = sample(std::move(value));
  s.read_back = std::move(read_back);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Numbers

TEST_F(ProtocolWire, ComponentNumbersFollowTheRuleTable) {
  // The layer's parent link is component 0; each rule's components are numbered on in group order.
  std::size_t next = network::kLayerComponents;
  // A component that appears in several rules gets a new number each time, so the distinct names
  // are collected apart from the numbers.
  std::set<std::string_view> distinct;
  // The loop uses one index for both lists, so their lengths must agree before it starts.
  ASSERT_EQ(protocol().rules.size(), std::size(network::kReplicationRules));
  for (std::size_t i = 0; i < protocol().rules.size(); ++i) {
    const auto names = network::kReplicationRules[i].components();
    std::vector<std::size_t> expected;
    for (std::string_view name : names) {
      // Looks the component up by its number alone, as `next` runs on across the rules. This ties
      // the numbering to the order of the rule table: moving a name in it shifts the numbers that
      // follow.
      const ReplicatedComponent* component = network::replicated_component(protocol(), next);
      ASSERT_NE(component, nullptr) << name;
      EXPECT_EQ(component->name, name);
      distinct.insert(name);
      // Collects the number just checked, then moves on, so the rule's own list can be compared as
      // a whole after the inner loop.
      expected.push_back(next++);
    }
    EXPECT_EQ(protocol().rules[i].numbers, expected) << "rule " << i + 1;
  }
  EXPECT_EQ(next, 60u);  // 59 registrations after the layer's own
  EXPECT_EQ(protocol().components.size(), 59u);
  // 59 registrations with 50 different names mean that 9 of them repeat a component already
  // numbered in another rule or group.
  EXPECT_EQ(distinct.size(), 50u);
  // 60 is the first number not in use, and looking it up gives null instead of an entry.
  EXPECT_EQ(network::replicated_component(protocol(), 60), nullptr);

  // Landmarks: the first and last, and MapMarker under two numbers with one layout.
  EXPECT_EQ(network::replicated_component(protocol(), 1)->name, "Monster");
  EXPECT_EQ(network::replicated_component(protocol(), 59)->name, "Collider");
  // The index counts from 0, so this is rule 19 in the numbering of the failure message above, and
  // index 25 is rule 26.
  EXPECT_EQ(protocol().rules[18].numbers, (std::vector<std::size_t>{41}));
  EXPECT_EQ(protocol().rules[25].numbers, (std::vector<std::size_t>{58}));
  EXPECT_EQ(network::replicated_component(protocol(), 41)->layout(),
            network::replicated_component(protocol(), 58)->layout());
}

TEST_F(ProtocolWire, ChannelsAndFingerprintAgreeAcrossBuilds) {
  // The channels of events start at 2. The 15 client events take 2 to 16 and the 20 server events
  // take 2 to 21, so 17 and 22 are the first without an event.
  EXPECT_EQ(network::client_channel(protocol(), 2)->name, "SpellSelect");
  EXPECT_EQ(network::client_channel(protocol(), 16)->name, "ChatMessageSend");
  EXPECT_EQ(network::client_channel(protocol(), 17), nullptr);
  EXPECT_EQ(network::server_channel(protocol(), 2)->name, "SpellCastingEvent");
  EXPECT_EQ(network::server_channel(protocol(), 21)->name, "RoundTimeUpdate");
  EXPECT_EQ(network::server_channel(protocol(), 22), nullptr);

  // Builds the game a second time in the same process. The text and the fingerprint must come out
  // equal, so nothing that differs between two builds, such as a memory address, may enter them.
  engine::App other;
  testing::add_engine_plugins(other);
  other.add_plugins(testing::shipped_game());
  EXPECT_EQ(network::protocol_text(other.world().resource<Protocol>()), network::protocol_text(protocol()));
  EXPECT_EQ(network::protocol_fingerprint(other.world().resource<Protocol>()), network::protocol_fingerprint(protocol()));
}

// ---------------------------------------------------------------------------------------------
// The protocol's byte examples

TEST_F(ProtocolWire, ByteExamplesEncodeAndDecode) {
  using common::AttributeType;
  // One row is used in both directions: the sample must encode to these bytes, and these bytes
  // must decode to what the sample reads back as.
  struct Example {
    Kind kind;
    Sample sample;
    Bytes bytes;
  };
  // The marker 0xFD announces an eight-byte integer, lowest byte first: 0x0000018BCFE56800 is
  // 1,700,000,000,000.
  const Bytes ms_1_7e12 = bytes({0xFD, 0x00, 0x68, 0xE5, 0xCF, 0x8B, 0x01, 0x00, 0x00});
  // The marker 0xFE announces sixteen bytes, lowest first. The 1 stands in the ninth of them,
  // which makes it 2^64, the first value that needs more than eight bytes.
  const Bytes two_to_64 = bytes({0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0});
  // Long enough that the length no longer fits one byte: it is written as FB 2C 01, where 0x012C
  // is 300.
  const std::string text_300(300, 'x');
  // The rows sit on the borders of the format. A pool value of 250 is the single byte FA, while
  // 300 takes the marker FB and two bytes. InventorySwap{251, 255} is still two plain bytes, so
  // its fields do not use markers. Types without fields encode to nothing.
  const Example examples[] = {
      // Events
      {Kind::ServerEvent,
       sample(chat::ChatMessageReceive{"", "", engine::u128{1'700'000'000'000}, chat::ChatChannel::Global}),
       bytes({0x00, 0x00}) + ms_1_7e12 + bytes({0x00})},
      {Kind::ServerEvent, sample(chat::ChatMessageReceive{"", "", engine::u128{1} << 64, chat::ChatChannel::Team}),
       bytes({0x00, 0x00}) + two_to_64 + bytes({0x01})},
      {Kind::ClientEvent, sample(player::Melee{}), bytes({})},
      {Kind::ClientEvent, sample(player::Block{}), bytes({})},
      {Kind::ClientEvent, sample(player::MoveDirection{{0.5f, -1.0f}}),
       bytes({0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF})},
      {Kind::ClientEvent, sample(spell::SpellLearnRequest{3, spell::SpellLearnAction::Upgrade}), bytes({0x03, 0x01})},
      {Kind::ClientEvent, sample(player::AttributeUpgradeRequest{AttributeType::Focus}), bytes({0x04})},
      {Kind::ServerEvent, sample(state::GameStateEvent{state::game_state::Live{2, 1}}), bytes({0x03, 0x02, 0x01})},
      {Kind::ServerEvent, sample(state::GameStateEvent{state::game_state::Finished{team::TeamId::B}}),
       bytes({0x04, 0x01})},
      {Kind::ServerEvent, sample(state::RoundStateEvent{state::round_state::Winner{team::TeamId::A}}),
       bytes({0x05, 0x00})},
      {Kind::ServerEvent, sample(state::RoundStateEvent{state::round_state::Pause{}}), bytes({0x07})},
      {Kind::ClientEvent, sample(chat::ChatMessageSend{"", chat::ChatChannel::Global}), bytes({0x00, 0x00})},
      {Kind::ClientEvent, sample(chat::ChatMessageSend{text_300, chat::ChatChannel::Global}),
       bytes({0xFB, 0x2C, 0x01}) + Bytes(text_300.begin(), text_300.end()) + bytes({0x00})},
      {Kind::ServerEvent, sample(buff::BuffExpiredEvent{5, 300}), bytes({0x05, 0xFB, 0x2C, 0x01})},
      {Kind::ClientEvent, sample(chat::ChatMessageSend{"hi", chat::ChatChannel::Team}),
       bytes({0x02, 0x68, 0x69, 0x01})},
      {Kind::ClientEvent, sample(player::InventorySwap{0, 7}), bytes({0x00, 0x07})},
      {Kind::ClientEvent, sample(player::InventorySwap{251, 255}), bytes({0xFB, 0xFF})},
      {Kind::ServerEvent, sample(state::RoundTimeUpdate{0.0f, 1.0f, state::TimerPhase::Hold}),
       bytes({0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x03})},
      // Components
      {Kind::Component, sample(common::Health{{250, 3, 250, 0}}), bytes({0xFA, 0x03, 0xFA})},
      {Kind::Component, sample(common::Health{{250, 3, 300, 0}}), bytes({0xFA, 0x03, 0xFB, 0x2C, 0x01})},
      {Kind::Component, sample(player::Dead{}), bytes({})},
      {Kind::Component, sample(monster::Killed{}), bytes({})},
      {Kind::Component, sample(player::PlayerTeam{team::TeamId::B}), bytes({0x01})},
      {Kind::Component,
       sample(collisions::Collider{collisions::ColliderShape::Circle{5.0f}, 4, 27, false}),
       bytes({0x02, 0x00, 0x00, 0xA0, 0x40, 0x04, 0x1B, 0x00})},
      {Kind::Component, sample(common::Spellbook{}), bytes({0x00, 0x00})},
      {Kind::Component, sample(common::Level{1}), bytes({0x01})},
      {Kind::Component, sample(map::MapMarker{"a"}), bytes({0x01, 0x61})},
  };
  for (const Example& e : examples) {
    // Adds the type name to each failure in this pass, as the checks below are the same for all
    // rows.
    SCOPED_TRACE(std::string(e.sample.name));
    const Codec c = codec(e.kind, e.sample.name);
    Bytes encoded;
    ASSERT_TRUE(c.encode(e.sample.value, encoded));
    EXPECT_EQ(encoded, e.bytes);
    // Decodes the bytes written in the table and not the ones just encoded, so a codec that is
    // wrong in the same way in both directions is still caught.
    Decoded decoded = c.decode(e.bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_TRUE(e.sample.same(*decoded, e.sample.read_back));
  }

  // Any integer form decodes: FB 05 00 is 5.
  Decoded level_up = codec(Kind::ServerEvent, "LevelUp").decode(bytes({0xFB, 0x05, 0x00}));
  // Only decoding is checked for this longer form, because the encoder writes a number as small as
  // 5 in one byte.
  ASSERT_TRUE(level_up.has_value());
  EXPECT_EQ(std::any_cast<player::LevelUp>(*level_up).value, 5u);
}

// A timed spell effect reads back with its TimedSpec but without its running timers; a pool
// without its accumulator.
TEST_F(ProtocolWire, RunTimeFieldsDoNotTravel) {
  // Only the kind and the timed spec, 3 s with an interval of 0.5 s, are expected on the wire. The
  // four fields set next are given values so that any of them would show if it were sent.
  spell::SpellEffect timed{spell::effect_kind::Damage{7}, spell::effect_type::Timed{{3.0f, 0.5f}}};
  timed.timer = *Timer::from_seconds(3.0f, TimerMode::Once);
  timed.interval = *Timer::from_seconds(0.5f, TimerMode::Repeating);
  timed.value = 12;
  timed.applied = true;
  const Codec effects = codec(Kind::Component, "SpellEffects");
  Bytes encoded;
  ASSERT_TRUE(effects.encode(std::any(spell::SpellEffects{{timed}}), encoded));
  // Read in order: one effect, kind 0 (Damage) with amount 7, type 1 (Timed), then 3.0 and 0.5 as
  // four-byte floats, lowest byte first. Twelve bytes leave no room for a timer.
  EXPECT_EQ(encoded, bytes({0x01, 0x00, 0x07, 0x01, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x3F}));
  Decoded back = effects.decode(encoded);
  ASSERT_TRUE(back.has_value());
  const spell::SpellEffect& read = std::any_cast<const spell::SpellEffects&>(*back).value.at(0);
  // Compares with an effect built from the kind and the type alone, so the other fields must be
  // back at their defaults.
  EXPECT_EQ(read, (spell::SpellEffect{timed.kind, timed.ty}));
  // Names the run-time fields one by one, so the check does not depend on which fields operator==
  // looks at.
  EXPECT_FALSE(read.timer || read.interval || read.value || read.applied);

  // The last number is the accumulator. 777 goes in and 0 must come out, because the bytes do not
  // contain it.
  common::Mana mana{{10, 2, 50, 777}};
  Bytes pool;
  ASSERT_TRUE(codec(Kind::Component, "Mana").encode(std::any(mana), pool));
  EXPECT_EQ(std::any_cast<common::Mana>(*codec(Kind::Component, "Mana").decode(pool)).regen_accumulator, 0u);
}

// ---------------------------------------------------------------------------------------------
// Round trips of everything the protocol carries

Timer running_timer(uint64_t millis, TimerMode mode, uint64_t elapsed_millis) {
  // Builds a timer in the middle of its run. Callers may pass more elapsed time than the timer is
  // long, as with 3500 of 3000 ms, so timers past their end are covered too.
  Timer timer(Duration::from_millis(millis), mode);
  timer.tick(Duration::from_millis(elapsed_millis));
  return timer;
}

// Needs one sample for each registered client event: the round trip goes by the registered names
// and fails on one that has no sample here.
std::vector<Sample> client_event_samples() {
  using namespace player;
  // The values are picked to strain the codecs: 70000 does not fit two bytes, the look direction
  // mixes a very large and a very small float, and the chat text has characters of several bytes
  // in UTF-8.
  return {
      sample(SpellSelect{3}),
      sample(SpellSelectByOne{false}),
      sample(spell::SpellLearnRequest{70000, spell::SpellLearnAction::Reset}),
      sample(StateChange{PlayerState::Meditating}),
      sample(MoveDirection{{0.25f, -0.75f}}),
      sample(DashDirection{{-1.0f, 0.0f}}),
      sample(LookDirection{{3e7f, -1e-7f}}),
      sample(InventoryUse{7}),
      sample(InventorySwap{1, 255}),
      sample(Melee{}),
      sample(Ability{200}),
      sample(AbilitySwap{0, 3}),
      sample(Block{}),
      sample(AttributeUpgradeRequest{common::AttributeType::Constitution}),
      sample(chat::ChatMessageSend{"gg — nächste Runde 🎮", chat::ChatChannel::Team}),
  };
}

// Shared by the Spellbook component and the SpellLearnResponse event, so the same nested list is
// tested in both places.
common::Spellbook spellbook() {
  common::Spellbook book;
  book.list.push_back({4, 2, running_timer(1500, TimerMode::Once, 400), true});
  // Ticked for 300 ms with a length of 250 ms, so this repeating timer has passed its end once,
  // while the one above is still in its first run.
  book.list.push_back({70000, 1, running_timer(250, TimerMode::Repeating, 300), false});
  book.selected = 1;
  return book;
}

// Used for the Transform component and inside both kill events. The three parts of the translation
// differ, so a codec that mixed up the axes would be noticed.
engine::Transform transform() {
  return engine::Transform{{-120.5f, 3000.25f, 2.0f}, engine::Quat::from_rotation_z(0.75f), {1.0f, 1.5f, 1.0f}};
}

std::vector<Sample> server_event_samples() {
  using common::Stat;
  // Many numbers lie where the integer form changes: 251 no longer fits the one-byte form, 65536
  // needs more than two bytes and 4294967296 more than four, while UINT64_MAX is the largest that
  // fits eight.
  return {
      sample(spell::SpellCastingEvent{1, 70000, {10.0f, -20.0f}}),
      sample(spell::SpellMovingEvent{UINT64_MAX, 2, {0.0f, 1.0f}}),
      sample(spell::SpellCollisionEvent{9, "Fireball", {1.0f, 2.0f}, 3.14f, 500,
                                        spell::effect_kind::Debuff{Stat{common::stat::Evasion{12}}}}),
      sample(spell::MeleeCollisionEvent{3, {4.0f, 5.0f}, -1.5f, true, 65536}),
      sample(common::MeleeSwingEvent{4294967296, {6.0f, 7.0f}}),
      sample(spell::SpellLearnResponse{true, "Learned Fireball", spellbook(), 3}),
      sample(buff::BuffPickupEvent{11, 2, 1700000000123, {8.0f, 9.0f}}),
      sample(buff::BuffExpiredEvent{1700000000123, 251}),
      sample(player::AttributeUpgradeResponse{false, "No points", {1, 2, 3, 4, 5, 6, 7, 8}, 0}),
      sample(player::LevelUp{1700000000123}),
      sample(map::MapChangeEvent{42, "forest", "The Forest", "5-10", {1.0f, 2.0f}, {-3.0f, 4.0f}}),
      sample(team::TeamStatusEvent{42, "76561198000000000", "Ana", 7, {{250, 300}}, {{10, 80}}, {{99, 100}}}),
      sample(team::TeamRemovePlayer{42}),
      sample(chat::ChatMessageReceive{"Ana", "hello", engine::u128{1'700'000'000'000}, chat::ChatChannel::Global}),
      sample(common::PlayerKillEvent{"Ana", "Bo", transform(), common::Angle{1.25f}}),
      sample(monster::MonsterKillEvent{transform(), -2.0f, "Wolf"}),
      sample(state::RespawnTimerUpdate{4.5f}),
      sample(state::GameStateEvent{state::game_state::Live{1, 4294967295}}),
      sample(state::RoundStateEvent{state::round_state::Hunt{}}),
      sample(state::RoundTimeUpdate{12.5f, 120.0f, state::TimerPhase::Finished}),
  };
}

// Puts at least one element into each of the map's lists, because an empty list would send only
// its length and leave the codec of its elements untested.
map::Map full_map() {
  map::Map m;
  m.name = "forest.tmx";
  m.lvl_range = "5-10";
  m.title = "The Forest";
  m.width = 1200.0f;
  m.height = 800.0f;
  m.min_x = -600.0f;
  m.min_y = -400.0f;
  m.color = map::color_space::Oklcha{0.7f, 0.1f, 140.0f, 1.0f};
  // One obstacle of each of two shapes, so that the tag and the different fields behind it are
  // both exercised.
  m.obstacles = {{map::ObstacleShape::Rectangle{{10.0f, 20.0f}}, {1.0f, 2.0f}},
                 {map::ObstacleShape::Capsule2d{{5.0f, 7.0f}}, {-1.0f, -2.0f}}};
  m.portals = {{"cave", {1.0f, 1.0f}, {20.0f, 40.0f}, {3.0f, 3.0f}}};
  m.npcs = {{1, {5.0f, 5.0f}}};
  m.spawns = {{0, {6.0f, 6.0f}}, {1, {7.0f, 7.0f}}};
  // The largest 32-bit number as the id, to show that it survives the trip without being cut.
  m.monsters = {{4294967295u, {8.0f, 8.0f}}};
  m.buffs = {{2, {9.0f, 9.0f}}};
  m.revive = {{1, {10.0f, 10.0f}, {50.0f, 50.0f}}};
  // A list inside a list: one chest with its own position, holding one entry with another
  // position.
  m.chests = {{{11.0f, 11.0f}, {{3, {12.0f, 12.0f}}}}};
  m.items = {{5, {13.0f, 13.0f}}};
  return m;
}

std::vector<Sample> component_samples() {
  using common::Stat;
  // Carries two effects of different kinds and a timer 2.5 s into its 10 s, so the tags, the
  // nested list and the running time are tested together.
  buff::ActiveBuff active{3, {{buff::buff_effect_kind::Buff{Stat{common::stat::Speed{40}}}},
                              {buff::buff_effect_kind::Regeneration{common::PoolKind::Stamina}}},
                          running_timer(10000, TimerMode::Once, 2500), true};
  spell::SpellEffect effect{spell::effect_kind::Regeneration{common::PoolKind::Mana}, spell::effect_type::Instant{}};
  // Used without a separate expected value, so whatever operator== compares has to come back, the
  // cooldown and the stuck time included. The index 1 points at the second and last node.
  monster::MonsterPath path;
  path.path = {{1.0f, 2.0f}, {3.0f, 4.0f}};
  path.current_target_idx = 1;
  path.path_cooldown = running_timer(500, TimerMode::Once, 100);
  path.last_position = {0.5f, 0.5f};
  path.stuck_time = 0.125f;
  // The accumulator, 55 here, does not travel. The copy made next has it set to 0 and is what the
  // decoded value is compared with.
  common::Health health{{90, 2, 120, 55}};
  common::Health health_read = health;
  health_read.regen_accumulator = 0;
  // Handled like health: an accumulator of 3 is sent and 0 is expected back.
  common::Stamina stamina{{7, 1, 300, 3}};
  common::Stamina stamina_read = stamina;
  stamina_read.regen_accumulator = 0;
  // One sample for each of the 50 distinct component names. A component with several numbers needs
  // only one, as samples are found by name.
  return {
      sample(monster::Monster{10001}),
      sample(monster::MonsterName{"Wolf"}),
      sample(monster::MonsterSize{{20.0f, 15.0f}}),
      sample(transform()),
      sample(health, health_read),
      sample(common::Angle{-3.0f}),
      sample(monster::MonsterState::Casting),
      sample(path),
      sample(monster::Killed{}),
      sample(spell::Spell{77}),
      sample(spell::SpellDefId{65535}),
      sample(spell::SpellState::Collided),
      sample(spell::SpellCaster{42, engine::Entity{12, 3}, spell::SpellCasterType::Reserved3}),
      sample(spell::SpellEffects{{effect, spell::SpellEffect{spell::effect_kind::Control{},
                                                              spell::effect_type::Timed{{2.0f, 0.0f}}}}}),
      sample(spell::SpellDuration{running_timer(3000, TimerMode::Once, 3500)}),
      sample(spell::SpellCastTimer{running_timer(800, TimerMode::Once, 200), 12.5f}),
      sample(spell::SpellRange{100.0f, 450.0f}),
      sample(spell::SpellRadius{32.0f}),
      sample(buff::Buff{5}),
      sample(buff::BuffDefId{2}),
      sample(buff::BuffState::PickedUp),
      sample(buff::BuffRadius{12.0f}),
      sample(buff::ActiveBuffs{{active}}),
      sample(buff::BuffName{"Haste"}),
      sample(item::Item{9}),
      sample(item::ItemDropStart{{1.0f, 1.0f}}),
      sample(item::ItemDropEnd{{2.0f, -2.0f}}),
      sample(player::Player{1700000000123}),
      sample(player::PlayerName{"Ana"}),
      sample(player::PlayerXP{123456}),
      sample(player::PlayerEmail{"76561198000000000@steam"}),
      sample(player::PlayerTeam{team::TeamId::B}),
      sample(player::Dead{}),
      sample(spellbook()),
      sample(player::AttributePoints{5}),
      sample(player::SkillPoints{2}),
      sample(map::MapMarker{"forest.tmx"}),
      sample(common::Level{30}),
      sample(common::Mana{{0, 0, 0, 0}}),
      sample(stamina, stamina_read),
      sample(common::Attributes{20, 21, 22, 23, 24, 25, 26, 27}),
      sample(common::Stats{1, 2, 3, 4, 5, 6, 7, 8, 9, 300}),
      sample(common::Inventory{{{1, 3}, {4, 0}}, 1000000}),
      sample(player::PlayerState::Paralized),
      sample(npc::Npc{3}),
      sample(npc::NpcName{"Smith"}),
      sample(npc::NpcAngle{0.0f}),
      sample(npc::NpcState::Walking),
      sample(full_map()),
      sample(collisions::Collider{collisions::ColliderShape::Capsule{20.0f, 15.0f}, 1, 27, true}),
  };
}

// Goes through the registered names, not the samples, so a type newly added to the protocol fails
// until it gets a sample. Each one is encoded, decoded, compared, encoded again and then cut short
// at each length.
void expect_round_trips(const std::vector<std::string_view>& registered, const std::vector<Sample>& samples,
                        auto&& codec_of) {
  // Points into the caller's list, which lives until this call ends. If two samples had the same
  // name, emplace would keep the first.
  std::map<std::string_view, const Sample*> by_name;
  for (const Sample& s : samples) by_name.emplace(s.name, &s);
  for (std::string_view name : registered) {
    SCOPED_TRACE(std::string(name));
    auto it = by_name.find(name);
    // A failed ASSERT returns from this helper, so the names after it are not checked in that run.
    ASSERT_NE(it, by_name.end()) << "no sample for " << name;
    const Sample& s = *it->second;
    const auto c = codec_of(name);
    Bytes encoded;
    ASSERT_TRUE(c.encode(s.value, encoded));
    Decoded decoded = c.decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_TRUE(s.same(*decoded, s.read_back));
    // Encoding the decoded value again must give the same bytes. This also catches a difference in
    // a field that is sent but that operator== does not compare.
    Bytes again;
    ASSERT_TRUE(c.encode(*decoded, again));
    EXPECT_EQ(again, encoded);
    // Every prefix of the message is refused.
    for (std::size_t cut = 0; cut < encoded.size(); ++cut) {
      EXPECT_FALSE(c.decode(Bytes(encoded.begin(), encoded.begin() + cut)).has_value()) << cut;
    }
  }
}

TEST_F(ProtocolWire, EveryClientAndServerEventRoundTrips) {
  std::vector<std::string_view> client;
  for (const auto& slot : protocol().client_events) client.push_back(slot.entry.name);
  // A fixed count, so adding or removing an event shows up here even before the samples are
  // compared.
  EXPECT_EQ(client.size(), 15u);
  // The lambda needs no capture because codec() and the app it reads are static.
  expect_round_trips(client, client_event_samples(), [](std::string_view n) { return codec(Kind::ClientEvent, n); });

  std::vector<std::string_view> server;
  for (const auto& slot : protocol().server_events) server.push_back(slot.entry.name);
  EXPECT_EQ(server.size(), 20u);
  expect_round_trips(server, server_event_samples(), [](std::string_view n) { return codec(Kind::ServerEvent, n); });
}

TEST_F(ProtocolWire, EveryReplicatedComponentRoundTrips) {
  std::vector<std::string_view> names;
  std::set<std::string_view> seen;
  for (const auto& c : protocol().components) {
    // insert tells whether the name is new, so repeats are dropped while the order of registration
    // is kept: 59 entries become 50 names.
    if (seen.insert(c.name).second) names.push_back(c.name);
  }
  EXPECT_EQ(names.size(), 50u);
  expect_round_trips(names, component_samples(), [](std::string_view n) { return codec(Kind::Component, n); });
}

// ---------------------------------------------------------------------------------------------
// Refused messages

TEST_F(ProtocolWire, MalformedMessagesAreRefused) {
  struct Case {
    Kind kind;
    std::string_view name;
    Bytes message;
    // The exact reason expected, so a message refused for some other cause does not count as a
    // pass.
    ErrorKind error;
  };
  // 0x7FC00000 with the lowest byte first, a float that is not a number.
  const Bytes nan = bytes({0x00, 0x00, 0xC0, 0x7F});
  // 1.0 as a float, 0x3F800000 with the lowest byte first. It serves as a valid filler in front of
  // the part that is wrong.
  const Bytes one = bytes({0x00, 0x00, 0x80, 0x3F});
  // Each row breaks one rule and keeps what comes before it valid, since decoding stops at the
  // first error. PlayerTeam 0x02 is one past B, which is 1. FD with 2^32 is a well-formed integer
  // but too big for a 32-bit field, hence OutOfRange. As a text length the same number is
  // accepted, and it is the missing text that gives UnexpectedEnd. C3 28 fails as UTF-8 because C3
  // needs a continuation byte after it.
  const Case cases[] = {
      {Kind::ClientEvent, "SpellSelectByOne", bytes({0x02}), ErrorKind::InvalidBool},
      {Kind::ClientEvent, "StateChange", bytes({0x07}), ErrorKind::InvalidValue},
      {Kind::ClientEvent, "AttributeUpgradeRequest", bytes({0x08}), ErrorKind::InvalidValue},
      {Kind::ClientEvent, "SpellLearnRequest", bytes({0x01, 0x03}), ErrorKind::InvalidValue},
      {Kind::ClientEvent, "SpellLearnRequest", bytes({0xFD, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x00}), ErrorKind::OutOfRange},
      {Kind::ClientEvent, "MoveDirection", bytes({0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80}), ErrorKind::UnexpectedEnd},
      {Kind::ClientEvent, "MoveDirection", nan + one, ErrorKind::NonFinite},
      {Kind::ClientEvent, "LookDirection", one + bytes({0x00, 0x00, 0x80, 0xFF}), ErrorKind::NonFinite},  // -inf
      {Kind::ClientEvent, "Melee", bytes({0x00}), ErrorKind::TrailingBytes},
      {Kind::ClientEvent, "ChatMessageSend", bytes({0x02, 0xC3, 0x28, 0x00}), ErrorKind::InvalidUtf8},
      {Kind::ClientEvent, "ChatMessageSend", bytes({0xFD, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x68, 0x00}),
       ErrorKind::UnexpectedEnd},  // a forged length of 2^32
      {Kind::ClientEvent, "ChatMessageSend", bytes({0x01, 0x68, 0x02}), ErrorKind::InvalidValue},
      {Kind::ServerEvent, "LevelUp", bytes({0xFE, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       ErrorKind::OutOfRange},
      {Kind::ServerEvent, "TeamRemovePlayer", bytes({0xFF}), ErrorKind::InvalidValue},
      {Kind::ServerEvent, "BuffExpiredEvent", bytes({0x05, 0xFD, 0, 0, 0, 0, 0x01, 0, 0, 0}), ErrorKind::OutOfRange},
      {Kind::ServerEvent, "SpellCastingEvent", bytes({0x01, 0x02, 0x00, 0x00}), ErrorKind::UnexpectedEnd},
      {Kind::ServerEvent, "GameStateEvent", bytes({0x05}), ErrorKind::InvalidValue},
      {Kind::ServerEvent, "GameStateEvent", bytes({0x04, 0x02}), ErrorKind::InvalidValue},
      {Kind::ServerEvent, "RoundStateEvent", bytes({0x08}), ErrorKind::InvalidValue},
      {Kind::ServerEvent, "RoundTimeUpdate", one + one + bytes({0x06}), ErrorKind::InvalidValue},
      {Kind::ServerEvent, "ChatMessageReceive", bytes({0x00, 0x00, 0x00, 0x02}), ErrorKind::InvalidValue},
      {Kind::ServerEvent, "ChatMessageReceive", bytes({0x00, 0x00, 0xFF, 0x00}), ErrorKind::InvalidValue},
      {Kind::ServerEvent, "SpellCollisionEvent",
       bytes({0x01, 0x00}) + one + one + one + bytes({0x01, 0x01, 0x0A, 0x05}), ErrorKind::InvalidValue},  // Stat 10
      {Kind::Component, "PlayerTeam", bytes({0x02}), ErrorKind::InvalidValue},
      {Kind::Component, "PlayerState", bytes({0x07}), ErrorKind::InvalidValue},
      {Kind::Component, "MonsterState", bytes({0x04}), ErrorKind::InvalidValue},
      {Kind::Component, "SpellState", bytes({0x04}), ErrorKind::InvalidValue},
      {Kind::Component, "BuffState", bytes({0x02}), ErrorKind::InvalidValue},
      {Kind::Component, "NpcState", bytes({0x03}), ErrorKind::InvalidValue},
      {Kind::Component, "SpellCaster", bytes({0x01, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), ErrorKind::InvalidEntity},
      {Kind::Component, "SpellCaster", bytes({0x01, 0xFD, 1, 0, 0, 0, 1, 0, 0, 0, 0x04}), ErrorKind::InvalidValue},
      {Kind::Component, "Collider", bytes({0x03, 0x00, 0x00, 0x00}), ErrorKind::InvalidValue},
      {Kind::Component, "Collider", bytes({0x02}) + one + bytes({0x04, 0x1B, 0x02}), ErrorKind::InvalidBool},
      {Kind::Component, "Dead", bytes({0x00}), ErrorKind::TrailingBytes},
      {Kind::Component, "Spellbook", bytes({0x00, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}),
       ErrorKind::OutOfRange},
      {Kind::Component, "Inventory", bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}),
       ErrorKind::UnexpectedEnd},
      // A map whose colour names an eleventh colour space.
      {Kind::Component, "Map", bytes({0x00, 0x00, 0x00}) + one + one + one + one + bytes({0x0A}),
       ErrorKind::InvalidValue},
  };
  for (const Case& c : cases) {
    Decoded decoded = codec(c.kind, c.name).decode(c.message);
    // The error can be read only when decoding failed, so a message that is accepted ends the test
    // here, with its name.
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded.error().kind, c.error) << c.name << ": " << decoded.error().message();
  }
}

}  // namespace
}  // namespace mechanics_core
