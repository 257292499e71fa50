/*
 * Decides whether the loaded content may start a match. check_kind compares one kind's handles,
 * migrated list and asset store and returns two flags with problem texts; handle_asset_loading
 * runs it for five kinds, then either requests the next server and game states or logs the failed
 * flags and returns all texts as one error. Nothing is kept between calls, so a second entry into
 * Migrating checks afresh. report_definition_progress works earlier, during Loading: it only
 * counts finished files and leaves the verdict on failed ones to the gate.
 */
#include "core/assets/gate.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::assets {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::assets"};

// What the gate found for one kind.
struct KindReport {
  bool loaded = true;  // every handle loaded with its dependencies
  bool size = true;    // as many records as handles
  // Can hold text while both flags are true: an empty kind or a gap in the ids fails neither flag.
  std::vector<std::string> problems;
};

std::string file_of(const engine::asset::AssetServer& server, engine::asset::AssetId id) {
  return server.path_of(id).value_or("(unknown file)");
}

// Checks run from cause to consequence and stop at the first that fails, so one broken file is not
// reported again as a wrong count or an ID gap. The migrate step must have filled `definitions`
// beforehand.
template <class Kind>
KindReport check_kind(const engine::asset::AssetServer& server, const typename Kind::Handles& handles,
                      const typename Kind::Definitions& definitions,
                      const engine::asset::Assets<typename Kind::Definition>& store) {
  KindReport report;
  for (const auto& handle : handles.handles) {
    const engine::asset::LoadState state = server.dependency_load_state(handle.id());
    if (state == engine::asset::LoadState::Loaded) continue;
    report.loaded = false;
    report.problems.push_back(fmt::format("{} definition \"{}\" {}", Kind::word, file_of(server, handle.id()),
                                          state == engine::asset::LoadState::Failed ? "could not be loaded"
                                                                                    : "has not finished loading"));
  }
  // Set before the early returns, so that log_status also warns of the count when a file failed:
  // one handle against no records gives false.
  report.size = handles.handles.size() == definitions.list.size();

  // With no handles the loop above finds nothing and 0 == 0 holds, so this text alone stops the
  // start.
  if (handles.handles.empty()) {
    std::error_code error;
    // The error_code overload makes a missing directory a plain false instead of an exception.
    const bool listed = std::filesystem::is_directory(util::listing_directory<Kind>(server), error);
    report.problems.push_back(
        listed ? fmt::format("no {} definitions: the directory \"{}\" holds no definition files", Kind::word, Kind::listing)
               : fmt::format("no {} definitions: the directory \"{}\" was not found below the asset root \"{}\"",
                             Kind::word, Kind::listing, server.root().native()));
    return report;
  }
  if (!report.loaded) return report;
  if (!report.size) {
    report.problems.push_back(fmt::format("{} {} definition files were requested but {} were migrated",
                                          handles.handles.size(), Kind::word, definitions.list.size()));
    return report;
  }

  // Ids must run 0..n-1. Sorting (id, file) in handle order the way the migrate step sorts the
  // records gives the file behind every position of the list.
  struct Entry {
    uint32_t id;
    engine::asset::AssetId file;
  };
  std::vector<Entry> entries;
  for (const auto& handle : handles.handles) {
    if (const auto* record = store.get(handle)) entries.push_back({record->id, handle.id()});
  }
  // Files sharing an ID must keep their handle order here, or the message could name another file
  // than the one at that place in the migrated list.
  util::sort_by_id(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Ids 0 and 2 stop at i = 1: ID 2 stands where 1 belongs, in a range of 0 to 1. The
    // subtraction below cannot wrap, as the loop body needs at least one entry.
    if (entries[i].id == i) continue;
    report.problems.push_back(fmt::format("{} definition \"{}\" has ID {} where ID {} belongs (IDs must run 0 to {})",
                                          Kind::word, file_of(server, entries[i].file), entries[i].id, i,
                                          entries.size() - 1));
    // One gap or duplicate shifts the positions after it, so further mismatches would mostly
    // repeat the first.
    break;
  }
  return report;
}

}  // namespace

bool AssetLoadingStatus::all() const {
  return spells_loaded && items_loaded && monsters_loaded && npcs_loaded && spells_size && items_size &&
         monsters_size && npcs_size && buffs_loaded && buffs_size;
}

void AssetLoadingStatus::log_status() const {
  if (!spells_loaded) logger.warn("Spells not fully loaded");
  if (!items_loaded) logger.warn("Items not fully loaded");
  if (!monsters_loaded) logger.warn("Monsters not fully loaded");
  if (!npcs_loaded) logger.warn("NPCs not fully loaded");
  if (!spells_size) logger.warn("Spell handles and definitions size mismatch");
  if (!items_size) logger.warn("Items handles and definitions size mismatch");
  if (!monsters_size) logger.warn("Monster handles and definitions size mismatch");
  if (!npcs_size) logger.warn("NPC handles and definitions size mismatch");
  if (!buffs_loaded) logger.warn("Buffs not fully loaded");
  if (!buffs_size) logger.warn("Buff handles and definitions size mismatch");
}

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
    engine::Res<engine::asset::Assets<buff::BuffDefinition>> buff_store) {
  const KindReport spell = check_kind<spell::SpellContent>(*server, *spell_handles, *spells, *spell_store);
  const KindReport item = check_kind<item::ItemContent>(*server, *item_handles, *items, *item_store);
  const KindReport monster = check_kind<monster::MonsterContent>(*server, *monster_handles, *monsters, *monster_store);
  const KindReport npc = check_kind<npc::NpcContent>(*server, *npc_handles, *npcs, *npc_store);
  const KindReport buff = check_kind<buff::BuffContent>(*server, *buff_handles, *buffs, *buff_store);

  // Filled by position: four loaded flags, four size flags, then the buff pair, matching the
  // members of AssetLoadingStatus. All are bool, so a swapped pair would compile unnoticed.
  const AssetLoadingStatus status{spell.loaded, item.loaded, monster.loaded, npc.loaded, spell.size,
                                  item.size,    monster.size, npc.size,     buff.loaded, buff.size};
  std::vector<std::string> problems;
  for (const KindReport* report : {&spell, &item, &monster, &npc, &buff}) {
    problems.insert(problems.end(), report->problems.begin(), report->problems.end());
  }

  // The texts are tested as well because all() is true for an empty kind and for misnumbered ids.
  if (status.all() && problems.empty()) {
    logger.info("All assets loaded successfully!");
    logger.debug("MonsterDefs: {}", engine::debug(*monsters));
    logger.debug("ItemsDefs: {}", engine::debug(*items));
    logger.debug("SpellDefs: {}", engine::debug(*spells));
    logger.debug("NpcDefs: {}", engine::debug(*npcs));
    // These are requests: the states change at a later transition, so the server is still in
    // Migrating when this frame ends. On failure neither is set.
    next_server_state.set(state::ServerState::Connecting);
    next_game_state.set(state::GameState{state::game_state::Waiting{}});
    return {};
  }

  status.log_status();
  return engine::Error{fmt::format("The game content is not usable, the server cannot start: {}",
                                   fmt::join(problems, "; "))};
}

void report_definition_progress(engine::Res<engine::asset::AssetServer> server,
                                engine::ResMut<engine::progress::Progress<state::ServerState>> progress,
                                std::optional<engine::Res<spell::SpellDefinitionHandles>> spells,
                                std::optional<engine::Res<buff::BuffDefinitionHandles>> buffs,
                                std::optional<engine::Res<monster::MonsterDefinitionHandles>> monsters,
                                std::optional<engine::Res<item::ItemDefinitionHandles>> items,
                                std::optional<engine::Res<npc::NpcDefinitionHandles>> npcs) {
  uint64_t done = 0;
  uint64_t total = 0;
  // A kind whose handle resource does not exist adds nothing to either number.
  const auto count = [&](const auto& handles) {
    if (!handles) return;
    for (const auto& handle : (*handles)->handles) {
      ++total;
      const engine::asset::LoadState state = server->dependency_load_state(handle.id());
      // A failed file counts as finished; otherwise it would hold the server in Loading and the
      // gate would never get to name it.
      if (state == engine::asset::LoadState::Loaded || state == engine::asset::LoadState::Failed) ++done;
    }
  };
  count(spells);
  count(buffs);
  count(monsters);
  count(items);
  count(npcs);
  // Counted anew on every run, so files requested later raise the total. A program that requested
  // nothing reports 0 of 0, which lets Migrating begin.
  progress->report(done, total);
}

}  // namespace mechanics_core::assets
