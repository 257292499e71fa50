/*
 * Keeps LobbyData in step with the Steam lobby the player creates, joins or leaves, and registers
 * the lobby's resources, events and systems. Steam answers create and join calls through callbacks
 * that put an outcome into a slot guarded by a mutex; check_lobby_creation_result empties the slot
 * during an update and applies the outcomes, so the callbacks themselves do not touch LobbyData.
 * Two counters cover a player who leaves before the new lobby exists. Leaving a lobby, and the
 * host's return from a match, also begin a new matchmaking round, so that late replies are
 * dropped.
 */
#include "game/lobby/plugin.hpp"

#include <algorithm>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "game/lobby/matchmaking.hpp"

namespace game::lobby {
namespace {

inline constexpr engine::log::Logger logger{"game::lobby"};

using mechanics_core::state::AppState;
using ui::menu::MenuState;

constexpr int kMaxMembers = 10;

using steam::client_of;

// Outside any lobby.
void reset(LobbyData& lobby) {
  // The status ends as waiting, so a caller with an error to show has to set it after this call.
  lobby.lobby_id.reset();
  lobby.is_host = false;
  lobby.members.clear();
  lobby.status = LobbyStatus::waiting();
}

// Leaves the current lobby: the host of a queued lobby takes it out of the queue first; Steam is
// told; the lobby data are reset (the mode is kept).
void leave_current(LobbyData& lobby, MatchmakingRequests& matchmaking, const settings::PersistedSettings* settings,
                   steam::Client* steam, engine::Commands& commands) {
  // Read without a test: the callers make sure that the lobby has an id.
  const uint64_t id = *lobby.lobby_id;
  if (lobby.is_host && lobby.status.queued()) {
    logger.info("🚪 Host leaving matchmaking queue");
    // The members stay in a lobby that is no longer queued.
    if (steam) {
      // Written while still in the lobby, since Steam takes lobby data from its owner and this
      // client gives that up with leave_lobby below. With queue_id empty, the member who becomes
      // host next finds no queue to poll.
      steam->set_lobby_data(id, "queue_id", "");
      steam->set_lobby_data(id, "match_id", "");
      steam->set_lobby_data(id, "status", "waiting");
    }
    // A request that cannot be built is logged and the leaving goes on, so a backend problem does
    // not keep the player in the lobby.
    std::string error;
    if (auto request = leave_queue_request(settings, id, &error)) {
      commands.spawn(engine::http::HttpRequest{std::move(*request)}).observe(handle_leave_queue_reply);
    } else {
      logger.error("Failed to build leave queue request: {}", error);
    }
  }
  // Without Steam there is nobody to tell, but the local data are reset all the same.
  if (steam) steam->leave_lobby(id);
  reset(lobby);
  matchmaking.new_round();
  logger.info("Left lobby");
}

}  // namespace

// Serves as the run condition of the start, cancel and polling systems; without a LobbyData
// resource it is false.
bool is_host(std::optional<engine::Res<LobbyData>> lobby) { return lobby && (*lobby)->is_host; }

// Shared by leaving a queued lobby and by cancelling the search. Lobby 42 gives the API base
// followed by "/matchmaking/leave?lobby_id=42". The error text is written only on failure, and a
// caller that does not want it may pass null.
std::optional<engine::http::Request> leave_queue_request(const settings::PersistedSettings* settings, uint64_t lobby_id,
                                                         std::string* error) {
  const std::string base = settings ? settings->get().backend.api_url : std::string();
  auto request = engine::http::Request::build(
      engine::http::Method::Delete,
      base + "/matchmaking/leave?lobby_id=" + engine::http::percent_encode(std::to_string(lobby_id)));
  if (!request) {
    if (error) *error = request.error();
    return std::nullopt;
  }
  return std::move(*request);
}

void handle_create_lobby(engine::EventReader<CreateLobbyEvent> requests, engine::ResMut<LobbyData> lobby_ref,
                         engine::ResMut<LobbyCreationResult> creation_ref, engine::EventWriter<LobbyErrorEvent> errors,
                         std::optional<engine::Res<steam::SteamClient>> steam_ref) {
  for ([[maybe_unused]] const CreateLobbyEvent& request : requests.read()) {
    steam::Client* steam = client_of(steam_ref);
    // Reported as an event, which handle_lobby_errors turns into the lobby's error status.
    if (!steam) {
      errors.send({LobbyError{LobbyError::Kind::SteamNotAvailable, "Steam not available"}});
      continue;
    }
    LobbyData& lobby = lobby_ref.get_mut();
    LobbyCreationResult& creation = creation_ref.get_mut();
    logger.info("Creating lobby...");
    if (lobby.lobby_id) {
      // One lobby at a time: the one the player is in is left for the new one.
      logger.info("Leaving lobby {} for the new one", *lobby.lobby_id);
      steam->leave_lobby(*lobby.lobby_id);
      lobby.lobby_id.reset();
    }
    // Filled in before Steam answers, so the player already stands as host and first member.
    // lobby_id stays empty until check_lobby_creation_result sets it, and until then the start and
    // cancel handlers skip their events.
    lobby.is_host = true;
    lobby.status = LobbyStatus::waiting();
    lobby.members = {LobbyMember{steam::utf8_lossy(steam->persona_name()), steam->steam_id()}};
    // Counted up before the call, so that the completion finds itself in the count and a leave in
    // between can see that a lobby is on its way.
    ++creation.pending_creations;
    // The callback takes the slot by value and touches nothing else of the game's state, so it
    // does not depend on the resource references of this system, which are gone when Steam
    // answers.
    steam->create_lobby(
        steam::LobbyType::FriendsOnly, kMaxMembers,
        [slot = creation.slot](const steam::LobbyCreated& created, bool io_failure) {
          LobbyCallOutcome outcome;
          if (io_failure || created.result != steam::kResultOk) {
            outcome.kind = LobbyCallOutcome::Kind::CreateFailed;
            outcome.failure = io_failure ? "I/O failure" : steam::result_name(created.result);
            logger.error("❌ Failed to create lobby: {}", outcome.failure);
          } else {
            // Only the id is set on success, so this relies on a fresh outcome having the kind
            // Created.
            outcome.lobby_id = created.lobby;
            logger.info("✅ Lobby created successfully: {}", created.lobby);
          }
          std::lock_guard lock(slot->mutex);
          slot->outcomes.push_back(std::move(outcome));
        });
  }
}

void check_lobby_creation_result(engine::ResMut<LobbyData> lobby_ref, engine::ResMut<LobbyCreationResult> creation_ref,
                                 std::optional<engine::Res<steam::SteamClient>> steam_ref) {
  std::vector<LobbyCallOutcome> outcomes;
  {
    // Does not wait: if a callback holds the mutex, the outcomes are taken in a later run instead
    // of stalling the frame.
    std::unique_lock lock(creation_ref->slot->mutex, std::try_to_lock);
    if (!lock.owns_lock() || creation_ref->slot->outcomes.empty()) return;
    outcomes = std::move(creation_ref->slot->outcomes);
    // A vector that was moved from has unspecified contents, so it is cleared to make sure that no
    // outcome is applied twice. The lock ends with this block, before the outcomes are worked
    // through.
    creation_ref->slot->outcomes.clear();
  }
  LobbyData& lobby = lobby_ref.get_mut();
  LobbyCreationResult& creation = creation_ref.get_mut();
  steam::Client* steam = client_of(steam_ref);
  for (const LobbyCallOutcome& outcome : outcomes) {
    switch (outcome.kind) {
      case LobbyCallOutcome::Kind::Created:
      case LobbyCallOutcome::Kind::CreateFailed: {
        // Completions are matched by count, in the order of the requests. With two creations
        // pending, a leave marks 2 as abandoned; a new creation makes 3 pending. The first two
        // completions bring abandoned to 1 and then 0 and their lobbies are left; the third finds
        // 0 and is kept.
        if (creation.pending_creations > 0) --creation.pending_creations;
        const bool abandoned = creation.abandoned_creations > 0;
        if (abandoned) --creation.abandoned_creations;
        const bool created = outcome.kind == LobbyCallOutcome::Kind::Created;
        if (abandoned) {
          // The player left before the lobby arrived: nobody is to stay in it.
          if (created && steam) {
            logger.info("Leaving lobby {}: it was left before its creation completed", outcome.lobby_id);
            steam->leave_lobby(outcome.lobby_id);
          }
        } else if (created) {
          // Keeps to one lobby when two creations were awaited: lobby 5 arrives and is set, then
          // lobby 8 arrives, 5 is left and 8 takes its place.
          if (lobby.lobby_id && *lobby.lobby_id != outcome.lobby_id && steam) steam->leave_lobby(*lobby.lobby_id);
          logger.info("🎯 Setting lobby ID from creation result: {}", outcome.lobby_id);
          lobby.lobby_id = outcome.lobby_id;
        } else {
          reset(lobby);
          lobby.status = LobbyStatus::error("Failed to create lobby: " + outcome.failure);
        }
        break;
      }
      // Nothing to do: handle_join_lobby set the id when it made the call.
      case LobbyCallOutcome::Kind::Entered:
        break;
      case LobbyCallOutcome::Kind::EnterFailed:
        // An empty id equals no lobby, and a different one means that the player has moved on. A
        // late failure for lobby 5 must not reset a player who is in lobby 8 by now.
        if (lobby.lobby_id == outcome.lobby_id) {
          reset(lobby);
          lobby.status = LobbyStatus::error("Failed to join lobby: " + outcome.failure);
        }
        break;
    }
  }
}

void handle_join_lobby(engine::EventReader<JoinLobbyEvent> requests, engine::ResMut<LobbyData> lobby_ref,
                       engine::Res<LobbyCreationResult> creation, engine::ResMut<MatchmakingRequests> matchmaking,
                       engine::NextState<MenuState>& next_menu, engine::NextState<AppState>& next_app,
                       std::optional<engine::Res<settings::PersistedSettings>> settings,
                       std::optional<engine::Res<steam::SteamClient>> steam_ref, engine::Commands commands) {
  for (const JoinLobbyEvent& request : requests.read()) {
    steam::Client* steam = client_of(steam_ref);
    if (!steam) continue;
    LobbyData& lobby = lobby_ref.get_mut();
    logger.info("🎯 Joining lobby: {}", request.lobby_id);
    // A request for the lobby the player is already in skips the leaving and is simply joined
    // again.
    if (lobby.lobby_id && *lobby.lobby_id != request.lobby_id) {
      // One lobby at a time: the one the player is in is left for the friend's.
      leave_current(lobby, matchmaking.get_mut(), settings ? &settings->get() : nullptr, steam, commands);
    }
    // Set before Steam answers: handle_lobby_update ignores updates of lobbies other than this
    // one, and a failed entry is recognised by the same id. If the entry fails,
    // check_lobby_creation_result takes it back.
    lobby.lobby_id = request.lobby_id;
    lobby.status = LobbyStatus::waiting();
    next_menu.set(MenuState::Lobby);
    next_app.set(AppState::Menu);
    const uint64_t id = request.lobby_id;
    steam->join_lobby(id, [slot = creation->slot, id](const steam::LobbyEnter& entered, bool io_failure) {
      // Uses the requested id, so that the outcome names the right lobby in the failure case too.
      LobbyCallOutcome outcome{LobbyCallOutcome::Kind::Entered, id, {}};
      if (io_failure || entered.response != steam::kEnterSuccess) {
        outcome.kind = LobbyCallOutcome::Kind::EnterFailed;
        outcome.failure = io_failure ? "I/O failure" : steam::enter_response_name(entered.response);
        logger.error("❌ Failed to join lobby: {}", outcome.failure);
      } else {
        logger.info("✅ Successfully joined lobby: {}", id);
      }
      std::lock_guard lock(slot->mutex);
      slot->outcomes.push_back(std::move(outcome));
    });
  }
}

void handle_leave_lobby(engine::EventReader<LeaveLobbyEvent> requests, engine::ResMut<LobbyData> lobby_ref,
                        engine::ResMut<LobbyCreationResult> creation, engine::ResMut<MatchmakingRequests> matchmaking,
                        std::optional<engine::Res<settings::PersistedSettings>> settings,
                        std::optional<engine::Res<steam::SteamClient>> steam_ref, engine::Commands commands) {
  for ([[maybe_unused]] const LeaveLobbyEvent& request : requests.read()) {
    // True while a creation is awaited that has not been given up yet. With 1 pending and 0
    // abandoned, a leave goes through and sets abandoned to 1; a second leave then finds 1 > 1
    // false and, with no id, does nothing.
    const bool creating = creation->pending_creations > creation->abandoned_creations;
    if (!lobby_ref->lobby_id && !creating) continue;
    LobbyData& lobby = lobby_ref.get_mut();
    // A lobby still being created is left when it arrives.
    creation.get_mut().abandoned_creations = creation->pending_creations;
    if (lobby.lobby_id) {
      leave_current(lobby, matchmaking.get_mut(), settings ? &settings->get() : nullptr, client_of(steam_ref), commands);
    } else {
      // No lobby exists yet, so Steam is not told; this takes back the host flag and the member
      // that handle_create_lobby filled in ahead of time.
      reset(lobby);
      matchmaking.get_mut().new_round();
      logger.info("Left lobby");
    }
  }
}

// Rebuilds the host flag and the member list from Steam, replacing what was there, so a change of
// owner also moves the host's duties to or from this client. The result tells whether the local
// player is in the list; the callers decide what its absence means.
bool read_lobby_members(LobbyData& lobby, uint64_t lobby_id, const steam::Client& steam) {
  const uint64_t local = steam.steam_id();
  const uint64_t owner = steam.lobby_owner(lobby_id);
  lobby.is_host = owner == local;
  logger.info("👑 Lobby owner: {} | Is host: {}", owner, lobby.is_host);
  const int count = steam.num_lobby_members(lobby_id);
  std::vector<LobbyMember> members;
  for (int i = 0; i < count; ++i) {
    const uint64_t id = steam.lobby_member_by_index(lobby_id, i);
    members.push_back({steam::utf8_lossy(steam.friend_persona_name(id)), id});
  }
  // The owner first: the lobby screen shows the first member as the host.
  std::stable_partition(members.begin(), members.end(), [&](const LobbyMember& m) { return m.steam_id == owner; });
  lobby.members = std::move(members);
  logger.info("✅ Lobby has {} members", lobby.members.size());
  return std::any_of(lobby.members.begin(), lobby.members.end(), [&](const LobbyMember& m) { return m.steam_id == local; });
}

void handle_lobby_update(engine::EventReader<LobbyUpdateEvent> updates, engine::ResMut<LobbyData> lobby_ref,
                         engine::NextState<MenuState>& next_menu, engine::NextState<AppState>& next_app,
                         const engine::State<MenuState>& menu, std::optional<engine::Res<steam::SteamClient>> steam_ref) {
  for (const LobbyUpdateEvent& update : updates.read()) {
    logger.info("📥 Processing LobbyUpdateEvent for lobby: {}", update.lobby_id);
    const steam::Client* steam = client_of(steam_ref);
    if (!steam) continue;
    // An empty lobby_id differs from every id, so updates are also ignored while the client is in
    // no lobby.
    if (lobby_ref->lobby_id != update.lobby_id) {
      logger.debug("Ignoring the update of lobby {}: not the lobby the client is in", update.lobby_id);
      continue;
    }
    LobbyData& lobby = lobby_ref.get_mut();
    const bool listed = read_lobby_members(lobby, update.lobby_id, *steam);
    // The members are refreshed in either case; the screen changes only if the player is listed
    // and not on the lobby screen yet, so later updates do not set the states again.
    if (listed && menu.get() != MenuState::Lobby) {
      logger.info("🎯 Navigating to lobby screen");
      next_menu.set(MenuState::Lobby);
      next_app.set(AppState::Menu);
    }
  }
}

void handle_kick_player(engine::EventReader<KickPlayerEvent> requests, engine::Res<LobbyData> lobby,
                        std::optional<engine::Res<steam::SteamClient>> steam) {
  for (const KickPlayerEvent& request : requests.read()) {
    if (!client_of(steam)) continue;
    if (lobby->is_host && lobby->lobby_id) logger.info("Host wants to kick player {} (not implemented)", request.steam_id);
  }
}

void handle_lobby_errors(engine::EventReader<LobbyErrorEvent> errors, engine::ResMut<LobbyData> lobby) {
  for (const LobbyErrorEvent& event : errors.read()) {
    const std::string text = event.error.display();
    lobby->status = LobbyStatus::error(text);
    logger.error("Lobby error: {}", text);
  }
}

// Runs on each entry into the menu, not just after a match, so it has to do nothing when there is
// no lobby or when it is already waiting.
void return_lobby_to_waiting(engine::ResMut<LobbyData> lobby_ref, engine::ResMut<MatchmakingRequests> matchmaking,
                             std::optional<engine::Res<steam::SteamClient>> steam_ref) {
  steam::Client* steam = client_of(steam_ref);
  if (!lobby_ref->lobby_id || !steam) return;
  LobbyData& lobby = lobby_ref.get_mut();
  const uint64_t id = *lobby.lobby_id;
  // Read again because players, or the owner, may have changed during the match; the host test
  // below relies on the fresh flag. If the local player is no longer listed, the lobby is
  // forgotten without a call to leave it.
  if (!read_lobby_members(lobby, id, *steam)) {
    logger.info("Lobby {} is gone", id);
    reset(lobby);
    return;
  }
  // Only the host goes on to write the keys; the other members follow when they read "waiting"
  // from them.
  if (!lobby.is_host || lobby.status.is(LobbyStatus::Kind::Waiting)) return;
  logger.info("Back from the match: lobby {} waits again", id);
  lobby.status = LobbyStatus::waiting();
  matchmaking.get_mut().new_round();
  // The address goes before the status: a member who reads in between finds "server_ready" without
  // an address, and status_from_keys then keeps that member's current status.
  for (const char* key : {"server_ip", "server_port", "queue_id", "match_id"}) steam->set_lobby_data(id, key, "");
  steam->set_lobby_data(id, "status", "waiting");
}

// Each resource is inserted only if it is absent, so a value put in place before this plugin is
// built is kept. The Update systems run only in the Menu state, which stops the reading of keys
// and the polling during a match.
void LobbyPlugin::build(engine::App& app) {
  if (!app.world().has_resource<LobbyData>()) app.insert_resource(LobbyData{});
  if (!app.world().has_resource<LobbyCreationResult>()) app.insert_resource(LobbyCreationResult{});
  if (!app.world().has_resource<HostPollingTimer>()) app.insert_resource(HostPollingTimer{});
  if (!app.world().has_resource<MatchmakingRequests>()) app.insert_resource(MatchmakingRequests{});
  if (!app.world().has_resource<engine::State<MenuState>>()) app.insert_state(MenuState::None);
  app.add_event<CreateLobbyEvent>();
  app.add_event<JoinLobbyEvent>();
  app.add_event<LeaveLobbyEvent>();
  app.add_event<KickPlayerEvent>();
  app.add_event<LobbyErrorEvent>();
  app.add_event<LobbyUpdateEvent>();
  app.add_event<StartMatchmakingEvent>();
  app.add_event<CancelMatchmakingEvent>();
  app.add_event<MatchmakingErrorEvent>();
  // The systems of the matchmaking flow read what the network plugin registers (the connect
  // request, the regions); registered here too, they exist whichever plugin comes first.
  app.add_event<network::Client>();
  if (!app.world().has_resource<network::RegionTestState>()) app.insert_resource(network::RegionTestState{});
  if (!app.world().has_resource<ui::menu::auth::AuthData>()) app.insert_resource(ui::menu::auth::AuthData{});

  // A completion is taken before the updates of the same frame, so the first update of a new
  // lobby finds its id in place.
  app.add_systems(engine::Update,
                  engine::group(handle_create_lobby, handle_join_lobby, handle_leave_lobby,
                                engine::system(handle_lobby_update).after(check_lobby_creation_result),
                                handle_kick_player, handle_lobby_errors, check_lobby_creation_result,
                                engine::system(handle_start_matchmaking).run_if(is_host),
                                engine::system(handle_cancel_matchmaking).run_if(is_host),
                                engine::system(host_poll_matchmaking_status).run_if(is_host),
                                read_lobby_kv_and_connect)
                      .run_if(engine::in_state(AppState::Menu)));
  // Tied to the entry into Menu and not to each frame: run repeatedly, it would put a lobby that
  // has just been queued back to waiting.
  app.add_systems(engine::on_enter(AppState::Menu), return_lobby_to_waiting);
}

}  // namespace game::lobby
