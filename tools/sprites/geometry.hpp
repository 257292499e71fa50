#pragma once
// Small vector maths for the picture generators. Only + − × ÷ and square roots (which IEEE 754
// rounds exactly) are used, and the library is built without contracting multiply-adds, so the
// pictures come out bit for bit the same everywhere; sine and cosine are our own series.

#include <cmath>

namespace tools::sprites {

inline constexpr double kPi = 3.14159265358979323846;

// Sine and cosine of an angle in degrees, from a Taylor series on [−180°, 180°].
double sin_deg(double degrees);
double cos_deg(double degrees);

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr float dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vec3 cross(Vec3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  float length() const { return std::sqrt(dot(*this)); }
  Vec3 normalized() const {
    float l = length();
    return l > 0 ? *this * (1.0f / l) : Vec3{};
  }
};

inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// A rotation: three orthonormal columns.
struct Mat3 {
  Vec3 c0{1, 0, 0}, c1{0, 1, 0}, c2{0, 0, 1};

  Vec3 operator*(Vec3 v) const { return c0 * v.x + c1 * v.y + c2 * v.z; }
  Mat3 operator*(const Mat3& o) const { return {*this * o.c0, *this * o.c1, *this * o.c2}; }
  Vec3 transposed_times(Vec3 v) const { return {c0.dot(v), c1.dot(v), c2.dot(v)}; }
};

// Rotations by degrees about the character's own axes: x to its right, y forward, z up.
Mat3 yaw(double degrees);    // about z: positive turns forward towards the left
Mat3 pitch(double degrees);  // about x: positive tips forward up
Mat3 roll(double degrees);   // about y: positive tips the top to the right
// Tips the up axis (z) towards the unit ground direction `towards` by `degrees`.
Mat3 tip(Vec3 towards, double degrees);

}  // namespace tools::sprites
