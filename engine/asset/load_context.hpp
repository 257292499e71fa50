#pragma once
// What a loader sees besides the file's bytes: the file's asset path, a place to put the file's
// labelled assets ("sheet.ron#texture", "sheet.ron#layout"), and loads of the files it depends on.
//
// A loader is a function (bytes, LoadContext&) → LoadResult<T>. It runs on an I/O thread (or
// inside load() when blocking), shares nothing with other loads, and never touches the world.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/asset/asset_type.hpp"
#include "engine/asset/handle.hpp"

namespace engine::asset {

struct LoadError {
  std::string reason;
};

template <class T>
using LoadResult = std::variant<T, LoadError>;

namespace detail {
class ServerCore;
}

class LoadContext {
 public:
  // The file being loaded, relative to the asset root.
  const std::string& path() const { return path_; }

  // Adds the asset that "path#label" names; a second value for a label replaces the first.
  template <class T>
  void add_labeled(std::string_view label, T value) {
    for (auto& [name, asset] : labeled_) {
      if (name == label) {
        asset = ErasedAsset::make(std::move(value));
        return;
      }
    }
    labeled_.emplace_back(std::string(label), ErasedAsset::make(std::move(value)));
  }

  // Reads the bytes of another file below the asset root (a path relative to the root), for
  // loaders whose file names a second file they decode themselves ("sheet.ron" names its PNG).
  // The same rules as for loads apply: a path that leads out of the root fails.
  std::variant<std::string, LoadError> read(std::string_view path) const;

  // Where the asset root is, for readers that open the files a file names by themselves (a
  // Tiled map's tilesets); they must keep to the root.
  std::filesystem::path asset_root() const;

  // Loads another file (a path relative to the asset root) that this asset depends on. The
  // asset counts as loaded with its dependencies only once they all are.
  template <class T>
  Handle<T> load(std::string_view path) {
    return Handle<T>::from_untyped(load_dependency(path, asset_type<T>()));
  }

 private:
  friend class detail::ServerCore;
  LoadContext(std::string path, std::weak_ptr<detail::ServerCore> server)
      : path_(std::move(path)), server_(std::move(server)) {}
  UntypedHandle load_dependency(std::string_view path, const AssetType& type);

  std::string path_;
  std::weak_ptr<detail::ServerCore> server_;
  std::vector<std::pair<std::string, ErasedAsset>> labeled_;
  std::vector<UntypedHandle> dependencies_;
};

}  // namespace engine::asset
