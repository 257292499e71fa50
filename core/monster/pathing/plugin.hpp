#pragma once
// The monster pathing plugin: the pathfinding grids and the monsters' path planning and following.
//
//   app.add_plugins(mechanics_core::monster::pathing::Plugin{});   // the monster plugin adds it

#include "engine/app/app.hpp"

namespace mechanics_core::monster::pathing {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::monster::pathing
