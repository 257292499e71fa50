/*
 * Wires the client's input into the app: resources, states and events first, then the systems. In
 * PreUpdate the GUI's keyboard claim and the action diffs go in ahead of the device and action
 * updates, the fixed step turns action states into client events, and PostUpdate runs the diff
 * generation.
 */
#include "game/input/plugin.hpp"

#include "core/state/app_state.hpp"
#include "engine/gui/gui.hpp"
#include "engine/input/plugin.hpp"
#include "game/input/keybindings.hpp"
#include "game/input/mode.hpp"
#include "game/input/mouse.hpp"
#include "game/input/systems.hpp"
#include "game/settings/settings.hpp"
#include "game/ui/hud/state.hpp"

namespace game::input {

void InputsPlugin::build(engine::App& app) {
  using engine::system;
  using mapping::PlayerAction;
  using mechanics_core::state::AppState;
  using ui::hud::HudState;

  app.add_plugins(engine::input::InputManagerPlugin<PlayerAction>{});
  app.insert_resource(mouse::CursorPosition{});
  app.insert_resource(JoystickState{});
  app.add_plugins(mode::InputModeManagerPlugin{});
  app.add_event<PlayerActionDiffEvent>();
  // A HudState inserted earlier keeps its value; without any, the HUD conditions below would have
  // no state to test.
  if (!app.world().has_resource<engine::State<HudState>>()) app.insert_state(HudState::Normal);

  // The GUI frame must have begun for the text-field flag to be current, and the flag must be set
  // before the devices are read, or a letter typed this frame could still drive an action.
  app.add_systems(engine::PreUpdate, system(share_gui_keyboard)
                                         .after(engine::gui::begin_gui_frame)
                                         .before(engine::input::update_devices));
  app.add_systems(engine::PreUpdate, system(process_action_diffs)
                                         .run_if(engine::in_state(AppState::Connected))
                                         .before(engine::input::update_action_states<PlayerAction>));
  app.add_systems(engine::Update, system(apply_keybindings_to_player)
                                      .run_if(engine::resource_exists<settings::PersistedSettings>()));

  const auto not_typing = [] { return engine::not_in_state(HudState::Typing); };
  const auto not_hovering = [] { return engine::not_in_state(HudState::Hovering); };
  // The readers see the action states as the tick of the same step left them. The ability reader
  // has no HUD gate, so a release still gets through while typing or hovering; the two facing
  // readers exclude each other by mode.
  app.add_systems(engine::FixedUpdate,
                  engine::group(system(read_movement_input).run_if(not_typing()),
                                system(read_angle_input).run_if(engine::in_state(mode::ActiveInput::Gamepad)),
                                system(read_dash_input).run_if(not_typing()),
                                system(read_melee_attack_input).run_if(not_hovering()),
                                system(read_block_input).run_if(not_hovering()),
                                system(read_ability_attack_input),
                                system(read_meditating_input).run_if(not_typing()),
                                system(read_spell_select_input).run_if(not_typing()),
                                system(read_inventory_input).run_if(not_typing()),
                                system(mouse::read_mouse_input).run_if(engine::in_state(mode::ActiveInput::MouseKeyboard)))
                      .run_if(engine::in_state(AppState::Connected))
                      .after(engine::input::tick_action_states<PlayerAction>));
  app.add_systems(engine::PostUpdate, engine::input::generate_action_diffs<PlayerAction>);
}

}  // namespace game::input
