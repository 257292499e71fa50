#pragma once
// The asset gate: on entering ServerState Migrating, after the five migrate steps, it checks that
// every content kind has loaded and migrated. When all is well the server moves on to Connecting
// and the match to Waiting. Otherwise it warns about each failed check and stops the program
// with one message that names every broken kind and file: a server without its content, with a
// broken file, or with ids that do not run 0..n-1 must not start a match.
//
// While the server is Loading, report_definition_progress holds it there until every requested
// definition file has loaded or failed, so the migrate steps and the gate always see finished loads.

#include <string>
#include <vector>

#include "core/buff/loading.hpp"
#include "core/item/loading.hpp"
#include "core/monster/loading.hpp"
#include "core/npc/loading.hpp"
#include "core/spell/loading.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/expected.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/ecs/state.hpp"
#include "engine/progress/progress.hpp"

namespace mechanics_core::assets {

// The checks of the gate: whether every handle of a kind has loaded, and whether a kind's number
// of handles equals the length of its list. Buffs are checked like the other kinds.
struct AssetLoadingStatus {
  bool spells_loaded = false;
  bool items_loaded = false;
  bool monsters_loaded = false;
  bool npcs_loaded = false;
  bool spells_size = false;
  bool items_size = false;
  bool monsters_size = false;
  bool npcs_size = false;
  bool buffs_loaded = false;
  bool buffs_size = false;

  bool all() const;
  // One WARN per failed check.
  void log_status() const;
};

// On entering ServerState Migrating. An error stops the program (the engine logs it and exits).
engine::Result handle_asset_loading(
    engine::NextState<state::ServerState>& next_server_state, engine::NextState<state::GameState>& next_game_state,
    engine::Res<engine::asset::AssetServer> server, engine::Res<monster::MonsterDefinitions> monsters,
    engine::Res<spell::SpellDefinitions> spells, engine::Res<npc::NpcDefinitions> npcs,
    engine::Res<item::ItemDefinitions> items, engine::Res<buff::BuffDefinitions> buffs,
    engine::Res<spell::SpellDefinitionHandles> spell_handles, engine::Res<item::ItemDefinitionHandles> item_handles,
    engine::Res<monster::MonsterDefinitionHandles> monster_handles,
    engine::Res<npc::NpcDefinitionHandles> npc_handles, engine::Res<buff::BuffDefinitionHandles> buff_handles,
    engine::Res<engine::asset::Assets<spell::SpellDefinition>> spell_store,
    engine::Res<engine::asset::Assets<item::ItemDefinition>> item_store,
    engine::Res<engine::asset::Assets<monster::MonsterDefinition>> monster_store,
    engine::Res<engine::asset::Assets<npc::NpcDefinition>> npc_store,
    engine::Res<engine::asset::Assets<buff::BuffDefinition>> buff_store);

// While ServerState is Loading: one unit of progress per requested definition file, done once it
// has loaded or failed.
void report_definition_progress(engine::Res<engine::asset::AssetServer> server,
                                engine::ResMut<engine::progress::Progress<state::ServerState>> progress,
                                std::optional<engine::Res<spell::SpellDefinitionHandles>> spells,
                                std::optional<engine::Res<buff::BuffDefinitionHandles>> buffs,
                                std::optional<engine::Res<monster::MonsterDefinitionHandles>> monsters,
                                std::optional<engine::Res<item::ItemDefinitionHandles>> items,
                                std::optional<engine::Res<npc::NpcDefinitionHandles>> npcs);

}  // namespace mechanics_core::assets
