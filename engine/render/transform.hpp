#pragma once
// Where things are drawn: each entity's Transform is relative to its parent (or the world, for a
// root), and its GlobalTransform, worked out once a frame by propagate_transforms, is where it is
// in the world. A freshly spawned entity's GlobalTransform is the identity until then.
//
//   commands.spawn(spatial(Transform::from_xyz(10, 20, -6.9)), sprite);

#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"

namespace engine::render {

// An affine map of 3D space: three column axes and a translation.
struct GlobalTransform {
  Vec3 x_axis{1.0f, 0.0f, 0.0f};
  Vec3 y_axis{0.0f, 1.0f, 0.0f};
  Vec3 z_axis{0.0f, 0.0f, 1.0f};
  Vec3 translation{};

  static GlobalTransform identity() { return {}; }
  static GlobalTransform from(const Transform& t);

  Vec3 transform_point(Vec3 p) const { return x_axis * p.x + y_axis * p.y + z_axis * p.z + translation; }
  // The child's global transform: this one applied after the child's own.
  GlobalTransform mul_transform(const Transform& child) const;
  // The inverse map (for a camera's view); the identity when this one is not invertible.
  GlobalTransform inverse() const;

  bool operator==(const GlobalTransform&) const = default;
};

// Visibility of an entity and, unless they say otherwise, of its descendants.
enum class Visibility : uint8_t {
  Inherited,  // as its parent (visible for a root)
  Hidden,     // not drawn, nor its Inherited descendants
  Visible,    // drawn, whatever its parent is
};

// Whether the entity is to be drawn after inheritance; worked out once a frame.
struct InheritedVisibility {
  bool visible = true;
  bool operator==(const InheritedVisibility&) const = default;
};

// The components of a spatial entity: its transform, the derived global transform and visibility.
using SpatialBundle = Bundle<Transform, GlobalTransform, Visibility, InheritedVisibility>;
inline SpatialBundle spatial(Transform transform = Transform::identity(), Visibility visibility = Visibility::Inherited) {
  return SpatialBundle{{transform, GlobalTransform::from(transform), visibility, InheritedVisibility{}}};
}

// PostUpdate: every GlobalTransform from its Transform and its ancestors'. Entities without a
// Transform break the chain: their descendants are placed as roots.
void propagate_transforms(World& world);
// PostUpdate: every InheritedVisibility from its Visibility and its parent's (a missing
// Visibility counts as Inherited).
void propagate_visibility(World& world);

}  // namespace engine::render
