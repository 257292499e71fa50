#pragma once
// Bringing the buff definitions into the game: one directory per buff below "assets/buffs" is
// requested on entering ServerState Loading, and the loaded records become BuffDefinitions on
// entering Migrating (see core/util/definition_loading.hpp).

#include <string_view>
#include <utility>

#include "core/buff/definition.hpp"
#include "core/util/definition_loading.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::buff {

// The handles of the requested buff files, in listing order.
using BuffDefinitionHandles = util::DefinitionHandles<BuffDefinition>;

// What the shared loading steps need to know about buffs.
struct BuffContent {
  using Definition = BuffDefinition;
  using Definitions = BuffDefinitions;
  using Handles = BuffDefinitionHandles;
  static constexpr std::string_view word = "buff";
  static constexpr std::string_view listing = "assets/buffs";
  static constexpr util::Layout layout = util::Layout::PerRecordDirectories;
  static constexpr std::string_view ending = "buff.ron";
  static constexpr std::string_view asset_path = "buffs/{}/definition.{}.ron";
  static constexpr std::string_view loading_file = "Loading buff definition: {}";
  static constexpr std::string_view mismatch = "Buff definition ID mismatch: expected index {}, got ID {}";
  static constexpr engine::log::Logger logger{"mechanics_core::buff::assets"};
};

}  // namespace mechanics_core::buff

namespace mechanics_core::buff::assets {

// On entering ServerState Loading: requests every buff definition file.
inline constexpr auto load_assets = &util::load_step<BuffContent>;

// On entering ServerState Migrating: fills BuffDefinitions once every file has loaded.
inline constexpr auto migrate_definitions = &util::migrate_step<BuffContent>;

}  // namespace mechanics_core::buff::assets

namespace mechanics_core::buff {

// The buff plugin's part in the content loading: the "buff.ron" loader, BuffDefinitions and
// BuffDefinitionHandles (empty), assets::load_assets on entering ServerState Loading under
// `authority`, and assets::migrate_definitions on entering Migrating.
template <class Authority>
void register_definition_loading(engine::App& app, Authority authority) {
  util::register_definition_loading<BuffContent>(app, read_buff_definition, std::move(authority));
}

}  // namespace mechanics_core::buff
