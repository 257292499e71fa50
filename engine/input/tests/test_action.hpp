#pragma once
// A small action set for the input layer's tests, and an app that runs frames of a chosen number
// of fixed steps.

#include <string_view>

#include "engine/app/app.hpp"
#include "engine/input/plugin.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine::input::testing {

namespace test_action {
using Jump = reflect::Unit<"Jump">;
using Fire = reflect::Unit<"Fire">;
using Slot = reflect::Newtype<"Slot", uint8_t>;
using Move = reflect::Unit<"Move">;
}  // namespace test_action

struct TestAction : reflect::Enum<test_action::Jump, test_action::Fire, test_action::Slot, test_action::Move> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "TestAction";
  InputKind input_kind() const { return is<test_action::Move>() ? InputKind::DualAxis : InputKind::Button; }
};

inline const TestAction kJump{test_action::Jump{}};
inline const TestAction kFire{test_action::Fire{}};
inline const TestAction kMove{test_action::Move{}};

// Frames of whole fixed steps (1/128 s each), with device events sent before a frame.
class InputApp {
 public:
  static constexpr Duration kStep = Duration::from_nanos(7'812'500);

  InputApp() {
    app_.insert_resource(TimeUpdateStrategy::manual(kStep));
    app_.add_plugins(InputManagerPlugin<TestAction>{});
    app_.update();  // the first frame has no time and no step
  }
  App& app() { return app_; }
  World& world() { return app_.world(); }

  // Runs one frame of `steps` fixed steps.
  void frame(int steps) {
    world().insert_resource(TimeUpdateStrategy::manual(Duration::from_nanos(7'812'500ull * static_cast<uint64_t>(steps))));
    app_.update();
  }
  void key(KeyCode k, bool down) { world().send_event(KeyboardInput{k, down}); }
  void mouse(MouseButton b, bool down) { world().send_event(MouseButtonInput{b, down}); }
  void gamepad(RawGamepadEvent e) { world().send_event(std::move(e)); }

 private:
  App app_;
};

}  // namespace engine::input::testing
