#pragma once
// The two Steam Web API calls of the server's admission: the ticket check
// (ISteamUserAuth/AuthenticateUserTicket) and the player summaries (ISteamUser/GetPlayerSummaries),
// their request targets and the records their JSON replies are read into.
//
// Requests go to the public HTTPS host of the Steam Web API. Tests may point them at a mock
// server on this machine instead, and only there: SteamWebApi::loopback_mock accepts nothing
// but an http://127.0.0.1:<port> address. TLS verification is never switched off, for either.
//
// The request targets carry the Web API key (and the ticket): they are never logged.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/base/expected.hpp"
#include "engine/json/reader.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"

namespace mechanics_core::network::server {

// The Steam Web API's base address.
inline constexpr std::string_view kSteamWebApiBase = "https://api.steampowered.com";

// Resource: where the admission's Steam requests go, and how long each may take.
struct SteamWebApi {
  std::string base_address{kSteamWebApiBase};
  engine::Duration connect_timeout = engine::Duration::from_secs(4);
  engine::Duration request_timeout = engine::Duration::from_secs(8);

  // For tests only: a mock Steam server on 127.0.0.1. Anything but "http://127.0.0.1:<port>"
  // (port 1 to 65535, nothing after it) is refused with the reason.
  static engine::Expected<SteamWebApi, std::string> loopback_mock(std::string_view base_address);
};

// Two lower-case hexadecimal characters per byte, high half first.
std::string hex_lower(std::span<const uint8_t> bytes);

// RFC 3986 percent-encoding of a query value: letters, digits and "-._~" stay, every other byte
// becomes %XX (upper-case hexadecimal).
std::string percent_encode(std::string_view value);

// "/ISteamUserAuth/AuthenticateUserTicket/v1/?key={key}&appid={app_id}&ticket={ticket_hex}", the
// three values percent-encoded (Steam's keys and app ids, and the hex, come through unchanged;
// an operator's key with other characters still makes a well-formed address).
std::string ticket_check_target(std::string_view key, std::string_view app_id, std::string_view ticket_hex);

// "/ISteamUser/GetPlayerSummaries/v2/?key={key}&steamids={steam_id}", both values percent-encoded.
std::string player_summaries_target(std::string_view key, std::string_view steam_id);

// ---- The ticket check's reply ----------------------------------------------------------------

struct SteamAuthParams {
  std::string result;
  std::string steamid;
  bool vacbanned = false;
  bool publisherbanned = false;
  static constexpr std::string_view type_name = "SteamAuthParams";
  static constexpr auto fields() {
    using engine::reflect::field;
    return std::tuple{field("result", &SteamAuthParams::result), field("steamid", &SteamAuthParams::steamid),
                      field("vacbanned", &SteamAuthParams::vacbanned),
                      field("publisherbanned", &SteamAuthParams::publisherbanned)};
  }
  bool operator==(const SteamAuthParams&) const = default;
};

struct SteamAuthError {
  uint32_t errorcode = 0;
  std::string errordesc;
  static constexpr std::string_view type_name = "SteamAuthError";
  static constexpr auto fields() {
    using engine::reflect::field;
    return std::tuple{field("errorcode", &SteamAuthError::errorcode), field("errordesc", &SteamAuthError::errordesc)};
  }
  bool operator==(const SteamAuthError&) const = default;
};

struct SteamAuthResponseInner {
  std::optional<SteamAuthParams> params;
  std::optional<SteamAuthError> error;
  static constexpr std::string_view type_name = "SteamAuthResponseInner";
  static constexpr auto fields() {
    using engine::reflect::field;
    return std::tuple{field("params", &SteamAuthResponseInner::params), field("error", &SteamAuthResponseInner::error)};
  }
  bool operator==(const SteamAuthResponseInner&) const = default;
};

struct SteamAuthResponse {
  SteamAuthResponseInner response;
  static constexpr std::string_view type_name = "SteamAuthResponse";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("response", &SteamAuthResponse::response)}; }
  bool operator==(const SteamAuthResponse&) const = default;
};

// ---- The player summaries' reply -------------------------------------------------------------

struct PlayerSummary {
  std::string steamid;
  std::string personaname;
  static constexpr std::string_view type_name = "PlayerSummary";
  static constexpr auto fields() {
    using engine::reflect::field;
    return std::tuple{field("steamid", &PlayerSummary::steamid), field("personaname", &PlayerSummary::personaname)};
  }
  bool operator==(const PlayerSummary&) const = default;
};

struct PlayerSummariesInner {
  std::vector<PlayerSummary> players;
  static constexpr std::string_view type_name = "PlayerSummariesInner";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("players", &PlayerSummariesInner::players)}; }
  bool operator==(const PlayerSummariesInner&) const = default;
};

struct PlayerSummariesResponse {
  PlayerSummariesInner response;
  static constexpr std::string_view type_name = "PlayerSummariesResponse";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("response", &PlayerSummariesResponse::response)};
  }
  bool operator==(const PlayerSummariesResponse&) const = default;
};

engine::Expected<SteamAuthResponse, engine::json::Error> read_steam_auth_response(std::string_view body);
engine::Expected<PlayerSummariesResponse, engine::json::Error> read_player_summaries_response(std::string_view body);

}  // namespace mechanics_core::network::server
