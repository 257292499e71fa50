// The stand-in's lobbies: two users on one hub (in memory, and in a folder as two programs share
// it) create, enter, write and leave a lobby and hear of each other through their callbacks;
// completions arrive only through the pump; the failure hooks; invitations to friends; the folder
// under writers that race.

#include "game/steam/hub.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/json/reader.hpp"

namespace game::steam {
namespace {

constexpr SteamId kAna = 76561198000000001ull;
constexpr SteamId kBo = 76561198000000002ull;
constexpr SteamId kCy = 76561198000000003ull;

// The process id keeps two runs of the tests apart and the test's name keeps the tests of one run
// apart. current_test_info() is null outside a running test, so a TempFolder can be made only
// inside one.
struct TempFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("lobby-hub-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // This clears what an earlier run under the same process id may have left. It creates nothing,
  // so a test that writes a file itself must first make the folder.
  TempFolder() { std::filesystem::remove_all(path); }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// What one pump delivered.
struct Pumped {
  std::vector<SteamEvent> events;
  // Copies out the events whose callback holds exactly a T, in the order they came. The list
  // itself is kept, so one pump can be asked about several types.
  template <class T>
  std::vector<T> all() const {
    std::vector<T> found;
    for (const auto& e : events) {
      if (const T* t = std::get_if<T>(&e.callback)) found.push_back(*t);
    }
    return found;
  }
};
// Completions of pending calls run inside run_callbacks too, so a variable a completion captured
// by reference must still be alive here. The tests count what came since the client's previous
// pump.
Pumped pump(Client& client) {
  Pumped out;
  client.run_callbacks([&](SteamEvent e) { out.events.push_back(std::move(e)); });
  return out;
}

// Friendship is one-sided here: a user who lists nobody can still be invited by someone who lists
// them, as Bo is by Ana.
LocalUser user(std::string name, SteamId id, std::vector<SteamId> friends = {}) {
  return LocalUser{std::move(name), id, {}, std::move(friends)};
}

// Two hubs that are one: the same object, or two views of one folder (two programs).
class SharedHub : public ::testing::TestWithParam<bool> {
 protected:
  // Declared before the hubs because members are destroyed in reverse order: the hubs go first,
  // then the folder under them.
  TempFolder folder;
  std::shared_ptr<LobbyHub> first, second;
  void SetUp() override {
    // The folder case needs two separate objects, so that whatever passes between the users has to
    // go through the files. The memory case needs one object, since its state lives nowhere else.
    if (GetParam()) {
      first = std::make_shared<FolderLobbyHub>(folder.path);
      second = std::make_shared<FolderLobbyHub>(folder.path);
    } else {
      first = second = std::make_shared<MemoryLobbyHub>();
    }
  }
};

TEST_P(SharedHub, TwoUsersMeetInALobbyAndHearOfEachOther) {
  LocalClient ana(user("Ana", kAna, {kBo}), first);
  LocalClient bo(user("Bo", kBo), second);
  // Both clients are pumped once first, so that start-up events don't mix with the ones counted
  // below.
  pump(ana);
  pump(bo);

  std::optional<LobbyCreated> created;
  ana.create_lobby(LobbyType::FriendsOnly, 10, [&](const LobbyCreated& r, bool io) {
    EXPECT_FALSE(io);
    created = r;
  });
  EXPECT_FALSE(created) << "a completion never runs inside the call";
  // The completion runs in this pump and fills created, so nothing may read the result earlier.
  // The creator also gets one data update for the new lobby.
  auto a = pump(ana);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->result, kResultOk);
  const LobbyId lobby = created->lobby;
  ASSERT_EQ(a.all<LobbyDataUpdate>().size(), 1u);
  EXPECT_EQ(a.all<LobbyDataUpdate>()[0].lobby, lobby);
  EXPECT_EQ(ana.lobby_owner(lobby), kAna);
  EXPECT_EQ(ana.num_lobby_members(lobby), 1);

  // From outside, a lobby shows nothing.
  EXPECT_EQ(bo.lobby_owner(lobby), 0u);
  EXPECT_EQ(bo.num_lobby_members(lobby), 0);

  // Ana invites her friends; Bo's stand-in accepts, and Bo enters.
  ana.activate_game_overlay_invite_dialog(lobby);
  // The invitation reaches Bo through his own pump because Ana's friend list names him. He can
  // then read her name though his own list is empty, while Cy, who never had a client, stays
  // unknown.
  auto b = pump(bo);
  ASSERT_EQ(b.all<GameLobbyJoinRequested>().size(), 1u);
  EXPECT_EQ(b.all<GameLobbyJoinRequested>()[0].lobby, lobby);
  EXPECT_EQ(b.all<GameLobbyJoinRequested>()[0].friend_id, kAna);
  EXPECT_EQ(bo.friend_persona_name(kAna), "Ana");
  EXPECT_EQ(bo.friend_persona_name(kCy), "[unknown]");

  std::optional<LobbyEnter> entered;
  bo.join_lobby(lobby, [&](const LobbyEnter& r, bool io) {
    EXPECT_FALSE(io);
    entered = r;
  });
  EXPECT_FALSE(entered);
  b = pump(bo);
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->response, kEnterSuccess);
  EXPECT_EQ(entered->lobby, lobby);
  EXPECT_EQ(b.all<LobbyDataUpdate>().size(), 1u);
  // Ana learns of the entry only when she pumps: one chat update naming Bo, and one persona
  // change.
  a = pump(ana);
  ASSERT_EQ(a.all<LobbyChatUpdate>().size(), 1u);
  EXPECT_EQ(a.all<LobbyChatUpdate>()[0].changed, kBo);
  EXPECT_EQ(a.all<LobbyChatUpdate>()[0].state_change, kMemberEntered);
  EXPECT_EQ(a.all<PersonaStateChange>().size(), 1u);
  // Both views must agree. Members are listed in order of entry, and an index past the end (2 of 2
  // members) gives 0.
  for (Client* c : {static_cast<Client*>(&ana), static_cast<Client*>(&bo)}) {
    EXPECT_EQ(c->lobby_owner(lobby), kAna);
    ASSERT_EQ(c->num_lobby_members(lobby), 2);
    EXPECT_EQ(c->lobby_member_by_index(lobby, 0), kAna);
    EXPECT_EQ(c->lobby_member_by_index(lobby, 1), kBo);
    EXPECT_EQ(c->lobby_member_by_index(lobby, 2), 0u);
  }

  // Only the owner writes; every member hears of a change, and only of a change.
  EXPECT_FALSE(bo.set_lobby_data(lobby, "status", "failed"));
  EXPECT_TRUE(ana.set_lobby_data(lobby, "status", "finding_match"));
  EXPECT_TRUE(ana.set_lobby_data(lobby, "status", "finding_match"));
  // The length is given explicitly because a plain literal would end at the zero byte, and the key
  // would arrive as "st".
  EXPECT_FALSE(ana.set_lobby_data(lobby, std::string_view("st\0atus", 7), "x"));
  EXPECT_FALSE(ana.set_lobby_data(lobby, "status", std::string_view("a\0b", 3)));
  EXPECT_EQ(bo.lobby_data(lobby, "status"), "finding_match");
  // A key that was never set reads as an empty string, the same as a removed one, so a reader
  // can't tell the two apart.
  EXPECT_EQ(bo.lobby_data(lobby, "queue_id"), "");
  EXPECT_EQ(pump(bo).all<LobbyDataUpdate>().size(), 1u);
  // The writer hears of its own change as well.
  EXPECT_EQ(pump(ana).all<LobbyDataUpdate>().size(), 1u);
  EXPECT_TRUE(ana.set_lobby_data(lobby, "status", ""));  // an empty value removes the key
  EXPECT_EQ(bo.lobby_data(lobby, "status"), "");

  // The owner leaves: Bo owns the lobby and hears of it.
  ana.leave_lobby(lobby);
  b = pump(bo);
  ASSERT_EQ(b.all<LobbyChatUpdate>().size(), 1u);
  EXPECT_EQ(b.all<LobbyChatUpdate>()[0].state_change, kMemberLeft);
  // Ownership passes to the remaining member, and Ana, now outside, sees owner 0 again. The write
  // below shows that the right to write moved along with it.
  EXPECT_EQ(bo.lobby_owner(lobby), kBo);
  EXPECT_EQ(ana.lobby_owner(lobby), 0u);
  EXPECT_TRUE(bo.set_lobby_data(lobby, "status", "waiting"));

  // The last member leaves: the lobby is gone.
  bo.leave_lobby(lobby);
  // entered still holds Bo's success from before, so the check below passes only if this
  // completion ran and overwrote it.
  ana.join_lobby(lobby, [&](const LobbyEnter& r, bool) { entered = r; });
  pump(ana);
  EXPECT_EQ(entered->response, kEnterDoesntExist);
  EXPECT_TRUE(first->snapshot().lobbies.empty());
}

TEST_P(SharedHub, AProgramThatEndsLeavesItsLobbies) {
  // An optional lets the test destroy a client halfway through, which stands for its program
  // ending.
  std::optional<LocalClient> ana(std::in_place, user("Ana", kAna), first);
  std::optional<LocalClient> bo(std::in_place, user("Bo", kBo), second);
  // Zero stands for no lobby, so the assertions after the pump catch a completion that never ran.
  LobbyId lobby = 0, other = 0;
  ana->create_lobby(LobbyType::FriendsOnly, 10, [&](const LobbyCreated& r, bool) { lobby = r.lobby; });
  // Ana is in two lobbies at once: Bo joins the first, and she stays alone in the second.
  ana->create_lobby(LobbyType::FriendsOnly, 10, [&](const LobbyCreated& r, bool) { other = r.lobby; });
  pump(*ana);
  ASSERT_NE(lobby, 0u);
  ASSERT_NE(other, 0u);
  bo->join_lobby(lobby, [](const LobbyEnter&, bool) {});
  pump(*bo);
  ASSERT_EQ(bo->num_lobby_members(lobby), 2);
  // Empties Bo's queue after his own entry, so that the next pump shows just what Ana's end
  // caused.
  pump(*bo);

  ana.reset();  // Ana's program ends without leaving
  auto b = pump(*bo);
  ASSERT_EQ(b.all<LobbyChatUpdate>().size(), 1u);
  EXPECT_EQ(b.all<LobbyChatUpdate>()[0].changed, kAna);
  EXPECT_EQ(b.all<LobbyChatUpdate>()[0].state_change, kMemberLeft);
  EXPECT_EQ(bo->lobby_owner(lobby), kBo);
  // Two lobbies less the one that lost its only member leaves one, the lobby Bo now owns.
  ASSERT_EQ(first->snapshot().lobbies.size(), 1u) << "the lobby Ana was alone in ended";

  bo.reset();
  EXPECT_TRUE(first->snapshot().lobbies.empty());
}

// Runs each test of the fixture once per hub kind. The names replace the default index, so a
// failure tells which hub it came from.
INSTANTIATE_TEST_SUITE_P(Hubs, SharedHub, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Folder" : "Memory"; });

TEST(StandInLobbies, TheFailureHooksFailTheNextCallOnly) {
  auto hub = std::make_shared<MemoryLobbyHub>();
  LocalClient ana(user("Ana", kAna), hub);
  struct Outcome {
    LobbyCreated result;
    bool io = false;
    int calls = 0;
  };
  // The outcome is shared with the completion, so it would stay valid even if the completion ran
  // after this function returned. calls shows whether it ran, and how often.
  auto create = [&] {
    auto outcome = std::make_shared<Outcome>();
    ana.create_lobby(LobbyType::FriendsOnly, 10, [outcome](const LobbyCreated& r, bool io) {
      outcome->result = r;
      outcome->io = io;
      ++outcome->calls;
    });
    pump(ana);
    return *outcome;
  };
  ana.fail_next_create(kResultLimitExceeded);
  Outcome failed = create();
  EXPECT_EQ(failed.calls, 1);
  EXPECT_EQ(failed.result.result, kResultLimitExceeded);
  EXPECT_FALSE(failed.io);
  EXPECT_TRUE(hub->snapshot().lobbies.empty());
  // The second way to fail: the io flag is set while the result code passed is OK, so a caller has
  // to look at both.
  ana.fail_next_create(kResultOk, true);
  EXPECT_TRUE(create().io);
  // No hook is armed this time, and the call succeeds, so each hook was used up by one call. The
  // single lobby counted below is this one; the failed calls made none.
  Outcome ok = create();
  EXPECT_EQ(ok.result.result, kResultOk);
  EXPECT_EQ(hub->snapshot().lobbies.size(), 1u);

  LocalClient bo(user("Bo", kBo), hub);
  std::vector<std::pair<uint32_t, bool>> joins;
  auto join = [&] {
    bo.join_lobby(ok.result.lobby, [&](const LobbyEnter& r, bool io) { joins.emplace_back(r.response, io); });
    pump(bo);
  };
  bo.fail_next_join(kEnterNotAllowed);
  join();
  EXPECT_EQ(bo.num_lobby_members(ok.result.lobby), 0);
  bo.fail_next_join(kEnterSuccess, true);
  join();
  join();
  // The io failure arrives with response 0, not with the kEnterSuccess given to the hook, and the
  // third join goes through without a hook.
  EXPECT_EQ(joins, (std::vector<std::pair<uint32_t, bool>>{{kEnterNotAllowed, false}, {0u, true}, {kEnterSuccess, false}}));
  EXPECT_EQ(bo.num_lobby_members(ok.result.lobby), 2);
}

TEST(StandInLobbies, ALobbyTakesItsMostMembers) {
  auto hub = std::make_shared<MemoryLobbyHub>();
  // The creator takes the first of the three places, so two more users fit and the fourth is
  // turned away.
  const LobbyId lobby = hub->create_lobby(1, LobbyType::FriendsOnly, 3);
  EXPECT_EQ(hub->join(2, lobby), kEnterSuccess);
  // Joining again succeeds without taking a second place; otherwise user 3 would find the lobby
  // full.
  EXPECT_EQ(hub->join(2, lobby), kEnterSuccess);  // already inside
  EXPECT_EQ(hub->join(3, lobby), kEnterSuccess);
  EXPECT_EQ(hub->join(4, lobby), kEnterFull);
  EXPECT_EQ(hub->members(1, lobby), (std::vector<SteamId>{1, 2, 3}));
  // Ids are handed out in sequence: lobby + 1 doesn't exist yet, and the next creation receives
  // exactly that id.
  EXPECT_EQ(hub->join(4, lobby + 1), kEnterDoesntExist);
  EXPECT_EQ(hub->create_lobby(1, LobbyType::FriendsOnly, 3), lobby + 1);
}

TEST(StandInLobbies, NamesOfResultsAndResponses) {
  EXPECT_EQ(result_name(kResultOk), "OK");
  EXPECT_EQ(result_name(kResultNoConnection), "NoConnection");
  EXPECT_EQ(result_name(kResultLimitExceeded), "LimitExceeded");
  // A code without a name falls back to its type and number, so an unexpected value still shows up
  // in a message.
  EXPECT_EQ(result_name(77), "EResult 77");
  EXPECT_EQ(enter_response_name(kEnterDoesntExist), "DoesntExist");
  EXPECT_EQ(enter_response_name(kEnterFull), "Full");
  EXPECT_EQ(enter_response_name(42), "EChatRoomEnterResponse 42");
}

TEST(FolderHub, WritersThatRaceLoseNothingAndReadersNeverSeeHalfAFile) {
  TempFolder folder;
  constexpr int kWriters = 4, kEach = 25;
  // Both values are shared between threads, so they have to be atomic.
  std::atomic<bool> done{false};
  std::atomic<int> unreadable{0};
  std::thread reader([&] {
    while (!done) {
      std::ifstream in(folder.path / "hub.json");
      // Until the first writer has saved, there is no file. That isn't counted as unreadable; the
      // loop just tries again.
      if (!in) continue;
      std::stringstream text;
      text << in.rdbuf();
      if (!engine::json::read<HubState>(text.str())) ++unreadable;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      FolderLobbyHub hub(folder.path);  // one per writer, as each program has its own
      // The ids of the writers don't overlap (writer 3 uses 3000 to 3024), so 4 writers with 25
      // users each must give 100. A save that overwrote another's would leave fewer.
      for (int i = 0; i < kEach; ++i) hub.register_user(static_cast<SteamId>(w * 1000 + i), "u" + std::to_string(i));
    });
  }
  for (auto& t : writers) t.join();
  // The reader is stopped only after the writers are joined, so it reads during the whole race,
  // and its count is final once it has been joined too.
  done = true;
  reader.join();
  EXPECT_EQ(unreadable, 0);
  // A new hub object starts from the folder alone, so this counts what was really saved.
  EXPECT_EQ(FolderLobbyHub(folder.path).snapshot().users.size(), static_cast<std::size_t>(kWriters * kEach));
  // Nothing but the hub and its lock is left in the folder.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path)) files.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"hub.json", "hub.lock"}));
}

TEST(FolderHub, AFileThatDoesNotReadStartsAnEmptyHub) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path);
  // The temporary stream closes at the end of this statement, so the cut-off JSON is on disk
  // before the hub opens it.
  std::ofstream(folder.path / "hub.json") << "{\"lobbies\": [";
  FolderLobbyHub hub(folder.path);
  EXPECT_TRUE(hub.snapshot().lobbies.empty());
  const LobbyId lobby = hub.create_lobby(kAna, LobbyType::FriendsOnly, 10);
  // The hub must also be able to save after a bad start, so a second hub on the same folder has to
  // find the new lobby.
  EXPECT_EQ(FolderLobbyHub(folder.path).owner(kAna, lobby), kAna);
}

}  // namespace
}  // namespace game::steam
