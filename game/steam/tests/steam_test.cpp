// The Steam layer: the environment's choice, the stand-in's ticket and callbacks, the pump, and
// the lossy persona-name decoding.

#include <gtest/gtest.h>

#include <map>

#include "game/steam/client.hpp"
#include "game/steam/plugin.hpp"

namespace game::steam {
namespace {

// The map is captured by value, so the returned function stays valid after env returns. A variable
// that isn't in the map gives nullopt, which differs from one set to an empty string.
auto env(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional{it->second};
  };
}

TEST(Steam, TheEnvironmentChoosesTheClient) {
  auto plain = choose(env({}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->kind, Choice::Kind::Local);
  EXPECT_EQ(plain->user.persona_name, "Player");

  auto named = choose(env({{"TOVRIN_STEAM_PERSONA", "Ana"}, {"TOVRIN_STEAM_ID", "76561198000000001"}}));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->user.persona_name, "Ana");
  EXPECT_EQ(named->user.steam_id, 76561198000000001ull);

  EXPECT_FALSE(named->hub_folder);
  EXPECT_TRUE(named->user.friends.empty());

  // The empty item between the two commas is skipped, so the list gives two friends.
  auto social = choose(env({{"TOVRIN_STEAM_HUB", "/tmp/hub"}, {"TOVRIN_STEAM_FRIENDS", "76561198000000002,,3"}}));
  ASSERT_TRUE(social);
  EXPECT_EQ(social->hub_folder, "/tmp/hub");
  EXPECT_EQ(social->user.friends, (std::vector<SteamId>{76561198000000002ull, 3}));
  // A malformed value makes the whole choice fail instead of falling back to a default: a wrong
  // separator, an id with letters in it, or an unknown client name.
  EXPECT_FALSE(choose(env({{"TOVRIN_STEAM_FRIENDS", "76561198000000002;3"}})));
  EXPECT_FALSE(choose(env({{"TOVRIN_STEAM_ID", "12ab"}})));
  EXPECT_FALSE(choose(env({{"TOVRIN_STEAM", "other"}})));
  auto steamworks = choose(env({{"TOVRIN_STEAM", "steamworks"}}));
  ASSERT_TRUE(steamworks);
  // Choosing Steamworks succeeds; it is init that fails, with a message naming it. The app id is
  // nevertheless found in both environment variables afterwards.
  auto failed = init(kAppId, *steamworks);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("Steamworks"), std::string::npos);
  EXPECT_STREQ(std::getenv("SteamAppId"), "480");
  EXPECT_STREQ(std::getenv("SteamGameId"), "480");
}

TEST(Steam, TheStandInIssuesEmptyTicketsAndAnswersThroughThePump) {
  auto client = init(kAppId, Choice{});
  ASSERT_TRUE(client);
  engine::App app;
  app.add_plugins(SteamIntegrationPlugin{*client});
  std::vector<uint8_t> buffer(1024, 0xAB);
  // Starts at a value that is not 0, so the check below proves that the call wrote the length.
  uint32_t length = 99;
  uint32_t first = (*client)->get_auth_session_ticket(buffer, length, (*client)->steam_id());
  uint32_t second = (*client)->get_auth_session_ticket(buffer, length, (*client)->steam_id());
  EXPECT_EQ(length, 0u);
  // Both tickets are empty, yet their handles differ, so a response can be matched to its request.
  EXPECT_NE(first, second);
  app.update();
  const auto& events = app.world().resource<engine::Events<SteamEvent>>();
  // The stand-in reports its connection to Steam first, then the two ticket responses.
  ASSERT_EQ(events.end_id() - events.first_id(), 3u);
  EXPECT_TRUE(std::holds_alternative<SteamServersConnected>(events.at(events.first_id()).callback));
  // The responses follow the order of the requests, so the one right after the connection belongs
  // to the first ticket.
  const auto& response = std::get<AuthSessionTicketResponse>(events.at(events.first_id() + 1).callback);
  EXPECT_EQ(response.ticket, first);
  EXPECT_TRUE(response.result.ok());
}

TEST(Steam, PersonaNamesDecodeLossily) {
  EXPECT_EQ(utf8_lossy("Ana"), "Ana");
  EXPECT_EQ(utf8_lossy("Espa\xc3\xb1ol"), "Español");
  EXPECT_EQ(utf8_lossy("a\xffz"), "a\xEF\xBF\xBDz");
  // A sequence cut off by the end of the text becomes one replacement character.
  EXPECT_EQ(utf8_lossy("a\xc3"), "a\xEF\xBF\xBD");
  // These three bytes would encode a surrogate, which UTF-8 forbids, and each byte is replaced on
  // its own, giving three replacement characters.
  EXPECT_EQ(utf8_lossy("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace game::steam
