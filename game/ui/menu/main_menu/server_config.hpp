#pragma once
// The dedicated server the player keeps: its address in "server_config.json" below the state
// folder, and the editor in the main menu that shows, edits, saves or discards it.
//
// The file is one compact JSON object, {"host":"127.0.0.1","port":27015}, read strictly (see
// engine/json): both members are required in any order, other members are skipped, the port is
// an integer from 0 to 65535, and [host, port] reads as well. A file that does not read stops the
// start-up; a missing one is created with the defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "engine/persist/persist.hpp"
#include "engine/reflect/reflect.hpp"
#include "game/cli/cli.hpp"

namespace game::ui::menu::main_menu {

struct MainMenuData;

// The address the join-server button connects to when no file says otherwise: a server on this
// machine.
inline constexpr std::string_view kDefaultServerHost = "127.0.0.1";
inline constexpr uint16_t kDefaultServerPort = 27015;

struct ServerConfig {
  std::string host{kDefaultServerHost};
  uint16_t port = kDefaultServerPort;

  static constexpr std::string_view type_name = "ServerConfig";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("host", &ServerConfig::host), engine::reflect::field("port", &ServerConfig::port)};
  }
  bool operator==(const ServerConfig&) const = default;
};

// The resource: the address and its file.
using PersistedServerConfig = engine::persist::Persisted<ServerConfig>;

// base/state/server_config.json, where base is the command line's `state` folder ("local"
// without the client subcommand).
std::filesystem::path server_config_path(const cli::Cli& cli);

// Before start-up: loads the file (or creates it with the defaults) and inserts the resource; a
// file that cannot be read or made stops the program with "failed to initialize server config".
engine::Result initialize_session_state(engine::Commands commands, engine::Res<cli::Cli> cli);

// A port as the player types it: an optional "+", then decimal digits (leading zeros allowed)
// up to 65535, and nothing else.
std::optional<uint16_t> parse_port(std::string_view text);

// The editor in the main menu's server box, `width` wide: the saved address and "edit"; while
// editing, the host and port fields with save and cancel. An invalid port shows "invalid-port"
// in the menu's error line and keeps the editor open.
void show_server_editor(const engine::gui::GuiContext& gui, float width, MainMenuData& data,
                        const engine::fluent::Localization& l10n, PersistedServerConfig& config);

}  // namespace game::ui::menu::main_menu
