#pragma once
// Where an entity is: translation (x, y and the draw depth z), rotation and scale. The identity
// has no translation, no rotation and scale 1 on all axes.
//
// A record: on the wire translation, rotation, scale (40 bytes of raw f32); debug text
// "Transform { translation: Vec3(..), rotation: Quat(..), scale: Vec3(..) }".

#include <string_view>
#include <tuple>

#include "engine/math/quat.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine {

struct Transform {
  Vec3 translation = Vec3::zero();
  Quat rotation = Quat::identity();
  Vec3 scale = Vec3::splat(1.0f);

  static constexpr Transform identity() { return {}; }
  static constexpr Transform from_translation(Vec3 translation) { return {translation, Quat::identity(), Vec3::splat(1.0f)}; }
  static constexpr Transform from_xyz(float x, float y, float z) { return from_translation({x, y, z}); }

  constexpr Transform with_rotation(Quat r) const { return {translation, r, scale}; }
  constexpr Transform with_scale(Vec3 s) const { return {translation, rotation, s}; }

  // A point of this transform's local space in its parent's space: scaled, rotated, moved.
  constexpr Vec3 transform_point(Vec3 p) const { return rotation * (scale * p) + translation; }
  // The child's transform seen from this transform's parent (how a global transform is built).
  constexpr Transform mul_transform(const Transform& child) const {
    return {transform_point(child.translation), rotation * child.rotation, scale * child.scale};
  }

  constexpr bool operator==(const Transform&) const = default;

  static constexpr std::string_view type_name = "Transform";
  static constexpr auto fields() {
    return std::tuple{reflect::field("translation", &Transform::translation),
                      reflect::field("rotation", &Transform::rotation), reflect::field("scale", &Transform::scale)};
  }
};

}  // namespace engine
