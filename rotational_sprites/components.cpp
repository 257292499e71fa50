/*
 * Maps each phase to its lower-case word; a value outside the four enumerators falls past the
 * switch and reads as "idle".
 */
#include "rotational_sprites/components.hpp"

namespace rotational_sprites::components {

std::string_view name(ProjectileState state) {
  switch (state) {
    case ProjectileState::Cast: return "cast";
    case ProjectileState::Move: return "move";
    case ProjectileState::Hit: return "hit";
    case ProjectileState::Idle: return "idle";
  }
  return "idle";
}

}  // namespace rotational_sprites::components
