// The protocol as GamePlugin registers it, recorded from the app, equals the protocol tables: the
// same events in the same order with the same delivery, and the same replication rules.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/game/tests/game_test_support.hpp"
#include "core/network/protocol.hpp"
#include "core/network/registration.hpp"

namespace mechanics_core {
namespace {

using network::Delivery;

// One event reduced to the values compared here; the defaulted equality needs name, delivery and
// channel all to match. The name is a view and owns no text.
struct Channel {
  std::string_view name;
  Delivery delivery;
  std::size_t channel;
  bool operator==(const Channel&) const = default;
};

template <std::size_t N>
std::vector<Channel> table(const network::EventRegistration (&events)[N]) {
  std::vector<Channel> out;
  // The expected channel comes from the row's position alone, so moving a row in the table can
  // change what is expected of it.
  for (std::size_t i = 0; i < N; ++i) out.push_back({events[i].name, events[i].delivery, network::channel_of(i)});
  return out;
}

std::vector<Channel> registered(const engine::Registry<network::EventChannel>& list) {
  std::vector<Channel> out;
  // The channel is read from the stored entry, not worked out from its place in the list, so a
  // wrongly assigned channel fails even when names and order agree.
  for (const auto& slot : list) out.push_back({slot.entry.name, slot.entry.delivery, slot.entry.channel});
  return out;
}

TEST(RegistrationOrder, GamePluginRegistersExactlyTheProtocol) {
  engine::App app;
  testing::add_engine_plugins(app);
  app.add_plugins(testing::shipped_game());
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  EXPECT_EQ(registered(protocol.client_events), table(network::kClientEvents));
  EXPECT_EQ(registered(protocol.server_events), table(network::kServerEvents));

  std::vector<std::vector<std::string_view>> expected_rules;
  for (const auto& rule : network::kReplicationRules) {
    expected_rules.emplace_back(rule.components().begin(), rule.components().end());
  }
  std::vector<std::vector<std::string_view>> rules;
  for (const auto& rule : protocol.rules) rules.push_back(rule.components);
  // Order counts at both levels: {A, B} does not equal {B, A}, nor may two rules swap places.
  EXPECT_EQ(rules, expected_rules);
  // A failed EXPECT_EQ does not end the test, so the shorter list bounds the loop: with 3 rules
  // against 4, indices 0 to 2 are compared.
  for (std::size_t i = 0; i < protocol.rules.size() && i < std::size(network::kReplicationRules); ++i) {
    EXPECT_EQ(protocol.rules[i].kind, network::kReplicationRules[i].kind) << i;
  }
}

}  // namespace
}  // namespace mechanics_core
