#include "game/main/staged.hpp"

#include <numbers>

#include "core/common/character.hpp"
#include "core/map/membership.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/state/app_state.hpp"
#include "directional_sprites/components.hpp"
#include "directional_sprites/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/tiled_map.hpp"
#include "game/main/staged_world.hpp"
#include "game/render/player/player.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::staged {

namespace {

using mechanics_core::player::PlayerState;
using mechanics_core::team::TeamId;
constexpr float kPi = std::numbers::pi_v<float>;

struct Placed {
  uint64_t id;
  TeamId team;
  engine::Vec2 at;
  PlayerState state;
  float angle;
  bool dead = false;
  bool local = false;
};

void spawn_player(engine::World& world, const Placed& p, const char* map) {
  engine::Entity e = world.spawn(engine::Transform::from_xyz(p.at.x, p.at.y, 0.0f), mechanics_core::player::Player{p.id}, p.state,
                                 mechanics_core::player::PlayerTeam{p.team}, mechanics_core::common::Angle{p.angle},
                                 mechanics_core::map::MapMarker{map});
  if (p.dead) world.insert(e, mechanics_core::player::Dead{});
  if (p.local) world.insert(e, mechanics_core::network::LocalPlayer{});
}

void enter_match(engine::World& world) {
  world.resource_mut<engine::NextState<mechanics_core::state::AppState>>()->set(mechanics_core::state::AppState::Connected);
  world.resource_mut<engine::NextState<ui::menu::MenuState>>()->set(ui::menu::MenuState::None);
}

}  // namespace

bool is_staged_scene(std::string_view name) {
  return name == "match" || name == "character-sheet" || name == "tree-tops" || name == "debug-overlay" || is_world_scene(name);
}

void stage(engine::World& world, std::string_view scene) {
  enter_match(world);
  if (is_world_scene(scene)) {
    stage_world(world, scene);
  } else if (scene == "match") {
    const Placed players[] = {
        {1, TeamId::A, {0, -20}, PlayerState::Moving, -kPi / 4, false, true},
        {2, TeamId::A, {-470, 170}, PlayerState::Idle, -kPi / 2},
        {3, TeamId::A, {-250, 170}, PlayerState::Moving, 0.0f},
        {4, TeamId::A, {-470, -150}, PlayerState::Attacking, kPi / 4},
        {5, TeamId::A, {-250, -150}, PlayerState::Casting, kPi},
        {6, TeamId::B, {250, 170}, PlayerState::Idle, kPi},
        {7, TeamId::B, {470, 170}, PlayerState::Moving, -kPi / 2},
        {8, TeamId::B, {250, -150}, PlayerState::Attacking, -3 * kPi / 4},
        {9, TeamId::B, {470, -150}, PlayerState::Meditating, kPi / 2},
        {10, TeamId::B, {0, 230}, PlayerState::Idle, kPi, true},
    };
    for (const Placed& p : players) spawn_player(world, p, "bo_grass.tmx");
  } else if (scene == "character-sheet") {
    // One sprite per state and facing, straight from the directional library.
    using namespace directional_sprites::components;
    engine::CommandQueue queue;
    engine::Commands commands(queue, world);
    int row = 0;
    for (CharacterState s : kStates) {
      int column = 0;
      for (FacingDirection d : kDirections) {
        const float x = -560.0f + 160.0f * static_cast<float>(column++);
        const float y = 240.0f - 160.0f * static_cast<float>(row);
        directional_sprites::plugin::spawn_directional_sprite(commands, "player", "A", render::player::sprite_transform(x, y),
                                                              s, d);
      }
      ++row;
    }
    queue.apply(world);  // no own player: the camera stays on the origin, over the first map
  } else if (scene == "tree-tops") {
    // The wood's centre: the bridge over the river, among the broad trees' see-through crowns.
    spawn_player(world, Placed{1, TeamId::A, {0, 2486.4f - 60}, PlayerState::Moving, kPi / 2, false, true}, "bo_forest.tmx");
    spawn_player(world, Placed{2, TeamId::B, {-440, 2486.4f + 250}, PlayerState::Idle, -kPi / 2}, "bo_forest.tmx");
    spawn_player(world, Placed{3, TeamId::A, {330, 2486.4f - 240}, PlayerState::Attacking, kPi}, "bo_forest.tmx");
  }
}

bool settled(engine::World& world) {
  engine::Query<const engine::render::TiledMapLayers&> maps(world);
  if (maps.is_empty()) return false;
  engine::Query<engine::Entity, engine::With<directional_sprites::components::DirectionalSpriteLoading>> waiting(world);
  return waiting.is_empty();
}

}  // namespace game::staged
