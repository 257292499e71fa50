#pragma once
// A client for the input tests: our world with the input plugin, a headless GUI, a window entity,
// the local player with the built-in map, and frames of 1/60 s over the 128 Hz step. Device
// events go in before a frame; the client events the fixed steps wrote come out after it.

#include <cstdint>
#include <vector>

#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/gui/gui.hpp"
#include "engine/input/devices.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "game/camera/camera.hpp"
#include "engine/window/window.hpp"
#include "game/input/keybindings.hpp"
#include "game/input/mouse.hpp"
#include "game/input/plugin.hpp"
#include "game/ui/hud/state.hpp"

namespace game::input::testing {

namespace player = mechanics_core::player;

// Every event of one type written so far (gathered at the end of each frame).
template <class E>
struct Written {
  std::vector<E> events;
};
template <class E>
void gather(engine::EventReader<E> events, engine::ResMut<Written<E>> written) {
  for (const E& e : events.read()) written->events.push_back(e);
}

// The events of one type written since this look-out was made or last looked.
template <class E>
class Seen {
 public:
  std::vector<E> take(engine::World& world) {
    const auto& all = world.resource<Written<E>>().events;
    std::vector<E> out(all.begin() + static_cast<std::ptrdiff_t>(std::min(next_, all.size())), all.end());
    next_ = all.size();
    return out;
  }

 private:
  std::size_t next_ = 0;
};

class ClientApp {
 public:
  static constexpr engine::Duration kFrame = engine::Duration::from_nanos(16'666'667);
  static constexpr engine::Vec2 kWindow{1280.0f, 720.0f};

  ClientApp() {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kFrame));
    app_.add_plugins(engine::StatesPlugin{}, engine::window::WindowPlugin{.backend = engine::window::Backend::None},
                     engine::gui::GuiPlugin{engine::gui::Backend::Headless});
    app_.insert_state(mechanics_core::state::AppState::Connected);
    add_client_events<player::MoveDirection, player::LookDirection, player::DashDirection, player::Melee,
                      player::Block, player::Ability, player::StateChange, player::SpellSelect,
                      player::SpellSelectByOne, player::InventoryUse>();
    app_.add_plugins(InputsPlugin{});
    // The main camera on the world's origin, one world unit per logical pixel of the window.
    engine::render::OrthographicProjection projection;
    projection.update(kWindow.x, kWindow.y);
    engine::render::Camera view;
    view.logical_viewport_size = kWindow;
    view.area = projection.area;
    camera_ = world().spawn(view, engine::render::GlobalTransform::identity(), camera::MainCamera{});
    player_ = world().spawn(player::Player{0}, mechanics_core::network::LocalPlayer{}, engine::Transform::identity(),
                            player::PlayerState::Idle, mapping::PlayerAction::default_input_map(), PlayerActionState{});
    app_.update();  // the first frame has no time
  }

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }
  engine::Entity player() const { return player_; }
  engine::Entity camera() const { return camera_; }
  engine::Entity window() {
    engine::Query<engine::Entity, engine::With<engine::window::PrimaryWindow>> q(world());
    return *q.single();
  }

  void frames(int count = 1) {
    for (int i = 0; i < count; ++i) {
      app_.update();
      gui_input().keys_pressed.clear();
      gui_input().text.clear();
    }
  }

  void key(engine::input::KeyCode k, bool down) { world().send_event(engine::input::KeyboardInput{k, down}); }
  void mouse(engine::input::MouseButton b, bool down) {
    world().send_event(engine::input::MouseButtonInput{b, down});
    if (b == engine::input::MouseButton::Right) gui_input().secondary_down = down;
    if (b == engine::input::MouseButton::Left) gui_input().primary_down = down;
  }
  void gamepad(engine::input::RawGamepadEvent e) { world().send_event(std::move(e)); }
  // The cursor moves to a window position (logical pixels from the top-left).
  void cursor(engine::Vec2 at) {
    world().send_event(engine::window::CursorMoved{window(), at});
    world().get_mut<engine::window::Window>(window())->cursor_position = at;
    gui_input().pointer = at;
  }
  void hud(ui::hud::HudState state) { world().resource_ptr<engine::NextState<ui::hud::HudState>>()->set(state); }
  engine::gui::HeadlessInput& gui_input() { return *world().resource_ptr<engine::gui::HeadlessInput>(); }

 private:
  template <class... E>
  void add_client_events() {
    (app_.add_event<E>(), ...);
    (app_.insert_resource(Written<E>{}), ...);
    (app_.add_systems(engine::Last, gather<E>), ...);
  }

  engine::App app_;
  engine::Entity player_;
  engine::Entity camera_;
};

}  // namespace game::input::testing
