#pragma once
// The two steps that bring one content kind into the game, the same for all five kinds:
//
// - load: on entering ServerState Loading, list the kind's directory below the asset root (the
//   listing "assets/spells" names the root's "spells", wherever the program was started) and hand
//   every definition file to the asset server; the handles replace the kind's handle resource.
// - migrate: on entering ServerState Migrating, once every handle has loaded, copy the records
//   into the kind's definition list, sorted by id, and warn about every position whose record
//   has another id.
//
// A kind describes itself with a few constants (see core/spell/loading.hpp for one):
//
//   struct SpellContent {
//     using Definition = SpellDefinition;  using Definitions = SpellDefinitions;
//     using Handles = SpellDefinitionHandles;
//     static constexpr std::string_view word = "spell";          // in the log lines
//     static constexpr std::string_view listing = "assets/spells";
//     static constexpr Layout layout = Layout::PerRecordDirectories;
//     static constexpr std::string_view ending = "spell.ron";               // of the loader
//     static constexpr std::string_view asset_path = "spells/{}/definition.{}.ron";
//     static constexpr std::string_view loading_file = "Loading spell definition: {}";  // per file
//     // flat kinds instead: static constexpr std::string_view loading_from = "Loading items from: {}";
//     static constexpr std::string_view mismatch = "Spell definition ID mismatch: expected index {}, got ID {}";
//     static constexpr engine::log::Logger logger{"mechanics_core::spell::assets"};
//   };

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/state/app_state.hpp"
#include "core/util/definitions.hpp"
#include "core/util/text.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::util {

enum class Layout : uint8_t {
  PerRecordDirectories,  // "<listing>/<name>/definition.<word>.ron"
  FlatDirectory,         // "<listing>/<anything>.<word>.ron"
};

// The handles of a kind's requested files, in listing order. Strong: while they are held, the
// asset store keeps the records.
template <class Definition>
struct DefinitionHandles {
  std::vector<engine::asset::Handle<Definition>> handles;
};

namespace loading_detail {

// The asset paths of the kind's definition files, in the order the directory lists them. A
// directory that cannot be listed gives none; entries that cannot be read are passed over.
template <class Kind>
std::vector<std::string> definition_paths(const std::filesystem::path& listing) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code error;
  fs::directory_iterator it(listing, error);
  if (error) return paths;
  const std::string suffix = fmt::format(".{}.ron", Kind::word);
  const std::string file_name = fmt::format("definition.{}.ron", Kind::word);
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& entry = it->path();
    const std::string name = entry.filename().native();
    if constexpr (Kind::layout == Layout::PerRecordDirectories) {
      // The entry itself must be a directory (a link to one does not count); its definition file
      // may be reached through links.
      const fs::file_status status = fs::symlink_status(entry, error);
      if (error || !fs::is_directory(status)) {
        error.clear();
        continue;
      }
      if (!fs::exists(entry / file_name, error) || error) {
        error.clear();
        continue;
      }
      paths.push_back(fmt::format(fmt::runtime(Kind::asset_path), to_utf8_lossy(name), Kind::word));
    } else {
      // Any entry whose name ends in the suffix is requested, whatever it is.
      if (to_utf8_lossy(name) != name || !name.ends_with(suffix)) continue;
      paths.push_back(fmt::format(fmt::runtime(Kind::asset_path), name));
    }
  }
  return paths;
}

}  // namespace loading_detail

// Where a kind's listing lies: below the asset server's root, so that the listing and the loads see
// the same files wherever the program was started ("assets/spells" is the root's "spells").
template <class Kind>
std::filesystem::path listing_directory(const engine::asset::AssetServer& server) {
  constexpr std::string_view kAssets = "assets/";
  std::string_view below = Kind::listing;
  if (below.starts_with(kAssets)) below.remove_prefix(kAssets.size());
  return server.root() / below;
}

// The load step of a kind. Logs, requests every definition file and replaces the kind's handle
// resource through `commands`.
template <class Kind>
void load_definitions(engine::Commands& commands, const engine::asset::AssetServer& server) {
  constexpr bool per_record = Kind::layout == Layout::PerRecordDirectories;
  if constexpr (per_record) {
    Kind::logger.info("Loading {} definitions from: {}", Kind::word, Kind::listing);
  } else {
    Kind::logger.info(fmt::runtime(Kind::loading_from), Kind::listing);
  }
  typename Kind::Handles handles;
  for (const std::string& path : loading_detail::definition_paths<Kind>(listing_directory<Kind>(server))) {
    if constexpr (per_record) Kind::logger.info(fmt::runtime(Kind::loading_file), path);
    handles.handles.push_back(server.load<typename Kind::Definition>(path));
  }
  Kind::logger.info("Loaded {} {} definition files", handles.handles.size(), Kind::word);
  commands.insert_resource(std::move(handles));
}

// Whether every handle has loaded together with its dependencies (none counts as all).
template <class Definition>
bool all_loaded(const DefinitionHandles<Definition>& handles, const engine::asset::AssetServer& server) {
  for (const auto& handle : handles.handles) {
    if (!server.is_loaded_with_dependencies(handle.id())) return false;
  }
  return true;
}

// The migrate step of a kind. Once every file has loaded, and only while the kind's list is
// still empty, returns the loaded records sorted by id (equal ids keep the listing order) for the
// list, warning about every position whose record carries another id; otherwise nothing.
template <class Kind>
std::optional<std::vector<typename Kind::Definition>> migrate_definitions(
    const typename Kind::Handles& handles, const engine::asset::Assets<typename Kind::Definition>& store,
    const engine::asset::AssetServer& server, const typename Kind::Definitions& current) {
  if (!all_loaded(handles, server)) {
    Kind::logger.debug("Waiting for {} assets to load...", Kind::word);
    return std::nullopt;
  }
  if (!current.list.empty()) return std::nullopt;

  std::vector<typename Kind::Definition> records;
  records.reserve(handles.handles.size());
  for (const auto& handle : handles.handles) {
    if (const auto* record = store.get(handle)) records.push_back(*record);
  }
  sort_by_id(records);
  for (const IdMismatch& m : id_mismatches(records)) Kind::logger.warn(fmt::runtime(Kind::mismatch), m.index, m.id);

  Kind::logger.info("Migrated and sorted {} {} definitions by ID", records.size(), Kind::word);
  for (std::size_t i = 0; i < records.size(); ++i) {
    Kind::logger.info("Index {}: {} (ID: {})", i, records[i].name, records[i].id);
  }
  return records;
}

// The load step of a kind as a system, on entering ServerState Loading.
template <class Kind>
void load_step(engine::Commands commands, engine::Res<engine::asset::AssetServer> server) {
  load_definitions<Kind>(commands, *server);
}

// The migrate step of a kind as a system, on entering ServerState Migrating: fills the kind's
// list once every file has loaded.
template <class Kind>
void migrate_step(engine::Res<typename Kind::Handles> handles,
                  engine::Res<engine::asset::Assets<typename Kind::Definition>> store,
                  engine::Res<engine::asset::AssetServer> server, engine::ResMut<typename Kind::Definitions> definitions) {
  auto sorted = migrate_definitions<Kind>(*handles, *store, *server, definitions.get());
  if (sorted) definitions->list = std::move(*sorted);
}

// Registers what a kind's plugin owes the loading: the reader of its files as the asset loader
// for its file ending (definitions load inside load(), in both programs), its list and handle
// resources (empty), the load step on entering ServerState Loading under `authority` (true where
// a server runs or the game is single-player) and the migrate step on entering Migrating.
template <class Kind, class Read, class Authority>
void register_definition_loading(engine::App& app, Read read, Authority authority) {
  engine::asset::register_loader<typename Kind::Definition>(
      app, {Kind::ending}, [read](std::string_view bytes, engine::asset::LoadContext&) { return read(bytes); },
      engine::asset::AssetServer::Loading::Blocking);
  app.init_resource<typename Kind::Definitions>();
  app.init_resource<typename Kind::Handles>();
  app.add_systems(engine::on_enter(state::ServerState::Loading),
                  engine::system(&load_step<Kind>).run_if(std::move(authority)));
  app.add_systems(engine::on_enter(state::ServerState::Migrating), &migrate_step<Kind>);
}

}  // namespace mechanics_core::util
