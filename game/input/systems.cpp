/*
 * Translates the local player's action state into client events, with one small reader per kind of
 * action. Stick facing alone keeps memory between steps, in JoystickState, and it also reads
 * MoveDirection events like those the movement reader writes. The last two functions work the
 * other way and feed diffs and the GUI's keyboard claim into the input layer.
 */
#include "game/input/systems.hpp"

#include <algorithm>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace game::input {
namespace {

inline constexpr engine::log::Logger logger{"game::input"};

using mapping::PlayerAction;
namespace player = mechanics_core::player;

}  // namespace

void read_movement_input(LocalActions players, FixedTime time, engine::EventWriter<player::MoveDirection> moves) {
  auto state = players.single();
  if (!state) return;
  const engine::Vec2 axis = state->axis_pair(PlayerAction::move());
  if (!(axis.length_squared() > 0.0f)) return;
  // Normalising cancels the time factor, so only the direction is sent: (0.5, 0) over 1/128 s is
  // about (0.0039, 0) and goes out as (1, 0). A time step of zero sends nothing.
  const engine::Vec2 step = axis * time->delta_secs();
  if (step == engine::Vec2::zero()) return;
  moves.send(player::MoveDirection{step.normalize_or_zero()});
}

void read_dash_input(LocalActions players, FixedTime time, engine::EventWriter<player::DashDirection> dashes) {
  auto state = players.single();
  if (!state || !state->just_pressed(PlayerAction::dash())) return;
  engine::Vec2 axis = state->axis_pair(PlayerAction::move());
  // Limiting each component before normalising can change the direction: (2, 1) becomes (1, 1) and
  // is sent as about (0.71, 0.71), where the movement reader would send (0.89, 0.45).
  axis = {std::clamp(axis.x, -1.0f, 1.0f), std::clamp(axis.y, -1.0f, 1.0f)};
  const engine::Vec2 step = axis * time->delta_secs();
  if (step == engine::Vec2::zero()) return;
  dashes.send(player::DashDirection{step.normalize_or_zero()});
}

void read_melee_attack_input(LocalActions players, engine::EventWriter<player::Melee> melees) {
  auto state = players.single();
  if (state && state->just_pressed(PlayerAction::melee())) melees.send(player::Melee{});
}

void read_block_input(LocalActions players, engine::EventWriter<player::Block> blocks) {
  auto state = players.single();
  if (state && state->just_pressed(PlayerAction::block())) blocks.send(player::Block{});
}

void read_ability_attack_input(LocalActions players, std::optional<engine::Res<engine::gui::GuiContext>> gui,
                               engine::EventWriter<player::Ability> abilities) {
  auto state = players.single();
  if (!state) return;
  if (state->just_pressed(PlayerAction::ability())) abilities.send(player::Ability{0});
  if (state->just_released(PlayerAction::ability())) abilities.send(player::Ability{1});
  // A release of the right mouse button anywhere, also over the GUI, ends the cast.
  if (gui && (*gui)->in_frame()) {
    (*gui)->make_current();
    // One release can send Ability{1} more than once: the action state may report it too, and the
    // GUI's answer holds for its whole frame, which can span several fixed steps.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right)) abilities.send(player::Ability{1});
  }
}

void read_meditating_input(LocalActions players, engine::EventWriter<player::StateChange> changes) {
  auto state = players.single();
  if (state && state->just_pressed(PlayerAction::meditate())) {
    changes.send(player::StateChange{player::PlayerState::Meditating});
  }
}

void read_spell_select_input(LocalActions players, engine::EventWriter<player::SpellSelect> selects,
                             engine::EventWriter<player::SpellSelectByOne> steps) {
  auto state = players.single();
  if (!state) return;
  // The index is part of the action, so the loop goes through all presses instead of asking for
  // fixed actions, and several in one step each send an event. The built-in E key, SpellSelect(1),
  // sends index 1.
  for (const PlayerAction& action : state->get_just_pressed()) {
    if (const auto* select = action.get_if<mapping::action::SpellSelect>()) selects.send(player::SpellSelect{select->value});
    if (action.is<mapping::action::SpellSlotUp>()) steps.send(player::SpellSelectByOne{true});
    if (action.is<mapping::action::SpellSlotDown>()) steps.send(player::SpellSelectByOne{false});
  }
}

void read_inventory_input(LocalActions players, engine::EventWriter<player::InventoryUse> uses) {
  auto state = players.single();
  if (!state) return;
  for (const PlayerAction& action : state->get_just_pressed()) {
    if (const auto* slot = action.get_if<mapping::action::UseSlot>()) uses.send(player::InventoryUse{slot->value});
  }
}

void read_angle_input(
    engine::Query<const PlayerActionState&, const player::PlayerState*, engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::ResMut<JoystickState> joystick, FixedTime time, engine::EventReader<player::MoveDirection> moves,
    engine::EventWriter<player::LookDirection> looks) {
  auto found = players.single();
  if (!found) return;
  const auto& [state, player_state] = *found;
  if (player_state && *player_state == player::PlayerState::Meditating) return;
  const bool held = state.pressed(PlayerAction::ability());
  const engine::Vec2 m = state.axis_pair(PlayerAction::move());
  const engine::Vec2 s = state.axis_pair(PlayerAction::look());
  std::optional<engine::Vec2> last_move;
  // Read before the stick is looked at, so movement from steps spent aiming is not left over for
  // the fallback below.
  for (const player::MoveDirection& move : moves.read()) last_move = move.value;

  JoystickState& js = *joystick;
  // A squared length above 0.01 means a deflection beyond 0.1: (0.08, 0.05) gives 0.0089 and
  // counts as rest.
  const bool deflected = s.length_squared() > 0.01f;
  if (deflected || held) {
    js.aim_timer.reset();
    js.aim_lapsed = false;
    if (deflected) {
      js.last_direction = s.normalize_or_zero();
      looks.send(player::LookDirection{js.last_direction});
    } else if (!(js.last_direction == engine::Vec2::zero())) {
      // The held ability repeats the last aim while the stick rests; zero means there has been no
      // deflection yet, so there is nothing to repeat.
      looks.send(player::LookDirection{js.last_direction});
    }
    return;
  }
  js.aim_timer.tick(time->delta());
  if (js.aim_timer.finished()) js.aim_lapsed = true;
  if (!js.aim_lapsed) {
    if (!(js.last_direction == engine::Vec2::zero())) looks.send(player::LookDirection{js.last_direction});
  } else if (last_move) {
    looks.send(player::LookDirection{*last_move});
  } else if (m.length_squared() > 0.01f) {
    // Covers steps without a MoveDirection event, such as while the HUD is Typing and
    // read_movement_input does not run: the move axis still turns the player.
    looks.send(player::LookDirection{m.normalize_or_zero()});
  }
}

void process_action_diffs(engine::EventReader<PlayerActionDiffEvent> diffs,
                          engine::Query<PlayerActionState&, engine::With<mechanics_core::network::LocalPlayer>> players) {
  for (const PlayerActionDiffEvent& event : diffs.read()) {
    if (!event.owner) continue;
    // The query runs per event, so a missing player warns once for each owned event, and the
    // events are consumed all the same.
    auto state = players.single();
    if (!state) {
      logger.warn("Failed to find the single action state of the local player: {}", engine::debug_string(state.error()));
      continue;
    }
    PlayerActionState& actions = state->get_mut();
    for (const auto& diff : event.diffs) engine::input::apply_diff(actions, diff);
  }
}

void share_gui_keyboard(std::optional<engine::Res<engine::gui::GuiContext>> gui,
                        engine::ResMut<engine::input::KeyboardCapture> capture) {
  // False is also the answer without a GUI or outside its frame, which ends an earlier capture.
  bool typing = false;
  if (gui && (*gui)->in_frame()) {
    (*gui)->make_current();
    typing = ImGui::GetIO().WantTextInput;
  }
  if (capture->text_field != typing) capture->text_field = typing;
}

}  // namespace game::input
