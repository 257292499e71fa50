#pragma once
// The monster AI plugin: the utility AI that drives every monster's thinker (its scorer and its
// cast and chase actions, before each frame's update), and the fixed-step systems of targets,
// melee swings, casts and decision pauses.
//
//   app.add_plugins(mechanics_core::monster::ai::Plugin{});   // the monster plugin adds it

#include "engine/app/app.hpp"

namespace mechanics_core::monster::ai {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::monster::ai
