/*
 * Computes sine and cosine with a power series and builds rotation matrices from them. Angles are
 * first wrapped into the half-turn range that the series needs, and each matrix is written as its
 * three columns, the places where the x, y and z axes end up.
 */
#include "tools/sprites/geometry.hpp"

namespace tools::sprites {

namespace {

double sin_rad(double x) {
  // x in [−π, π]; terms up to x^21 keep the error far below a pixel's worth.
  double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 10; ++n) {
    // Each term comes from the one before: n = 1 gives −x³/6, n = 2 gives x⁵/120.
    term = -term * x2 / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

double wrap(double degrees) {
  while (degrees > 180.0) degrees -= 360.0;
  while (degrees < -180.0) degrees += 360.0;
  return degrees;
}

}  // namespace

double sin_deg(double degrees) { return sin_rad(wrap(degrees) * kPi / 180.0); }
double cos_deg(double degrees) { return sin_deg(degrees + 90.0); }

Mat3 yaw(double degrees) {
  auto c = static_cast<float>(cos_deg(degrees)), s = static_cast<float>(sin_deg(degrees));
  return {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
}

Mat3 pitch(double degrees) {
  auto c = static_cast<float>(cos_deg(degrees)), s = static_cast<float>(sin_deg(degrees));
  return {{1, 0, 0}, {0, c, s}, {0, -s, c}};
}

Mat3 roll(double degrees) {
  auto c = static_cast<float>(cos_deg(degrees)), s = static_cast<float>(sin_deg(degrees));
  return {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
}

// `towards` must not be zero: the axis k would then be zero too, and rotate would merely scale by
// the cosine.
Mat3 tip(Vec3 towards, double degrees) {
  // Rodrigues' rotation about the ground axis z × towards.
  const Vec3 k = Vec3{-towards.y, towards.x, 0}.normalized();
  const auto c = static_cast<float>(cos_deg(degrees)), s = static_cast<float>(sin_deg(degrees));
  auto rotate = [&](Vec3 v) { return v * c + k.cross(v) * s + k * (k.dot(v) * (1.0f - c)); };
  return {rotate({1, 0, 0}), rotate({0, 1, 0}), rotate({0, 0, 1})};
}

}  // namespace tools::sprites
