#pragma once
// The protocol the fuzz targets decode with: registered by GamePlugin exactly as the programs do,
// once per process.

#include <memory>

#include "core/game/plugin.hpp"
#include "core/network/registration.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::network::fuzz {

inline const Protocol& game_protocol() {
  static const std::unique_ptr<engine::App> app = [] {
    engine::log::set_filter("off");
    auto built = std::make_unique<engine::App>();
    built->add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                       engine::asset::AssetPlugin{"assets"}, GamePlugin{});
    return built;
  }();
  return app->world().resource<Protocol>();
}

// What decodes must encode again, and the encoding must read back to the very same bytes: the
// encoder writes the shortest forms, so a second trip changes nothing.
template <class Encode, class Decode>
void check_round_trip(const std::any& value, Encode&& encode, Decode&& decode) {
  engine::wire::Bytes once;
  if (!encode(value, once)) __builtin_trap();
  Decoded again = decode(once);
  if (!again) __builtin_trap();
  engine::wire::Bytes twice;
  if (!encode(*again, twice) || twice != once) __builtin_trap();
}

}  // namespace mechanics_core::network::fuzz
