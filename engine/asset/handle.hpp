#pragma once
// Asset ids and handles.
//
// load() returns a strong Handle<T> at once, long before the asset exists. Strong handles are
// reference-counted: while one is alive the asset stays loaded, and once the last one is gone
// the asset is freed at the end of the frame. A WeakHandle<T> names an asset without keeping it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/asset/asset_type.hpp"

namespace engine::asset {

// A slot in the asset server plus the generation of that slot: ids of freed assets are never
// mistaken for later ones.
struct AssetId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 only in the default id, which names nothing

  friend constexpr bool operator==(const AssetId&, const AssetId&) = default;
};

namespace detail {

// Ids whose last strong handle went away; filled from any thread, drained by the server.
class DropQueue {
 public:
  void push(AssetId id) {
    std::lock_guard lock(mutex_);
    ids_.push_back(id);
    any_.store(true, std::memory_order_release);
  }
  std::vector<AssetId> take() {
    if (!any_.load(std::memory_order_acquire)) return {};  // most frames drop no handle
    std::lock_guard lock(mutex_);
    any_.store(false, std::memory_order_relaxed);
    return std::exchange(ids_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<AssetId> ids_;
  std::atomic<bool> any_{false};
};

// Shared by all strong handles of one asset; its end is the asset's last strong handle going away.
struct HandleToken {
  HandleToken(AssetId id, const AssetType& type, std::shared_ptr<DropQueue> drops)
      : id(id), type(&type), drops(std::move(drops)) {}
  ~HandleToken() { drops->push(id); }
  HandleToken(const HandleToken&) = delete;
  HandleToken& operator=(const HandleToken&) = delete;

  AssetId id;
  const AssetType* type;
  std::shared_ptr<DropQueue> drops;
};

}  // namespace detail

// A strong handle whose asset type is known only at run time.
class UntypedHandle {
 public:
  UntypedHandle() = default;
  explicit UntypedHandle(std::shared_ptr<const detail::HandleToken> token) : token_(std::move(token)) {}

  bool valid() const { return token_ != nullptr; }
  explicit operator bool() const { return valid(); }
  AssetId id() const { return token_ ? token_->id : AssetId{}; }
  // Only valid when valid().
  const AssetType& type() const { return *token_->type; }

  friend bool operator==(const UntypedHandle& a, const UntypedHandle& b) { return a.id() == b.id(); }

 private:
  std::shared_ptr<const detail::HandleToken> token_;
};

template <class T>
class WeakHandle {
 public:
  constexpr WeakHandle() = default;
  constexpr explicit WeakHandle(AssetId id) : id_(id) {}
  constexpr AssetId id() const { return id_; }
  friend constexpr bool operator==(const WeakHandle&, const WeakHandle&) = default;

 private:
  AssetId id_;
};

template <class T>
class Handle {
 public:
  Handle() = default;

  // The typed view of an untyped handle; empty when the types differ.
  static Handle from_untyped(UntypedHandle handle) {
    if (!handle || &handle.type() != &asset_type<T>()) return {};
    Handle typed;
    typed.handle_ = std::move(handle);
    return typed;
  }

  bool valid() const { return handle_.valid(); }
  explicit operator bool() const { return valid(); }
  AssetId id() const { return handle_.id(); }
  WeakHandle<T> weak() const { return WeakHandle<T>(id()); }
  operator WeakHandle<T>() const { return weak(); }
  const UntypedHandle& untyped() const { return handle_; }

  friend bool operator==(const Handle& a, const Handle& b) { return a.id() == b.id(); }

 private:
  UntypedHandle handle_;
};

}  // namespace engine::asset

template <>
struct std::hash<engine::asset::AssetId> {
  std::size_t operator()(const engine::asset::AssetId& id) const noexcept {
    return std::hash<uint64_t>{}(uint64_t{id.generation} << 32 | id.index);
  }
};
