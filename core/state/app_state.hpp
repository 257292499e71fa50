#pragma once
// The two application-level states: the client's screen flow and the server's lifecycle. Both
// programs register both.

#include <cstdint>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::state {

enum class AppState : uint8_t {
  Splash,         // initial value
  Menu,           // main menu
  Loading,        // the client starts its connection to the chosen server
  Connecting,     // connection under way
  Connected,      // in a match: camera, audio and HUD are set up
  Disconnecting,  // clean-up
  Disconnected,   // back towards the menu
};

constexpr auto describe(AppState) {
  using enum AppState;
  return engine::reflect::enumeration<AppState>("AppState", {{"Splash", Splash},
                                                             {"Menu", Menu},
                                                             {"Loading", Loading},
                                                             {"Connecting", Connecting},
                                                             {"Connected", Connected},
                                                             {"Disconnecting", Disconnecting},
                                                             {"Disconnected", Disconnected}});
}

enum class ServerState : uint8_t {
  Loading,     // initial value: content and maps are requested and built
  Migrating,   // the definition lists are built and checked
  Connecting,  // the network server is started
  Connected,   // the server serves clients
  Disconnecting,
  Disconnected,
};

constexpr auto describe(ServerState) {
  using enum ServerState;
  return engine::reflect::enumeration<ServerState>("ServerState", {{"Loading", Loading},
                                                                   {"Migrating", Migrating},
                                                                   {"Connecting", Connecting},
                                                                   {"Connected", Connected},
                                                                   {"Disconnecting", Disconnecting},
                                                                   {"Disconnected", Disconnected}});
}

// The automatic moves of the loading-progress trackers: with nothing reporting progress, each
// happens at the end of the first frame spent in its source value.
template <class State>
struct AutoTransition {
  State from;
  State to;
};

inline constexpr AutoTransition<AppState> kAppStateTransitions[] = {
    {AppState::Splash, AppState::Menu},
    {AppState::Loading, AppState::Connecting},
    {AppState::Disconnected, AppState::Menu},
};

inline constexpr AutoTransition<ServerState> kServerStateTransitions[] = {
    {ServerState::Loading, ServerState::Migrating},
};

}  // namespace mechanics_core::state
