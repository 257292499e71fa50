#pragma once
// The components of a projectile sprite: its phase (ProjectileState) picks its sheet and clip,
// its angle (Rotation) turns the picture. Callers write these two and the transform.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/asset/handle.hpp"
#include "engine/render/animation.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/image.hpp"

namespace rotational_sprites::components {

enum class ProjectileState : uint8_t { Cast, Move, Hit, Idle };

inline constexpr ProjectileState kPhases[] = {ProjectileState::Cast, ProjectileState::Move, ProjectileState::Hit,
                                              ProjectileState::Idle};

// "cast", "move", "hit", "idle": the phase's sheet file and clip name.
std::string_view name(ProjectileState state);

// Radians counter-clockwise from +x; need not be wrapped.
struct Rotation {
  float angle = 0.0f;
  bool operator==(const Rotation&) const = default;
};

// Marks every entity made by spawn_projectile.
struct RotationalSprite {};

struct RotationalTextureSet {
  std::map<std::string, engine::asset::Handle<engine::render::Image>> textures;
  std::map<std::string, engine::asset::Handle<engine::render::TextureAtlasLayout>> layouts;
};

struct RotationalAnimationClips {
  std::map<std::string, engine::asset::Handle<engine::render::AnimationClip>> clips;
};

}  // namespace rotational_sprites::components
