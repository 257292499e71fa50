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
#include "engine/base/expected.hpp"
#include "engine/ecs/storage.hpp"
#include "engine/ecs/system_param.hpp"
#include "engine/ecs/world.hpp"
#include "engine/reflect/reflect.hpp"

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

// Why single() found no one match; its debug text is the variant name.
enum class QuerySingleError : uint8_t { NoEntities, MultipleEntities };
constexpr auto describe(QuerySingleError) {
  return reflect::enumeration<QuerySingleError>("QuerySingleError", {{"NoEntities", QuerySingleError::NoEntities},
                                                                     {"MultipleEntities", QuerySingleError::MultipleEntities}});
}

namespace detail {

// The entity under test, and the walk's position in the walked storage's dense arrays.
struct Probe {
  uint32_t position = 0;
  Entity entity;
  SystemTicks ticks;
};

// Finds the probed entity's slot in one storage through its sparse pages: a raw pointer, taken
// when a walk starts. The world makes every storage's pages readable for every live entity, so no
// bounds check is needed.
class SlotFinder {
 public:
  explicit SlotFinder(const ErasedStorage& storage) : pages_(storage.sparse_pages()) {}
  uint32_t find(const Probe& p) const {
    return pages_[p.entity.index >> SparsePages::kPageBits][p.entity.index & SparsePages::kOffsetMask];
  }

 private:
  const uint32_t* const* pages_;
};

// A query term: what it requires, and a Cursor that tests and fetches it during one walk.
template <class A>
struct Term {
  static_assert(sizeof(A) == 0,
                "query terms are Entity, const T&, T&, const T*, T*, With<T>, Without<T>, Added<T>, Changed<T> or Or<...>");
};

// The storage-backed part shared by the component terms.
template <class T>
struct StorageTerm {
  Storage<T>* s = nullptr;
  void init(World& world) { s = &world.storage<T>(); }
  void prepare() const { s->prepare(); }
};

template <class T>
const T* value_at(const T* values, uint32_t slot) {
  if constexpr (std::is_empty_v<T>) {
    (void)slot;
    return values;  // markers share one instance
  } else {
    return values + slot;
  }
}
template <class T>
T* value_at(T* values, uint32_t slot) {
  return const_cast<T*>(value_at(static_cast<const T*>(values), slot));
}

template <>
struct Term<Entity> {
  static constexpr bool kFilter = false, kReadOnly = true;
  void init(World&) {}
  void prepare() const {}
  const ErasedStorage* required() const { return nullptr; }
  struct Cursor {
    explicit Cursor(const Term&) {}
    bool match(const Probe&, uint32_t&) const { return true; }
    Entity fetch(const Probe& p, uint32_t) const { return p.entity; }
  };
};

template <class T>
struct Term<const T&> : StorageTerm<T> {
  static constexpr bool kFilter = false, kReadOnly = true;
  const ErasedStorage* required() const { return this->s; }
  struct Cursor {
    explicit Cursor(const Term& t) : finder(*t.s), values(t.s->values()) {}
    bool match(const Probe& p, uint32_t& slot) const { return (slot = finder.find(p)) != kNoSlot; }
    bool match_known(const Probe&, uint32_t known, uint32_t& slot) const { return (slot = known), true; }
    const T& fetch(const Probe&, uint32_t slot) const { return *value_at(values, slot); }
    SlotFinder finder;
    const T* values;
  };
};

// What the writing terms (T&, T*) hand out: a value with its ticks, marked on write.
template <class T>
struct WriteCursor {
  explicit WriteCursor(Storage<T>& s)
      : finder(s),
        values(s.values()),
        changed(s.stored_changed()),
        added(s.stored_added()),
        latest(s.stored_latest_changed()),
        epoch(s.epoch()) {}
  Mut<T> write(const Probe& p, uint32_t slot) const {
    return Mut<T>(value_at(values, slot), changed + slot, added + slot, epoch, p.ticks, latest);
  }
  SlotFinder finder;
  T* values;
  StoredTick* changed;
  const StoredTick* added;
  StoredTick* latest;
  Tick epoch;
};

template <class T>
struct Term<T&> : StorageTerm<T> {
  static constexpr bool kFilter = false, kReadOnly = false;
  const ErasedStorage* required() const { return this->s; }
  struct Cursor : WriteCursor<T> {
    explicit Cursor(const Term& t) : WriteCursor<T>(*t.s) {}
    bool match(const Probe& p, uint32_t& slot) const { return (slot = this->finder.find(p)) != kNoSlot; }
    bool match_known(const Probe&, uint32_t known, uint32_t& slot) const { return (slot = known), true; }
    Mut<T> fetch(const Probe& p, uint32_t slot) const { return this->write(p, slot); }
  };
};

template <class T>
struct Term<const T*> : StorageTerm<T> {
  static constexpr bool kFilter = false, kReadOnly = true;
  const ErasedStorage* required() const { return nullptr; }
  struct Cursor {
    explicit Cursor(const Term& t) : finder(*t.s), values(t.s->values()) {}
    bool match(const Probe& p, uint32_t& slot) const {
      slot = finder.find(p);
      return true;
    }
    const T* fetch(const Probe&, uint32_t slot) const { return slot == kNoSlot ? nullptr : value_at(values, slot); }
    SlotFinder finder;
    const T* values;
  };
};

template <class T>
struct Term<T*> : StorageTerm<T> {
  static constexpr bool kFilter = false, kReadOnly = false;
  const ErasedStorage* required() const { return nullptr; }
  struct Cursor : WriteCursor<T> {
    explicit Cursor(const Term& t) : WriteCursor<T>(*t.s) {}
    bool match(const Probe& p, uint32_t& slot) const {
      slot = this->finder.find(p);
      return true;
    }
    Mut<T> fetch(const Probe& p, uint32_t slot) const { return slot == kNoSlot ? Mut<T>() : this->write(p, slot); }
  };
};

template <class T>
struct Term<With<T>> : StorageTerm<T> {
  static constexpr bool kFilter = true, kReadOnly = true;
  const ErasedStorage* required() const { return this->s; }
  struct Cursor {
    explicit Cursor(const Term& t) : finder(*t.s) {}
    bool match(const Probe& p, uint32_t&) const { return finder.find(p) != kNoSlot; }
    bool match_known(const Probe&, uint32_t, uint32_t&) const { return true; }
    SlotFinder finder;
  };
};

template <class T>
struct Term<Without<T>> : StorageTerm<T> {
  static constexpr bool kFilter = true, kReadOnly = true;
  const ErasedStorage* required() const { return nullptr; }
  struct Cursor {
    explicit Cursor(const Term& t) : finder(*t.s) {}
    bool match(const Probe& p, uint32_t&) const { return finder.find(p) == kNoSlot; }
    SlotFinder finder;
  };
};

// Added<T> / Changed<T>: T present and added / written after the system's previous run.
template <class T, bool kAdded>
struct TickTerm : StorageTerm<T> {
  static constexpr bool kFilter = true, kReadOnly = true;
  const ErasedStorage* required() const { return this->s; }
  // Nothing of the type was added / written since `last_run`: no entity can match.
  bool never_matches(Tick last_run) const { return (kAdded ? this->s->latest_added() : this->s->latest_changed()) <= last_run; }
  struct Cursor {
    explicit Cursor(const TickTerm& t)
        : finder(*t.s), ticks(kAdded ? t.s->stored_added() : t.s->stored_changed()), epoch(t.s->epoch()) {}
    bool match(const Probe& p, uint32_t&) const {
      uint32_t slot = finder.find(p);
      return slot != kNoSlot && epoch + ticks[slot] > p.ticks.last_run;
    }
    bool match_known(const Probe& p, uint32_t known, uint32_t&) const { return epoch + ticks[known] > p.ticks.last_run; }
    SlotFinder finder;
    const StoredTick* ticks;
    Tick epoch;
  };
};
template <class T>
struct Term<Added<T>> : TickTerm<T, true> {};
template <class T>
struct Term<Changed<T>> : TickTerm<T, false> {};

template <class T>
concept ChangeFilter = requires(const T& term) { term.never_matches(Tick{}); };

template <class... F>
struct Term<Or<F...>> {
  static constexpr bool kFilter = true, kReadOnly = true;
  std::tuple<Term<F>...> terms;
  void init(World& world) {
    std::apply([&](auto&... t) { (t.init(world), ...); }, terms);
  }
  void prepare() const {
    std::apply([](const auto&... t) { (t.prepare(), ...); }, terms);
  }
  const ErasedStorage* required() const { return nullptr; }
  // An Or of change filters alone matches nothing when none of them can.
  bool never_matches(Tick last_run) const {
    if constexpr ((ChangeFilter<Term<F>> && ...)) {
      return std::apply([&](const auto&... t) { return (t.never_matches(last_run) && ...); }, terms);
    } else {
      return false;
    }
  }
  struct Cursor {
    explicit Cursor(const Term& t)
        : inner(std::apply([](const auto&... term) { return std::tuple{make(term)...}; }, t.terms)) {}
    bool match(const Probe& p, uint32_t&) const {
      uint32_t unused = 0;
      return std::apply([&](const auto&... c) { return (c.match(p, unused) || ...); }, inner);
    }
    template <class U>
    static auto make(const U& term) {
      return typename U::Cursor(term);
    }
    std::tuple<typename Term<F>::Cursor...> inner;
  };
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
  using Cursors = std::tuple<typename detail::Term<A>::Cursor...>;
  using Slots = std::array<uint32_t, sizeof...(A)>;  // each term's slot for the current entity
  static constexpr auto kData = detail::data_positions<A...>();
  static_assert(kData.size() > 0, "a query needs at least one data term (Entity, a component, ...)");

  template <std::size_t K>
  using DataTerm = std::tuple_element_t<kData[K], Cursors>;

  template <std::size_t... K>
  static auto item_type(std::index_sequence<K...>) {
    if constexpr (sizeof...(K) == 1) {
      return std::type_identity<decltype(std::declval<const DataTerm<0>&>().fetch(detail::Probe{}, 0))>{};
    } else {
      return std::type_identity<std::tuple<decltype(std::declval<const DataTerm<K>&>().fetch(detail::Probe{}, 0))...>>{};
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
    // `driver`: the term whose storage's entities these are (its slots are the positions), or
    // kNoDriver for the list of every entity.
    Iterator(const Terms& terms, SystemTicks ticks, const Entity* entities, uint32_t end, std::size_t driver)
        : cursors_(make_cursors(terms)), probe_{0, {}, ticks}, entities_(entities), end_(end), driver_(driver) {
      settle();
    }
    Item operator*() const { return make_item(cursors_, probe_, slots_, std::make_index_sequence<kData.size()>{}); }
    Iterator& operator++() {
      ++probe_.position;
      settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.probe_.position == it.end_; }

   private:
    void settle() {
      for (; probe_.position < end_; ++probe_.position) {
        probe_.entity = entities_[probe_.position];
        if (matches(cursors_, probe_, slots_, driver_)) return;
      }
    }

    const Cursors cursors_;
    Slots slots_{};
    detail::Probe probe_;
    const Entity* entities_ = nullptr;
    uint32_t end_ = 0;
    std::size_t driver_ = kNoDriver;
  };

  Iterator begin() const {
    prepare();
    // A change filter that no value of its type can pass (nothing added or written since the
    // system last ran) leaves the walk empty.
    const bool quiet = std::apply(
        [&](const auto&... t) {
          return ([&] {
            if constexpr (requires { t.never_matches(Tick{}); }) {
              return t.never_matches(ticks_.last_run);
            } else {
              return false;
            }
          }() || ...);
        },
        terms_);
    if (quiet) return Iterator(terms_, ticks_, nullptr, 0, kNoDriver);
    // Walk the smallest required storage; with none, every entity.
    const ErasedStorage* driver = nullptr;
    std::size_t driver_term = kNoDriver;
    std::size_t term = 0;
    std::apply(
        [&](const auto&... t) {
          (
              [&](const ErasedStorage* s) {
                if (s && (!driver || s->size() < driver->size())) {
                  driver = s;
                  driver_term = term;
                }
                ++term;
              }(t.required()),
              ...);
        },
        terms_);
    if (driver) {
      return Iterator(terms_, ticks_, driver->entities(), static_cast<uint32_t>(driver->size()), driver_term);
    }
    auto all = world_->entities();
    return Iterator(terms_, ticks_, all.data(), static_cast<uint32_t>(all.size()), kNoDriver);
  }
  std::default_sentinel_t end() const { return {}; }

  // The entity's item, if it exists and matches.
  detail::OptionalItem<Item> get(Entity e) const {
    if (!world_->contains(e)) return {};
    prepare();
    const Cursors cursors = make_cursors(terms_);
    detail::Probe probe{0, e, ticks_};
    Slots slots{};
    if (!matches(cursors, probe, slots)) return {};
    if constexpr (std::is_reference_v<Item>) {
      return &make_item(cursors, probe, slots, std::make_index_sequence<kData.size()>{});
    } else {
      return make_item(cursors, probe, slots, std::make_index_sequence<kData.size()>{});
    }
  }
  bool contains(Entity e) const {
    if (!world_->contains(e)) return false;
    prepare();
    Slots slots{};
    return matches(make_cursors(terms_), detail::Probe{0, e, ticks_}, slots);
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
  // Puts every storage the query reads in order (compacted, spawn-sorted) before anything is taken
  // from it. Only structural changes, never made during a walk, undo that; so a nested walk never
  // moves what an outer walk or an earlier get() holds.
  void prepare() const {
    std::apply([](const auto&... t) { (t.prepare(), ...); }, terms_);
  }
  static Cursors make_cursors(const Terms& terms) {
    return std::apply([](const auto&... t) { return Cursors{typename std::decay_t<decltype(t)>::Cursor(t)...}; }, terms);
  }
  static constexpr std::size_t kNoDriver = SIZE_MAX;
  static bool matches(const Cursors& cursors, const detail::Probe& probe, Slots& slots) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (std::get<I>(cursors).match(probe, slots[I]) && ...);
    }(std::index_sequence_for<A...>{});
  }
  // As above, while walking the driving term's own storage: its slot is the walk's position.
  static bool matches(const Cursors& cursors, const detail::Probe& probe, Slots& slots, std::size_t driver) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ([&] {
        const auto& cursor = std::get<I>(cursors);
        if constexpr (requires { cursor.match_known(probe, 0u, slots[I]); }) {
          if (I == driver) return cursor.match_known(probe, probe.position, slots[I]);
        }
        return cursor.match(probe, slots[I]);
      }() && ...);
    }(std::index_sequence_for<A...>{});
  }
  template <std::size_t... K>
  static Item make_item(const Cursors& cursors, const detail::Probe& probe, const Slots& slots, std::index_sequence<K...>) {
    if constexpr (sizeof...(K) == 1) {
      return std::get<kData[0]>(cursors).fetch(probe, slots[kData[0]]);
    } else {
      return Item(std::get<kData[K]>(cursors).fetch(probe, slots[kData[K]])...);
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
