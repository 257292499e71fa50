#pragma once
// Queries: the entities that have some components, with the components themselves.
//
//   Query<Entity, const Position&, Velocity&, const Health*, With<Player>, Without<Dead>>
//
// Data terms (what each item holds, in order):
//   Entity      the entity
//   const T&    T, read; required
//   T&          T, written: yields Mut<T>, which marks T changed on mutable access; required
//   const T*    T if present, else nullptr
//   T*          Mut<T>, empty when T is absent
// Filters (anywhere in the list): With<T>, Without<T>, Added<T>, Changed<T> (T added / written
// since the system's previous run; both require T) and Or<filters...>.
//
// Iteration is in ascending spawn order: the oldest entity first, stable across frames and
// component changes. An item is the single data term itself, or a tuple for several:
//
//   for (auto [entity, position, velocity, health] : query) { ... }
//   for (Mut<Velocity> velocity : velocities) { ... }

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/ecs/change.hpp"
#include "engine/ecs/expected.hpp"
#include "engine/ecs/storage.hpp"
#include "engine/ecs/system_param.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Changed {};
template <class... Filters>
struct Or {};

enum class QuerySingleError : uint8_t { NoEntities, MultipleEntities };

namespace detail {

// The entity under test while a query walks, and where it sits in the walked storage.
struct Probe {
  const ErasedStorage* driver = nullptr;
  uint32_t driver_slot = 0;
  Entity entity;
  SystemTicks ticks;
};

template <class T>
uint32_t probe_slot(const Storage<T>* storage, const Probe& p) {
  return storage == p.driver ? p.driver_slot : storage->slot_of_index(p.entity.index);
}

template <class A>
struct Term {
  static_assert(sizeof(A) == 0,
                "query terms are Entity, const T&, T&, const T*, T*, With<T>, Without<T>, Added<T>, Changed<T> or Or<...>");
};

template <>
struct Term<Entity> {
  static constexpr bool kFilter = false, kRequired = false, kReadOnly = true;
  using Item = Entity;
  void init(World&) {}
  const ErasedStorage* storage() const { return nullptr; }
  bool match(const Probe&) { return true; }
  Item fetch(const Probe& p) const { return p.entity; }
};

template <class T>
struct Term<const T&> {
  static constexpr bool kFilter = false, kRequired = true, kReadOnly = true;
  using Item = const T&;
  Storage<T>* s = nullptr;
  uint32_t slot = kNoSlot;
  void init(World& world) { s = &world.storage<T>(); }
  const ErasedStorage* storage() const { return s; }
  bool match(const Probe& p) { return (slot = probe_slot(s, p)) != kNoSlot; }
  Item fetch(const Probe&) const { return s->value(slot); }
};

template <class T>
struct Term<T&> {
  static constexpr bool kFilter = false, kRequired = true, kReadOnly = false;
  using Item = Mut<T>;
  Storage<T>* s = nullptr;
  uint32_t slot = kNoSlot;
  void init(World& world) { s = &world.storage<T>(); }
  const ErasedStorage* storage() const { return s; }
  bool match(const Probe& p) { return (slot = probe_slot(s, p)) != kNoSlot; }
  Item fetch(const Probe& p) const { return Mut<T>(&s->value(slot), &s->ticks(slot), p.ticks); }
};

template <class T>
struct Term<const T*> {
  static constexpr bool kFilter = false, kRequired = false, kReadOnly = true;
  using Item = const T*;
  Storage<T>* s = nullptr;
  uint32_t slot = kNoSlot;
  void init(World& world) { s = &world.storage<T>(); }
  const ErasedStorage* storage() const { return nullptr; }
  bool match(const Probe& p) {
    slot = probe_slot(s, p);
    return true;
  }
  Item fetch(const Probe&) const { return slot == kNoSlot ? nullptr : &s->value(slot); }
};

template <class T>
struct Term<T*> {
  static constexpr bool kFilter = false, kRequired = false, kReadOnly = false;
  using Item = Mut<T>;
  Storage<T>* s = nullptr;
  uint32_t slot = kNoSlot;
  void init(World& world) { s = &world.storage<T>(); }
  const ErasedStorage* storage() const { return nullptr; }
  bool match(const Probe& p) {
    slot = probe_slot(s, p);
    return true;
  }
  Item fetch(const Probe& p) const {
    return slot == kNoSlot ? Mut<T>() : Mut<T>(&s->value(slot), &s->ticks(slot), p.ticks);
  }
};

template <class T>
struct Term<With<T>> {
  static constexpr bool kFilter = true, kRequired = true, kReadOnly = true;
  const ErasedStorage* s = nullptr;
  void init(World& world) { s = &world.storage<T>(); }
  const ErasedStorage* storage() const { return s; }
  bool match(const Probe& p) const { return s == p.driver || s->slot_of_index(p.entity.index) != kNoSlot; }
};

template <class T>
struct Term<Without<T>> {
  static constexpr bool kFilter = true, kRequired = false, kReadOnly = true;
  const ErasedStorage* s = nullptr;
  void init(World& world) { s = &world.storage<T>(); }
  const ErasedStorage* storage() const { return nullptr; }
  bool match(const Probe& p) const { return s->slot_of_index(p.entity.index) == kNoSlot; }
};

template <class T, bool kAdded>
struct TickFilter {
  static constexpr bool kFilter = true, kRequired = true, kReadOnly = true;
  const ErasedStorage* s = nullptr;
  void init(World& world) { s = &world.storage<T>(); }
  const ErasedStorage* storage() const { return s; }
  bool match(const Probe& p) const {
    uint32_t slot = s == p.driver ? p.driver_slot : s->slot_of_index(p.entity.index);
    if (slot == kNoSlot) return false;
    const ComponentTicks& t = s->ticks(slot);
    return (kAdded ? t.added : t.changed) > p.ticks.last_run;
  }
};
template <class T>
struct Term<Added<T>> : TickFilter<T, true> {};
template <class T>
struct Term<Changed<T>> : TickFilter<T, false> {};

template <class... F>
struct Term<Or<F...>> {
  static constexpr bool kFilter = true, kRequired = false, kReadOnly = true;
  std::tuple<Term<F>...> terms;
  void init(World& world) {
    std::apply([&](auto&... t) { (t.init(world), ...); }, terms);
  }
  const ErasedStorage* storage() const { return nullptr; }
  bool match(const Probe& p) {
    return std::apply([&](auto&... t) { return (t.match(p) || ...); }, terms);
  }
};

template <class... A>
constexpr auto data_positions() {
  constexpr std::size_t count = ((Term<A>::kFilter ? 0 : 1) + ... + 0);
  std::array<std::size_t, count> positions{};
  std::size_t k = 0;
  std::size_t i = 0;
  ((Term<A>::kFilter ? void() : void(positions[k++] = i), ++i), ...);
  return positions;
}

template <class Item>
using OptionalItem = std::conditional_t<std::is_reference_v<Item>, std::add_pointer_t<Item>, std::optional<Item>>;

}  // namespace detail

template <class... A>
class Query {
  using Terms = std::tuple<detail::Term<A>...>;
  static constexpr auto kData = detail::data_positions<A...>();
  static_assert(kData.size() > 0, "a query needs at least one data term (Entity, a component, ...)");

  template <std::size_t K>
  using DataTerm = std::tuple_element_t<kData[K], Terms>;

  template <std::size_t... K>
  static auto item_type(std::index_sequence<K...>) {
    if constexpr (sizeof...(K) == 1) {
      return std::type_identity<typename DataTerm<0>::Item>{};
    } else {
      return std::type_identity<std::tuple<typename DataTerm<K>::Item...>>{};
    }
  }

 public:
  using Item = typename decltype(item_type(std::make_index_sequence<kData.size()>{}))::type;
  static constexpr bool kReadOnly = (detail::Term<A>::kReadOnly && ...);

  // A query over the world. Outside systems, Changed/Added compare with `ticks.last_run`
  // (0: everything counts as added and changed).
  explicit Query(World& world, SystemTicks ticks = {}) : world_(&world), ticks_(ticks) {
    if (ticks_.this_run == 0) ticks_.this_run = world.change_tick();
    std::apply([&](auto&... t) { (t.init(world), ...); }, terms_);
  }

  Query with_ticks(SystemTicks ticks) const {
    Query q = *this;
    q.ticks_ = ticks;
    return q;
  }

  class Iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const Terms& terms, const detail::Probe& probe, const Entity* entities, uint32_t end)
        : terms_(terms), probe_(probe), entities_(entities), end_(end) {
      settle();
    }
    Item operator*() const { return make_item(terms_, probe_, std::make_index_sequence<kData.size()>{}); }
    Iterator& operator++() {
      ++probe_.driver_slot;
      settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.probe_.driver_slot == it.end_; }

   private:
    void settle() {
      for (; probe_.driver_slot < end_; ++probe_.driver_slot) {
        probe_.entity = entities_[probe_.driver_slot];
        if (std::apply([&](auto&... t) { return (t.match(probe_) && ...); }, terms_)) return;
      }
    }

    Terms terms_;
    detail::Probe probe_;
    const Entity* entities_ = nullptr;
    uint32_t end_ = 0;
  };

  Iterator begin() const {
    // Walk the smallest required storage; with none, every entity.
    const ErasedStorage* driver = nullptr;
    std::apply(
        [&](const auto&... t) {
          (
              [&](const ErasedStorage* s) {
                if (s && (!driver || s->size() < driver->size())) driver = s;
              }(t.storage()),
              ...);
        },
        terms_);
    detail::Probe probe{driver, 0, {}, ticks_};
    if (driver) {
      const_cast<ErasedStorage*>(driver)->prepare();
      return Iterator(terms_, probe, driver->entities(), static_cast<uint32_t>(driver->size()));
    }
    auto all = world_->entities();
    return Iterator(terms_, probe, all.data(), static_cast<uint32_t>(all.size()));
  }
  std::default_sentinel_t end() const { return {}; }

  // The entity's item, if it exists and matches.
  detail::OptionalItem<Item> get(Entity e) const {
    detail::Probe probe{nullptr, 0, e, ticks_};
    Terms terms = terms_;
    if (!world_->contains(e) || !std::apply([&](auto&... t) { return (t.match(probe) && ...); }, terms)) return {};
    if constexpr (std::is_reference_v<Item>) {
      return &make_item(terms, probe, std::make_index_sequence<kData.size()>{});
    } else {
      return make_item(terms, probe, std::make_index_sequence<kData.size()>{});
    }
  }
  bool contains(Entity e) const {
    detail::Probe probe{nullptr, 0, e, ticks_};
    Terms terms = terms_;
    return world_->contains(e) && std::apply([&](auto&... t) { return (t.match(probe) && ...); }, terms);
  }

  // The only match; the error tells none from several.
  Expected<Item, QuerySingleError> single() const {
    Iterator it = begin();
    if (it == end()) return QuerySingleError::NoEntities;
    Iterator next = it;
    if (++next != end()) return QuerySingleError::MultipleEntities;
    return *it;
  }

  bool is_empty() const { return begin() == end(); }
  std::size_t count() const {
    std::size_t n = 0;
    for (Iterator it = begin(); it != end(); ++it) ++n;
    return n;
  }

 private:
  template <std::size_t... K>
  static Item make_item(const Terms& terms, const detail::Probe& probe, std::index_sequence<K...>) {
    if constexpr (sizeof...(K) == 1) {
      return std::get<kData[0]>(terms).fetch(probe);
    } else {
      return Item(std::get<kData[K]>(terms).fetch(probe)...);
    }
  }

  World* world_;
  Terms terms_;
  SystemTicks ticks_;
};

template <class... A>
struct SystemParam<Query<A...>> {
  using State = Query<A...>;
  static constexpr bool read_only = Query<A...>::kReadOnly;
  static State init(World& world, SystemInit&) { return State(world); }
  static Query<A...> fetch(State& query, World&, const SystemTicks& ticks, const RunContext&) {
    return query.with_ticks(ticks);
  }
};

}  // namespace engine

template <>
struct fmt::formatter<engine::QuerySingleError> {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '?') ++it;
    return it;
  }
  template <class Ctx>
  auto format(engine::QuerySingleError e, Ctx& ctx) const {
    return fmt::format_to(ctx.out(), "{}", e == engine::QuerySingleError::NoEntities ? "NoEntities" : "MultipleEntities");
  }
};
