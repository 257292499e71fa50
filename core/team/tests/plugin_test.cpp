// The team plugin: who hears about whom, connections replaced and dropped, and team chat.

#include "core/team/plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/network/recorder.hpp"
#include "core/network/registration.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::team {
namespace {

using network::SendMode;
using network::ToClients;

common::Pool pool(uint32_t current, uint32_t max) { return {current, 1, max, 0}; }

class TeamPlugin : public ::testing::Test {
 protected:
  TeamPlugin() {
    app.add_plugins(plugin::Plugin{}, network::RecordSentEventsPlugin{});
    app.world().insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
    app.update();  // the clock starts: from the next frame on, each frame runs one fixed step
  }

  // A roster of "1", "2", "3" in team A and "4" in team B.
  void use_rosters(std::vector<std::string> a = {"1", "2", "3"}, std::vector<std::string> b = {"4"}) {
    app.world().insert_resource(Teams::create_from_env(std::move(a), std::move(b)));
  }
  Teams& teams() { return *app.world().resource_ptr<Teams>(); }

  engine::Entity spawn(uint64_t client_id, std::string email, std::string name) {
    return app.world().spawn(player::Player{client_id}, player::PlayerName{std::move(name)},
                             player::PlayerEmail{std::move(email)}, common::Level{3}, common::Health{pool(40, 100)},
                             common::Mana{pool(5, 50)}, common::Stamina{pool(20, 20)});
  }

  // The status copies of one fixed step, as (recipient, subject).
  std::vector<std::pair<uint64_t, uint64_t>> step() {
    auto& sent = *app.world().resource_ptr<network::SentEvents>();
    sent.clear();
    app.update();
    std::vector<std::pair<uint64_t, uint64_t>> copies;
    for (const ToClients<TeamStatusEvent>& copy : sent.copies_of<TeamStatusEvent>()) {
      EXPECT_EQ(copy.mode.kind, SendMode::Kind::Direct);
      copies.emplace_back(copy.mode.client_id, copy.event.id);
    }
    return copies;
  }

  engine::App app;
};

TEST_F(TeamPlugin, RegistersTheRostersAndTheTwoTeamEvents) {
  const network::Protocol& protocol = app.world().resource<network::Protocol>();
  std::vector<std::string_view> server;
  for (const auto& slot : protocol.server_events) server.push_back(slot.entry.name);
  EXPECT_EQ(server, (std::vector<std::string_view>{"TeamStatusEvent", "TeamRemovePlayer"}));
  EXPECT_TRUE(app.world().resource<Teams>().empty());
}

// A missing Teams counts as no teams: the status stream runs and reports nothing, rather than
// being skipped for want of the resource.
TEST_F(TeamPlugin, WithoutTeamsTheStatusStreamRunsAndSendsNothing) {
  app.world().remove_resource<Teams>();
  spawn(11, "ann@steam", "Ann");
  engine::log::set_filter("debug");
  engine::log::CaptureSink logs;
  EXPECT_TRUE(step().empty());
  engine::log::set_filter("info");
  for (const std::string& line : logs.messages(engine::log::Level::Debug)) EXPECT_EQ(line.find("Teams does not exist"), std::string::npos) << line;
}

TEST_F(TeamPlugin, EveryConnectedMateHearsAboutEveryConnectedSpawnedMate) {
  use_rosters();
  teams().update_player_connection("1", 11, "Ann");
  teams().update_player_connection("2", 12, "Bo");
  teams().update_player_connection("3", 13, "Cy");
  teams().update_player_connection("4", 14, "Di");
  spawn(11, "1@steam", "Ann");
  spawn(12, "2@steam", "Bo");
  spawn(13, "3", "Cy");  // an email without "@" is its own steam id
  spawn(14, "4@steam", "Di");

  const auto copies = step();
  // Three subjects of team A, three readers each; team B's one player hears only about himself.
  EXPECT_EQ(copies, (std::vector<std::pair<uint64_t, uint64_t>>{
                        {11, 11}, {12, 11}, {13, 11}, {11, 12}, {12, 12}, {13, 12}, {11, 13}, {12, 13}, {13, 13}, {14, 14}}));
  const auto events = app.world().resource<network::SentEvents>().events_of<TeamStatusEvent>();
  EXPECT_EQ(events[0], (TeamStatusEvent{11, "1", "Ann", 3, {40, 100}, {5, 50}, {20, 20}}));
  EXPECT_EQ(events[6].steam_id, "3");
  // Every reader of a subject gets the whole report, the last one as much as the first.
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], events[i / 3 * 3]) << "copy " << i;
  EXPECT_EQ(events[9], (TeamStatusEvent{14, "4", "Di", 3, {40, 100}, {5, 50}, {20, 20}}));

  // Every fixed step again, with nothing changed.
  EXPECT_EQ(step().size(), 10u);
}

TEST_F(TeamPlugin, ConnectionRulesDecideWhoIsReported) {
  use_rosters({"1", "2", "5"}, {"5"});
  teams().update_player_connection("1", 11, "Ann");
  teams().update_player_connection("2", 12, "Bo");
  spawn(11, "1@steam", "Ann");
  spawn(21, "2@steam", "Bo");

  // Bo is connected as 12 but his entity plays as 21 (a new connection not yet recorded): nobody
  // hears about him, he still hears about Ann.
  EXPECT_EQ(step(), (std::vector<std::pair<uint64_t, uint64_t>>{{11, 11}, {12, 11}}));

  // He reconnects as 21: the entry takes the new id and keeps the first name.
  teams().disconnect_player(12);
  EXPECT_TRUE(teams().update_player_connection("2", 21, "Bobby"));
  EXPECT_EQ(teams().teams[0].members[1], (TeamMember{"2", "Bo", 21}));
  EXPECT_EQ(step(), (std::vector<std::pair<uint64_t, uint64_t>>{{11, 11}, {21, 11}, {11, 21}, {21, 21}}));

  // A second connection replaces the first; the older id's disconnect changes nothing.
  EXPECT_TRUE(teams().update_player_connection("1", 31, "Ann"));
  teams().disconnect_player(11);
  EXPECT_EQ(teams().teams[0].members[0].client_id, 31u);

  // Listed in both rosters: only the entry in team A is ever updated.
  EXPECT_TRUE(teams().update_player_connection("5", 15, "Eve"));
  spawn(15, "5@steam", "Eve");
  EXPECT_EQ(teams().teams[1].members[0].client_id, 0u);
  for (auto [reader, subject] : step()) {
    EXPECT_NE(reader, 0u);
    EXPECT_TRUE(teams().team_of(reader) == &teams().teams[0]);
  }

  // A player in no roster is never reported and reads nothing.
  spawn(99, "9@steam", "Zed");
  for (auto [reader, subject] : step()) {
    EXPECT_NE(reader, 99u);
    EXPECT_NE(subject, 99u);
  }
}

TEST_F(TeamPlugin, WithoutRostersNothingIsSent) {
  spawn(0, "local", "Me");  // the practice player
  spawn(11, "1@steam", "Ann");
  EXPECT_TRUE(step().empty());
}

TEST(TeamChat, ReachesTheConnectedMembersOfTheSendersTeamOnly) {
  Teams teams = Teams::create_from_env({"1", "2", "3"}, {"4"});
  teams.update_player_connection("1", 11, "Ann");
  teams.update_player_connection("3", 13, "Cy");  // "2" is not connected
  teams.update_player_connection("4", 14, "Di");

  engine::World world;
  engine::add_event<ToClients<chat::ChatMessageReceive>>(world);
  network::ServerEventWriter<chat::ChatMessageReceive> chat(
      engine::EventWriter(*world.resource_ptr<engine::Events<ToClients<chat::ChatMessageReceive>>>()));
  auto sent = [&] {
    auto& events = *world.resource_ptr<engine::Events<ToClients<chat::ChatMessageReceive>>>();
    std::vector<ToClients<chat::ChatMessageReceive>> out;
    for (uint64_t id = events.first_id(); id < events.end_id(); ++id) out.push_back(events.at(id));
    events.clear();
    return out;
  };

  send_message(13, "Cy", "push left", chat::ChatChannel::Team, 1'700'000'000'500, teams, chat);
  const chat::ChatMessageReceive message{"Cy", "push left", 1'700'000'000'500, chat::ChatChannel::Team};
  EXPECT_EQ(sent(), (std::vector<ToClients<chat::ChatMessageReceive>>{{SendMode::direct(11), message},
                                                                       {SendMode::direct(13), message}}));

  // From a player in no team, or with no rosters at all: only the sender hears, from "System".
  const chat::ChatMessageReceive notice{"System", "You are not in a team.", 5, chat::ChatChannel::Team};
  send_message(99, "Zed", "hello?", chat::ChatChannel::Team, 5, teams, chat);
  EXPECT_EQ(sent(), (std::vector<ToClients<chat::ChatMessageReceive>>{{SendMode::direct(99), notice}}));
  send_message(99, "Zed", "hello?", chat::ChatChannel::Team, 5, Teams{}, chat);
  EXPECT_EQ(sent(), (std::vector<ToClients<chat::ChatMessageReceive>>{{SendMode::direct(99), notice}}));

  // A listed player whose mates are all away reaches only himself.
  send_message(14, "Di", "anyone?", chat::ChatChannel::Team, 6, teams, chat);
  EXPECT_EQ(sent().size(), 1u);
}

}  // namespace
}  // namespace mechanics_core::team
