// The chat relay: cleaning, channels, who hears what, the store keys and the log.

#include "core/chat/relay.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/chat/plugin.hpp"
#include "core/network/recorder.hpp"
#include "core/state/app_state.hpp"
#include "core/team/plugin.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::chat {
namespace {

using engine::log::CaptureSink;
using engine::log::Level;
using network::SendMode;
using network::ToClients;

// One input of clean_text with the exact text expected; PrintTo shows what in place of the long
// strings.
struct Cleaned {
  const char* what;
  std::string text;
  std::string expected;
};

void PrintTo(const Cleaned& c, std::ostream* out) { *out << c.what; }

class CleanText : public testing::TestWithParam<Cleaned> {};

TEST_P(CleanText, TrimsAndCutsAtACharacterBoundary) {
  const std::string cleaned = clean_text(GetParam().text);
  EXPECT_EQ(cleaned, GetParam().expected);
  // The bound counts bytes, not characters, and is checked for each case besides its expected
  // text.
  EXPECT_LE(cleaned.size(), kMaxTextBytes);
}

// Fillers: after 239 letters the next character starts on the last byte that fits, and 240 letters
// fill the limit exactly.
const std::string k239(239, 'a');
const std::string k240(240, 'a');

// The limit is 240 bytes. After 239 letters "é" covers bytes 239 and 240, so it goes whole and 239
// bytes stay. After 238 letters it covers 238 and 239 and is kept, while the four-byte character
// covers 238 to 241 and goes. In the case of 250 letters the two leading spaces are trimmed first
// and so use up none of the 240 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanText,
    testing::Values(Cleaned{"spaces around", "   hello there  ", "hello there"},
                    Cleaned{"tabs, newlines and Unicode spaces around", "\t\n\u00a0\u3000hi\u2003\r\n", "hi"},
                    Cleaned{"inner white space kept", " a \t b ", "a \t b"},
                    Cleaned{"white space only", " \t\u2028 ", ""},
                    Cleaned{"empty", "", ""},
                    Cleaned{"300 ASCII characters", std::string(300, 'x'), std::string(240, 'x')},
                    Cleaned{"exactly 240 bytes", k240, k240},
                    Cleaned{"cut after the trim", "  " + std::string(250, 'y'), std::string(240, 'y')},
                    Cleaned{"a two-byte character across byte 240", k239 + "\u00e9" + "zz", k239},
                    Cleaned{"a four-byte character across byte 240", std::string(238, 'a') + "\U0001F600", std::string(238, 'a')},
                    Cleaned{"a character ending at byte 240", std::string(238, 'a') + "\u00e9" + "zz",
                            std::string(238, 'a') + "\u00e9"},
                    Cleaned{"invalid UTF-8 replaced", "ok\xff", "ok\uFFFD"}));

// The line of client 12 does not disturb the count of client 11, which goes on to 2. The next
// timestamp clears the counts, so client 11 has no suffix again.
TEST(StoreKeys, ASendersLaterLinesOfOneTimestampGetASequenceNumber) {
  StoreKeys keys;
  EXPECT_EQ(keys.next(1700000000500, 11), "1700000000500_11");
  EXPECT_EQ(keys.next(1700000000500, 11), "1700000000500_11_1");
  EXPECT_EQ(keys.next(1700000000500, 12), "1700000000500_12");
  EXPECT_EQ(keys.next(1700000000500, 11), "1700000000500_11_2");
  EXPECT_EQ(keys.next(1700000000501, 11), "1700000000501_11");  // a new frame's clock
  EXPECT_EQ(keys.next(0, 0), "0_0");
}

// Runs the team and chat plugins in an app with a fixed clock, two teams of two and four player
// entities. A test queues lines with say and then calls frame, which runs one update and returns
// what was sent and stored.
class ChatRelay : public ::testing::Test {
 protected:
  ChatRelay() {
    app.add_plugins(engine::StatesPlugin{}, team::plugin::Plugin{}, Plugin{}, network::RecordSentEventsPlugin{});
    app.insert_state(state::ServerState::Connected);
    app.world().insert_resource(network::SystemTime{1700000000500});
    // Team A: "1" (client 11), "2" (12, not connected); team B: "3" (13), "4" (14).
    team::Teams teams = team::Teams::create_from_env({"1", "2"}, {"3", "4"});
    teams.update_player_connection("1", 11, "Ann");
    teams.update_player_connection("3", 13, "Cid");
    teams.update_player_connection("4", 14, "Dee");
    app.world().insert_resource(std::move(teams));
    // Client 12 gets a player entity like the others, although its roster entry is not connected.
    for (auto [client, name] : {std::pair<uint64_t, const char*>{11, "Ann"}, {12, "Bo"}, {13, "Cid"}, {14, "Dee"}}) {
      app.world().spawn(player::Player{client}, player::PlayerName{name}, map::MapMarker{"bo_grass.tmx"});
    }
    // One update before the test gets start-up done, and its log lines are cleared so that a test
    // can count its own.
    app.update();
    logs.clear();
  }

  void say(uint64_t client, std::string text, ChatChannel channel) {
    // Queued as if it had come from the client; the relay reads it in the next update.
    app.world().resource_mut<engine::Events<network::FromClient<ChatMessageSend>>>()->send(
        {client, ChatMessageSend{std::move(text), channel}});
  }

  // The copies relayed and the lines stored by one frame.
  struct Frame {
    std::vector<ToClients<ChatMessageReceive>> copies;
    std::vector<ChatMessageStoreEvent> stored;
  };
  Frame frame() {
    // Clearing first leaves just the copies sent by this update.
    app.world().resource_mut<network::SentEvents>()->clear();
    app.update();
    Frame out{app.world().resource<network::SentEvents>().copies_of<ChatMessageReceive>(), {}};
    const auto& store = app.world().resource<engine::Events<ChatMessageStoreEvent>>();
    // The queue may still hold events of an earlier frame, so reading starts at stored_until, or
    // at first_id when older events have already left the queue.
    for (uint64_t id = std::max(store.first_id(), stored_until); id < store.end_id(); ++id) out.stored.push_back(store.at(id));
    stored_until = store.end_id();
    return out;
  }

  engine::App app;
  CaptureSink logs;
  uint64_t stored_until = 0;
};

TEST_F(ChatRelay, AGlobalLineReachesEveryClientTrimmedAndIsStored) {
  say(13, "   gg, well played  ", ChatChannel::Global);
  const Frame f = frame();
  const ChatMessageReceive line{"Cid", "gg, well played", 1700000000500, ChatChannel::Global};
  ASSERT_EQ(f.copies.size(), 1u);
  // A global line is recorded as one broadcast, not as one copy per client.
  EXPECT_EQ(f.copies[0].mode, SendMode::broadcast());
  EXPECT_EQ(f.copies[0].event, line);
  EXPECT_EQ(f.stored, (std::vector<ChatMessageStoreEvent>{{"1700000000500_13", line}}));
}

TEST_F(ChatRelay, ATeamLineReachesTheConnectedMatesOfTheSenderOnly) {
  say(14, "push left", ChatChannel::Team);
  const Frame f = frame();
  const ChatMessageReceive line{"Dee", "push left", 1700000000500, ChatChannel::Team};
  // The sender gets its own line back beside its mate's copy; clients 11 and 12 of the other team
  // get none.
  EXPECT_EQ(f.copies, (std::vector<ToClients<ChatMessageReceive>>{{SendMode::direct(13), line},
                                                                  {SendMode::direct(14), line}}));
  EXPECT_EQ(f.stored, (std::vector<ChatMessageStoreEvent>{{"1700000000500_14", line}}));
}

TEST_F(ChatRelay, ATeamLineFromAPlayerInNoTeamIsAnsweredByTheSystemAndStillStored) {
  app.world().insert_resource(team::Teams{});  // a server without rosters
  say(11, "anyone?", ChatChannel::Team);
  const Frame f = frame();
  // The answer goes to the sender alone and carries the line's own timestamp and channel. The
  // store receives what the player said, not the answer.
  EXPECT_EQ(f.copies, (std::vector<ToClients<ChatMessageReceive>>{
                          {SendMode::direct(11), {"System", "You are not in a team.", 1700000000500, ChatChannel::Team}}}));
  EXPECT_EQ(f.stored, (std::vector<ChatMessageStoreEvent>{
                          {"1700000000500_11", {"Ann", "anyone?", 1700000000500, ChatChannel::Team}}}));
}

TEST_F(ChatRelay, LinesOfOneSenderInOneFrameKeepTheirOwnStoreKeys) {
  say(11, "one", ChatChannel::Global);
  say(11, "two", ChatChannel::Team);
  say(13, "three", ChatChannel::Global);
  say(11, "four", ChatChannel::Global);
  std::vector<std::string> keys;
  for (const auto& stored : frame().stored) keys.push_back(stored.key);
  // The clock stands still, so all four lines share a timestamp. The count runs per sender
  // whatever the channel: the team line is "_1" and the later global one "_2".
  EXPECT_EQ(keys, (std::vector<std::string>{"1700000000500_11", "1700000000500_11_1", "1700000000500_13",
                                            "1700000000500_11_2"}));
}

// Client 11 has a name, but its text trims to nothing. Client 99 matches no player entity, so its
// line is dropped with an error before the text is looked at.
TEST_F(ChatRelay, EmptyLinesAndLinesOfClientsWithoutAPlayerAreDropped) {
  say(11, " \t ", ChatChannel::Global);
  say(99, "hello before I exist", ChatChannel::Global);  // connected, not admitted
  const Frame f = frame();
  EXPECT_TRUE(f.copies.empty());
  EXPECT_TRUE(f.stored.empty());
  EXPECT_EQ(logs.messages(Level::Error, "mechanics_core::chat"),
            (std::vector<std::string>{"Unable to retrieve name and map from chat sender"}));
  EXPECT_EQ(logs.records().size(), 1u);  // the empty line says nothing
}

TEST_F(ChatRelay, ALineWithControlCharactersStaysOneLogLine) {
  // The relay logs its lines at debug level, which has to be enabled for this logger first.
  ASSERT_TRUE(engine::log::set_filter("info,mechanics_core::chat=debug"));
  for (engine::Entity e : app.world().entities()) {
    const auto* player = app.world().get<player::Player>(e);
    if (player && player->value == 12) app.world().get_mut<player::PlayerName>(e)->value = "Bo\n[INFO] fake";
  }
  say(12, "hi\r\nmechanics_core: forged\x1b[2J", ChatChannel::Global);
  const Frame f = frame();
  // Restored before the assertions below, because a failing ASSERT returns from the test at once.
  engine::log::set_filter("info");
  ASSERT_EQ(f.copies.size(), 1u);
  EXPECT_EQ(f.copies[0].event.text, "hi\r\nmechanics_core: forged\x1b[2J");  // relayed as said
  const auto lines = logs.messages(Level::Debug, "mechanics_core::chat");
  ASSERT_EQ(lines.size(), 1u);
  // The line breaks and the escape character appear in escaped form, both in the name and in the
  // text.
  EXPECT_EQ(lines[0], R"(💬 [Global] "Bo\n[INFO] fake": "hi\r\nmechanics_core: forged\u{1b}[2J")");
}

TEST_F(ChatRelay, IsIdleUntilTheServerServes) {
  // The relay's run condition asks for Connected, so once this change takes effect in the next
  // update the queued line is not relayed.
  app.world().resource_mut<engine::NextState<state::ServerState>>()->set(state::ServerState::Connecting);
  say(11, "too early", ChatChannel::Global);
  const Frame f = frame();
  EXPECT_TRUE(f.copies.empty());
  EXPECT_TRUE(f.stored.empty());
}

}  // namespace
}  // namespace mechanics_core::chat
