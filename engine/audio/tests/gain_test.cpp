// The gain law: how loud a positional sound is in each ear, and the soft limit after the gains.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/audio/gain.hpp"

namespace engine::audio {
namespace {

// The game's listener: ears 350 world units apart on the camera, 150 world units to an audio unit.
constexpr Vec3 kLeft{-175.0f, 0.0f, 0.0f};
constexpr Vec3 kRight{175.0f, 0.0f, 0.0f};
constexpr Vec3 kScale{1.0f / 150.0f, 1.0f / 150.0f, 0.0f};

TEST(GainLaw, TableOfPositions) {
  struct Case {
    const char* where;
    Vec3 emitter;
    float left;
    float right;
  };
  // d in audio units: a = 1 / (1 + (d/3)^2); the far ear keeps 1 - 0.8 s.
  const std::vector<Case> cases = {
      {"on the listener", {0, 0, 0}, 1.0f, 1.0f},
      {"straight above, 450 up (3 units)", {0, 450, 0}, 0.5f, 0.5f},
      {"height plays no part", {0, 0, 900}, 1.0f, 1.0f},
      {"at the left ear", {-175, 0, 0}, 1.0f / (1.0f + (175.0f / 450.0f) * (175.0f / 450.0f)),
       0.2f / (1.0f + (175.0f / 450.0f) * (175.0f / 450.0f))},
      {"far to the right: level falls, far ear at a fifth", {1350, 0, 0}, 0.2f * 0.1f, 0.1f},
      {"halfway to the left ear", {-87.5f, 0, 0}, 1.0f / (1.0f + (87.5f / 450.0f) * (87.5f / 450.0f)),
       0.6f / (1.0f + (87.5f / 450.0f) * (87.5f / 450.0f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const StereoGain g = spatial_gain(c.emitter, Transform::identity(), kLeft, kRight, kScale);
    EXPECT_NEAR(g.left, c.left, 1e-5f);
    EXPECT_NEAR(g.right, c.right, 1e-5f);
  }
}

TEST(GainLaw, EarsFollowTheListenersPlaceAndTurn) {
  // A listener moved to (1000, 0): a sound at 1000 is on it.
  const StereoGain moved = spatial_gain({1000, 0, 0}, Transform::from_xyz(1000, 0, 0), kLeft, kRight, kScale);
  EXPECT_FLOAT_EQ(moved.left, 1.0f);
  EXPECT_FLOAT_EQ(moved.right, 1.0f);
  // Turned half round, its left ear points to +x: a sound at +x is heard on the left.
  const Transform turned = Transform::identity().with_rotation(Quat::from_rotation_z(static_cast<float>(M_PI)));
  const StereoGain g = spatial_gain({300, 0, 0}, turned, kLeft, kRight, kScale);
  EXPECT_GT(g.left, g.right);
}

TEST(GainLaw, CoincidingEarsDoNotPan) {
  const StereoGain g = spatial_gain({3, 0, 0}, {0, 0, 0}, {0, 0, 0});
  EXPECT_FLOAT_EQ(g.left, g.right);
  EXPECT_FLOAT_EQ(g.left, 0.5f);
}

TEST(GainLaw, VolumesScaleBothEarsAndNeverGoNegative) {
  EXPECT_EQ(scaled({0.5f, 0.25f}, 2.0f), (StereoGain{1.0f, 0.5f}));
  EXPECT_EQ(scaled({0.5f, 0.25f}, -1.0f), (StereoGain{0.0f, 0.0f}));
  EXPECT_EQ(scaled({0.5f, 0.25f}, std::numeric_limits<float>::quiet_NaN()), (StereoGain{0.0f, 0.0f}));
}

TEST(SoftLimit, PassesQuietSamplesAndBendsLoudOnesBelowFullScale) {
  for (float x : {0.0f, 0.25f, -0.5f, 0.8f, -0.8f}) EXPECT_EQ(soft_limit(x), x);
  float previous = 0.8f;
  for (float x = 0.81f; x < 100.0f; x *= 1.1f) {
    const float y = soft_limit(x);
    if (x < 1.5f) {
      EXPECT_GT(y, previous) << x;  // still rising: loud stays louder, no folding back
    }
    EXPECT_GE(y, previous) << x;
    EXPECT_LE(y, 1.0f) << x;
    EXPECT_EQ(soft_limit(-x), -y);
    previous = y;
  }
  EXPECT_NEAR(soft_limit(0.801f), 0.801f, 1e-5f);  // no corner at the knee
  EXPECT_EQ(soft_limit(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

}  // namespace
}  // namespace engine::audio
