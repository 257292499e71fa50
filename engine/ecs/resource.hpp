/*
 * Connects resources stored in the World to system parameters. The parameter state is just the
 * TypeId of T, and the slot is looked up again on each fetch, so the state holds no pointer into
 * the world. The plain forms report an absent resource through missing(), which has to come back
 * empty before fetch() may be called; the optional forms test the slot themselves and then hand
 * over to the plain fetch().
 */
#pragma once
// Resource parameters: Res<T> reads, ResMut<T> writes (any mutable access marks it changed).
// A system with a Res/ResMut of an absent resource is skipped; std::optional<Res<T>> and
// std::optional<ResMut<T>> take it when present and run either way.

#include <optional>

#include "engine/ecs/change.hpp"
#include "engine/ecs/system_param.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

// Adds only a distinct type to Ref, so that SystemParam can be specialised for resources.
template <class T>
class Res : public Ref<T> {
 public:
  using Ref<T>::Ref;
};

template <class T>
class ResMut : public Mut<T> {
 public:
  using Mut<T>::Mut;
};

namespace detail {
template <class T>
struct ResourceParamBase {
  using State = TypeId;
  static State init(World&, SystemInit&) { return type_id<T>(); }
  static World::ResourceSlot* slot(State id, World& world) { return world.resource_slot(id); }
  // The cast is unchecked: the slot must be non-null and the one filed under type_id<T>(). The
  // result points into the world's box, not to a copy.
  static T* value(World::ResourceSlot* slot) { return &static_cast<World::ResourceBox<T>&>(*slot->box).value; }
};
}  // namespace detail

template <class T>
struct SystemParam<Res<T>> : detail::ResourceParamBase<T> {
  using Base = detail::ResourceParamBase<T>;
  static constexpr bool read_only = true;
  static std::optional<std::string_view> missing(TypeId id, World& world) {
    return world.resource_slot(id) ? std::nullopt : std::optional{type_name<T>()};
  }
  static Res<T> fetch(TypeId id, World& world, const SystemTicks& ticks, const RunContext&) {
    auto* slot = world.resource_slot(id);
    return Res<T>(Base::value(slot), world.ticks(*slot), ticks.last_run);
  }
};

template <class T>
struct SystemParam<ResMut<T>> : detail::ResourceParamBase<T> {
  using Base = detail::ResourceParamBase<T>;
  static constexpr bool read_only = false;
  static std::optional<std::string_view> missing(TypeId id, World& world) {
    return world.resource_slot(id) ? std::nullopt : std::optional{type_name<T>()};
  }
  static ResMut<T> fetch(TypeId id, World& world, const SystemTicks& ticks, const RunContext&) {
    // Non-null only because missing() came back empty first. The slot's own tick addresses are
    // handed over below, so that a mutable access can be recorded in the slot.
    auto* slot = world.resource_slot(id);
    return ResMut<T>(Base::value(slot), &slot->changed, &slot->added, world.tick_epoch(), ticks);
  }
};

// Has no missing(), as absence is an ordinary result here and gives nullopt.
template <class T>
struct SystemParam<std::optional<Res<T>>> : detail::ResourceParamBase<T> {
  static constexpr bool read_only = true;
  static std::optional<Res<T>> fetch(TypeId id, World& world, const SystemTicks& ticks, const RunContext& ctx) {
    if (!world.resource_slot(id)) return std::nullopt;
    return SystemParam<Res<T>>::fetch(id, world, ticks, ctx);
  }
};

template <class T>
struct SystemParam<std::optional<ResMut<T>>> : detail::ResourceParamBase<T> {
  static constexpr bool read_only = false;
  static std::optional<ResMut<T>> fetch(TypeId id, World& world, const SystemTicks& ticks, const RunContext& ctx) {
    if (!world.resource_slot(id)) return std::nullopt;
    return SystemParam<ResMut<T>>::fetch(id, world, ticks, ctx);
  }
};

}  // namespace engine
