#pragma once
// Input maps: which physical inputs drive which action. An action type is a small copyable value
// with equality, a debug text and its kind:
//
//   struct MyAction : engine::reflect::Enum<Jump, Move> {
//     engine::input::InputKind input_kind() const { return is<Move>() ? InputKind::DualAxis : InputKind::Button; }
//   };
//   InputMap<MyAction> map;
//   map.insert(Jump{}, KeyCode::Space);
//   map.insert_dual_axis(Move{}, VirtualDPad::wasd());
//
// Each action keeps its button bindings (a key, a mouse button, a gamepad button) or its dual-axis
// bindings (a gamepad stick, a virtual direction pad of four buttons) in insertion order. Adding
// a binding equal to one already listed changes nothing. A binding of the wrong kind is refused:
// the map logs an error naming the action and its kind and adds nothing. The map names no gamepad:
// every connected one drives it.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/expected.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/input/keys.hpp"
#include "engine/log/log.hpp"

namespace engine::input {

enum class InputKind : uint8_t { Button, DualAxis };
constexpr auto describe(InputKind) {
  return reflect::enumeration<InputKind>("InputKind", {{"Button", InputKind::Button}, {"DualAxis", InputKind::DualAxis}});
}

template <class A>
concept Actionlike = std::copyable<A> && std::equality_comparable<A> && requires(const A& a, std::string& out) {
  { a.input_kind() } -> std::same_as<InputKind>;
  engine::debug_to(out, a);
};

using ButtonBinding = std::variant<KeyCode, MouseButton, GamepadButton>;

struct GamepadStick {
  GamepadAxis x;
  GamepadAxis y;
  static constexpr GamepadStick left() { return {GamepadAxis::LeftStickX, GamepadAxis::LeftStickY}; }
  static constexpr GamepadStick right() { return {GamepadAxis::RightStickX, GamepadAxis::RightStickY}; }
  bool operator==(const GamepadStick&) const = default;
};

// Four buttons as a stick: right minus left across, up minus down along.
struct VirtualDPad {
  ButtonBinding up;
  ButtonBinding down;
  ButtonBinding left;
  ButtonBinding right;
  static VirtualDPad wasd() { return {KeyCode::W, KeyCode::S, KeyCode::A, KeyCode::D}; }
  bool operator==(const VirtualDPad&) const = default;
};

using DualAxisBinding = std::variant<GamepadStick, VirtualDPad>;

void debug_fmt(std::string& out, const ButtonBinding& binding);
void debug_fmt(std::string& out, const DualAxisBinding& binding);

struct InputMapError {
  std::string message;  // "Move is a DualAxis action: it takes no Button binding"
};

namespace detail {
inline constexpr log::Logger map_logger{"engine::input"};
}

template <class A>
class InputMap {
  static_assert(Actionlike<A>, "an action is copyable, comparable, printable and says its input_kind()");

 public:
  struct Entry {
    A action;
    std::vector<ButtonBinding> buttons;
    std::vector<DualAxisBinding> dual_axes;
    bool operator==(const Entry&) const = default;
  };

  Expected<void, InputMapError> insert(const A& action, ButtonBinding binding) {
    if (action.input_kind() != InputKind::Button) return refuse(action, InputKind::Button);
    add_unique(entry(action).buttons, std::move(binding));
    return {};
  }
  Expected<void, InputMapError> insert_dual_axis(const A& action, DualAxisBinding binding) {
    if (action.input_kind() != InputKind::DualAxis) return refuse(action, InputKind::DualAxis);
    add_unique(entry(action).dual_axes, std::move(binding));
    return {};
  }

  // The action's bindings (empty when it has none).
  const std::vector<ButtonBinding>& buttons(const A& action) const {
    const Entry* e = find(action);
    return e ? e->buttons : empty_buttons_;
  }
  const std::vector<DualAxisBinding>& dual_axes(const A& action) const {
    const Entry* e = find(action);
    return e ? e->dual_axes : empty_axes_;
  }
  std::size_t binding_count() const {
    std::size_t n = 0;
    for (const Entry& e : entries_) n += e.buttons.size() + e.dual_axes.size();
    return n;
  }
  // The actions in the order of their first binding.
  const std::vector<Entry>& entries() const { return entries_; }

  bool operator==(const InputMap&) const = default;

 private:
  template <class B>
  static void add_unique(std::vector<B>& list, B binding) {
    if (std::find(list.begin(), list.end(), binding) == list.end()) list.push_back(std::move(binding));
  }
  Entry* find_mut(const A& action) {
    for (Entry& e : entries_) {
      if (e.action == action) return &e;
    }
    return nullptr;
  }
  const Entry* find(const A& action) const {
    for (const Entry& e : entries_) {
      if (e.action == action) return &e;
    }
    return nullptr;
  }
  Entry& entry(const A& action) {
    if (Entry* e = find_mut(action)) return *e;
    entries_.push_back(Entry{action, {}, {}});
    return entries_.back();
  }
  static Expected<void, InputMapError> refuse(const A& action, InputKind binding) {
    InputMapError error{fmt::format("{} is a {} action: it takes no {} binding", debug_string(action),
                                    debug_string(action.input_kind()), debug_string(binding))};
    detail::map_logger.error("{}", error.message);
    return error;
  }

  std::vector<Entry> entries_;
  inline static const std::vector<ButtonBinding> empty_buttons_{};
  inline static const std::vector<DualAxisBinding> empty_axes_{};
};

}  // namespace engine::input
