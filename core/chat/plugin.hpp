#pragma once
// The chat plugin: the chat events, in the protocol's order, and the relay that delivers each line
// to its channel and hands it to the chat store (ChatMessageStoreEvent).
//
//   app.add_plugins(mechanics_core::chat::Plugin{});   // GamePlugin adds it after the team plugin
//
// The relay stamps lines with SystemTime (0 until a program's network plugin keeps it current);
// team-channel delivery is team::send_message (core/team/plugin.hpp). The commands a player types
// are CommandHandler (commands.hpp).

#include "engine/app/app.hpp"

namespace mechanics_core::chat {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::chat
