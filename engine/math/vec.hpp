/*
 * Supplies small value types whose operators return new vectors, except the compound assignments,
 * which change the object in place. Lengths and distances are all built on dot, so they share its
 * overflow and rounding behaviour. The static members closing each struct describe it to the
 * reflection layer.
 */
#pragma once
// Two- and three-component f32 vectors. Plain arithmetic only: every operation is the single f32
// operation it reads as, so results match the game's reference numbers to the bit.
//
// Both are tuple records: the wire carries their components in order as raw f32, and their debug
// text is "Vec2(1.0, -2.5)" / "Vec3(1.0, 2.0, 0.0)".

#include <cmath>
#include <string_view>
#include <tuple>

#include "engine/reflect/reflect.hpp"

namespace engine {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  static constexpr Vec2 zero() { return {0.0f, 0.0f}; }
  static constexpr Vec2 splat(float v) { return {v, v}; }

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  // There is no check for zero: dividing by it gives infinities or NaN, as IEEE floats do.
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  // Multiplies component by component; use dot for the scalar product.
  constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  friend constexpr Vec2 operator*(float s, Vec2 v) { return {s * v.x, s * v.y}; }
  // Compares as floats do: 0.0 equals -0.0, and a vector holding NaN is unequal to itself.
  constexpr bool operator==(const Vec2&) const = default;

  constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
  constexpr float length_squared() const { return dot(*this); }
  // The squares can overflow to infinity or underflow to zero even though the true length fits in
  // f32. Components of 1e20 give an infinite length.
  float length() const { return std::sqrt(length_squared()); }
  float distance(Vec2 o) const { return (*this - o).length(); }
  // Skips the square root, so it suits comparisons against a squared radius and stays constexpr.
  constexpr float distance_squared(Vec2 o) const { return (*this - o).length_squared(); }
  // Zero when the length is zero or not finite.
  Vec2 normalize_or_zero() const {
    float len = length();
    // Written as !(len > 0) so that a NaN length is caught too. Vectors whose squared length
    // overflows or underflows also end up as zero.
    if (!(len > 0.0f) || !std::isfinite(len)) return zero();
    // One division and two multiplications: (3, 4) has length 5 and is scaled by about 0.2.
    // Dividing each component by len instead could change the last bit.
    float inv = 1.0f / len;
    return {x * inv, y * inv};
  }
  // The z component of the 3D cross product. It is positive when o lies counter-clockwise of this
  // vector: (1, 0) and (0, 1) give 1.
  constexpr float perp_dot(Vec2 o) const { return x * o.y - y * o.x; }

  static constexpr std::string_view type_name = "Vec2";
  static constexpr auto shape = reflect::Shape::Tuple;
  // The order listed here is the component order on the wire, so swapping entries changes the
  // encoded form.
  static constexpr auto fields() { return std::tuple{reflect::field("x", &Vec2::x), reflect::field("y", &Vec2::y)}; }
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static constexpr Vec3 zero() { return {0.0f, 0.0f, 0.0f}; }
  static constexpr Vec3 splat(float v) { return {v, v, v}; }
  static constexpr Vec3 from(Vec2 v, float z) { return {v.x, v.y, z}; }

  constexpr Vec2 truncate() const { return {x, y}; }
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  // Component-wise, which is how Transform applies a scale to a point and combines two scales.
  constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  friend constexpr Vec3 operator*(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
  constexpr bool operator==(const Vec3&) const = default;

  constexpr float dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  // Right-handed: x cross y gives z, so (1, 0, 0) and (0, 1, 0) give (0, 0, 1). Quat relies on
  // this orientation to rotate counter-clockwise.
  constexpr Vec3 cross(Vec3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  constexpr float length_squared() const { return dot(*this); }
  float length() const { return std::sqrt(length_squared()); }

  static constexpr std::string_view type_name = "Vec3";
  static constexpr auto shape = reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{reflect::field("x", &Vec3::x), reflect::field("y", &Vec3::y), reflect::field("z", &Vec3::z)};
  }
};

}  // namespace engine
