#pragma once
// game::network::Plugin: the client's networking. It brings the server network plugin (the
// replication layer with local delivery, the HTTP requests and the UDP transport; its server
// systems stay idle in the client), the connection to a match server (connection.hpp),
// practice mode (practice.hpp), and the regions with their latency test (regions.hpp).
//
//   app.add_plugins(game::network::Plugin{});   // after the lobby, localisation and diagnostics

#include "engine/app/app.hpp"

namespace game::network {

struct Plugin {
  void build(engine::App& app);
};

}  // namespace game::network
