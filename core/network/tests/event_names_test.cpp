// The event types of the match core carry the names the protocol registers them under.

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "core/common/combat.hpp"
#include "core/network/protocol.hpp"
#include "core/player/events.hpp"
#include "core/state/events.hpp"
#include "core/team/events.hpp"

namespace mechanics_core::network {
namespace {

// Takes the table by reference so its length N is deduced; returns a pointer into the table, or
// null when no name matches. With duplicate names only the first entry is seen.
template <std::size_t N>
const EventRegistration* find(const EventRegistration (&events)[N], std::string_view name) {
  auto it = std::find_if(std::begin(events), std::end(events), [&](const auto& e) { return e.name == name; });
  return it == std::end(events) ? nullptr : &*it;
}

// The comma fold runs one lambda per event type, in the order listed.
template <class... Events>
void expect_client_events(Feature feature) {
  (
      [&] {
        const auto* entry = find(kClientEvents, engine::reflect::type_name_of<Events>());
        // ASSERT_NE returns from the enclosing function, here just the lambda: a missing name
        // skips the dereference below, yet the remaining types are still checked.
        ASSERT_NE(entry, nullptr) << engine::reflect::type_name_of<Events>();
        EXPECT_EQ(entry->feature, feature);
      }(),
      ...);
}

// Same check against kServerEvents, so a type registered only as a client event fails here.
template <class... Events>
void expect_server_events(Feature feature) {
  (
      [&] {
        const auto* entry = find(kServerEvents, engine::reflect::type_name_of<Events>());
        ASSERT_NE(entry, nullptr) << engine::reflect::type_name_of<Events>();
        EXPECT_EQ(entry->feature, feature);
      }(),
      ...);
}

// Looks up from type to table only: a table entry whose type is not listed here goes unnoticed.
TEST(Protocol, EventTypesCarryTheirRegisteredNames) {
  using namespace player;
  expect_client_events<StateChange, MoveDirection, DashDirection, LookDirection, InventoryUse, InventorySwap, Melee,
                       Ability, AbilitySwap, Block, AttributeUpgradeRequest>(Feature::Player);
  expect_server_events<AttributeUpgradeResponse, LevelUp>(Feature::Player);
  expect_server_events<team::TeamStatusEvent, team::TeamRemovePlayer>(Feature::Team);
  expect_server_events<common::PlayerKillEvent, state::RespawnTimerUpdate, state::GameStateEvent,
                       state::RoundStateEvent, state::RoundTimeUpdate>(Feature::MatchState);
  expect_server_events<common::MeleeSwingEvent>(Feature::Spell);
}

}  // namespace
}  // namespace mechanics_core::network
