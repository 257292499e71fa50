#include "game/steam/client.hpp"

#include <charconv>
#include <cstdlib>

namespace game::steam {

std::string LocalClient::friend_persona_name(SteamId id) const {
  return id == user_.steam_id ? user_.persona_name : "[unknown]";
}

uint32_t LocalClient::get_auth_session_ticket(std::span<uint8_t> buffer, uint32_t& length, SteamId) {
  std::size_t n = std::min(buffer.size(), user_.ticket.size());
  std::copy_n(user_.ticket.begin(), n, buffer.begin());
  length = static_cast<uint32_t>(n);
  uint32_t handle = next_ticket_++;
  queued_.push_back(SteamEvent{AuthSessionTicketResponse{handle, SteamResult{}}});
  return handle;
}

void LocalClient::run_callbacks(const std::function<void(SteamEvent)>& deliver) {
  std::vector<SteamEvent> pending = std::move(queued_);
  queued_.clear();
  for (SteamEvent& event : pending) deliver(std::move(event));
}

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
    if (ec != std::errc{} || end != id->data() + id->size()) {
      return InitError{"TOVRIN_STEAM_ID must be a 64-bit Steam id, not \"" + *id + "\""};
    }
    choice.user.steam_id = value;
  }
  return choice;
}

engine::Expected<std::shared_ptr<Client>, InitError> init(AppId app_id, const Choice& choice) {
  std::string id = std::to_string(app_id);
  setenv("SteamAppId", id.c_str(), 1);
  setenv("SteamGameId", id.c_str(), 1);
  if (choice.kind == Choice::Kind::Steamworks) {
    return InitError{"Steam initialisation failed: this build has no Steamworks adapter (libsteam_api); "
                     "set TOVRIN_STEAM=local to use the local Steam stand-in"};
  }
  return std::shared_ptr<Client>(std::make_shared<LocalClient>(choice.user));
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    bool ok = n < 4;
    uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1Fu) : n == 2 ? (c & 0x0Fu) : (c & 0x07u);
    std::size_t k = 1;
    for (; ok && k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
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
