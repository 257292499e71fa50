#pragma once
// Bringing the item definitions into the game: every file ending in ".item.ron" in "assets/items/definitions" is
// requested on entering ServerState Loading, and the loaded records become ItemDefinitions on
// entering Migrating (see core/util/definition_loading.hpp).

#include <string_view>
#include <utility>

#include "core/item/definition.hpp"
#include "core/util/definition_loading.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::item {

// The handles of the requested item files, in listing order.
using ItemDefinitionHandles = util::DefinitionHandles<ItemDefinition>;

// What the shared loading steps need to know about items.
struct ItemContent {
  using Definition = ItemDefinition;
  using Definitions = ItemDefinitions;
  using Handles = ItemDefinitionHandles;
  static constexpr std::string_view word = "item";
  static constexpr std::string_view listing = "assets/items/definitions";
  static constexpr util::Layout layout = util::Layout::FlatDirectory;
  static constexpr std::string_view ending = "item.ron";
  static constexpr std::string_view asset_path = "items/definitions/{}";
  static constexpr std::string_view loading_from = "Loading items from: {}";
  static constexpr std::string_view mismatch = "Item definition ID mismatch: expected index {}, got ID {}";
  static constexpr engine::log::Logger logger{"mechanics_core::item::plugin"};
};

}  // namespace mechanics_core::item

namespace mechanics_core::item::plugin {

// On entering ServerState Loading: requests every item definition file.
inline constexpr auto load_assets = &util::load_step<ItemContent>;

// On entering ServerState Migrating: fills ItemDefinitions once every file has loaded.
inline constexpr auto migrate_definitions = &util::migrate_step<ItemContent>;

}  // namespace mechanics_core::item::plugin

namespace mechanics_core::item {

// The item plugin's part in the content loading: the "item.ron" loader, ItemDefinitions and
// ItemDefinitionHandles (empty), plugin::load_assets on entering ServerState Loading under
// `authority`, and plugin::migrate_definitions on entering Migrating.
template <class Authority>
void register_definition_loading(engine::App& app, Authority authority) {
  util::register_definition_loading<ItemContent>(app, read_item_definition, std::move(authority));
}

}  // namespace mechanics_core::item
