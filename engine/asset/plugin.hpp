#pragma once
// AssetPlugin: the asset server and the asset stores as resources of the app.
//
//   app.add_plugins(task::TaskPoolPlugin{}, asset::AssetPlugin{get_assets_path()});
//   asset::register_loader<ItemDefinition>(app, {"item.ron"}, read_item, AssetServer::Loading::Blocking);
//
// Each asset type has its store, Assets<T>, and its events, AssetEvent<T>. Finished loads are
// applied in First (after the event update), and assets without strong handles are freed in
// Last. The loads run on the I/O pool of TaskPoolPlugin, which must be added first.

#include <fmt/format.h>

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"

namespace engine::asset {

// The app's asset types, in registration order, with the way to their stores.
class AssetTypes {
 public:
  template <class T>
  void add() {
    for (const auto& entry : entries_) {
      if (entry.type == &asset_type<T>()) return;
    }
    entries_.push_back({&asset_type<T>(),
                        [](World& world) -> AssetStoreBase* { return world.resource_ptr<Assets<T>>(); },
                        [](World& world) {
                          // Most frames change no asset: their events are not looked up then.
                          auto* store = world.resource_ptr<Assets<T>>();
                          if (!store || !store->has_events()) return;
                          auto* events = world.resource_ptr<Events<AssetEvent<T>>>();
                          if (!events) return;
                          for (const auto& event : store->take_events()) events->send(event);
                        }});
  }

  AssetStoreBase* store(World& world, const AssetType& type) const {
    for (const auto& entry : entries_) {
      if (entry.type == &type) return entry.store(world);
    }
    return nullptr;
  }

  // Hands every store's noted changes on as AssetEvent<T>s; when no store of the program noted
  // anything since the last call, there is nothing to look at.
  void send_events(World& world) const {
    const uint64_t notes = detail::asset_notes().load(std::memory_order_relaxed);
    if (notes == notes_seen_) return;
    notes_seen_ = notes;
    for (const auto& entry : entries_) entry.send_events(world);
  }

 private:
  struct Entry {
    const AssetType* type;
    AssetStoreBase* (*store)(World&);
    void (*send_events)(World&);
  };
  std::vector<Entry> entries_;
  mutable uint64_t notes_seen_ = UINT64_MAX;  // none seen: the first call looks
};

// Applies the finished loads (First).
void apply_finished_loads(World& world);
// Frees the assets that no strong handle holds any more (Last).
void free_unused_assets(World& world);

struct AssetPlugin {
  std::filesystem::path root;  // the asset root
  bool all_blocking = false;   // tests: every load completes inside load()

  void build(App& app);
};

// Registers asset type T: its store Assets<T> and its AssetEvent<T> events. Repeating it changes
// nothing.
template <class T>
App& init_asset(App& app) {
  app.init_resource<Assets<T>>();
  app.add_event<AssetEvent<T>>();
  auto* types = app.world().resource_ptr<AssetTypes>();
  if (!types) {
    throw BuildError(fmt::format("asset type {} needs engine::asset::AssetPlugin, added first", asset_type<T>().name));
  }
  types->template add<T>();
  return app;
}

// Registers T (init_asset) and its loader for the given file-name endings.
template <class T, class F>
App& register_loader(App& app, std::initializer_list<std::string_view> endings, F load,
                     AssetServer::Loading loading = AssetServer::Loading::Background) {
  init_asset<T>(app);
  app.world().resource_ptr<AssetServer>()->template register_loader<T>(endings, std::move(load), loading);
  return app;
}

}  // namespace engine::asset
