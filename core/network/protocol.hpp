#pragma once
// The game protocol as registered: client events, server events and replication rules, in the
// one order both programs use. An event's channel number is its position in its direction's list
// plus 2 (the replication layer keeps channels 0 and 1 of each direction for itself), so a client
// and a server only understand each other when they register exactly this.
//
// Each feature plugin registers its own part, in the order GamePlugin builds the plugins; the
// App-side registration is checked against these tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/network/replication.hpp"

namespace mechanics_core::network {

// The feature plugins, in the order GamePlugin adds them.
enum class Feature : uint8_t {
  Monster,
  Spell,
  Buff,
  Item,
  Player,
  Inventory,
  Npc,
  Map,
  Collision,
  Team,
  Chat,
  MatchState,
};

// The replication layer's own channels in each direction: 0 reliable ordered, 1 unreliable.
inline constexpr std::size_t kLayerChannels = 2;
// A channel number is one byte.
inline constexpr std::size_t kMaxChannels = 255;

struct EventRegistration {
  std::string_view name;
  Delivery delivery;
  Feature feature;
};

inline constexpr EventRegistration kClientEvents[] = {
    {"SpellSelect", Delivery::Unreliable, Feature::Spell},
    {"SpellSelectByOne", Delivery::Unreliable, Feature::Spell},
    {"SpellLearnRequest", Delivery::ReliableOrdered, Feature::Spell},
    {"StateChange", Delivery::ReliableOrdered, Feature::Player},
    {"MoveDirection", Delivery::Unreliable, Feature::Player},
    {"DashDirection", Delivery::Unreliable, Feature::Player},
    {"LookDirection", Delivery::Unreliable, Feature::Player},
    {"InventoryUse", Delivery::Unreliable, Feature::Player},
    {"InventorySwap", Delivery::Unreliable, Feature::Player},
    {"Melee", Delivery::Unreliable, Feature::Player},
    {"Ability", Delivery::Unreliable, Feature::Player},
    {"AbilitySwap", Delivery::Unreliable, Feature::Player},
    {"Block", Delivery::Unreliable, Feature::Player},
    {"AttributeUpgradeRequest", Delivery::ReliableOrdered, Feature::Player},
    {"ChatMessageSend", Delivery::ReliableOrdered, Feature::Chat},
};

// Every server event travels reliably and in order.
inline constexpr EventRegistration kServerEvents[] = {
    {"SpellCastingEvent", Delivery::ReliableOrdered, Feature::Spell},
    {"SpellMovingEvent", Delivery::ReliableOrdered, Feature::Spell},
    {"SpellCollisionEvent", Delivery::ReliableOrdered, Feature::Spell},
    {"MeleeCollisionEvent", Delivery::ReliableOrdered, Feature::Spell},
    {"MeleeSwingEvent", Delivery::ReliableOrdered, Feature::Spell},
    {"SpellLearnResponse", Delivery::ReliableOrdered, Feature::Spell},
    {"BuffPickupEvent", Delivery::ReliableOrdered, Feature::Buff},
    {"BuffExpiredEvent", Delivery::ReliableOrdered, Feature::Buff},
    {"AttributeUpgradeResponse", Delivery::ReliableOrdered, Feature::Player},
    {"LevelUp", Delivery::ReliableOrdered, Feature::Player},
    {"MapChangeEvent", Delivery::ReliableOrdered, Feature::Map},
    {"TeamStatusEvent", Delivery::ReliableOrdered, Feature::Team},
    {"TeamRemovePlayer", Delivery::ReliableOrdered, Feature::Team},
    {"ChatMessageReceive", Delivery::ReliableOrdered, Feature::Chat},
    {"PlayerKillEvent", Delivery::ReliableOrdered, Feature::MatchState},
    {"MonsterKillEvent", Delivery::ReliableOrdered, Feature::MatchState},
    {"RespawnTimerUpdate", Delivery::ReliableOrdered, Feature::MatchState},
    {"GameStateEvent", Delivery::ReliableOrdered, Feature::MatchState},
    {"RoundStateEvent", Delivery::ReliableOrdered, Feature::MatchState},
    {"RoundTimeUpdate", Delivery::ReliableOrdered, Feature::MatchState},
};

// The channel of the event at `position` of its direction's list.
constexpr std::size_t channel_of(std::size_t position) { return position + kLayerChannels; }

// A single rule sends its component whenever a replicated entity has it; a group rule sends its
// components together, only for a replicated entity that has all of them. A component that a
// rule already sends for an entity is not sent twice.
enum class RuleKind : uint8_t { Single, Group };

struct ReplicationRule {
  static constexpr std::size_t kMaxComponents = 10;

  RuleKind kind;
  std::array<std::string_view, kMaxComponents> component_slots;
  Feature feature;

  constexpr std::span<const std::string_view> components() const {
    std::size_t n = 0;
    while (n < kMaxComponents && !component_slots[n].empty()) ++n;
    return std::span(component_slots).first(n);
  }
};

// The layer registers one rule of its own, the parent link of child entities, before these.
inline constexpr ReplicationRule kReplicationRules[] = {
    {RuleKind::Group,
     {"Monster", "MonsterName", "MonsterSize", "Transform", "Health", "Angle", "MonsterState"},
     Feature::Monster},
    {RuleKind::Single, {"MonsterPath"}, Feature::Monster},
    {RuleKind::Single, {"Killed"}, Feature::Monster},
    {RuleKind::Group, {"Spell", "SpellDefId", "Transform", "SpellState", "SpellCaster", "Angle"}, Feature::Spell},
    {RuleKind::Single, {"SpellEffects"}, Feature::Spell},
    {RuleKind::Single, {"SpellDuration"}, Feature::Spell},
    {RuleKind::Single, {"SpellCastTimer"}, Feature::Spell},
    {RuleKind::Single, {"SpellRange"}, Feature::Spell},
    {RuleKind::Single, {"SpellRadius"}, Feature::Spell},
    {RuleKind::Group, {"Buff", "BuffDefId", "Transform", "BuffState", "BuffRadius"}, Feature::Buff},
    {RuleKind::Single, {"ActiveBuffs"}, Feature::Buff},
    {RuleKind::Single, {"BuffName"}, Feature::Buff},
    {RuleKind::Group, {"Item", "Transform", "ItemDropStart", "ItemDropEnd"}, Feature::Item},
    {RuleKind::Group, {"Player", "PlayerName", "PlayerXP", "PlayerEmail", "PlayerTeam"}, Feature::Player},
    {RuleKind::Single, {"Dead"}, Feature::Player},
    {RuleKind::Single, {"Spellbook"}, Feature::Player},
    {RuleKind::Single, {"AttributePoints"}, Feature::Player},
    {RuleKind::Single, {"SkillPoints"}, Feature::Player},
    {RuleKind::Single, {"MapMarker"}, Feature::Player},
    {RuleKind::Group,
     {"Level", "Transform", "Health", "Mana", "Angle", "Stamina", "Attributes", "Stats", "Inventory", "PlayerState"},
     Feature::Player},
    {RuleKind::Group, {"Npc", "Transform"}, Feature::Npc},
    {RuleKind::Single, {"NpcName"}, Feature::Npc},
    {RuleKind::Single, {"NpcAngle"}, Feature::Npc},
    {RuleKind::Single, {"NpcState"}, Feature::Npc},
    {RuleKind::Single, {"Map"}, Feature::Map},
    {RuleKind::Single, {"MapMarker"}, Feature::Map},  // a second rule for it: it takes a number, sends nothing more
    {RuleKind::Single, {"Collider"}, Feature::Collision},
};

}  // namespace mechanics_core::network
