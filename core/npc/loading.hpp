#pragma once
// Bringing the npc definitions into the game: every file ending in ".npc.ron" in "assets/npcs/definitions" is
// requested on entering ServerState Loading, and the loaded records become NpcDefinitions on
// entering Migrating (see core/util/definition_loading.hpp).

#include <string_view>
#include <utility>

#include "core/npc/definition.hpp"
#include "core/util/definition_loading.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::npc {

// The handles of the requested npc files, in listing order.
using NpcDefinitionHandles = util::DefinitionHandles<NpcDefinition>;

// What the shared loading steps need to know about npcs.
struct NpcContent {
  using Definition = NpcDefinition;
  using Definitions = NpcDefinitions;
  using Handles = NpcDefinitionHandles;
  static constexpr std::string_view word = "npc";
  static constexpr std::string_view listing = "assets/npcs/definitions";
  static constexpr util::Layout layout = util::Layout::FlatDirectory;
  static constexpr std::string_view ending = "npc.ron";
  static constexpr std::string_view asset_path = "npcs/definitions/{}";
  static constexpr std::string_view loading_from = "Loading npcs from: {}";
  static constexpr std::string_view mismatch = "NPC definition ID mismatch: expected index {}, got ID {}";
  static constexpr engine::log::Logger logger{"mechanics_core::npc::plugin"};
};

}  // namespace mechanics_core::npc

namespace mechanics_core::npc::plugin {

// On entering ServerState Loading: requests every NPC definition file.
inline constexpr auto load_assets = &util::load_step<NpcContent>;

// On entering ServerState Migrating: fills NpcDefinitions once every file has loaded.
inline constexpr auto migrate_definitions = &util::migrate_step<NpcContent>;

}  // namespace mechanics_core::npc::plugin

namespace mechanics_core::npc {

// The npc plugin's part in the content loading: the "npc.ron" loader, NpcDefinitions and
// NpcDefinitionHandles (empty), plugin::load_assets on entering ServerState Loading under
// `authority`, and plugin::migrate_definitions on entering Migrating.
template <class Authority>
void register_definition_loading(engine::App& app, Authority authority) {
  util::register_definition_loading<NpcContent>(app, read_npc_definition, std::move(authority));
}

}  // namespace mechanics_core::npc
