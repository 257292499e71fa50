#pragma once
// The main menu's animated background: a camera of its own (drawn first) and one large rectangle
// covered by BackgroundMaterial, whose fragment shader "shaders/background.frag" (GLSL 3.30)
// paints slow drifting bands of its two colours from the running time. It is spawned on every
// entry into the menu and stays through the lobby, the settings, loading, connecting and
// disconnecting; entering a match removes it. While it is set up the client runs at 15 frames a
// second; the match's set-up and every application of the video settings give the player's frame
// limiter back.

#include <array>
#include <string_view>

#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/frame_pace/frame_pace.hpp"
#include "engine/render/material.hpp"
#include "engine/render/transform.hpp"
#include "engine/time/clock.hpp"
#include "engine/window/window.hpp"

namespace game::ui::menu::main_menu {

// The material of the background rectangle: the time since start-up and two colours (red, green,
// blue, alpha), handed to its shader as the uniforms "time", "color_a" and "color_b".
struct BackgroundMaterial {
  float time = 0.0f;
  std::array<float, 4> color_a{0.529f, 0.808f, 0.98f, 1.0f};
  std::array<float, 4> color_b{0.51f, 0.204f, 0.016f, 1.0f};

  static std::string_view fragment_shader() { return "shaders/background.frag"; }
  void write_uniforms(engine::render::MaterialUniforms& out) const;
};

// Markers of the background's camera and rectangle.
struct MainMenuCamera {};
struct MainMenuBackground {};

// The rectangle's size in world units (one unit a logical pixel for the menu's camera).
inline constexpr float kBackgroundSize = 2000.0f;
// The resolution the background's camera draws at, a fraction of the window's: the clouds have no
// sharp edges, and each of their pixels is costly for a software renderer.
inline constexpr float kBackgroundRenderScale = 0.25f;
// The menu's frame time: 15 frames a second.
inline constexpr engine::Duration kMenuFrameTime = engine::Duration::from_nanos(66'666'667);

// On entering the menu: caps the frame rate at 15 a second, spawns the camera (drawn before the
// match's, order -1) and the rectangle with a new material at time 0.
void setup_main_menu_background(engine::Commands commands, engine::Res<engine::asset::AssetServer> server,
                                engine::ResMut<engine::asset::Assets<engine::render::Mesh>> meshes,
                                engine::ResMut<engine::asset::Assets<BackgroundMaterial>> materials,
                                std::optional<engine::ResMut<engine::frame_pace::FramePaceSettings>> pacer);

// Every frame outside a match: the material's time becomes the seconds since start-up (the asset
// counts as changed); a rectangle whose material is missing is skipped.
void update_background_time(
    engine::Res<engine::Time<>> time, engine::ResMut<engine::asset::Assets<BackgroundMaterial>> materials,
    engine::Query<const engine::render::MeshMaterial2d<BackgroundMaterial>&, engine::With<MainMenuBackground>> backgrounds);

// Every frame outside a match: the rectangle is scaled up when the window is larger than it, so
// that it covers the whole window at any size (it stays centred on the camera).
void cover_window_with_background(
    engine::Query<const engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows,
    engine::Query<engine::Transform&, engine::With<MainMenuBackground>> backgrounds);

// On entering a match and on entering the menu (before the new one is spawned): despawns every
// background camera and rectangle.
void cleanup_main_menu_background(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::Or<engine::With<MainMenuBackground>, engine::With<MainMenuCamera>>> entities);

}  // namespace game::ui::menu::main_menu
