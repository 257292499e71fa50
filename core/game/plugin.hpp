#pragma once
// GamePlugin: the root of the simulation. Both programs add it (the client after its input plugin,
// the server last). It adds the content gate and the engine's state machinery unless the program
// added them, inserts MapMarkerDB unless present, builds the twelve feature plugins in their one
// fixed order (the order numbers the network channels, so both programs must share it), and then
// registers AppState and ServerState with their loading-progress trackers.
//
//   app.add_plugins(engine::task::TaskPoolPlugin{}, engine::asset::AssetPlugin{util::get_assets_path()});
//   app.add_plugins(mechanics_core::GamePlugin{});

#include <filesystem>

#include "engine/app/app.hpp"

namespace mechanics_core {

struct GamePlugin {
  // Where arena.world and its maps lie; the game's maps folder when empty.
  std::filesystem::path maps_folder;

  void build(engine::App& app) const;
};

}  // namespace mechanics_core
