#pragma once
// The chat plugin: the chat events, in the protocol's order.
//
//   app.add_plugins(mechanics_core::chat::Plugin{});   // GamePlugin adds it after the team plugin
//
// The relay that delivers and stores the lines is not part of it yet; team-channel delivery is
// team::send_message (core/team/plugin.hpp).

#include "engine/app/app.hpp"

namespace mechanics_core::chat {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::chat
