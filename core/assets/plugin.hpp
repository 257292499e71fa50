#pragma once
// AssetLoadPlugin: the asset gate of the content loading.
//
//   app.add_plugins(assets::AssetLoadPlugin{network::has_authority});
//
// It adds handle_asset_loading on entering ServerState Migrating, after the five migrate steps and
// under `authority` (true where a server runs or the game is single-player), and, while
// ServerState is Loading, reports the requested definition files to the ServerState
// loading-progress tracker so that Migrating waits for them.

#include <utility>

#include "core/assets/gate.hpp"
#include "engine/app/app.hpp"

namespace mechanics_core::assets {

// What every AssetLoadPlugin is, whatever its condition: App::is_plugin_kind_added finds it.
struct AssetLoadPluginKind {};

template <class Authority>
struct AssetLoadPlugin {
  using Kind = AssetLoadPluginKind;
  Authority authority;

  void build(engine::App& app) {
    app.add_systems(engine::on_enter(state::ServerState::Migrating),
                    engine::system(handle_asset_loading)
                        .after(spell::assets::migrate_definitions, buff::assets::migrate_definitions,
                               monster::assets::migrate_definitions, item::plugin::migrate_definitions,
                               npc::plugin::migrate_definitions)
                        .run_if(std::move(authority)));
    app.add_systems(engine::Update, engine::system(report_definition_progress)
                                        .run_if(engine::in_state(state::ServerState::Loading)));
  }
};

template <class Authority>
AssetLoadPlugin(Authority) -> AssetLoadPlugin<Authority>;

}  // namespace mechanics_core::assets
