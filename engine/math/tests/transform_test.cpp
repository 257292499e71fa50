/*
 * Checks that rotation, scale and translation combine in the right order, both for single points
 * and for a child placed in its parent's space. Results that pass through rotation arithmetic are
 * compared with a tolerance, while copied or trivially computed values must match exactly.
 */
#include "engine/math/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using engine::Quat;
using engine::Transform;
using engine::Vec3;

void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-6f);
  EXPECT_NEAR(a.y, b.y, 1e-6f);
  EXPECT_NEAR(a.z, b.z, 1e-6f);
}

TEST(Transform, IdentityHasNoRotationAndScaleOne) {
  Transform t;
  EXPECT_EQ(t, Transform::identity());
  EXPECT_EQ(t.rotation, (Quat{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(t.scale, Vec3::splat(1.0f));
  EXPECT_EQ(Transform::from_xyz(1.0f, 2.0f, -7.0f).translation, (Vec3{1.0f, 2.0f, -7.0f}));
  EXPECT_EQ(t.transform_point({3.0f, 4.0f, 5.0f}), (Vec3{3.0f, 4.0f, 5.0f}));
}

TEST(Transform, RotationAboutZ) {
  float half_pi = std::numbers::pi_v<float> / 2.0f;
  Quat q = Quat::from_rotation_z(half_pi);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  // Exact equality holds because the same f32 call is made on the same half angle.
  EXPECT_EQ(q.z, ::sinf(half_pi * 0.5f));
  EXPECT_EQ(q.w, ::cosf(half_pi * 0.5f));
  expect_near(q * Vec3{1.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 2.0f});  // counter-clockwise, z kept
  // Two quarter turns multiply into a half turn.
  expect_near((q * q) * Vec3{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f});
  EXPECT_EQ(Quat::from_rotation_z(0.0f), Quat::identity());
}

TEST(Transform, ChildInParentSpace) {
  Transform parent = Transform::from_xyz(10.0f, 0.0f, 0.0f)
                         .with_rotation(Quat::from_rotation_z(std::numbers::pi_v<float> / 2.0f))
                         .with_scale(Vec3::splat(2.0f));
  Transform child = Transform::from_xyz(1.0f, 0.0f, 1.0f);
  Transform global = parent.mul_transform(child);
  // The child's (1, 0, 1) is scaled to (2, 0, 2), turned to (0, 2, 2), then moved to (10, 2, 2).
  expect_near(global.translation, {10.0f, 2.0f, 2.0f});
  EXPECT_EQ(global.scale, Vec3::splat(2.0f));
  EXPECT_EQ(global.rotation, parent.rotation);
}

}  // namespace
