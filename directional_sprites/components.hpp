#pragma once
// The components of a character sprite: what the character does (CharacterState) picks its
// sheet, and that with the way it faces (FacingDirection) picks its animation clip. Callers write
// these two and the transform; the library does the rest.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/asset/handle.hpp"
#include "engine/render/animation.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/image.hpp"

namespace directional_sprites::components {

enum class CharacterState : uint8_t { Idle, Move, Attack, Faint };

enum class FacingDirection : uint8_t { Up, UpRight, Right, DownRight, Down, DownLeft, Left, UpLeft };

inline constexpr CharacterState kStates[] = {CharacterState::Idle, CharacterState::Move, CharacterState::Attack,
                                             CharacterState::Faint};
inline constexpr FacingDirection kDirections[] = {FacingDirection::Up,       FacingDirection::UpRight,
                                                  FacingDirection::Right,    FacingDirection::DownRight,
                                                  FacingDirection::Down,     FacingDirection::DownLeft,
                                                  FacingDirection::Left,     FacingDirection::UpLeft};

// "idle", "move", "attack", "faint": used in asset paths and clip names.
std::string_view name(CharacterState state);
// "up", "upright", "right", "downright", "down", "downleft", "left", "upleft".
std::string_view name(FacingDirection direction);
// "<state>_<direction>", e.g. "move_downleft".
std::string clip_name(CharacterState state, FacingDirection direction);

// Marks every entity made by spawn_directional_sprite.
struct DirectionalSprite {};

// The request of a fresh sprite, until the registry has taken it.
struct DirectionalSpriteLoadRequest {
  std::string base_path;       // "monsters"
  std::string character;       // "slime"
  std::string character_path;  // "monsters/slime": the registry's key
};

// Present from the spawn until the sprite is complete.
struct DirectionalSpriteLoading {};

// The sheets of one sprite by state name.
struct DirectionalTextureSet {
  std::map<std::string, engine::asset::Handle<engine::render::Image>> textures;
  std::map<std::string, engine::asset::Handle<engine::render::TextureAtlasLayout>> layouts;
};

// The clips of one sprite by clip name (32 of them).
struct DirectionalAnimationClips {
  std::map<std::string, engine::asset::Handle<engine::render::AnimationClip>> clips;
};

}  // namespace directional_sprites::components
