// Portal teleports in the collision stage: the arrival point, the notice to the traveller's client
// with the destination's offset, and the half-second and way-back refusals.

#include "core/collisions/portals.hpp"

#include <gtest/gtest.h>

#include "core/collisions/plugin.hpp"
#include "core/map/colliders.hpp"
#include "core/network/recorder.hpp"
#include "core/network/registration.hpp"
#include "core/player/colliders.hpp"
#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/app/states.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::collisions {
namespace {

using engine::Entity;

// Builds a map 200 units square with its lower edge at y = -100. Just the left edge varies, so the
// meadow covers x from -100 to 100 and the cave x from 400 to 600.
map::Map area(std::string name, std::string title, float min_x) {
  map::Map m;
  m.name = std::move(name);
  m.title = std::move(title);
  m.lvl_range = "1-5";
  m.min_x = min_x;
  m.min_y = -100;
  m.width = 200;
  m.height = 200;
  return m;
}

// Two maps joined by a portal each way, in a connected server that records what it sends. Having
// two maps also keeps the boundary system from clamping anyone, so a changed position comes from a
// portal.
class Portals : public ::testing::Test {
 protected:
  Portals() {
    app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
    network::add_server_event<map::MapChangeEvent>(app);  // as its own plugin registers it
    app.add_plugins(engine::StatesPlugin{}, CollisionPlugin{}, network::RecordSentEventsPlugin{});
    app.insert_state(state::ServerState::Connected);
    map::WorldData world;
    // Entries are listed with the .tmx ending while portals name their destination without it, so
    // the lookup has to bridge the two forms.
    world.maps = {{"meadow.tmx", 0, 0, std::nullopt, std::nullopt}, {"cave.tmx", 100, 200, std::nullopt, std::nullopt}};
    app.world().insert_resource(world);
    app.world().spawn(area("meadow.tmx", "Meadow", -100));
    app.world().spawn(area("cave.tmx", "Cave", 400));
    // A doorway in the meadow to the cave, and one in the cave back, right where travellers arrive.
    portal({"cave", {50, 0}, {20, 20}, {500, 0}});
    // Lies exactly on the arrival point of the other portal, so without a refusal a traveller
    // would be sent back at the next contact.
    portal({"meadow", {500, 0}, {20, 20}, {0, 0}});
    app.update();
  }

  // The portal's centre is both its trigger area and its transform. Its z of 10 differs from the
  // travellers' 3, which shows whether an arrival takes over the portal's height.
  void portal(map::Portal p) { app.world().spawn(p, engine::Transform::from_xyz(p.position.x, p.position.y, 10), map::area_collider(p.size)); }
  std::vector<network::ToClients<map::MapChangeEvent>> notices() {
    return app.world().resource<network::SentEvents>().copies_of<map::MapChangeEvent>();
  }
  engine::Vec3 at(Entity e) { return app.world().get<engine::Transform>(e)->translation; }

  engine::App app;
};

TEST_F(Portals, ATravellerArrivesIsToldAloneAndDoesNotBounceBack) {
  engine::log::CaptureSink logs;
  const Entity ann = app.world().spawn(player::Player{7}, engine::Transform::from_xyz(50, 0, 3),
                                       player::living_player_collider());
  // Stands in the meadow away from both portals and must neither move nor be told.
  const Entity bo = app.world().spawn(player::Player{8}, engine::Transform::from_xyz(-80, 0, 3),
                                      player::living_player_collider());
  app.update(2);  // detected in one step, taken in that step or the next
  // Portals replace x and y and leave z as it was.
  EXPECT_EQ(at(ann), (engine::Vec3{500, 0, 3}));
  EXPECT_EQ(at(bo), (engine::Vec3{-80, 0, 3}));
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0].mode, network::SendMode::direct(7));
  // The cave's entry at 100, 200 comes out as the offset 185, -370: both numbers are scaled by
  // 1.85 and y changes sign.
  EXPECT_EQ(notices()[0].event,
            (map::MapChangeEvent{7, "cave", "Cave", "1-5", {500, 0}, {185.0f, -370.0f}}));
  EXPECT_TRUE(logs.contains("Player 7 is entering portal to map cave"));
  const auto* last = app.world().get<LastMapTransition>(ann);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->destination_map, "cave");
  EXPECT_EQ(last->transition_cooldown, 0.5f);

  // It stands on the way back: refused for 0.5 s, taken at the first contact after.
  const float arrived = last->transition_time;
  // The wait should take about 64 steps, 0.5 s at 128 a second. The cap of 200 makes a portal that
  // stays refused fail the checks below instead of looping for good.
  int steps = 0;
  while (at(ann).x == 500.0f && steps < 200) {
    app.update();
    ++steps;
  }
  EXPECT_EQ(at(ann), (engine::Vec3{0, 0, 3}));
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[1].event.map_offset, (engine::Vec2{0, 0}));
  // Read afresh because the second trip records a new transition. The first time was copied out
  // before the loop for the same reason.
  const float left = app.world().get<LastMapTransition>(ann)->transition_time;
  EXPECT_GE(left - arrived, 0.5f);
  // Allows two steps of delay between the end of the wait and the arrival, plus half a step for
  // rounding.
  EXPECT_LT(left - arrived, 0.5f + 2.5f / 128.0f);
}

TEST_F(Portals, ThePortalOfTheLastArrivalIsNotTakenAgainAndAnUnlistedMapHasNoOffset) {
  // The recorded time of -10 lies far more than 0.5 s in the past, so the waiting time cannot be
  // what refuses the portal. What remains is the matching name "cave".
  const Entity ann = app.world().spawn(player::Player{7}, engine::Transform::from_xyz(50, 0, 3),
                                       player::living_player_collider(), LastMapTransition{"cave", -10.0f, 0.5f});
  // 80 steps are 0.625 s, longer than the 0.5 s wait, so the refusal by name does not run out with
  // it.
  app.update(80);
  EXPECT_EQ(at(ann), (engine::Vec3{50, 0, 3}));
  EXPECT_TRUE(notices().empty());

  app.world().resource_mut<map::WorldData>()->maps.clear();
  // Replaces the record with another destination under the same old time. The portal is now taken,
  // which shows that the name alone held the player back.
  app.world().insert(ann, LastMapTransition{"elsewhere", -10.0f, 0.5f});
  app.update(2);
  EXPECT_EQ(at(ann), (engine::Vec3{500, 0, 3}));
  ASSERT_EQ(notices().size(), 1u);
  // The trip does not depend on the world list: an unknown map is still entered, with a zero
  // offset in the notice.
  EXPECT_EQ(notices()[0].event.map_offset, (engine::Vec2{0, 0}));
}

TEST_F(Portals, APortalLeadingOutOfEveryMapIsNotTaken) {
  engine::log::CaptureSink logs;
  // The arrival point lies in neither the meadow nor the cave. Taking this portal would leave the
  // player on no map at all.
  portal({"nowhere", {-50, 60}, {20, 20}, {5000, 5000}});
  const Entity ann = app.world().spawn(player::Player{7}, engine::Transform::from_xyz(-50, 60, 3),
                                       player::living_player_collider());
  app.update(3);
  EXPECT_EQ(at(ann), (engine::Vec3{-50, 60, 3}));
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(logs.contains("Portal to map nowhere leads outside every map: player 7 stays"));
}

}  // namespace
}  // namespace mechanics_core::collisions
