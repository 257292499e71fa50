// The input systems end to end inside the client: device events at 60 frames a second over the
// 128 Hz step, and the client events the fixed steps write, with the HUD and mode gates.

#include "game/input/systems.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/log/log.hpp"
#include "game/input/mode.hpp"
#include "game/input/tests/client_app.hpp"

namespace game::input {
namespace {

using engine::Vec2;
using engine::input::GamepadAxis;
using engine::input::GamepadButton;
using engine::input::KeyCode;
using engine::input::MouseButton;
using engine::input::RawGamepadEvent;
using testing::ClientApp;
using testing::Seen;
namespace player = mechanics_core::player;

void expect_near(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
}

TEST(Movement, AKeyHeldForOneSecondWrites128UnitDirections) {
  ClientApp c;
  Seen<player::MoveDirection> moves;
  c.key(KeyCode::W, true);
  c.frames(60);  // 60 × 16,666,667 ns: one second and 20 ns, 128 steps
  c.key(KeyCode::W, false);
  c.frames(3);
  const auto written = moves.take(c.world());
  ASSERT_EQ(written.size(), 128u);
  for (const auto& m : written) EXPECT_EQ(m.value, (Vec2{0.0f, 1.0f}));
}

TEST(Movement, TwoKeysGiveTheDiagonalAndAHalfStickAFullStep) {
  ClientApp c;
  Seen<player::MoveDirection> moves;
  c.key(KeyCode::W, true);
  c.key(KeyCode::D, true);
  c.frames(2);
  auto written = moves.take(c.world());
  ASSERT_FALSE(written.empty());
  for (const auto& m : written) expect_near(m.value, {0.70710677f, 0.70710677f});
  c.key(KeyCode::W, false);
  c.key(KeyCode::D, false);
  // A stick at rest inside the platform's dead zone walks nowhere; half a push walks a full step.
  c.gamepad({{1}, RawGamepadEvent::Connected{}});
  c.gamepad({{1}, RawGamepadEvent::Axis{GamepadAxis::LeftStickX, -0.04f}});
  c.frames(2);
  moves.take(c.world());
  c.frames(2);
  EXPECT_TRUE(moves.take(c.world()).empty());
  c.gamepad({{1}, RawGamepadEvent::Axis{GamepadAxis::LeftStickX, -0.5f}});
  c.frames(2);
  written = moves.take(c.world());
  ASSERT_FALSE(written.empty());
  expect_near(written.back().value, {-1.0f, 0.0f});
}

TEST(Dash, OnlyWithAMovementInputAndOncePerPress) {
  ClientApp c;
  Seen<player::DashDirection> dashes;
  c.key(KeyCode::Space, true);
  c.frames(5);
  c.key(KeyCode::Space, false);
  c.frames(2);
  EXPECT_TRUE(dashes.take(c.world()).empty());
  c.key(KeyCode::A, true);
  c.frames(2);
  c.key(KeyCode::Space, true);
  c.frames(30);
  const auto written = dashes.take(c.world());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].value, (Vec2{-1.0f, 0.0f}));
}

TEST(Buttons, OneEventPerPressHeldTappedOrRepeated) {
  ClientApp c;
  Seen<player::Melee> melees;
  Seen<player::Block> blocks;
  Seen<player::StateChange> meditation;
  // A tap inside one frame.
  c.mouse(MouseButton::Left, true);
  c.mouse(MouseButton::Left, false);
  c.frames(3);
  EXPECT_EQ(melees.take(c.world()).size(), 1u);
  // A button held for half a second, its diffs coming back every frame.
  c.mouse(MouseButton::Left, true);
  c.frames(30);
  c.mouse(MouseButton::Left, false);
  c.frames(2);
  EXPECT_EQ(melees.take(c.world()).size(), 1u);
  // Three presses, a frame apart.
  for (int i = 0; i < 3; ++i) {
    c.key(KeyCode::ShiftLeft, true);
    c.frames();
    c.key(KeyCode::ShiftLeft, false);
    c.frames();
  }
  EXPECT_EQ(blocks.take(c.world()).size(), 3u);
  c.key(KeyCode::R, true);
  c.frames(10);
  const auto changes = meditation.take(c.world());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].value, player::PlayerState::Meditating);
}

TEST(Ability, DownThenUpAndTheGuiReleaseOfTheRightButton) {
  ClientApp c;
  Seen<player::Ability> abilities;
  c.mouse(MouseButton::Right, true);
  c.frames(4);
  auto written = abilities.take(c.world());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].value, 0);
  c.mouse(MouseButton::Right, false);
  c.frames(2);
  written = abilities.take(c.world());
  ASSERT_GE(written.size(), 2u);  // the action's release and the GUI's, in each step of that frame
  for (const auto& a : written) EXPECT_EQ(a.value, 1);

  // A trigger: one down, one up.
  c.gamepad({{4}, RawGamepadEvent::Connected{}});
  c.gamepad({{4}, RawGamepadEvent::Button{GamepadButton::RightTrigger2, 0.9f}});
  c.frames(3);
  c.gamepad({{4}, RawGamepadEvent::Button{GamepadButton::RightTrigger2, 0.0f}});
  c.frames(3);
  written = abilities.take(c.world());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].value, 0);
  EXPECT_EQ(written[1].value, 1);
}

TEST(Selection, SpellsAndItemsAsBound) {
  ClientApp c;
  Seen<player::SpellSelect> selects;
  Seen<player::SpellSelectByOne> steps;
  Seen<player::InventoryUse> uses;
  c.key(KeyCode::Q, true);
  c.key(KeyCode::X, true);
  c.key(KeyCode::Digit1, true);
  c.gamepad({{2}, RawGamepadEvent::Connected{}});
  c.gamepad({{2}, RawGamepadEvent::Button{GamepadButton::RightTrigger, 1.0f}});
  c.gamepad({{2}, RawGamepadEvent::Button{GamepadButton::LeftTrigger, 1.0f}});
  c.gamepad({{2}, RawGamepadEvent::Button{GamepadButton::DPadDown, 1.0f}});
  c.frames(3);
  std::vector<uint8_t> selected;
  for (const auto& s : selects.take(c.world())) selected.push_back(s.value);
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<uint8_t>{0, 3}));
  std::vector<bool> stepped;
  for (const auto& s : steps.take(c.world())) stepped.push_back(s.next);
  std::sort(stepped.begin(), stepped.end());
  EXPECT_EQ(stepped, (std::vector<bool>{false, true}));
  std::vector<uint8_t> used;
  for (const auto& u : uses.take(c.world())) used.push_back(u.value);
  std::sort(used.begin(), used.end());
  EXPECT_EQ(used, (std::vector<uint8_t>{1, 4}));
}

TEST(Gates, TypingStopsMovementButNotAimingAndHoveringStopsMelee) {
  ClientApp c;
  Seen<player::MoveDirection> moves;
  Seen<player::LookDirection> looks;
  Seen<player::Ability> abilities;
  Seen<player::Melee> melees;
  Seen<player::InventoryUse> uses;
  c.hud(ui::hud::HudState::Typing);
  c.frames();
  c.key(KeyCode::W, true);
  c.key(KeyCode::Digit2, true);
  c.cursor({640.0f, 200.0f});  // above the player
  c.mouse(MouseButton::Right, true);
  c.frames(3);
  EXPECT_TRUE(moves.take(c.world()).empty());
  EXPECT_TRUE(uses.take(c.world()).empty());
  auto faced = looks.take(c.world());
  ASSERT_FALSE(faced.empty());
  EXPECT_EQ(faced.back().value, (Vec2{0.0f, 1.0f}));
  EXPECT_EQ(abilities.take(c.world()).size(), 1u);

  c.hud(ui::hud::HudState::Hovering);
  c.mouse(MouseButton::Left, true);
  c.frames(3);
  EXPECT_TRUE(melees.take(c.world()).empty());
  EXPECT_FALSE(moves.take(c.world()).empty());
}

TEST(Gates, KeysTypedIntoATextFieldNeitherWalkNorDashNorDrink) {
  ClientApp c;
  // A chat line that has the keyboard, though the HUD state stays Normal.
  c.app().add_systems(engine::Update, [](engine::ResMut<engine::gui::GuiContext>) {
    static char line[64] = "";
    ImGui::SetNextWindowPos(ImVec2(0, 600));
    ImGui::Begin("chat");
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##line", line, sizeof line);
    ImGui::End();
  });
  c.frames(3);
  Seen<player::MoveDirection> moves;
  Seen<player::DashDirection> dashes;
  Seen<player::InventoryUse> uses;
  for (KeyCode k : {KeyCode::W, KeyCode::D, KeyCode::Space, KeyCode::Digit1}) c.key(k, true);
  c.frames(10);
  EXPECT_TRUE(moves.take(c.world()).empty());
  EXPECT_TRUE(dashes.take(c.world()).empty());
  EXPECT_TRUE(uses.take(c.world()).empty());
  EXPECT_EQ(c.world().get<PlayerActionState>(c.player())->axis_pair(mapping::PlayerAction::move()), Vec2::zero());
}

TEST(MouseFacing, TheCursorForOneSecondThenTheMovement) {
  ClientApp c;
  Seen<player::LookDirection> looks;
  c.key(KeyCode::D, true);  // walking right
  c.frames(2);
  looks.take(c.world());
  c.cursor({640.0f, 100.0f});  // straight above the player
  c.frames(75);                // 1.25 s
  const auto faced = looks.take(c.world());
  std::size_t at_cursor = 0;
  while (at_cursor < faced.size() && faced[at_cursor].value == Vec2{0.0f, 1.0f}) ++at_cursor;
  EXPECT_EQ(at_cursor, 128u);  // the step that read the cursor and 127 more: one second
  ASSERT_GT(faced.size(), at_cursor);
  for (std::size_t i = at_cursor; i < faced.size(); ++i) EXPECT_EQ(faced[i].value, (Vec2{1.0f, 0.0f}));
  // Holding the ability button faces the cursor again at once.
  c.mouse(MouseButton::Right, true);
  c.frames();
  EXPECT_EQ(looks.take(c.world()).back().value, (Vec2{0.0f, 1.0f}));
}

TEST(MouseFacing, NothingOnThePlayerNorWhileMeditatingNorWithoutACamera) {
  ClientApp c;
  Seen<player::LookDirection> looks;
  c.cursor({640.0f, 360.0f});  // the player's own position
  c.frames(2);
  EXPECT_TRUE(looks.take(c.world()).empty());
  *c.world().get_mut<player::PlayerState>(c.player()) = player::PlayerState::Meditating;
  c.cursor({100.0f, 100.0f});
  c.frames(2);
  EXPECT_TRUE(looks.take(c.world()).empty());
  *c.world().get_mut<player::PlayerState>(c.player()) = player::PlayerState::Idle;
  // Two main cameras: no single one to look through.
  const engine::Entity second =
      c.world().spawn(engine::render::Camera{}, engine::render::GlobalTransform::identity(), camera::MainCamera{});
  c.cursor({100.0f, 200.0f});
  c.frames(2);
  EXPECT_TRUE(looks.take(c.world()).empty());
  c.world().despawn(second);
  c.cursor({100.0f, 210.0f});
  c.frames(2);
  EXPECT_FALSE(looks.take(c.world()).empty());
}

TEST(StickFacing, InGamepadModeTheRightStickAimsWithItsDeadZone) {
  ClientApp c;
  Seen<player::LookDirection> looks;
  c.gamepad({{3}, RawGamepadEvent::Connected{}});
  c.gamepad({{3}, RawGamepadEvent::Axis{GamepadAxis::RightStickX, 0.09f}});
  c.frames(2);  // the change switches to Gamepad
  ASSERT_EQ(c.world().resource<engine::State<mode::ActiveInput>>().get(), mode::ActiveInput::Gamepad);
  c.frames(3);
  EXPECT_TRUE(looks.take(c.world()).empty());  // under 0.1 is rest, and nothing was aimed yet
  c.gamepad({{3}, RawGamepadEvent::Axis{GamepadAxis::RightStickX, 0.11f}});
  c.frames();
  EXPECT_EQ(looks.take(c.world()).back().value, (Vec2{1.0f, 0.0f}));
  c.gamepad({{3}, RawGamepadEvent::Axis{GamepadAxis::RightStickX, 0.0f}});
  c.gamepad({{3}, RawGamepadEvent::Axis{GamepadAxis::RightStickY, 0.8f}});
  c.frames();
  EXPECT_EQ(looks.take(c.world()).back().value, (Vec2{0.0f, 1.0f}));
  // Released: the last direction for one second, then the movement's.
  c.gamepad({{3}, RawGamepadEvent::Axis{GamepadAxis::RightStickY, 0.0f}});
  c.key(KeyCode::A, true);  // walking left: keys walk in Gamepad mode too, and switch back
  c.frames(30);
  const auto faced = looks.take(c.world());
  ASSERT_FALSE(faced.empty());
  EXPECT_EQ(faced.front().value, (Vec2{0.0f, 1.0f}));
  // The key switched the mode back: the stick no longer aims, the mouse does.
  EXPECT_EQ(c.world().resource<engine::State<mode::ActiveInput>>().get(), mode::ActiveInput::MouseKeyboard);
  // A button brings the stick back: its last direction until its second of rest is over, then the walk.
  c.gamepad({{3}, RawGamepadEvent::Button{GamepadButton::North, 1.0f}});
  c.frames(2);
  ASSERT_EQ(c.world().resource<engine::State<mode::ActiveInput>>().get(), mode::ActiveInput::Gamepad);
  c.frames(80);
  const auto later = looks.take(c.world());
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later.front().value, (Vec2{0.0f, 1.0f}));
  EXPECT_EQ(later.back().value, (Vec2{-1.0f, 0.0f}));
}

TEST(StickFacing, AStickAtRestForLessThanASecondKeepsItsDirection) {
  ClientApp c;
  Seen<player::LookDirection> looks;
  c.gamepad({{3}, RawGamepadEvent::Connected{}});
  c.gamepad({{3}, RawGamepadEvent::Axis{GamepadAxis::RightStickX, -0.9f}});
  c.frames(2);
  looks.take(c.world());
  c.gamepad({{3}, RawGamepadEvent::Axis{GamepadAxis::RightStickX, 0.0f}});
  c.frames(55);  // under a second: the last direction every step
  const auto faced = looks.take(c.world());
  EXPECT_GE(faced.size(), 115u);
  for (const auto& f : faced) EXPECT_EQ(f.value, (Vec2{-1.0f, 0.0f}));
  c.frames(10);  // past the second, standing still: nothing more
  looks.take(c.world());
  c.frames(2);
  EXPECT_TRUE(looks.take(c.world()).empty());
}

TEST(LocalPlayer, WithoutOneOrWithTwoNothingIsWritten) {
  ClientApp c;
  Seen<player::MoveDirection> moves;
  c.world().spawn(player::Player{9}, mechanics_core::network::LocalPlayer{}, engine::Transform::identity(),
                  mapping::PlayerAction::default_input_map(), PlayerActionState{});
  engine::log::CaptureSink log;
  c.key(KeyCode::W, true);
  c.frames(5);
  EXPECT_TRUE(moves.take(c.world()).empty());
  // The diffs of both states find no single local player: one warning per event.
  EXPECT_FALSE(log.messages(engine::log::Level::Warn, "game::input").empty());
  EXPECT_NE(log.messages(engine::log::Level::Warn, "game::input").front().find("MultipleEntities"), std::string::npos);
}

TEST(Connection, NothingIsWrittenOutsideAMatch) {
  ClientApp c;
  Seen<player::MoveDirection> moves;
  c.world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(mechanics_core::state::AppState::Menu);
  c.key(KeyCode::W, true);
  c.frames(5);
  EXPECT_TRUE(moves.take(c.world()).empty());
}

}  // namespace
}  // namespace game::input
