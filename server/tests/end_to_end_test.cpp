// A whole match hosted by the real server from start to exit: the program with a small test world,
// two bot clients of the game that join (through development admission, or with Steam tickets
// checked against a mock Steam Web API on 127.0.0.1), play by sending inputs only (team A's bot
// kills the training dummy of each round, walks onto the treasure it drops and holds it through
// the Hold phase), the match to Finished with team A ahead, the server's own exit with status 0,
// and each bot's record in the database afterwards with the values the match left.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/common/character.hpp"
#include "core/item/components.hpp"
#include "core/monster/components.hpp"
#include "core/network/server/steam_web_api.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/http/testing/loopback_server.hpp"
#include "engine/testing/process.hpp"
#include "models/player.hpp"
#include "rocksdb_client/rocksdb.hpp"
#include "rocksdb_client/tests/temp_dir.hpp"
#include "server/tests/bot.hpp"
#include "server/tests/test_world.hpp"

namespace server {
namespace {

using namespace std::chrono_literals;
using engine::Vec2;
using shared::models::player::Player;

const std::filesystem::path kProgram = TOVRIN_SERVER_PROGRAM;
const std::filesystem::path kSource = TOVRIN_SOURCE_DIR;
constexpr uint32_t kTreasure = 4;

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Team A's player: to the treasure when one lies on the ground, else to the dummy to strike it.
void hunt(testing::Bot& bot) {
  const auto at = bot.position();
  if (!at) return;
  engine::Query<const mechanics_core::item::Item&, const engine::Transform&> items(bot.world());
  for (auto [item, transform] : items) {
    if (item.value != kTreasure) continue;
    bot.walk_to({transform.translation.x, transform.translation.y}, 4.0f);
    return;
  }
  engine::Query<const engine::Transform&, engine::With<mechanics_core::monster::Monster>> monsters(bot.world());
  for (const engine::Transform& transform : monsters) {
    const Vec2 target{transform.translation.x, transform.translation.y};
    if (distance(*at, target) > 40.0f) {
      bot.walk_to(target);
    } else {
      bot.world().send_event(mechanics_core::player::LookDirection{{target.x - at->x, target.y - at->y}});
      bot.world().send_event(mechanics_core::player::Melee{});
    }
    return;
  }
}

// What a bot sees of its own player's progress.
struct Seen {
  uint32_t xp = 0;
  uint32_t level = 0;
};
Seen seen_by(testing::Bot& bot) {
  engine::Query<const mechanics_core::player::Player&, const mechanics_core::player::PlayerXP&,
                const mechanics_core::common::Level&>
      players(bot.world());
  for (auto [player, xp, level] : players) {
    if (player.value == bot.id()) return {xp.value, level.value};
  }
  return {};
}

// How the two bots come in, and who they are then.
struct Entry {
  std::vector<std::string> args;  // after the common ones
  std::map<std::string, std::optional<std::string>> env;
  std::optional<std::vector<uint8_t>> ann_ticket, bo_ticket;
  std::string ann_name, bo_name;    // as the server logs them
  std::string ann_email, bo_email;  // their records' keys
};

// The match, played to the server's exit; returns its log.
std::string play_match(const Entry& entry) {
  rocksdb_client::testing::TempDir dir;
  const testing::TestWorld world(dir.path() / "world", kProgram, kSource);
  const uint16_t port = engine::testing::free_udp_port();
  std::vector<std::string> args{"start",         "--local", "--bind-address", "127.0.0.1", "--port", std::to_string(port),
                                "--db-path", dir / "db"};
  args.insert(args.end(), entry.args.begin(), entry.args.end());
  auto env = entry.env;
  env.emplace("TOVRIN_LOG", std::nullopt);
  engine::testing::Process server(world.program(), args, world.root(), env);
  EXPECT_TRUE(server.read_until_contains("Server state changed: Connected", 120s)) << server.output();
  if (::testing::Test::HasFailure()) return server.output();

  // Team A's bot first (under development admission, it is development player 1).
  testing::Bot ann(port, 501, entry.ann_ticket);
  std::unique_ptr<testing::Bot> bo;
  auto frame = [&] {
    ann.update();
    if (bo) bo->update();
    server.drain();
    std::this_thread::sleep_for(7ms);
  };
  const auto start = std::chrono::steady_clock::now();
  while (!ann.position()) {
    if (std::chrono::steady_clock::now() - start > 60s) {
      ADD_FAILURE() << "team A's bot never saw its player\n" << server.output();
      return server.output();
    }
    frame();
  }
  bo = std::make_unique<testing::Bot>(port, 502, entry.bo_ticket);
  while (!bo->position()) {
    if (std::chrono::steady_clock::now() - start > 60s) {
      ADD_FAILURE() << "team B's bot never saw its player\n" << server.output();
      return server.output();
    }
    frame();
  }

  // Play until the server ends itself.
  Seen ann_seen, bo_seen;
  std::optional<int> status;
  while (!status) {
    if (std::chrono::steady_clock::now() - start > 540s) {
      ADD_FAILURE() << "the match did not end in time\n" << server.output();
      return server.output();
    }
    hunt(ann);
    frame();
    if (ann.connected()) ann_seen = seen_by(ann);
    if (bo->connected()) bo_seen = seen_by(*bo);
    status = server.wait_for_exit(0ms);
  }
  const std::string log = server.output();
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("🏆 MATCH COMPLETED! Team A wins with score 4-0"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutdown timer completed. Gracefully shutting down server..."), std::string::npos);
  EXPECT_NE(log.find("Assigning player " + entry.ann_name + " to team: A"), std::string::npos);
  EXPECT_NE(log.find("Assigning player " + entry.bo_name + " to team: B"), std::string::npos);

  // The records the match left: what the bots last saw of their players.
  rocksdb::Options options;
  auto db = rocksdb_client::RocksDB::open_cf(options, dir / "db", {"players", "chat"});
  EXPECT_TRUE(db) << db.error().text();
  if (!db) return log;
  auto ann_record = db->get_cf<Player>("players", entry.ann_email);
  auto bo_record = db->get_cf<Player>("players", entry.bo_email);
  EXPECT_TRUE(ann_record) << ann_record.error().text();
  EXPECT_TRUE(bo_record) << bo_record.error().text();
  if (!ann_record || !bo_record) return log;
  EXPECT_EQ(ann_record->team, "A");
  EXPECT_EQ(bo_record->team, "B");
  EXPECT_EQ(ann_record->xp, ann_seen.xp);
  EXPECT_EQ(ann_record->level, ann_seen.level);
  EXPECT_GT(ann_record->xp, 0u);  // four dummies
  EXPECT_EQ(bo_record->xp, bo_seen.xp);
  EXPECT_EQ(bo_record->level, bo_seen.level);
  return log;
}

TEST(EndToEnd, AMatchHostedFromStartToExitWithDevelopmentAdmission) {
  play_match(Entry{.args = {"--dev-admission"},
                   .env = {{"STEAM_WEB_API_KEY", ""}, {"TEAM_A", "1"}, {"TEAM_B", "2"}},
                   .ann_ticket = std::nullopt,
                   .bo_ticket = std::nullopt,
                   .ann_name = "dev",
                   .bo_name = "dev2",
                   .ann_email = "1@steam",
                   .bo_email = "2@steam"});
}

// Steam as the real server meets it: each ticket checked, each name looked up.
class MockSteam {
 public:
  void player(const std::vector<uint8_t>& ticket, const std::string& steam_id, const std::string& name) {
    std::lock_guard lock(mutex_);
    by_ticket_[mechanics_core::network::server::hex_lower(ticket)] = steam_id;
    names_[steam_id] = name;
  }
  void start() {
    http_.server().Get("/ISteamUserAuth/AuthenticateUserTicket/v1/",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         std::lock_guard lock(mutex_);
                         const auto it = by_ticket_.find(request.get_param_value("ticket"));
                         if (it == by_ticket_.end()) {
                           response.set_content(
                               R"({"response":{"error":{"errorcode":101,"errordesc":"Invalid ticket"}}})",
                               "application/json");
                           return;
                         }
                         response.set_content(R"({"response":{"params":{"result":"OK","steamid":")" + it->second +
                                                  R"(","ownersteamid":")" + it->second +
                                                  R"(","vacbanned":false,"publisherbanned":false}}})",
                                              "application/json");
                       });
    http_.server().Get("/ISteamUser/GetPlayerSummaries/v2/",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         std::lock_guard lock(mutex_);
                         const std::string id = request.get_param_value("steamids");
                         const auto it = names_.find(id);
                         const std::string players =
                             it == names_.end() ? ""
                                                : R"({"steamid":")" + id + R"(","personaname":")" + it->second + R"("})";
                         response.set_content(R"({"response":{"players":[)" + players + "]}}", "application/json");
                       });
    http_.start();
  }
  std::string base() const { return http_.base(); }
  std::vector<std::string> targets() const { return http_.targets(); }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> by_ticket_;
  std::map<std::string, std::string> names_;
  engine::http::testing::LoopbackServer http_;
};

std::vector<uint8_t> ticket_of(uint8_t seed) {
  std::vector<uint8_t> ticket(234);
  for (std::size_t i = 0; i < ticket.size(); ++i) ticket[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return ticket;
}

TEST(EndToEnd, AMatchHostedFromStartToExitWithSteamTickets) {
  const std::string key = "E2EKEY0123456789ABCDEF";
  const auto ann_ticket = ticket_of(1), bo_ticket = ticket_of(2);
  MockSteam steam;
  steam.player(ann_ticket, "76561198000000001", "Ann");
  steam.player(bo_ticket, "76561198000000002", "Bo");
  steam.start();

  const std::string log = play_match(Entry{.args = {},
                                           .env = {{"STEAM_WEB_API_KEY", key},
                                                   {"TOVRIN_STEAM_WEB_API_MOCK", steam.base()},
                                                   {"TEAM_A", "76561198000000001"},
                                                   {"TEAM_B", "76561198000000002"}},
                                           .ann_ticket = ann_ticket,
                                           .bo_ticket = bo_ticket,
                                           .ann_name = "Ann",
                                           .bo_name = "Bo",
                                           .ann_email = "76561198000000001@steam",
                                           .bo_email = "76561198000000002@steam"});

  // Each ticket checked once and each name looked up once, exactly as Steam receives them.
  const std::string ann_hex = mechanics_core::network::server::hex_lower(ann_ticket);
  const std::string bo_hex = mechanics_core::network::server::hex_lower(bo_ticket);
  EXPECT_EQ(steam.targets(),
            (std::vector<std::string>{
                "/ISteamUserAuth/AuthenticateUserTicket/v1/?key=" + key + "&appid=480&ticket=" + ann_hex,
                "/ISteamUser/GetPlayerSummaries/v2/?key=" + key + "&steamids=76561198000000001",
                "/ISteamUserAuth/AuthenticateUserTicket/v1/?key=" + key + "&appid=480&ticket=" + bo_hex,
                "/ISteamUser/GetPlayerSummaries/v2/?key=" + key + "&steamids=76561198000000002"}));
  // Neither the key nor a ticket is ever in the log.
  EXPECT_EQ(log.find(key), std::string::npos);
  EXPECT_EQ(log.find(ann_hex.substr(0, 32)), std::string::npos);
  EXPECT_EQ(log.find(bo_hex.substr(0, 32)), std::string::npos);
  EXPECT_NE(log.find("Steam Web API requests go to the test mock at " + steam.base()), std::string::npos);
}

}  // namespace
}  // namespace server
