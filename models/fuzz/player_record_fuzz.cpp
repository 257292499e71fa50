// Fuzzing the reader of stored player records: whatever bytes a database holds, the reader ends
// with a record or an error (no crash, no unbounded allocation or recursion), and a record it
// reads writes back to bytes that read as the same record.
//
//   cmake --build --preset clang --target shared_models_fuzz
//   mkdir -p /tmp/corpus && build/clang/models/shared_models_fuzz -max_total_time=60 /tmp/corpus models/fuzz/seeds

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/msgpack/codec.hpp"
#include "models/player.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using shared::models::player::Player;
  auto record = engine::msgpack::decode<Player>(std::span(data, size));
  if (!record) return 0;
  const auto bytes = engine::msgpack::encode(*record);
  auto again = engine::msgpack::decode<Player>(bytes);
  if (!again || !(*again == *record)) std::abort();
  return 0;
}
