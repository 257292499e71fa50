#pragma once
// Rotations as unit quaternions (x, y, z, w). The game turns things about the z axis only (the
// world is a plane seen from above); identity is no rotation.
//
// A tuple record: on the wire four raw f32 in the order x, y, z, w; debug text
// "Quat(0.0, 0.0, 0.0, 1.0)".

#include <cmath>
#include <string_view>
#include <tuple>

#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine {

struct Quat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  static constexpr Quat identity() { return {}; }
  // Counter-clockwise by `radians` (f32 sine and cosine of half the angle).
  static Quat from_rotation_z(float radians) {
    float half = radians * 0.5f;
    return {0.0f, 0.0f, ::sinf(half), ::cosf(half)};
  }

  // Applies o first, then this.
  constexpr Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y,  //
            w * o.y - x * o.z + y * o.w + z * o.x,  //
            w * o.z + x * o.y - y * o.x + z * o.w,  //
            w * o.w - x * o.x - y * o.y - z * o.z};
  }
  // Rotates v: v + 2w (q × v) + 2 q × (q × v), with q the vector part.
  constexpr Vec3 operator*(Vec3 v) const {
    Vec3 q{x, y, z};
    Vec3 t = q.cross(v) * 2.0f;
    return v + t * w + q.cross(t);
  }
  constexpr bool operator==(const Quat&) const = default;

  static constexpr std::string_view type_name = "Quat";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{reflect::field("x", &Quat::x), reflect::field("y", &Quat::y), reflect::field("z", &Quat::z),
                      reflect::field("w", &Quat::w)};
  }
};

}  // namespace engine
