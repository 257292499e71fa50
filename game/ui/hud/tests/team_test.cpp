// The team panel: the mates' statuses from the server's reports and removals, its panels down the
// left edge without overlapping, and a clean slate for every match.

#include <gtest/gtest.h>

#include "game/ui/hud/center/plugin.hpp"
#include "game/ui/hud/tests/hud_driver.hpp"

namespace game::ui::hud::center {
namespace {

using mechanics_core::state::AppState;
using mechanics_core::team::TeamRemovePlayer;
using mechanics_core::team::TeamStatusEvent;
using testing::HudDriver;

TeamStatusEvent status(uint64_t id, std::string steam_id, std::string name, uint32_t hp = 80) {
  return TeamStatusEvent{id, std::move(steam_id), std::move(name), 3, {hp, 100}, {50, 100}, {100, 100}};
}

struct Team : ::testing::Test {
  HudDriver hud;
  engine::Entity me;
  // What the network delivers at the start of the next frame, as the client's receiving does.
  std::shared_ptr<std::vector<TeamStatusEvent>> reports = std::make_shared<std::vector<TeamStatusEvent>>();
  std::shared_ptr<std::vector<uint64_t>> removals = std::make_shared<std::vector<uint64_t>>();
  Team() {
    hud.app().add_systems(engine::PreUpdate, [reports = reports, removals = removals](
                                                 engine::EventWriter<TeamStatusEvent> statuses,
                                                 engine::EventWriter<TeamRemovePlayer> removed) {
      for (auto& e : *reports) statuses.send(std::move(e));
      for (uint64_t id : *removals) removed.send(TeamRemovePlayer{id});
      reports->clear();
      removals->clear();
    });
    me = hud.local_player();  // Steam id 111
    hud.enter_match();
  }
  void report(TeamStatusEvent e) { reports->push_back(std::move(e)); }
  void remove(uint64_t id) { removals->push_back(id); }
  const std::map<std::string, TeamStatusEvent>& members() { return hud.world().resource<TeamMemberStatuses>().members; }
};

TEST_F(Team, ReportsKeepTheLatestOfEachMateAndRemovalsDropThem) {
  report(status(2, "222", "Bea", 80));
  report(status(2, "222", "Bea", 60));  // the later of one frame wins
  report(status(1, "111", "Ana"));      // the local player himself
  report(status(3, "333", "Cid"));
  report(status(3, "334", "Cid again"));  // the same player under another Steam id
  hud.run();
  ASSERT_EQ(members().size(), 3u);
  EXPECT_EQ(members().at("222").hp[0], 60u);
  EXPECT_FALSE(members().contains("111"));
  remove(3);
  hud.run();
  EXPECT_EQ(members().size(), 1u);
  EXPECT_TRUE(members().contains("222"));
}

TEST_F(Team, WithoutExactlyOneLocalPlayerReportsWait) {
  hud.world().despawn(me);
  report(status(2, "222", "Bea"));
  hud.run();
  EXPECT_TRUE(members().empty());
  hud.local_player();
  hud.run();
  EXPECT_EQ(members().size(), 1u) << "the report was left for a frame with a local player";
}

TEST_F(Team, PanelsStackEvery48PointsWithoutOverlapping) {
  for (int i = 0; i < 6; ++i) report(status(10 + i, "70" + std::to_string(i), "Mate " + std::to_string(i)));
  report(status(20, "800", "Nobody", 0));
  hud.run(3);
  for (int i = 0; i < 6; ++i) {
    auto panel = hud.item("team-member-70" + std::to_string(i));
    ASSERT_TRUE(panel.has_value()) << i;
    EXPECT_FLOAT_EQ(panel->min.x, 10.0f);
    EXPECT_FLOAT_EQ(panel->min.y, 100.0f + 48.0f * static_cast<float>(i));
    EXPECT_LE(panel->max.y - panel->min.y, 48.0f) << "a panel fits its pitch";
  }
  // A mate at 0 of 0 health shows an empty bar (no fill at all in his panel).
  hud.world().resource_mut<TeamMemberStatuses>()->members.at("800").hp = {0, 0};
  hud.run();
  EXPECT_TRUE(hud.vertices_in(bar_colours(ThemePalette::forest_green).fill, *hud.item("team-member-800")).empty());
  EXPECT_FALSE(hud.vertices_in(bar_colours(ThemePalette::forest_green).fill, *hud.item("team-member-700")).empty());
}

TEST_F(Team, EachMatchStartsWithoutMates) {
  report(status(2, "222", "Bea"));
  hud.run();
  ASSERT_EQ(members().size(), 1u);
  hud.world().resource_ptr<engine::NextState<AppState>>()->set(AppState::Disconnecting);
  hud.run();
  EXPECT_TRUE(members().empty()) << "leaving forgets the mates";
  hud.world().resource_mut<TeamMemberStatuses>()->members["222"] = status(2, "222", "Bea");
  hud.world().resource_ptr<engine::NextState<AppState>>()->set(AppState::Menu);
  hud.run();
  hud.enter_match();
  EXPECT_TRUE(members().empty()) << "a new match starts without the old mates";
}

}  // namespace
}  // namespace game::ui::hud::center
