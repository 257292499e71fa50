#pragma once
// Bringing the monster definitions into the game: one directory per monster below "assets/monsters" is
// requested on entering ServerState Loading, and the loaded records become MonsterDefinitions on
// entering Migrating (see core/util/definition_loading.hpp).

#include <string_view>
#include <utility>

#include "core/monster/definition.hpp"
#include "core/util/definition_loading.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster {

// The handles of the requested monster files, in listing order.
using MonsterDefinitionHandles = util::DefinitionHandles<MonsterDefinition>;

// What the shared loading steps need to know about monsters.
struct MonsterContent {
  using Definition = MonsterDefinition;
  using Definitions = MonsterDefinitions;
  using Handles = MonsterDefinitionHandles;
  static constexpr std::string_view word = "monster";
  static constexpr std::string_view listing = "assets/monsters";
  static constexpr util::Layout layout = util::Layout::PerRecordDirectories;
  static constexpr std::string_view ending = "monster.ron";
  static constexpr std::string_view asset_path = "monsters/{}/definition.{}.ron";
  static constexpr std::string_view loading_file = "Loading monster definition: {}";
  static constexpr std::string_view mismatch = "Monster definition ID mismatch: expected index {}, got ID {}";
  static constexpr engine::log::Logger logger{"mechanics_core::monster::assets"};
};

}  // namespace mechanics_core::monster

namespace mechanics_core::monster::assets {

// On entering ServerState Loading: requests every monster definition file.
inline constexpr auto load_assets = &util::load_step<MonsterContent>;

// On entering ServerState Migrating: fills MonsterDefinitions once every file has loaded.
inline constexpr auto migrate_definitions = &util::migrate_step<MonsterContent>;

}  // namespace mechanics_core::monster::assets

namespace mechanics_core::monster {

// The monster plugin's part in the content loading: the "monster.ron" loader, MonsterDefinitions and
// MonsterDefinitionHandles (empty), assets::load_assets on entering ServerState Loading under
// `authority`, and assets::migrate_definitions on entering Migrating.
template <class Authority>
void register_definition_loading(engine::App& app, Authority authority) {
  util::register_definition_loading<MonsterContent>(app, read_monster_definition, std::move(authority));
}

}  // namespace mechanics_core::monster
