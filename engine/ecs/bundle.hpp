#pragma once
// Bundles: components spawned or inserted together. A bundle is a Bundle<...> (or a type derived
// from one, such as a game's `PlayerBundle`), and bundles may nest:
//
//   struct PlayerBundle : engine::Bundle<Player, Health, Transform> {
//     static PlayerBundle create(uint64_t client) { return {{{Player{client}, Health{100}, {}}}}; }
//   };
//   commands.spawn(PlayerBundle::create(7), Dashing{});  // a bundle plus an extra component

#include <tuple>
#include <type_traits>
#include <utility>

namespace engine {

template <class... Components>
struct Bundle {
  std::tuple<Components...> components;

  template <class C>
  C& get() {
    return std::get<C>(components);
  }
  template <class C>
  const C& get() const {
    return std::get<C>(components);
  }
};

template <class... C>
Bundle<std::decay_t<C>...> bundle(C&&... components) {
  return {{std::forward<C>(components)...}};
}

namespace detail {
template <class... C>
std::true_type is_bundle_test(const Bundle<C...>*);
std::false_type is_bundle_test(const void*);
}  // namespace detail

template <class T>
concept IsBundle = decltype(detail::is_bundle_test(std::declval<std::remove_cvref_t<T>*>()))::value;

// A type that can be stored as a component.
template <class T>
concept Component = std::is_object_v<T> && std::is_move_constructible_v<T> && std::is_move_assignable_v<T> &&
                    !IsBundle<T> && !std::is_const_v<T>;

namespace detail {
template <class... C>
Bundle<C...>& as_bundle(Bundle<C...>& b) {
  return b;
}
}  // namespace detail

// Calls f(component&&) for every component of the arguments, bundles flattened, in order.
template <class F, class... Items>
void for_each_component(F&& f, Items&&... items) {
  [[maybe_unused]] auto one = [&](auto&& item) {
    using Item = std::remove_cvref_t<decltype(item)>;
    if constexpr (IsBundle<Item>) {
      auto& b = detail::as_bundle(item);
      std::apply([&](auto&... inner) { for_each_component(f, std::move(inner)...); }, b.components);
    } else {
      static_assert(Component<Item>, "not a component: components are movable, non-const objects");
      f(std::move(item));
    }
  };
  (one(items), ...);
}

}  // namespace engine
