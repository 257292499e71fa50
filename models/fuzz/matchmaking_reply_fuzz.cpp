// Fuzzing the readers of the matchmaking backend's replies: whatever bytes come back, each record's
// reader ends with the record or an error, reads the same text the same way twice, and what it
// accepts is written back and read again to the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/json/writer.hpp"
#include "models/matchmaking.hpp"

namespace {

template <class Record>
void check(std::string_view text) {
  namespace mm = shared::models::matchmaking;
  auto first = mm::read_reply<Record>(200, text);
  auto second = mm::read_reply<Record>(200, text);
  if (first.has_value() != second.has_value()) std::abort();
  if (!first) return;
  if (!(*first == *second)) std::abort();
  auto again = engine::json::read<Record>(engine::json::to_string(*first));
  if (!again || !(*again == *first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check<shared::models::matchmaking::MatchStatusResponse>(text);
  check<shared::models::matchmaking::MatchmakingQueue>(text);
  check<shared::models::matchmaking::QueuePlayer>(text);
  check<shared::models::matchmaking::RegionsResponse>(text);
  return 0;
}
