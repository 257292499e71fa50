// Practice mode in the client program: the practice player, its requests reaching the local
// simulation, and leaving it (nothing stays running; a second practice starts clean).

#include <gtest/gtest.h>

#include "core/collisions/collider.hpp"
#include "core/common/attributes.hpp"
#include "core/item/components.hpp"
#include "core/npc/components.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/state/settings.hpp"
#include "engine/math/transform.hpp"
#include "game/network/tests/harness.hpp"
#include "game/render/cleanup.hpp"

namespace game::network {
namespace {

using namespace testing;
using namespace mechanics_core;
using state::GameMode;
using state::GameState;
using state::RoundState;
using ui::menu::MenuState;

// An entity must have all the given components to be listed. The ids are collected first, so the
// caller can count them or update the app without holding a query open.
template <class... Filter>
std::vector<engine::Entity> entities_with(engine::App& app) {
  std::vector<engine::Entity> found;
  for (engine::Entity e : engine::Query<engine::Entity, engine::With<Filter>...>(app.world())) found.push_back(e);
  return found;
}

// Uses the harness for its client only: no test here calls start_server(), so server_ stays null
// and the whole match runs inside the client's app. A test goes through menu(), start() and
// leave(), in that order.
class Practice : public ClientServer {
 protected:
  // The client at the main menu, with the render plugin's clean-up of a match's game objects.
  engine::App& menu(std::optional<steam::LocalUser> user = std::nullopt) {
    // Has to come before the switch to manual time: client() waits on the real clock until the
    // content is loaded and the menu is reached.
    engine::App& app = client();
    // From here on one fixed step per update.
    app.insert_resource(engine::TimeUpdateStrategy::manual(mechanics_core::testing::kStep));
    // The harness builds the client without the render plugin, so its clean-up is added by hand;
    // the entity count after leaving depends on it.
    app.add_systems(engine::on_enter(AppState::Disconnecting), render::cleanup_game_entities);
    if (user) {
      // The user is put in before the practice starts, since the practice player's email and name
      // come from it. Without a user neither resource is touched.
      app.insert_resource(steam::SteamClient{std::make_shared<steam::LocalClient>(*user)});
      app.world().resource_mut<ui::menu::auth::AuthData>()->persona_name = user->persona_name;
    }
    request(app, MenuState::MainMenu);
    app.update();
    return app;
  }
  // Returns with the match already running: the first test checks Connected and Live straight
  // after it, with no further update.
  static void start(engine::App& app) {
    send(app, StartLocalServerEvent{});
    app.update();  // the request is read
    app.update();  // the states move
  }
  // Disconnecting is only passed through; the four updates have to be enough to arrive back in
  // AppState::Menu, where the tests look next.
  static void leave(engine::App& app) {
    request(app, AppState::Disconnecting);  // what the quick menu's disconnect asks for
    for (int i = 0; i < 4; ++i) app.update();
  }
};

TEST_F(Practice, SpawnsThePracticePlayerAndStartsTheMatch) {
  struct Case {
    const char* name;
    std::optional<steam::LocalUser> user;
    const char* email;
    const char* display;
  };
  // The email is the Steam id followed by "@practice", so 76561198000000001 gives
  // "76561198000000001@practice"; without Steam, "local" stands in place of the id.
  const Case cases[] = {
      {"with Steam", steam::LocalUser{"Ana", 76561198000000001ull, {}, {}}, "76561198000000001@practice", "Ana"},
      {"without Steam", std::nullopt, "local@practice", "Player"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::App& app = menu(c.user);
    start(app);

    EXPECT_EQ(state_of<AppState>(app), AppState::Connected);
    EXPECT_EQ(state_of<MenuState>(app), MenuState::MainMenu);
    EXPECT_EQ(state_of<ServerState>(app), ServerState::Connected);
    // The extra parentheses keep the comma in Live{0, 0} from splitting the macro's arguments.
    EXPECT_EQ(state_of<GameState>(app), (GameState{state::game_state::Live{0, 0}}));
    EXPECT_EQ(app.world().resource<GameMode>(), GameMode::Practice);
    // The practice player has id 0. map_of returns a pointer, which is null for a player without a
    // map, as the test of leaving checks.
    EXPECT_EQ(*app.world().resource<map::MapMarkerDB>().map_of(0), "bo_grass.tmx");

    const auto players = entities_with<player::Player>(app);
    ASSERT_EQ(players.size(), 1u);
    const engine::World& w = app.world();
    const engine::Entity p = players[0];
    // Id 0 is the value that the ClientIds test shows client ids to avoid.
    EXPECT_EQ(w.get<player::Player>(p)->value, 0u);
    EXPECT_EQ(w.get<player::PlayerEmail>(p)->value, c.email);
    EXPECT_EQ(w.get<player::PlayerName>(p)->value, c.display);
    EXPECT_TRUE(w.has<net::LocalPlayer>(p));
    EXPECT_EQ(w.get<map::MapMarker>(p)->value, "bo_grass.tmx");
    EXPECT_EQ(w.get<player::PlayerTeam>(p)->value, team::TeamId::A);
    EXPECT_EQ(w.get<player::SkillPoints>(p)->value, 30u);
    EXPECT_EQ(w.get<player::AttributePoints>(p)->value, 90u);
    EXPECT_EQ(w.get<common::Level>(p)->value, 1u);
    EXPECT_EQ(*w.get<common::Attributes>(p), player::attributes_from(shared::models::player::Attributes::all(20)));
    const auto& at = w.get<engine::Transform>(p)->translation;
    // Exact comparison works here: no movement has been requested yet, and both whole numbers are
    // exact as floats.
    EXPECT_EQ(at.x, -90.0f);
    EXPECT_EQ(at.y, -240.0f);
    // Built outside the macro, because the commas within its braces would be read as further
    // arguments.
    const collisions::Collider capsule{collisions::ColliderShape::Capsule{20.0f, 15.0f}, 1, 27, false};
    EXPECT_EQ(*w.get<collisions::Collider>(p), capsule);
    // Each case needs a fresh client. This destroys the app that `app`, `w` and `p` belong to, so
    // it has to stay the last step.
    clients_.clear();
  }
}

TEST_F(Practice, MovementReachesThePracticePlayerThroughLocalDelivery) {
  engine::App& app = menu();
  start(app);
  // at(0) throws if there is no player, which fails the test instead of reading past an empty
  // list.
  const engine::Entity p = entities_with<player::Player>(app).at(0);
  // Copied as a number, since the component itself changes while the player moves.
  const float x0 = app.world().get<engine::Transform>(p)->translation.x;
  for (int i = 0; i < 64; ++i) {
    // The direction is sent anew before each of the 64 fixed steps, so the test does not depend on
    // one request lasting over several.
    send(app, player::MoveDirection{engine::Vec2{1.0f, 0.0f}});
    app.update();
  }
  // Only a lower bound, as the exact distance depends on the player's speed and on the length of a
  // step.
  EXPECT_GT(app.world().get<engine::Transform>(p)->translation.x, x0 + 20.0f);
}

TEST_F(Practice, LeavingStopsEverythingAndASecondPracticeStartsClean) {
  engine::App& app = menu();
  // The baseline for the count after leaving, taken before any practice world has been spawned.
  const std::size_t in_menu = app.world().entity_count();
  // A connection that failed before: its reason goes to the menu once, and never again.
  app.world().resource_mut<DisconnectionInfo>()->reason = "Connection lost";
  // No match is running yet; this passes through Disconnecting only to have the planted reason
  // handed to the menu.
  leave(app);
  ASSERT_EQ(app.world().resource<SeenMenuErrors>().all.size(), 1u);

  start(app);
  // Counted right after the start, so that the second practice can be compared at the same moment.
  const std::size_t items = entities_with<item::Item>(app).size();
  const std::size_t npcs = entities_with<npc::Npc>(app).size();
  EXPECT_GT(items, 0u) << "the maps' items lie in practice";
  EXPECT_GT(npcs, 0u) << "the maps' NPCs stand in practice";
  // Lets the simulation run for a while, so that leaving also has to clear what was spawned during
  // play.
  for (int i = 0; i < 30; ++i) app.update();

  leave(app);
  EXPECT_EQ(state_of<AppState>(app), AppState::Menu);
  EXPECT_EQ(state_of<MenuState>(app), MenuState::MainMenu);
  EXPECT_EQ(state_of<ServerState>(app), ServerState::Connecting);
  EXPECT_EQ(state_of<GameState>(app), (GameState{state::game_state::Waiting{}}));
  EXPECT_EQ(state_of<RoundState>(app), (RoundState{state::round_state::Waiting{}}));
  EXPECT_EQ(app.world().resource<GameMode>(), GameMode::Competitive);
  EXPECT_EQ(app.world().resource<map::MapMarkerDB>().map_of(0), nullptr);
  EXPECT_EQ(app.world().resource<SeenMenuErrors>().all.size(), 1u) << "no old reason after practice";
  // If a part of the simulation were still running in the menu, these updates would give it time
  // to add entities before the count.
  for (int i = 0; i < 30; ++i) app.update();
  EXPECT_EQ(app.world().entity_count(), in_menu) << "nothing of the practice world is left";

  start(app);
  // Equal counts rule out both leftovers from the first practice and content spawned twice.
  EXPECT_EQ(entities_with<item::Item>(app).size(), items);
  EXPECT_EQ(entities_with<npc::Npc>(app).size(), npcs);
  // Compared again after thirty updates, to catch a player or NPC that is spawned late.
  for (int i = 0; i < 30; ++i) app.update();
  EXPECT_EQ(entities_with<player::Player>(app).size(), 1u);
  EXPECT_EQ(entities_with<npc::Npc>(app).size(), npcs);
}

}  // namespace
}  // namespace game::network
