/*
 * Gives tests whole lobby clients that meet on one hub. A test sends a client events, steps
 * frames, and looks at its resources, the lobby's keys and the connection requests it has
 * collected. Each frame moves game time by a fixed 16 ms, while HTTP replies arrive in real time;
 * a test that awaits a reply therefore needs the waiting loop, which sleeps between rounds, and
 * the plain stepping loop is for letting things settle. Forming a lobby needs the guest among the
 * host's friends.
 */
#pragma once
// Clients of the lobby for tests: apps with the lobby, the Steam layer (a stand-in on a shared
// in-memory hub), the HTTP requests and the regions, in the menu, stepped together with a manual
// frame clock; and the matchmaking backend's stand-in on 127.0.0.1.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/state/app_state.hpp"
#include "engine/http/http.hpp"
#include "engine/http/testing/loopback_server.hpp"
#include "game/lobby/matchmaking.hpp"
#include "game/lobby/plugin.hpp"
#include "game/network/regions.hpp"
#include "game/steam/callbacks.hpp"
#include "game/steam/hub.hpp"
#include "tools/mock_backend/loopback.hpp"

namespace game::lobby::testing {

using mechanics_core::state::AppState;
using ui::menu::MenuState;

inline constexpr uint64_t kAna = 76561198000000001ull;
inline constexpr uint64_t kBo = 76561198000000002ull;
inline constexpr uint64_t kCy = 76561198000000003ull;

using MockBackend = tools::mock_backend::LoopbackBackend;

class LobbyApp {
 public:
  LobbyApp(std::shared_ptr<steam::LobbyHub> hub, std::string name, uint64_t id, std::string api_url = "",
           std::vector<uint64_t> friends = {}, bool with_steam = true) {
    // The process id and a running number keep the settings files apart, for several clients in
    // one test and for test processes running side by side.
    static std::atomic<int> count{0};
    settings_file_ = std::filesystem::temp_directory_path() /
                     ("lobby-app-" + std::to_string(::getpid()) + "-" + std::to_string(count++) + ".yaml");
    settings::Settings s = settings::Settings::defaults();
    s.backend.api_url = api_url;
    app_.insert_resource(*settings::PersistedSettings::build("settings", engine::persist::Format::Yaml, settings_file_, s));
    app_.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(16)));
    app_.add_plugins(engine::StatesPlugin{}, engine::http::Plugin{});
    app_.insert_state(AppState::Menu);
    app_.insert_state(MenuState::MainMenu);
    steam_ = std::make_shared<steam::LocalClient>(steam::LocalUser{name, id, {9}, friends}, hub);
    if (with_steam) {
      app_.add_plugins(steam::SteamIntegrationPlugin{steam_});
    } else {
      // Without the integration plugin the event type is registered by hand, so that the systems
      // that read Steam's events still find it.
      app_.add_event<steam::SteamEvent>();
    }
    app_.add_plugins(steam::SteamPlugin{}, LobbyPlugin{});
    network::add_regions(app_);
    // Two frames of 16 ms make one polling period. The timer resource must exist by now, so this
    // stays after the plugins.
    app_.world().resource_ptr<HostPollingTimer>()->timer =
        engine::Timer(engine::Duration::from_millis(32), engine::TimerMode::Repeating);
    auto& auth = *app_.world().resource_ptr<ui::menu::auth::AuthData>();
    auth.session_ticket = std::vector<uint8_t>{7, 8};
    // The system captures this, so the client must not be copied or moved. The list is not cleared
    // between frames: its size counts the connects of the client's whole life.
    app_.add_systems(engine::Last, [this](engine::EventReader<network::Client> events) {
      for (const auto& e : events.read()) connects.push_back(e);
    });
    app_.update();
  }
  ~LobbyApp() { std::filesystem::remove(settings_file_); }
  LobbyApp(const LobbyApp&) = delete;
  LobbyApp& operator=(const LobbyApp&) = delete;

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }
  steam::LocalClient& steam() { return *steam_; }
  LobbyData& lobby() { return *world().resource_ptr<LobbyData>(); }
  network::RegionTestState& regions() { return *world().resource_ptr<network::RegionTestState>(); }
  MenuState menu() { return world().resource_ptr<engine::State<MenuState>>()->get(); }
  AppState app_state() { return world().resource_ptr<engine::State<AppState>>()->get(); }
  // Only a request: the state changes when a later update applies it.
  void set_app_state(AppState s) { world().resource_ptr<engine::NextState<AppState>>()->set(s); }
  void set_menu(MenuState s) { world().resource_ptr<engine::NextState<MenuState>>()->set(s); }
  template <class E>
  void send(E event) {
    world().resource_ptr<engine::Events<E>>()->send(std::move(event));
  }
  // An empty text means an unset key or a client in no lobby; a test that expects it must know
  // which.
  std::string key(std::string_view name) {
    return lobby().lobby_id ? steam_->lobby_data(*lobby().lobby_id, name) : std::string();
  }

  std::vector<network::Client> connects;

 private:
  std::filesystem::path settings_file_;
  engine::App app_;
  std::shared_ptr<steam::LocalClient> steam_;
};

// Runs frames of every app, one after the other, until `done` holds (about ten seconds at most).
inline bool until(std::initializer_list<LobbyApp*> apps, const std::function<bool()>& done, int frames = 5000) {
  for (int i = 0; i < frames; ++i) {
    for (LobbyApp* a : apps) a->app().update();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}
inline void run(std::initializer_list<LobbyApp*> apps, int frames = 1) {
  for (int i = 0; i < frames; ++i) {
    for (LobbyApp* a : apps) a->app().update();
  }
}

// Ana creates a lobby and invites Bo (her friend), whose stand-in accepts; both see each other.
inline void form_lobby(LobbyApp& ana, LobbyApp& bo) {
  ana.send(CreateLobbyEvent{});
  ana.set_menu(MenuState::Lobby);
  // The invitation needs the lobby's id, which comes only after Steam has answered the creation.
  until({&ana, &bo}, [&] { return ana.lobby().lobby_id.has_value(); });
  ana.steam().activate_game_overlay_invite_dialog(*ana.lobby().lobby_id);
  until({&ana, &bo}, [&] { return ana.lobby().members.size() == 2 && bo.lobby().members.size() == 2; });
}

}  // namespace game::lobby::testing
