// The lobby with two (or three) clients on one Steam hub: creating, inviting and entering, the
// owner first and the host role following Steam's owner, leaving, the refusals shown as errors,
// updates of a lobby already left, and a creation left before it arrived.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/lobby/tests/lobby_apps.hpp"

namespace game::lobby {
namespace {

using namespace testing;

// Keeps the order of the listing, so comparing the result checks who comes first as well as who is
// present. Display names are dropped.
std::vector<uint64_t> ids(const std::vector<LobbyMember>& members) {
  std::vector<uint64_t> out;
  for (const auto& m : members) out.push_back(m.steam_id);
  return out;
}

// The hub is declared before the two clients because their initializers pass it on, and members
// are initialized in declaration order. Sharing one hub is what lets Ana and Bo meet in the same
// lobby.
struct Two {
  std::shared_ptr<steam::LobbyHub> hub = std::make_shared<steam::MemoryLobbyHub>();
  LobbyApp ana{hub, "Ana", kAna, "", {kBo}};
  LobbyApp bo{hub, "Bo", kBo};
};

TEST(Lobby, ACreatedLobbyIsEnteredByAnInvitedFriend) {
  Two t;
  t.ana.send(CreateLobbyEvent{});
  t.ana.app().update();
  // At once: the host alone, waiting; the lobby's id follows Steam's answer.
  EXPECT_TRUE(t.ana.lobby().is_host);
  EXPECT_EQ(t.ana.lobby().members, (std::vector<LobbyMember>{{"Ana", kAna}}));
  EXPECT_FALSE(t.ana.lobby().lobby_id);
  EXPECT_TRUE(t.ana.lobby().status.is(LobbyStatus::Kind::Waiting));
  // The id is still unset after the update that handled the event and present after this one,
  // which is why the expectations are split between the two updates.
  t.ana.app().update();
  ASSERT_TRUE(t.ana.lobby().lobby_id);
  const uint64_t lobby = *t.ana.lobby().lobby_id;
  t.ana.app().update();
  EXPECT_EQ(t.ana.menu(), MenuState::Lobby) << "the first update brings the host to the lobby screen";

  t.ana.steam().activate_game_overlay_invite_dialog(lobby);
  t.bo.app().update();
  // Bo's stand-in accepted: the join request shows the lobby screen at once.
  EXPECT_EQ(t.bo.lobby().lobby_id, lobby);
  run({&t.bo});
  EXPECT_EQ(t.bo.menu(), MenuState::Lobby);
  // The clients are updated separately and learn of the entry in their own time, so the wait
  // covers both views before the lists are compared.
  ASSERT_TRUE(until({&t.ana, &t.bo}, [&] { return t.ana.lobby().members.size() == 2 && t.bo.lobby().members.size() == 2; }));
  EXPECT_EQ(t.bo.lobby().members, (std::vector<LobbyMember>{{"Ana", kAna}, {"Bo", kBo}}));
  EXPECT_EQ(t.ana.lobby().members, t.bo.lobby().members);
  EXPECT_TRUE(t.ana.lobby().is_host);
  EXPECT_FALSE(t.bo.lobby().is_host);
  // With no lobby data at all, the answer is that the player is not the host.
  EXPECT_TRUE(is_host(std::nullopt) == false);
}

TEST(Lobby, TheHostRoleFollowsSteamsOwnerWhoIsListedFirst) {
  Two t;
  LobbyApp cy{t.hub, "Cy", kCy};
  form_lobby(t.ana, t.bo);
  // Copied now, because Ana's own lobby_id is cleared once she leaves, and both Cy's entry and the
  // direct read at the end still need it.
  const uint64_t lobby = *t.ana.lobby().lobby_id;
  cy.send(JoinLobbyEvent{lobby});
  ASSERT_TRUE(until({&t.ana, &t.bo, &cy}, [&] { return cy.lobby().members.size() == 3 && t.bo.lobby().members.size() == 3; }));

  // The owner leaves: Steam gives the lobby to Bo, whose view makes him host.
  t.ana.send(LeaveLobbyEvent{});
  // Bo's role and Cy's shorter list come from different clients, so both must have caught up
  // before the checks below.
  ASSERT_TRUE(until({&t.ana, &t.bo, &cy}, [&] { return t.bo.lobby().is_host && cy.lobby().members.size() == 2; }));
  EXPECT_FALSE(t.ana.lobby().lobby_id);
  EXPECT_TRUE(t.ana.lobby().members.empty());
  EXPECT_FALSE(t.ana.lobby().is_host);
  // Bo now leads the list as the new owner, ahead of Cy.
  EXPECT_EQ(ids(cy.lobby().members), (std::vector<uint64_t>{kBo, kCy}));
  EXPECT_FALSE(cy.lobby().is_host);

  // However Steam orders the members, the owner comes first.
  struct Reordered : steam::LocalClient {
    using LocalClient::LocalClient;
    // Names Cy as owner although the hub has given the lobby to Bo, so the owner differs from both
    // the local user and the member who would otherwise lead.
    steam::SteamId lobby_owner(steam::LobbyId) const override { return kCy; }
  };
  // The view reads the real membership from the shared hub as Bo. With Cy reported as owner, the
  // expected list is Cy then Bo, and is_host is false because the local user is not the owner.
  Reordered view(steam::LocalUser{"Bo", kBo, {}, {}}, t.hub);
  LobbyData data;
  EXPECT_TRUE(read_lobby_members(data, lobby, view));
  EXPECT_EQ(ids(data.members), (std::vector<uint64_t>{kCy, kBo}));
  EXPECT_FALSE(data.is_host);
}

TEST(Lobby, ARefusedCreationOrEntryIsShownAsAnErrorAndLeavesNoLobby) {
  struct Case {
    const char* name;
    // Receives the id of a lobby that exists on the hub, so a case can aim at it or, as with lobby
    // + 100, deliberately miss it.
    std::function<void(LobbyApp&, uint64_t lobby)> act;
    std::string error;
  };
  const Case cases[] = {
      {"creation refused",
       [](LobbyApp& a, uint64_t) {
         // The failure is armed before the event is sent, since it applies to the next creation.
         a.steam().fail_next_create(steam::kResultLimitExceeded);
         a.send(CreateLobbyEvent{});
       },
       "Failed to create lobby: LimitExceeded"},
      {"creation lost on its way",
       [](LobbyApp& a, uint64_t) {
         // The result code is Ok, yet the expected text is an I/O failure: a lost answer counts as
         // an error whatever result it carries.
         a.steam().fail_next_create(steam::kResultOk, true);
         a.send(CreateLobbyEvent{});
       },
       "Failed to create lobby: I/O failure"},
      {"entry into a lobby that does not exist", [](LobbyApp& a, uint64_t lobby) { a.send(JoinLobbyEvent{lobby + 100}); },
       "Failed to join lobby: DoesntExist"},
      {"entry refused",
       [](LobbyApp& a, uint64_t lobby) {
         a.steam().fail_next_join(steam::kEnterFull);
         a.send(JoinLobbyEvent{lobby});
       },
       "Failed to join lobby: Full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh hub per case keeps an armed failure or a changed member list from reaching the next
    // case.
    auto hub = std::make_shared<steam::MemoryLobbyHub>();
    // Created directly on the hub in Cy's name, so a lobby is there to enter without running a
    // third client.
    const uint64_t existing = hub->create_lobby(kCy, steam::LobbyType::FriendsOnly, 10);
    LobbyApp bo{hub, "Bo", kBo};
    c.act(bo, existing);
    run({&bo}, 3);
    EXPECT_EQ(bo.lobby().status, LobbyStatus::error(c.error));
    EXPECT_FALSE(bo.lobby().lobby_id);
    EXPECT_TRUE(bo.lobby().members.empty());
    EXPECT_FALSE(bo.lobby().is_host);
    // Asks the hub rather than Bo's view: a refused entry must not have added him to Cy's lobby.
    EXPECT_EQ(hub->members(kCy, existing), (std::vector<uint64_t>{kCy}));
  }

  // Without Steam a creation is refused at once.
  auto hub = std::make_shared<steam::MemoryLobbyHub>();
  LobbyApp alone{hub, "Ana", kAna, "", {}, false};
  // Removed before the event is sent, so the creation finds no Steam client to ask.
  alone.world().remove_resource<steam::SteamClient>();
  alone.send(CreateLobbyEvent{});
  run({&alone}, 2);
  EXPECT_EQ(alone.lobby().status, LobbyStatus::error("Steam not available: Steam not available"));
}

TEST(Lobby, UpdatesOfALobbyNotEnteredOrAlreadyLeftAreIgnored) {
  Two t;
  form_lobby(t.ana, t.bo);
  const uint64_t lobby = *t.ana.lobby().lobby_id;
  t.bo.send(LeaveLobbyEvent{});
  run({&t.ana, &t.bo}, 2);
  EXPECT_FALSE(t.bo.lobby().lobby_id);
  // Steam's late word about the old lobby, and word of another.
  t.bo.send(LobbyUpdateEvent{lobby});
  // An id Bo was never in, next to the one he has left: neither may bring a lobby back into his
  // view.
  t.bo.send(LobbyUpdateEvent{lobby + 1});
  run({&t.bo}, 2);
  EXPECT_FALSE(t.bo.lobby().lobby_id);
  EXPECT_TRUE(t.bo.lobby().members.empty());
  EXPECT_EQ(t.bo.menu(), MenuState::Lobby) << "no state is asked for";
  ASSERT_TRUE(until({&t.ana, &t.bo}, [&] { return t.ana.lobby().members.size() == 1; }));
}

TEST(Lobby, ALobbyLeftWhileItWasBeingCreatedIsLeftWhenItArrives) {
  Two t;
  t.ana.send(CreateLobbyEvent{});
  t.ana.app().update();
  t.ana.send(LeaveLobbyEvent{});  // the back button, before Steam has answered
  // Enough updates for Steam's answer to arrive after the leave and for the new lobby to be left
  // in turn.
  run({&t.ana}, 3);
  EXPECT_FALSE(t.ana.lobby().lobby_id);
  EXPECT_TRUE(t.ana.lobby().members.empty());
  EXPECT_FALSE(t.ana.lobby().is_host);
  // Ana's own view would look empty even if she were still a member, so the hub's snapshot is
  // checked too.
  EXPECT_TRUE(t.hub->snapshot().lobbies.empty()) << "nobody stays in the lobby that arrived";

  // The next creation is kept.
  t.ana.send(CreateLobbyEvent{});
  // The earlier leave must not linger and drop this second lobby as well.
  run({&t.ana}, 3);
  ASSERT_TRUE(t.ana.lobby().lobby_id);
  EXPECT_EQ(t.hub->snapshot().lobbies.size(), 1u);
}

TEST(Lobby, EnteringAnotherLobbyLeavesTheOneThePlayerIsIn) {
  Two t;
  form_lobby(t.ana, t.bo);
  const uint64_t first = *t.ana.lobby().lobby_id;
  LobbyApp cy{t.hub, "Cy", kCy};
  cy.send(CreateLobbyEvent{});
  ASSERT_TRUE(until({&cy}, [&] { return cy.lobby().lobby_id.has_value(); }));
  t.bo.send(JoinLobbyEvent{*cy.lobby().lobby_id});
  // Entering and leaving show up in different views: Cy gains a member and Ana loses one.
  ASSERT_TRUE(until({&t.ana, &t.bo, &cy}, [&] { return cy.lobby().members.size() == 2 && t.ana.lobby().members.size() == 1; }));
  EXPECT_EQ(t.hub->members(kAna, first), (std::vector<uint64_t>{kAna}));
  EXPECT_EQ(t.bo.lobby().lobby_id, cy.lobby().lobby_id);
}

TEST(Lobby, OnlyTheHostsKickIsLoggedAndNobodyIsRemoved) {
  engine::log::CaptureSink log;
  Two t;
  form_lobby(t.ana, t.bo);
  // Bo is not the host, so his request to kick Ana must leave no log line, while Ana's request
  // below must leave exactly one.
  t.bo.send(KickPlayerEvent{kAna});
  t.ana.send(KickPlayerEvent{kBo});
  run({&t.ana, &t.bo}, 3);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Host wants to kick player 76561198000000002 (not implemented)"), 1u);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Host wants to kick player 76561198000000001 (not implemented)"), 0u);
  EXPECT_EQ(t.ana.lobby().members.size(), 2u);
}

}  // namespace
}  // namespace game::lobby
