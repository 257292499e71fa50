#pragma once
// The collision stage of the fixed step, while the server serves (ServerState Connected):
// detection, then resolution and map bounds.
//
//   app.add_plugins(mechanics_core::collisions::CollisionPlugin{});

#include "engine/app/app.hpp"

namespace mechanics_core::collisions {

struct CollisionPlugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::collisions
