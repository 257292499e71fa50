#pragma once
// An app as a program builds it around GamePlugin, over the shipped content and world, on a
// manual clock of one fixed step per update.

#include <filesystem>
#include <string>

#include "core/game/plugin.hpp"
#include "core/network/recorder.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::testing {

inline const std::filesystem::path kSourceDir = TOVRIN_SOURCE_DIR;

inline constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);

// The engine plugins a program adds before GamePlugin, a manual clock of one fixed step per update,
// and a handler that turns a fatal stop into an exit code.
inline void add_engine_plugins(engine::App& app) {
  app.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
  app.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{kSourceDir / "assets"});
  app.set_fatal_handler([](int) {});
}

inline GamePlugin shipped_game() { return GamePlugin{kSourceDir / "assets" / "maps"}; }

}  // namespace mechanics_core::testing
