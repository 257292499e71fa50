#pragma once
// Bringing the spell definitions into the game: one directory per spell below "assets/spells" is
// requested on entering ServerState Loading, and the loaded records become SpellDefinitions on
// entering Migrating (see core/util/definition_loading.hpp).

#include <string_view>
#include <utility>

#include "core/spell/definition.hpp"
#include "core/util/definition_loading.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::spell {

// The handles of the requested spell files, in listing order.
using SpellDefinitionHandles = util::DefinitionHandles<SpellDefinition>;

// What the shared loading steps need to know about spells.
struct SpellContent {
  using Definition = SpellDefinition;
  using Definitions = SpellDefinitions;
  using Handles = SpellDefinitionHandles;
  static constexpr std::string_view word = "spell";
  static constexpr std::string_view listing = "assets/spells";
  static constexpr util::Layout layout = util::Layout::PerRecordDirectories;
  static constexpr std::string_view ending = "spell.ron";
  static constexpr std::string_view asset_path = "spells/{}/definition.{}.ron";
  static constexpr std::string_view loading_file = "Loading spell definition: {}";
  static constexpr std::string_view mismatch = "Spell definition ID mismatch: expected index {}, got ID {}";
  static constexpr engine::log::Logger logger{"mechanics_core::spell::assets"};
};

}  // namespace mechanics_core::spell

namespace mechanics_core::spell::assets {

// On entering ServerState Loading: requests every spell definition file.
inline constexpr auto load_assets = &util::load_step<SpellContent>;

// On entering ServerState Migrating: fills SpellDefinitions once every file has loaded.
inline constexpr auto migrate_definitions = &util::migrate_step<SpellContent>;

}  // namespace mechanics_core::spell::assets

namespace mechanics_core::spell {

// The spell plugin's part in the content loading: the "spell.ron" loader, SpellDefinitions and
// SpellDefinitionHandles (empty), assets::load_assets on entering ServerState Loading under
// `authority`, and assets::migrate_definitions on entering Migrating.
template <class Authority>
void register_definition_loading(engine::App& app, Authority authority) {
  util::register_definition_loading<SpellContent>(app, read_spell_definition, std::move(authority));
}

}  // namespace mechanics_core::spell
