#pragma once
// Two- and three-component f32 vectors. Plain arithmetic only: every operation is the single f32
// operation it reads as, so results match the game's reference numbers to the bit.

#include <cmath>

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
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  friend constexpr Vec2 operator*(float s, Vec2 v) { return {s * v.x, s * v.y}; }
  constexpr bool operator==(const Vec2&) const = default;

  constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
  constexpr float length_squared() const { return dot(*this); }
  float length() const { return std::sqrt(length_squared()); }
  float distance(Vec2 o) const { return (*this - o).length(); }
  constexpr float distance_squared(Vec2 o) const { return (*this - o).length_squared(); }
  // Zero when the length is zero or not finite.
  Vec2 normalize_or_zero() const {
    float len = length();
    if (!(len > 0.0f) || !std::isfinite(len)) return zero();
    float inv = 1.0f / len;
    return {x * inv, y * inv};
  }
  constexpr float perp_dot(Vec2 o) const { return x * o.y - y * o.x; }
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
  constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  friend constexpr Vec3 operator*(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
  constexpr bool operator==(const Vec3&) const = default;

  constexpr float dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr float length_squared() const { return dot(*this); }
  float length() const { return std::sqrt(length_squared()); }
};

}  // namespace engine
