/*
 * Carries out the lobby rules on one HubState, whichever place that state is stored in. The
 * LobbyHub methods hand lambdas to transact for changes and to view for reads, and results come
 * out through captured locals. A transact lambda returns true to keep its changes and false to
 * drop them. The memory hub swaps in a changed copy; the folder hub replaces a JSON file under a
 * file lock. Both hold a non-recursive mutex while the lambda runs, so a lambda must work on the
 * state it is given and not call back into the hub.
 */
#include "game/steam/hub.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/json/reader.hpp"
#include "engine/json/writer.hpp"
#include "engine/log/log.hpp"

namespace game::steam {
namespace {

inline constexpr engine::log::Logger logger{"game::steam::hub"};

// Lobby ids look like Steam's: a fixed high part and a count.
constexpr LobbyId kFirstLobbyId = 109775240939000001ull;

// Null when no lobby has the id. The pointer goes into state.lobbies, so it is good only until
// that vector grows or shrinks.
HubLobby* find(HubState& state, LobbyId id) {
  auto it = std::find_if(state.lobbies.begin(), state.lobbies.end(), [&](const HubLobby& l) { return l.id == id; });
  return it == state.lobbies.end() ? nullptr : &*it;
}
// The const_cast only reuses the search above, which changes nothing; the result is const again.
const HubLobby* find(const HubState& state, LobbyId id) { return find(const_cast<HubState&>(state), id); }

bool is_member(const HubLobby& lobby, SteamId user) {
  return std::find(lobby.members.begin(), lobby.members.end(), user) != lobby.members.end();
}

// The lobby as seen by `user`: only from inside.
const HubLobby* seen_by(const HubState& state, SteamId user, LobbyId id) {
  const HubLobby* lobby = find(state, id);
  return lobby && is_member(*lobby, user) ? lobby : nullptr;
}

// `notice` is a copy whose `to` is overwritten for each member, so callers pass 0 there. Who gets
// the mail depends on the member list at the time of the call.
void mail_members(HubState& state, const HubLobby& lobby, HubNotice notice, std::optional<SteamId> except = {}) {
  for (SteamId member : lobby.members) {
    if (except && member == *except) continue;
    notice.to = member;
    state.mail.push_back(notice);
  }
}

// The user leaves the lobby: the next member owns it when its owner leaves, the last one ends it.
bool leave_lobby(HubState& state, SteamId user, LobbyId id) {
  HubLobby* lobby = find(state, id);
  if (!lobby || !is_member(*lobby, user)) return false;
  std::erase(lobby->members, user);
  // Mail about a lobby the user has left is dropped, invitations into it included; mail about
  // other lobbies stays.
  std::erase_if(state.mail, [&](const HubNotice& n) { return n.to == user && n.lobby == id; });
  if (lobby->members.empty()) {
    // `lobby` dangles after this erase, so the function returns at once.
    std::erase_if(state.lobbies, [&](const HubLobby& l) { return l.id == id; });
    return true;
  }
  if (lobby->owner == user) lobby->owner = lobby->members.front();
  mail_members(state, *lobby, {0, HubNoticeKind::ChatUpdate, id, user, kMemberLeft});
  return true;
}

}  // namespace

void LobbyHub::register_user(SteamId id, std::string_view persona_name) {
  transact([&](HubState& state) {
    for (HubUser& user : state.users) {
      if (user.steam_id != id) continue;
      // An unchanged name reports no change, which spares the folder hub a rewrite of its file.
      if (user.persona_name == persona_name) return false;
      user.persona_name = std::string(persona_name);
      return true;
    }
    state.users.push_back({id, std::string(persona_name)});
    return true;
  });
}

std::optional<std::string> LobbyHub::persona_name(SteamId id) const {
  std::optional<std::string> name;
  view([&](const HubState& state) {
    for (const HubUser& user : state.users) {
      if (user.steam_id == id) name = user.persona_name;
    }
  });
  return name;
}

LobbyId LobbyHub::create_lobby(SteamId owner, LobbyType type, uint32_t max_members) {
  LobbyId id = 0;
  transact([&](HubState& state) {
    // The counter is part of the state and does not go down when a lobby ends, so the next lobby
    // does not take an ended one's id: the first gets 109775240939000001, the second
    // 109775240939000002. If transact cannot run the lambda, the id returned is 0.
    id = kFirstLobbyId + state.lobbies_created++;
    state.lobbies.push_back(HubLobby{id, owner, type, max_members, {owner}, {}});
    state.mail.push_back({owner, HubNoticeKind::DataUpdate, id, 0, 0});
    return true;
  });
  return id;
}

uint32_t LobbyHub::join(SteamId user, LobbyId id) {
  uint32_t response = kEnterSuccess;
  transact([&](HubState& state) {
    HubLobby* lobby = find(state, id);
    if (!lobby) {
      response = kEnterDoesntExist;
      return false;
    }
    if (is_member(*lobby, user)) return false;
    // Members already inside were answered above, so a full lobby still reports success to them.
    // With max_members 2, the third user is refused.
    if (lobby->members.size() >= lobby->max_members) {
      response = kEnterFull;
      return false;
    }
    // The others are mailed before the newcomer joins the list, so the newcomer gets no notice of
    // its own arrival, only the DataUpdate below. Entering a lobby of two makes five notices: two
    // for each member and one for the newcomer.
    mail_members(state, *lobby, {0, HubNoticeKind::ChatUpdate, id, user, kMemberEntered});
    mail_members(state, *lobby, {0, HubNoticeKind::PersonaChange, id, user, 0});
    lobby->members.push_back(user);
    state.mail.push_back({user, HubNoticeKind::DataUpdate, id, 0, 0});
    return true;
  });
  return response;
}

void LobbyHub::leave(SteamId user, LobbyId id) {
  transact([&](HubState& state) { return leave_lobby(state, user, id); });
}

void LobbyHub::leave_all(SteamId user) {
  transact([&](HubState& state) {
    std::vector<LobbyId> joined;
    for (const auto& lobby : state.lobbies) {
      if (is_member(lobby, user)) joined.push_back(lobby.id);
    }
    // The ids were gathered first because leave_lobby may erase from state.lobbies, which would
    // break a loop running over it.
    for (LobbyId id : joined) leave_lobby(state, user, id);
    return !joined.empty();
  });
}

bool LobbyHub::set_data(SteamId user, LobbyId id, std::string_view key, std::string_view value) {
  bool accepted = false;
  transact([&](HubState& state) {
    HubLobby* lobby = find(state, id);
    if (!lobby || lobby->owner != user || key.empty()) return false;
    // Accepted means the user was allowed to set the key, not that something changed: removing an
    // absent key or storing the same value returns true but mails nobody.
    accepted = true;
    auto it = std::find_if(lobby->data.begin(), lobby->data.end(), [&](const HubEntry& e) { return e.key == key; });
    if (value.empty()) {
      if (it == lobby->data.end()) return false;
      lobby->data.erase(it);
    } else if (it == lobby->data.end()) {
      lobby->data.push_back({std::string(key), std::string(value)});
    } else if (it->value == value) {
      return false;
    } else {
      it->value = std::string(value);
    }
    // The owner who made the change is mailed as well.
    mail_members(state, *lobby, {0, HubNoticeKind::DataUpdate, id, 0, 0});
    return true;
  });
  return accepted;
}

// An empty result means the key is not set, the user is outside or the lobby does not exist;
// set_data stores no empty values, so the three look alike.
std::string LobbyHub::data(SteamId user, LobbyId id, std::string_view key) const {
  std::string value;
  view([&](const HubState& state) {
    if (const HubLobby* lobby = seen_by(state, user, id)) {
      for (const HubEntry& e : lobby->data) {
        if (e.key == key) value = e.value;
      }
    }
  });
  return value;
}

SteamId LobbyHub::owner(SteamId user, LobbyId id) const {
  SteamId owner = 0;
  view([&](const HubState& state) {
    if (const HubLobby* lobby = seen_by(state, user, id)) owner = lobby->owner;
  });
  return owner;
}

std::vector<SteamId> LobbyHub::members(SteamId user, LobbyId id) const {
  std::vector<SteamId> members;
  view([&](const HubState& state) {
    if (const HubLobby* lobby = seen_by(state, user, id)) members = lobby->members;
  });
  return members;
}

void LobbyHub::invite(SteamId from, LobbyId lobby, SteamId to) {
  transact([&](HubState& state) {
    // The invitation waits in the mail until `to` takes it, even if the lobby ends meanwhile; join
    // then answers kEnterDoesntExist.
    state.mail.push_back({to, HubNoticeKind::JoinRequested, lobby, from, 0});
    return true;
  });
}

std::vector<HubNotice> LobbyHub::take_mail(SteamId user) {
  // Looking first keeps a poll without mail cheap: in the folder hub it takes no file lock and
  // writes nothing.
  bool any = false;
  view([&](const HubState& state) {
    any = std::any_of(state.mail.begin(), state.mail.end(), [&](const HubNotice& n) { return n.to == user; });
  });
  std::vector<HubNotice> taken;
  if (!any) return taken;
  transact([&](HubState& state) {
    for (const HubNotice& n : state.mail) {
      if (n.to == user) taken.push_back(n);
    }
    std::erase_if(state.mail, [&](const HubNotice& n) { return n.to == user; });
    // Another taker may have emptied the mailbox between the look and this change, so the mail is
    // gathered again here and an empty result changes nothing.
    return !taken.empty();
  });
  return taken;
}

HubState LobbyHub::snapshot() const {
  HubState copy;
  view([&](const HubState& state) { copy = state; });
  return copy;
}

void MemoryLobbyHub::transact(const std::function<bool(HubState&)>& change) {
  std::lock_guard lock(mutex_);
  // The change works on a copy, so a refused or throwing one leaves state_ as it was.
  HubState next = state_;
  if (change(next)) state_ = std::move(next);
}

void MemoryLobbyHub::view(const std::function<void(const HubState&)>& look) const {
  std::lock_guard lock(mutex_);
  look(state_);
}

// ---- The folder ---------------------------------------------------------------------------------

namespace {

constexpr const char* kStateFile = "hub.json";
// The lock has a file of its own because hub.json is replaced by rename: a lock on it would stay
// with the old inode while another program locked the new one.
constexpr const char* kLockFile = "hub.lock";

// The folder's lock, held while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder) {
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, which would
    // hold the lock past the close below.
    fd_ = ::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // Waits until the lock is free; a signal can interrupt the wait, which is then taken up
      // again.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Tells one version of the file from another without reading it; nullopt when stat fails, as for a
// missing file.
std::optional<std::tuple<uint64_t, int64_t, int64_t, uint64_t>> stamp_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return std::tuple{static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_mtim.tv_sec),
                    static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_size)};
}

HubState read_state(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  auto state = engine::json::read<HubState>(text.str());
  if (!state) {
    logger.warn("The lobby hub's file does not read ({}); starting from an empty hub", state.error().message);
    return {};
  }
  return std::move(*state);
}

}  // namespace

FolderLobbyHub::FolderLobbyHub(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
}

const HubState& FolderLobbyHub::current() const {
  // The stamp is taken before the read. If the file is replaced in between, newer content is
  // cached under the older stamp and the next call reads again; the other order could keep old
  // content under a new stamp.
  const auto stamp = stamp_of(folder_ / kStateFile);
  if (!stamp) {
    cached_ = {};
    cached_stamp_.reset();
  } else if (stamp != cached_stamp_) {
    cached_ = read_state(folder_ / kStateFile);
    cached_stamp_ = stamp;
  }
  return cached_;
}

void FolderLobbyHub::view(const std::function<void(const HubState&)>& look) const {
  // The file is only ever replaced whole, so it reads without the lock.
  std::lock_guard guard(mutex_);
  // look gets a reference into cached_, so the mutex must stay held until it returns.
  look(current());
}

void FolderLobbyHub::transact(const std::function<bool(HubState&)>& change) {
  std::lock_guard guard(mutex_);
  // Declared after the guard, so it is released first. The mutex orders the threads using this
  // object, the file lock the programs and other hub objects on the folder.
  FolderLock lock(folder_);
  if (!lock.ok()) {
    logger.error("The lobby hub's folder {} cannot be locked", folder_.string());
    return;
  }
  cached_stamp_.reset();  // another program may have written just now: read afresh under the lock
  HubState next = current();
  if (!change(next)) return;
  // It lies in the same folder so that the rename stays within one file system and replaces the
  // old file in one step. Process 4242 writes hub.json.4242.tmp.
  const std::filesystem::path temporary = folder_ / (std::string(kStateFile) + "." + std::to_string(::getpid()) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << engine::json::to_string(next);
    // Flushing brings buffered write errors to light before the rename, so a failed write leaves
    // the old hub.json in place. The block then closes the file.
    if (!out.flush()) {
      logger.error("The lobby hub's file cannot be written in {}", folder_.string());
      return;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, folder_ / kStateFile, error);
  if (error) {
    logger.error("The lobby hub's file cannot be replaced: {}", error.message());
    std::filesystem::remove(temporary, error);
  }
}

}  // namespace game::steam
