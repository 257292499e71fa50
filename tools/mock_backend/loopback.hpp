#pragma once
// The backend's stand-in served by a loopback HTTP server of a test: the handlers are in place before
// the server starts, and at the end any held probe is released and the server stopped (its handler
// threads joined) before the stand-in they read goes.

#include <string>
#include <utility>

#include "engine/http/testing/loopback_server.hpp"
#include "tools/mock_backend/mock_backend.hpp"

namespace tools::mock_backend {

struct LoopbackBackend {
  Backend backend;  // declared first: it outlives the server and its handler threads
  engine::http::testing::LoopbackServer server;

  explicit LoopbackBackend(Config config = {}) : backend(std::move(config)) {
    backend.install(server.server(), "");
    server.start();
    backend.set_base(server.base());
  }
  ~LoopbackBackend() {
    backend.release_held_probes();
    server.stop();
  }
  LoopbackBackend(const LoopbackBackend&) = delete;
  LoopbackBackend& operator=(const LoopbackBackend&) = delete;

  std::string base() const { return server.base(); }
  // How many probes of any region were asked for.
  int probes() const {
    int n = 0;
    for (const auto& region : backend.config().regions) n += backend.count("/ping/" + region.code);
    return n;
  }
};

}  // namespace tools::mock_backend
