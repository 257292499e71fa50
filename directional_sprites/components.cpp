/*
 * Turns states and directions into the fixed lowercase words from which asset paths, map keys and
 * clip names are built, so changing a word here also changes which files are looked up.
 */
#include "directional_sprites/components.hpp"

namespace directional_sprites::components {

std::string_view name(CharacterState state) {
  switch (state) {
    case CharacterState::Idle: return "idle";
    case CharacterState::Move: return "move";
    case CharacterState::Attack: return "attack";
    case CharacterState::Faint: return "faint";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer, which is
  // then named as idle.
  return "idle";
}

std::string_view name(FacingDirection direction) {
  switch (direction) {
    case FacingDirection::Up: return "up";
    case FacingDirection::UpRight: return "upright";
    case FacingDirection::Right: return "right";
    case FacingDirection::DownRight: return "downright";
    case FacingDirection::Down: return "down";
    case FacingDirection::DownLeft: return "downleft";
    case FacingDirection::Left: return "left";
    case FacingDirection::UpLeft: return "upleft";
  }
  return "down";
}

std::string clip_name(CharacterState state, FacingDirection direction) {
  std::string out(name(state));
  out += '_';
  out += name(direction);
  return out;
}

}  // namespace directional_sprites::components
