#pragma once
// The monster plugin: the monster definitions' loading, the counter of monster ids, the
// replication of monsters, the round's spawn requests turned into monsters, their death with its
// experience and drops, their pools and timers, and (through the plugins it adds) their AI and
// their pathing.
//
//   app.add_plugins(mechanics_core::monster::plugin::Plugin{});   // GamePlugin adds it first

#include "engine/app/app.hpp"

namespace mechanics_core::monster::plugin {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::monster::plugin
