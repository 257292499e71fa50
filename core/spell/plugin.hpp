#pragma once
// The spell plugin: the spell definitions' loading, the spell resources, the replication of spell
// entities and the spell events.
//
//   app.add_plugins(mechanics_core::spell::plugin::Plugin{});   // GamePlugin adds it second
//
// The casting, flight, effect and learning systems are not part of it yet.

#include "engine/app/app.hpp"

namespace mechanics_core::spell::plugin {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::spell::plugin
