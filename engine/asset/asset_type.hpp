#pragma once
// Asset types: each has one stable name, its C++ path ("mechanics_core::item::ItemDefinition"),
// used in logs and errors, and one AssetType object whose address identifies it at run time.

#include <memory>
#include <string_view>
#include <utility>

#include "engine/base/type_spelling.hpp"

// The fully qualified name of T, as the compiler spells it. Defined at global scope: inside a
// namespace, GCC leaves that namespace's prefix off the names it prints.
template <class T>
constexpr std::string_view engine_asset_type_path() {
  // GCC: "constexpr std::string_view engine_asset_type_path() [with T = ns::Name; std::string_view = ...]"
  std::string_view f = __PRETTY_FUNCTION__;
  const std::string_view marker = "T = ";
  f.remove_prefix(f.find(marker) + marker.size());
  return f.substr(0, f.find_first_of(";]"));
}

namespace engine::asset {

namespace detail {
template <class T>
inline constexpr std::string_view raw_type_path = engine_asset_type_path<T>();
}  // namespace detail

template <class T>
constexpr std::string_view type_path() {
  return engine::detail::spelled_name<detail::raw_type_path<T>>;
}

struct AssetType {
  std::string_view name;
};

template <class T>
inline constexpr AssetType asset_type_of{type_path<T>()};

template <class T>
constexpr const AssetType& asset_type() {
  return asset_type_of<T>;
}

// An asset value whose type is known only at run time: what loaders hand to the server before
// the value reaches its typed store.
class ErasedAsset {
 public:
  template <class T>
  static ErasedAsset make(T value) {
    return ErasedAsset(asset_type<T>(), new T(std::move(value)), [](void* p) { delete static_cast<T*>(p); });
  }

  const AssetType& type() const { return *type_; }
  // False once the value has been moved out (by moving the whole ErasedAsset).
  bool has_value() const { return value_ != nullptr; }
  template <class T>
  bool is() const {
    return type_ == &asset_type<T>();
  }
  // Moves the value out; only valid when is<T>().
  template <class T>
  T take() && {
    return std::move(*static_cast<T*>(value_.get()));
  }

 private:
  ErasedAsset(const AssetType& type, void* value, void (*destroy)(void*)) : type_(&type), value_(value, destroy) {}

  const AssetType* type_;
  std::unique_ptr<void, void (*)(void*)> value_;
};

}  // namespace engine::asset
