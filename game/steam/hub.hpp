#pragma once
// Where the Steam stand-ins keep their lobbies: a hub that several stand-ins share, so that the
// lobby one user creates is the lobby another enters. Two kinds:
//
//   MemoryLobbyHub   inside one program (tests put two apps on one hub)
//   FolderLobbyHub   in a folder, for the programs of one machine: the whole hub is one JSON file
//                    ("hub.json"); a change takes the folder's lock ("hub.lock"), reads the file,
//                    writes a temporary file and renames it over the old one, so a reader never
//                    sees half a file and two writers never lose each other's change.
//
// The hub also keeps each user's persona name and a mailbox per user of what Steam would tell
// them: their lobby's data changed, a member came or went, a friend invited them. The stand-in
// turns its mail into callbacks when its callbacks are pumped.
//
// The rules are Steam's as the game meets them: the creator owns the new lobby and is its first
// member; entering a lobby that does not exist, or a full one, is refused; only the owner sets
// lobby data, and an empty value removes the key; lobby data, the owner and the members are seen
// only from inside the lobby; when the owner leaves, the next member owns the lobby; the last
// member to leave ends it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/reflect/reflect.hpp"
#include "game/steam/client.hpp"

namespace game::steam {

constexpr auto describe(LobbyType) {
  using enum LobbyType;
  return engine::reflect::enumeration<LobbyType>(
      "LobbyType", {{"Private", Private}, {"FriendsOnly", FriendsOnly}, {"Public", Public}, {"Invisible", Invisible}});
}

enum class HubNoticeKind : uint8_t { DataUpdate, ChatUpdate, JoinRequested, PersonaChange };
constexpr auto describe(HubNoticeKind) {
  using enum HubNoticeKind;
  return engine::reflect::enumeration<HubNoticeKind>(
      "HubNoticeKind",
      {{"DataUpdate", DataUpdate}, {"ChatUpdate", ChatUpdate}, {"JoinRequested", JoinRequested}, {"PersonaChange", PersonaChange}});
}

// One piece of mail: what happened, for whom.
struct HubNotice {
  SteamId to = 0;
  HubNoticeKind kind = HubNoticeKind::DataUpdate;
  LobbyId lobby = 0;
  SteamId subject = 0;  // the member who changed; the inviting friend
  uint32_t change = 0;  // kMember* bits of a chat update
  bool operator==(const HubNotice&) const = default;
  static constexpr std::string_view type_name = "HubNotice";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("to", &HubNotice::to), r::field("kind", &HubNotice::kind),
                      r::field("lobby", &HubNotice::lobby), r::field("subject", &HubNotice::subject),
                      r::field("change", &HubNotice::change)};
  }
};

struct HubEntry {
  std::string key;
  std::string value;
  static constexpr std::string_view type_name = "HubEntry";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("key", &HubEntry::key), r::field("value", &HubEntry::value)};
  }
};

struct HubLobby {
  LobbyId id = 0;
  SteamId owner = 0;
  LobbyType type = LobbyType::FriendsOnly;
  uint32_t max_members = 0;
  std::vector<SteamId> members;  // in the order they entered
  std::vector<HubEntry> data;
  static constexpr std::string_view type_name = "HubLobby";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &HubLobby::id),           r::field("owner", &HubLobby::owner),
                      r::field("type", &HubLobby::type),       r::field("max_members", &HubLobby::max_members),
                      r::field("members", &HubLobby::members), r::field("data", &HubLobby::data)};
  }
};

struct HubUser {
  SteamId steam_id = 0;
  std::string persona_name;
  static constexpr std::string_view type_name = "HubUser";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("steam_id", &HubUser::steam_id), r::field("persona_name", &HubUser::persona_name)};
  }
};

// Everything a hub holds.
struct HubState {
  uint64_t lobbies_created = 0;
  std::vector<HubLobby> lobbies;
  std::vector<HubUser> users;
  std::vector<HubNotice> mail;
  static constexpr std::string_view type_name = "HubState";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("lobbies_created", &HubState::lobbies_created), r::field("lobbies", &HubState::lobbies),
                      r::field("users", &HubState::users), r::field("mail", &HubState::mail)};
  }
};

class LobbyHub {
 public:
  virtual ~LobbyHub() = default;

  void register_user(SteamId id, std::string_view persona_name);
  std::optional<std::string> persona_name(SteamId id) const;

  // The new lobby's id; the creator is its owner and only member.
  LobbyId create_lobby(SteamId owner, LobbyType type, uint32_t max_members);
  // kEnterSuccess (also for a member already inside), kEnterDoesntExist or kEnterFull.
  uint32_t join(SteamId user, LobbyId lobby);
  void leave(SteamId user, LobbyId lobby);
  // The user leaves every lobby it is in (its program ends).
  void leave_all(SteamId user);
  bool set_data(SteamId user, LobbyId lobby, std::string_view key, std::string_view value);
  std::string data(SteamId user, LobbyId lobby, std::string_view key) const;
  SteamId owner(SteamId user, LobbyId lobby) const;
  std::vector<SteamId> members(SteamId user, LobbyId lobby) const;
  // Mail to `to`: `from` invites them into the lobby.
  void invite(SteamId from, LobbyId lobby, SteamId to);
  // Takes the user's mail out of the hub, oldest first.
  std::vector<HubNotice> take_mail(SteamId user);

  // The whole hub as it is now.
  HubState snapshot() const;

 protected:
  // Runs `change` on the hub's state and keeps what it did when it returns true; exclusive
  // against every other change.
  virtual void transact(const std::function<bool(HubState&)>& change) = 0;
  // Runs `look` on the hub's state as it is now.
  virtual void view(const std::function<void(const HubState&)>& look) const = 0;
};

class MemoryLobbyHub final : public LobbyHub {
 protected:
  void transact(const std::function<bool(HubState&)>& change) override;
  void view(const std::function<void(const HubState&)>& look) const override;

 private:
  mutable std::mutex mutex_;
  HubState state_;
};

class FolderLobbyHub final : public LobbyHub {
 public:
  // The folder is made when missing.
  explicit FolderLobbyHub(std::filesystem::path folder);
  const std::filesystem::path& folder() const { return folder_; }

 protected:
  void transact(const std::function<bool(HubState&)>& change) override;
  void view(const std::function<void(const HubState&)>& look) const override;

 private:
  // The file's state, read again only when the file was replaced since the last read.
  const HubState& current() const;

  std::filesystem::path folder_;
  mutable std::mutex mutex_;  // the cache, between threads of this program
  mutable HubState cached_;
  mutable std::optional<std::tuple<uint64_t, int64_t, int64_t, uint64_t>> cached_stamp_;  // inode, mtime, size
};

}  // namespace game::steam
