// Fuzzing the readers of the Steam Web API's replies (the ticket verdict and the player
// summaries): whatever bytes come back, each reader ends with a record or an error, never a crash.
//
//   cmake --build --preset clang --target steam_reply_fuzz
//   mkdir -p /tmp/corpus && build/clang/core/network/server/steam_reply_fuzz -max_total_time=60 /tmp/corpus core/network/server/fuzz/seeds

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/network/server/steam_web_api.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace mechanics_core::network::server;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto verdict = read_steam_auth_response(body);
  if (verdict && verdict->response.params && verdict->response.params->result.size() > size) std::abort();
  auto summaries = read_player_summaries_response(body);
  if (summaries && summaries->response.players.size() > size) std::abort();
  return 0;
}
