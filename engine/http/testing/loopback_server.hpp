#pragma once
// A real HTTP server on 127.0.0.1 for tests (cpp-httplib), on a free port of the system's choice,
// serving from its own thread until it goes out of scope. It records every request target (path
// and query, exactly as received).
//
//   LoopbackServer mock;
//   mock.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
//   mock.start();
//   std::string url = mock.base() + "/hello";   // http://127.0.0.1:<port>/hello

#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine::http::testing {

class LoopbackServer {
 public:
  LoopbackServer() : server_(std::make_unique<httplib::Server>()) { record_targets(); }
  // For a server of another kind (an httplib::SSLServer, for instance).
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) { record_targets(); }
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }

  // Binds and starts serving; call after the handlers are in place.
  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the loopback HTTP server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string base(std::string_view scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
  }

  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  void record_targets() {
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      targets_.push_back(request.target);
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

}  // namespace engine::http::testing
