/*
 * Pins the protocol's tables of client events, server events and replication rules to expected
 * names, counts and order. An event's channel follows from its index in its table, so inserting or
 * moving an entry renumbers those after it, and these tests make such a change visible. Two
 * helpers pick out one feature's events and check the order of features; the last test covers
 * which clients a send mode reaches.
 */
#include "core/network/protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "core/network/replication.hpp"

namespace mechanics_core::network {
namespace {

using Names = std::vector<std::string_view>;

// Keeps the table's order, so comparing the result with a list checks the sequence as well as the
// names.
template <std::size_t N>
Names names_of(const EventRegistration (&events)[N], Feature feature) {
  Names names;
  for (const auto& e : events) {
    if (e.feature == feature) names.push_back(e.name);
  }
  return names;
}

// Equal neighbours pass, so a feature may own many entries, but they have to stand together: a
// feature that comes back after a later one fails the check.
template <std::size_t N>
bool in_plugin_order(const EventRegistration (&events)[N]) {
  return std::is_sorted(std::begin(events), std::end(events),
                        [](const auto& a, const auto& b) { return a.feature < b.feature; });
}

// A channel is the index plus the layer's two: index 0 gives 2, index 14 gives 16. Both directions
// count from 2 separately, so the same number can stand for a client event and a server event.
TEST(Protocol, ChannelsCountOnFromTheLayersOwn) {
  EXPECT_EQ(kClientEvents[0].name, "SpellSelect");
  EXPECT_EQ(channel_of(0), 2u);
  EXPECT_EQ(std::size(kClientEvents), 15u);
  EXPECT_EQ(kClientEvents[14].name, "ChatMessageSend");
  EXPECT_EQ(channel_of(14), 16u);
  EXPECT_EQ(kServerEvents[0].name, "SpellCastingEvent");
  EXPECT_EQ(std::size(kServerEvents), 20u);
  EXPECT_EQ(kServerEvents[19].name, "RoundTimeUpdate");
  EXPECT_EQ(channel_of(19), 21u);
  // 17 client and 22 server channels in all, far from the one-byte limit.
  EXPECT_LE(channel_of(std::size(kServerEvents)), kMaxChannels);
}

TEST(Protocol, EachPluginRegistersInGamePluginOrder) {
  EXPECT_TRUE(in_plugin_order(kClientEvents));
  EXPECT_TRUE(in_plugin_order(kServerEvents));
  EXPECT_TRUE(std::is_sorted(std::begin(kReplicationRules), std::end(kReplicationRules),
                             [](const auto& a, const auto& b) { return a.feature < b.feature; }));
  // InventoryUse and InventorySwap belong to the player feature, so the inventory feature has no
  // client events of its own.
  EXPECT_TRUE(names_of(kClientEvents, Feature::Inventory).empty());
}

// The player plugin's own tables: client events with their delivery, then its two server events.
TEST(Protocol, PlayerPluginRegistrationsMatchThePlayerFeature) {
  EXPECT_EQ(names_of(kClientEvents, Feature::Player),
            (Names{"StateChange", "MoveDirection", "DashDirection", "LookDirection", "InventoryUse", "InventorySwap",
                   "Melee", "Ability", "AbilitySwap", "Block", "AttributeUpgradeRequest"}));
  Names ordered;
  // Of the eleven player events, just these two are reliable and ordered; moving another one to
  // that delivery fails the comparison.
  for (const auto& e : kClientEvents) {
    if (e.feature == Feature::Player && e.delivery == Delivery::ReliableOrdered) ordered.push_back(e.name);
  }
  EXPECT_EQ(ordered, (Names{"StateChange", "AttributeUpgradeRequest"}));
  EXPECT_EQ(names_of(kServerEvents, Feature::Player), (Names{"AttributeUpgradeResponse", "LevelUp"}));
}

TEST(Protocol, MatchAndTeamEventsMatchTheirPlugins) {
  EXPECT_EQ(names_of(kServerEvents, Feature::MatchState),
            (Names{"PlayerKillEvent", "MonsterKillEvent", "RespawnTimerUpdate", "GameStateEvent", "RoundStateEvent",
                   "RoundTimeUpdate"}));
  EXPECT_EQ(names_of(kServerEvents, Feature::Team), (Names{"TeamStatusEvent", "TeamRemovePlayer"}));
  // This runs over the whole server table, not just the two features above.
  EXPECT_TRUE(std::all_of(std::begin(kServerEvents), std::end(kServerEvents),
                          [](const auto& e) { return e.delivery == Delivery::ReliableOrdered; }));
}

// Counts rules and component names separately, because a name may appear in more than one rule.
// The 20 single rules name 19 components, as MapMarker has two; the other 31 of the 50 distinct
// names come from groups alone.
TEST(Protocol, ReplicationRulesCoverFiftyComponents) {
  std::size_t singles = 0;
  std::size_t groups = 0;
  std::set<std::string_view> distinct;
  std::set<std::string_view> single_components;
  for (const auto& rule : kReplicationRules) {
    const auto components = rule.components();
    // Asserted rather than expected, since components[0] is read below and needs at least one
    // element.
    ASSERT_FALSE(components.empty());
    // A rule is a group exactly when it has more than one component.
    EXPECT_EQ(rule.kind == RuleKind::Group, components.size() > 1);
    (rule.kind == RuleKind::Group ? groups : singles) += 1;
    distinct.insert(components.begin(), components.end());
    if (rule.kind == RuleKind::Single) single_components.insert(components[0]);
  }
  EXPECT_EQ(std::size(kReplicationRules), 27u);
  EXPECT_EQ(singles, 20u);
  EXPECT_EQ(single_components.size(), 19u);
  EXPECT_EQ(groups, 7u);
  EXPECT_EQ(distinct.size(), 50u);
  // The same component twice: once by the player feature, once by the map feature.
  EXPECT_EQ(kReplicationRules[18].components()[0], "MapMarker");
  EXPECT_EQ(kReplicationRules[25].components()[0], "MapMarker");
}

// Compares whole lists, so the order of the rules and of the components inside a group both count.
// MapMarker appears once here because the map feature's rule for it is filtered out.
TEST(Protocol, PlayerRulesMatchThePlayerFeature) {
  std::vector<Names> player_rules;
  for (const auto& rule : kReplicationRules) {
    if (rule.feature == Feature::Player) player_rules.emplace_back(rule.components().begin(), rule.components().end());
  }
  EXPECT_EQ(player_rules, (std::vector<Names>{
                              {"Player", "PlayerName", "PlayerXP", "PlayerEmail", "PlayerTeam"},
                              {"Dead"},
                              {"Spellbook"},
                              {"AttributePoints"},
                              {"SkillPoints"},
                              {"MapMarker"},
                              {"Level", "Transform", "Health", "Mana", "Angle", "Stamina", "Attributes", "Stats",
                               "Inventory", "PlayerState"},
                          }));
}

// Checks each mode against a client it should reach and, where it excludes someone, one it should
// not. Broadcast-except 7 skips client 7 but still reaches 8.
TEST(SendMode, WhoACopyReaches) {
  EXPECT_TRUE(SendMode::broadcast().reaches(7));
  EXPECT_TRUE(SendMode::direct(7).reaches(7));
  EXPECT_FALSE(SendMode::direct(7).reaches(8));
  EXPECT_FALSE(SendMode::direct(kServerClientId).reaches(kServerClientId));  // addressed to the server itself
  EXPECT_FALSE(SendMode::broadcast_except(7).reaches(7));
  EXPECT_TRUE(SendMode::broadcast_except(7).reaches(8));
}

}  // namespace
}  // namespace mechanics_core::network
