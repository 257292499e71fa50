// The spell plugin's part of the protocol, in its order.

#include "core/spell/plugin.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/network/registration.hpp"
#include "core/spell/components.hpp"
#include "core/spell/events.hpp"
#include "core/spell/tests/spell_app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::spell {
namespace {

using Names = std::vector<std::string_view>;
using network::Delivery;

TEST(SpellPlugin, RegistersSpellReplicationAndEventsInOrder) {
  // A bare app is used instead of SpellApp, whose PlayerEvents plugin would add player::Ability to
  // the client events compared below.
  engine::App app;
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."}, plugin::Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  std::vector<Names> rules;
  // Names holds views, not copies, so the compared text has to stay alive in the app's protocol
  // until the test ends.
  for (const auto& rule : protocol.rules) rules.emplace_back(rule.components.begin(), rule.components.end());
  // Both levels are vectors, so the order of the rules and the order of components inside a rule
  // count. An added, dropped or moved registration fails the comparison.
  EXPECT_EQ(rules, (std::vector<Names>{{"Spell", "SpellDefId", "Transform", "SpellState", "SpellCaster", "Angle"},
                                       {"SpellEffects"},
                                       {"SpellDuration"},
                                       {"SpellCastTimer"},
                                       {"SpellRange"},
                                       {"SpellRadius"}}));

  Names server;
  for (const auto& slot : protocol.server_events) server.push_back(slot.entry.name);
  EXPECT_EQ(server, (Names{"SpellCastingEvent", "SpellMovingEvent", "SpellCollisionEvent", "MeleeCollisionEvent",
                           "MeleeSwingEvent", "SpellLearnResponse"}));

  // Pairs each client event with its delivery, so a changed guarantee fails as surely as a changed
  // name. The defaulted comparison is what lets the vectors be compared whole.
  struct Client {
    std::string_view name;
    Delivery delivery;
    bool operator==(const Client&) const = default;
  };
  std::vector<Client> client;
  for (const auto& slot : protocol.client_events) client.push_back({slot.entry.name, slot.entry.delivery});
  EXPECT_EQ(client, (std::vector<Client>{{"SpellSelect", Delivery::Unreliable},
                                         {"SpellSelectByOne", Delivery::Unreliable},
                                         {"SpellLearnRequest", Delivery::ReliableOrdered}}));

  // No update has run yet, so these resources must come from adding the plugins alone. The
  // definition list starts empty and is filled later, as SpellApp does after adding the plugins.
  EXPECT_TRUE(app.world().has_resource<engine::Events<CastSpellEvent>>());
  EXPECT_EQ(app.world().resource<NextSpellId>().value, 0u);
  EXPECT_TRUE(app.world().resource<SpellDefinitions>().empty());
}

// Learning needs only the Learn phase, or a practice game; casting, flight and effects need a
// serving server (or single-player).
TEST(SpellPlugin, LearningRunsInLearnOrPracticeAndTheSpellGroupOnlyWhileServing) {
  testing::SpellApp game;
  const engine::Entity ann = game.player(1, 0.0f, 0.0f, {});
  game.at<player::SkillPoints>(ann).value = 5;
  // SpellApp leaves the round in Hunt, so the practice mode alone accounts for the first reply.
  game.world().insert_resource(state::GameMode::Practice);  // in the Hunt phase
  game.send(1, SpellLearnRequest{0, SpellLearnAction::Learn});
  game.step();
  EXPECT_EQ(game.sent<SpellLearnResponse>().size(), 1u);

  // Leaving practice makes the Learn phase the only remaining reason for a reply, while Connecting
  // takes the server out of the serving state. Both state changes are queued and take effect in
  // the next step, before anything is sent.
  game.world().insert_resource(state::GameMode::Competitive);
  game.world().resource_mut<engine::NextState<state::ServerState>>()->set(state::ServerState::Connecting);
  game.world().resource_mut<engine::NextState<state::RoundState>>()->set(state::RoundState{state::round_state::Learn{}});
  game.step();
  // Only the arrival of an answer is counted. A refused upgrade is answered as well, so it does
  // not matter that bolt() sets no upgrades.
  game.send(1, SpellLearnRequest{0, SpellLearnAction::Upgrade});
  // The cast event goes straight into the world, past the key press and casting steps, so it
  // reaches for the spawning system directly.
  game.world().send_event(CastSpellEvent{ann, 1, 0, SpellCasterType::Player});
  game.step();
  // The recorder keeps replies across steps: one from practice plus one from the Learn phase makes
  // 2.
  EXPECT_EQ(game.sent<SpellLearnResponse>().size(), 2u);
  EXPECT_TRUE(game.spells().empty());  // spawn_spells does not run while connecting

  // With the mode still Competitive, going back to Hunt removes the last condition that lets
  // learning run, so the Reset must leave the count at 2.
  game.world().resource_mut<engine::NextState<state::RoundState>>()->set(state::RoundState{state::round_state::Hunt{}});
  game.step();
  game.send(1, SpellLearnRequest{0, SpellLearnAction::Reset});
  game.step();
  EXPECT_EQ(game.sent<SpellLearnResponse>().size(), 2u);  // neither Learn nor practice
}

}  // namespace
}  // namespace mechanics_core::spell
