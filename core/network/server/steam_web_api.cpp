/*
 * Builds the request targets of the two Steam calls, parses their replies and checks the address
 * of a mock server. The functions keep no state: a ticket becomes text in hex_lower, a target
 * builder puts it into a query, and the caller appends that target to base_address. The reply's
 * body then goes to the matching reader, which gives the record or a JSON error.
 */
#include "core/network/server/steam_web_api.hpp"

#include <charconv>

#include <fmt/format.h>

namespace mechanics_core::network::server {

engine::Expected<SteamWebApi, std::string> SteamWebApi::loopback_mock(std::string_view base_address) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  const auto refuse = [&] {
    return fmt::format("a mock Steam Web API must be at http://127.0.0.1:<port>, not {:?}", base_address);
  };
  if (!base_address.starts_with(prefix)) return refuse();
  const std::string_view port = base_address.substr(prefix.size());
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first character that is not a digit, so it must have reached the end
  // of the text: "8080/" stops early, and "70000" parses but is out of range. "080" is refused for
  // its leading zero. The empty test comes before front(), which needs a character.
  if (port.empty() || port.front() == '0' || error != std::errc{} || end != port.data() + port.size() || value == 0 ||
      value > 65535) {
    return refuse();
  }
  SteamWebApi api;
  api.base_address = std::string(base_address);
  return api;
}

std::string hex_lower(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0f]);
  }
  return text;
}

std::string percent_encode(std::string_view value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : value) {
    // char may be signed, and a byte such as 0xE9 would then be negative and index before kDigits.
    // As unsigned it gives "%E9".
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      text.push_back(c);
    } else {
      text.push_back('%');
      text.push_back(kDigits[b >> 4]);
      text.push_back(kDigits[b & 0x0f]);
    }
  }
  return text;
}

std::string ticket_check_target(std::string_view key, std::string_view app_id, std::string_view ticket_hex) {
  return fmt::format("/ISteamUserAuth/AuthenticateUserTicket/v1/?key={}&appid={}&ticket={}", percent_encode(key),
                     percent_encode(app_id), percent_encode(ticket_hex));
}

std::string player_summaries_target(std::string_view key, std::string_view steam_id) {
  return fmt::format("/ISteamUser/GetPlayerSummaries/v2/?key={}&steamids={}", percent_encode(key),
                     percent_encode(steam_id));
}

engine::Expected<SteamAuthResponse, engine::json::Error> read_steam_auth_response(std::string_view body) {
  return engine::json::read<SteamAuthResponse>(body);
}

engine::Expected<PlayerSummariesResponse, engine::json::Error> read_player_summaries_response(std::string_view body) {
  return engine::json::read<PlayerSummariesResponse>(body);
}

}  // namespace mechanics_core::network::server
