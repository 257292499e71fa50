#pragma once
// The spell plugin: the spell definitions' loading, the spell resources, the replication of spell
// entities, the spell events, and the systems of learning, casting, flight and effects.
//
//   app.add_plugins(mechanics_core::spell::plugin::Plugin{});   // GamePlugin adds it second
//
// Spells are learned in the Learn phase (at any time in practice); they are cast outside it. The
// flight and effect systems run in every phase wherever the simulation runs, while serving.

#include <optional>

#include "core/state/game_state.hpp"
#include "core/state/settings.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/ecs/state.hpp"

namespace mechanics_core::spell::plugin {

struct Plugin {
  void build(engine::App& app) const;
};

// True in the Learn phase, and at any time in a practice game.
bool in_learn_or_practice(std::optional<engine::Res<engine::State<state::RoundState>>> round,
                          std::optional<engine::Res<state::GameMode>> mode);

}  // namespace mechanics_core::spell::plugin
