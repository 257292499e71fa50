#pragma once
// The asset server: reads files below the asset root with the loader registered for their
// file-name ending, and tracks every requested asset from load() until it is freed.
//
//   server.register_loader<ItemDefinition>({"item.ron"}, read_item, AssetServer::Loading::Blocking);
//   Handle<ItemDefinition> h = server.load<ItemDefinition>("items/definitions/potion.item.ron");
//   ...
//   if (const ItemDefinition* item = store.get(h)) ...   // Assets<ItemDefinition>, after First
//
// - The loader is picked by the longest registered ending of the file name: "definition.spell.ron"
//   uses "spell.ron" before "ron"; ".item.ron" alone is an item. A file without one fails.
// - Absolute paths, and paths whose ".." or symbolic links lead out of the root, fail with a WARN
//   before any file is read. Files are read as they are.
// - The same path (and label) as the same type, while a strong handle to it lives, is the same
//   asset; loads of one file that overlap read it once.
// - Background loads run on the I/O pool. Their results, and every change of load state they
//   bring, take effect when the app applies them (apply_finished, in First). A blocking load is
//   done (loaded or failed) when load() returns; its value reaches the store at the next apply.
//   A path that cannot be loaded at all (out of the root, no loader) fails inside load().
// - A failure is logged once, at ERROR with the path and the reason.
// - An asset without strong handles is freed by free_unused (at the end of the frame).

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/asset/asset_type.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/folder.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/task/task_pool.hpp"

namespace engine::asset {

enum class LoadState : uint8_t { NotLoaded, Loading, Loaded, Failed };

namespace detail {
class ServerCore;
using ErasedLoader = std::function<std::variant<ErasedAsset, LoadError>(std::string_view bytes, LoadContext&)>;
}  // namespace detail

class AssetServer {
 public:
  enum class Loading : uint8_t {
    Background,  // on the I/O pool
    Blocking,    // inside load(), on the caller's thread
  };

  // `io` runs the background loads.
  AssetServer(std::filesystem::path root, std::shared_ptr<task::TaskPool> io);
  ~AssetServer();
  AssetServer(AssetServer&&) noexcept;
  AssetServer& operator=(AssetServer&&) noexcept;

  // Registers `load`, a function (std::string_view bytes, LoadContext&) → LoadResult<T>, for files
  // whose names end in ".<ending>". A later registration of an ending replaces the earlier one.
  template <class T, class F>
  void register_loader(std::initializer_list<std::string_view> endings, F load,
                       Loading loading = Loading::Background) {
    add_loader(asset_type<T>(), endings, loading,
               [load = std::move(load)](std::string_view bytes, LoadContext& ctx) -> std::variant<ErasedAsset, LoadError> {
                 LoadResult<T> result = load(bytes, ctx);
                 if (auto* error = std::get_if<LoadError>(&result)) return std::move(*error);
                 return ErasedAsset::make(std::get<T>(std::move(result)));
               });
  }

  // Tests: every load blocks, whatever its loader says.
  void set_all_blocking(bool all_blocking);

  // Requests "file" or "file#label" as a T. The handle is there at once; see load_state().
  template <class T>
  [[nodiscard]] Handle<T> load(std::string_view path) const {
    return Handle<T>::from_untyped(load_untyped(path, asset_type<T>()));
  }
  [[nodiscard]] UntypedHandle load_untyped(std::string_view path, const AssetType& type) const;

  // Adds an asset made by the program (no file): it is loaded at once and lives, like a loaded one,
  // while a strong handle to it does.
  //
  //   Handle<Material> m = server.add(materials, Material{...});
  template <class T>
  Handle<T> add(Assets<T>& store, T value) const {
    Handle<T> handle = Handle<T>::from_untyped(add_untyped(asset_type<T>()));
    store.insert(handle.id(), std::move(value));
    return handle;
  }
  // A loaded asset of that type without a file; its value is the caller's to put in its store.
  [[nodiscard]] UntypedHandle add_untyped(const AssetType& type) const;

  // Requests every loadable file below a folder (see LoadedFolder).
  [[nodiscard]] Handle<LoadedFolder> load_folder(std::string_view path) const;

  LoadState load_state(AssetId id) const;
  // The state of the asset together with everything it depends on: Failed when any of them
  // failed, Loaded when all of them are loaded, else Loading (or NotLoaded for an unknown id).
  LoadState dependency_load_state(AssetId id) const;
  bool is_loaded(AssetId id) const { return load_state(id) == LoadState::Loaded; }
  bool is_loaded_with_dependencies(AssetId id) const { return dependency_load_state(id) == LoadState::Loaded; }
  // The requested path of a live asset ("file#label").
  std::optional<std::string> path_of(AssetId id) const;

  // Where the app keeps the store of an asset type; nullptr when it keeps none.
  using StoreLookup = std::function<AssetStoreBase*(const AssetType&)>;

  // Applies finished loads: load states change, failures are logged, values enter their stores.
  void apply_finished(const StoreLookup& stores);
  // Frees every asset that has no strong handle left, removing it from its store.
  void free_unused(const StoreLookup& stores);

  const std::filesystem::path& root() const;

 private:
  void add_loader(const AssetType& type, std::initializer_list<std::string_view> endings, Loading loading,
                  detail::ErasedLoader load);

  std::shared_ptr<detail::ServerCore> core_;
};

}  // namespace engine::asset
