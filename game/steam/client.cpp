/*
 * Implements a Steam client that runs entirely on this machine, plus the code that picks and
 * starts it. choose() reads the environment into a Choice, and init() turns that into a
 * LocalClient on a folder hub or a hub in memory. Lobby calls act on the hub at once, but their
 * completions wait in queued_ until run_callbacks, which afterwards also delivers the hub's
 * notices for this user. Callers must therefore keep pumping run_callbacks to learn how their
 * calls ended.
 */
#include "game/steam/client.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "game/steam/hub.hpp"

namespace game::steam {

void debug_fmt(std::string& out, const SteamResult& result) {
  out += result.ok() ? "Ok(())" : "Err(" + *result.error + ")";
}

// Codes that have no constant in the header appear here as plain numbers; an unknown code keeps
// its number in the text.
std::string result_name(int32_t result) {
  switch (result) {
    case kResultOk: return "OK";
    case kResultFail: return "Fail";
    case kResultNoConnection: return "NoConnection";
    case 5: return "InvalidPassword";
    case 8: return "InvalidParam";
    case 10: return "Busy";
    case 11: return "InvalidState";
    case kResultAccessDenied: return "AccessDenied";
    case kResultTimeout: return "Timeout";
    case 20: return "ServiceUnavailable";
    case 21: return "NotLoggedOn";
    case kResultLimitExceeded: return "LimitExceeded";
    case 84: return "RateLimitExceeded";
    default: return "EResult " + std::to_string(result);
  }
}

std::string enter_response_name(uint32_t response) {
  switch (response) {
    case kEnterSuccess: return "Success";
    case kEnterDoesntExist: return "DoesntExist";
    case kEnterNotAllowed: return "NotAllowed";
    case kEnterFull: return "Full";
    case kEnterError: return "Error";
    case 6: return "Banned";
    case 7: return "Limited";
    case 8: return "ClanDisabled";
    case 9: return "CommunityBan";
    case 10: return "MemberBlockedYou";
    case 11: return "YouBlockedMember";
    case 15: return "RatelimitExceeded";
    default: return "EChatRoomEnterResponse " + std::to_string(response);
  }
}

namespace {

// Lobby keys and values with a NUL inside are turned away before they reach the hub:
// set_lobby_data returns false and lobby_data an empty text.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

// Without a hub the client makes its own in memory. The user is registered before any lobby call
// can name them, and the connected event waits for the first pump like other callbacks.
LocalClient::LocalClient(LocalUser user, std::shared_ptr<LobbyHub> hub)
    : user_(std::move(user)), hub_(hub ? std::move(hub) : std::make_shared<MemoryLobbyHub>()) {
  hub_->register_user(user_.steam_id, user_.persona_name);
  queued_.emplace_back(SteamEvent{SteamServersConnected{}});
}

LocalClient::~LocalClient() { hub_->leave_all(user_.steam_id); }

std::string LocalClient::friend_persona_name(SteamId id) const {
  if (id == user_.steam_id) return user_.persona_name;
  return hub_->persona_name(id).value_or("[unknown]");
}

uint32_t LocalClient::get_auth_session_ticket(std::span<uint8_t> buffer, uint32_t& length, SteamId) {
  // A ticket longer than the buffer is cut to fit, and length reports the bytes really copied.
  std::size_t n = std::min(buffer.size(), user_.ticket.size());
  std::copy_n(user_.ticket.begin(), n, buffer.begin());
  length = static_cast<uint32_t>(n);
  uint32_t handle = next_ticket_++;
  // Queued rather than delivered, so the caller already holds the handle when the response that
  // names it arrives.
  queued_.emplace_back(SteamEvent{AuthSessionTicketResponse{handle, SteamResult{}}});
  return handle;
}

void LocalClient::activate_game_overlay_invite_dialog(LobbyId lobby) {
  for (SteamId friend_id : user_.friends) hub_->invite(user_.steam_id, lobby, friend_id);
}

CallHandle LocalClient::create_lobby(LobbyType type, int max_members, Completion<LobbyCreated> done) {
  const CallHandle handle = next_call_++;
  // Takes the planned failure and clears it, so it hits this one call and the next works normally.
  std::optional<Failure> failure = std::exchange(fail_create_, std::nullopt);
  LobbyCreated result;
  if (failure) {
    result.result = failure->code;
  } else {
    // The limit is raised to at least 1 before the cast; otherwise -5 would become 4294967291
    // members.
    result.lobby = hub_->create_lobby(user_.steam_id, type, static_cast<uint32_t>(std::max(1, max_members)));
  }
  const bool io_failure = failure && failure->io_failure;
  // The lambda owns copies of all it needs, because it runs after this function has returned. An
  // empty handler is allowed and skipped. An I/O failure reports zeros, and a result of 0 is not
  // kResultOk.
  queued_.emplace_back([done = std::move(done), result, io_failure] {
    if (done) done(io_failure ? LobbyCreated{0, 0} : result, io_failure);
  });
  return handle;
}

CallHandle LocalClient::join_lobby(LobbyId lobby, Completion<LobbyEnter> done) {
  const CallHandle handle = next_call_++;
  std::optional<Failure> failure = std::exchange(fail_join_, std::nullopt);
  LobbyEnter result{lobby, kEnterSuccess};
  if (failure) {
    // fail_next_join stored the response as a signed code; this turns it back. The hub is not
    // asked, so the user does not enter.
    result.response = static_cast<uint32_t>(failure->code);
  } else {
    result.response = hub_->join(user_.steam_id, lobby);
  }
  const bool io_failure = failure && failure->io_failure;
  queued_.emplace_back([done = std::move(done), result, io_failure] {
    if (done) done(io_failure ? LobbyEnter{0, 0} : result, io_failure);
  });
  return handle;
}

void LocalClient::leave_lobby(LobbyId lobby) { hub_->leave(user_.steam_id, lobby); }

bool LocalClient::set_lobby_data(LobbyId lobby, std::string_view key, std::string_view value) {
  if (has_nul(key) || has_nul(value)) return false;
  return hub_->set_data(user_.steam_id, lobby, key, value);
}

std::string LocalClient::lobby_data(LobbyId lobby, std::string_view key) const {
  if (has_nul(key)) return {};
  return hub_->data(user_.steam_id, lobby, key);
}

SteamId LocalClient::lobby_owner(LobbyId lobby) const { return hub_->owner(user_.steam_id, lobby); }

int LocalClient::num_lobby_members(LobbyId lobby) const {
  return static_cast<int>(hub_->members(user_.steam_id, lobby).size());
}

SteamId LocalClient::lobby_member_by_index(LobbyId lobby, int index) const {
  // The list is fetched anew on each call, so an index can name someone else once membership
  // changes. An index outside the list, negative ones included, gives 0.
  const auto members = hub_->members(user_.steam_id, lobby);
  return index >= 0 && static_cast<std::size_t>(index) < members.size() ? members[static_cast<std::size_t>(index)] : 0;
}

void LocalClient::run_callbacks(const std::function<void(SteamEvent)>& deliver) {
  // What this client queued itself first (its calls' completions in the order of the calls), then
  // what the hub has for it.
  std::deque<std::variant<SteamEvent, std::function<void()>>> pending = std::move(queued_);
  // The queue is emptied before anything runs, because a handler may call create_lobby or
  // join_lobby and so append to it. Such entries wait for the next pump instead of disturbing this
  // loop. The clear() is needed since a moved-from deque has no guaranteed contents.
  queued_.clear();
  for (auto& item : pending) {
    if (auto* event = std::get_if<SteamEvent>(&item)) {
      deliver(std::move(*event));
    } else {
      std::get<std::function<void()>>(item)();
    }
  }
  // Fetched after the loop above, so for a call made before this pump the completion comes ahead
  // of the hub's notices about it.
  for (const HubNotice& notice : hub_->take_mail(user_.steam_id)) {
    switch (notice.kind) {
      case HubNoticeKind::DataUpdate:
        // A notice without a subject concerns the lobby itself, which is expressed by giving the
        // lobby id as the member.
        deliver(SteamEvent{LobbyDataUpdate{notice.lobby, notice.subject ? notice.subject : notice.lobby, true}});
        break;
      case HubNoticeKind::ChatUpdate:
        deliver(SteamEvent{LobbyChatUpdate{notice.lobby, notice.subject, notice.subject, notice.change}});
        break;
      case HubNoticeKind::JoinRequested:
        deliver(SteamEvent{GameLobbyJoinRequested{notice.lobby, notice.subject}});
        break;
      case HubNoticeKind::PersonaChange:
        deliver(SteamEvent{PersonaStateChange{notice.subject, 0x1}});
        break;
    }
  }
}

// Variables that are not set leave the defaults of Choice and LocalUser in place; the first
// malformed one ends the reading with an error.
engine::Expected<Choice, InitError> choose(const std::function<std::optional<std::string>(const char*)>& get_env) {
  Choice choice;
  std::string kind = get_env("TOVRIN_STEAM").value_or("local");
  if (kind == "steamworks") {
    choice.kind = Choice::Kind::Steamworks;
  } else if (kind != "local") {
    return InitError{"TOVRIN_STEAM must be \"local\" or \"steamworks\", not \"" + kind + "\""};
  }
  if (auto persona = get_env("TOVRIN_STEAM_PERSONA")) choice.user.persona_name = *persona;
  if (auto id = get_env("TOVRIN_STEAM_ID")) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(id->data(), id->data() + id->size(), value);
    // from_chars stops at the first character that is not a digit, so "123abc" would pass as 123
    // without the check on end. Numbers above 64 bits are caught by ec.
    if (ec != std::errc{} || end != id->data() + id->size()) {
      return InitError{"TOVRIN_STEAM_ID must be a 64-bit Steam id, not \"" + *id + "\""};
    }
    choice.user.steam_id = value;
  }
  if (auto hub = get_env("TOVRIN_STEAM_HUB"); hub && !hub->empty()) choice.hub_folder = *hub;
  if (auto friends = get_env("TOVRIN_STEAM_FRIENDS")) {
    std::string_view rest = *friends;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      // Moves on before the item is examined, so the continue below cannot loop forever. "7,,9"
      // gives 7 and 9, while "7, 9" is refused because of the space.
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (item.empty()) continue;
      uint64_t friend_id = 0;
      auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), friend_id);
      if (ec != std::errc{} || end != item.data() + item.size()) {
        return InitError{"TOVRIN_STEAM_FRIENDS must list 64-bit Steam ids separated by commas, not \"" + *friends + "\""};
      }
      choice.user.friends.push_back(friend_id);
    }
  }
  return choice;
}

engine::Expected<std::shared_ptr<Client>, InitError> init(AppId app_id, const Choice& choice) {
  std::string id = std::to_string(app_id);
  // Set for either kind of client, replacing values already in the environment.
  setenv("SteamAppId", id.c_str(), 1);
  setenv("SteamGameId", id.c_str(), 1);
  if (choice.kind == Choice::Kind::Steamworks) {
    return InitError{"Steam initialisation failed: this build has no Steamworks adapter (libsteam_api); "
                     "set TOVRIN_STEAM=local to use the local Steam stand-in"};
  }
  // Stays null without a folder, which makes LocalClient create its own hub.
  std::shared_ptr<LobbyHub> hub;
  if (choice.hub_folder) hub = std::make_shared<FolderLobbyHub>(*choice.hub_folder);
  return std::shared_ptr<Client>(std::make_shared<LocalClient>(choice.user, std::move(hub)));
}

// Decodes one sequence per round: a valid one is copied unchanged, an invalid one becomes a single
// U+FFFD, and reading resumes right after it.
std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes the lead byte asks for; 4 marks a byte that cannot start a
    // sequence.
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    bool ok = n < 4;
    // Keeps the payload bits of the lead byte. For C3 A9 this is 3, and the loop makes it (3 << 6)
    // | 0x29 = 0xE9.
    uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1Fu) : n == 2 ? (c & 0x0Fu) : (c & 0x07u);
    std::size_t k = 1;
    for (; ok && k <= n; ++k) {
      // On a break k is the count of good bytes so far. E2 82 41 stops with k = 2, so two bytes
      // become one U+FFFD and 41 is read again as "A".
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Each length has a smallest code point it may encode. C0 80 decodes to 0, below 0x80, so it
    // is rejected, and its second byte then yields a U+FFFD of its own.
    if (ok && n > 0 && (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      ok = false;
      k = 1;  // an overlong form or a surrogate: its lead byte alone is the invalid sequence
    }
    if (ok) {
      out.append(s.substr(i, n + 1));
      i += n + 1;
    } else {
      out += "\xEF\xBF\xBD";
      i += std::max<std::size_t>(1, k);  // the maximal invalid prefix
    }
  }
  return out;
}

}  // namespace game::steam
