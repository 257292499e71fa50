/*
 * Computes how loud each ear hears a sound, applies volume, and bends loud samples, all in pure
 * functions. The world-position form of spatial_gain converts to audio units and leaves the law to
 * the other.
 */
#include "engine/audio/gain.hpp"

#include <algorithm>
#include <cmath>

namespace engine::audio {

// With ears at x = −1 and 1, a sound at x = 3 has a = 0.5 and a side of 3 clamped to 1: left 0.1,
// right 0.5.
StereoGain spatial_gain(Vec3 emitter, Vec3 left_ear, Vec3 right_ear) {
  const Vec3 centre = (left_ear + right_ear) * 0.5f;
  const Vec3 offset = emitter - centre;
  const float d = offset.length();
  const float q = d / kRolloffDistance;
  const float a = 1.0f / (1.0f + q * q);
  const Vec3 axis = right_ear - left_ear;
  const float span = axis.length();
  float side = 0.0f;
  if (span > 0.0f) side = std::clamp(offset.dot(axis) / span / (span * 0.5f), -1.0f, 1.0f);
  // An infinite position can make the side NaN, which would spread to both gains.
  if (!(side == side)) side = 0.0f;
  const float fall = 1.0f - kFarEarFloor;
  return {a * (1.0f - fall * std::max(side, 0.0f)), a * (1.0f - fall * std::max(-side, 0.0f))};
}

StereoGain spatial_gain(Vec3 emitter, const Transform& listener, Vec3 left_offset, Vec3 right_offset, Vec3 scale) {
  return spatial_gain(emitter * scale, listener.transform_point(left_offset) * scale,
                      listener.transform_point(right_offset) * scale);
}

StereoGain scaled(StereoGain gain, float volume) {
  if (!(volume > 0.0f)) return {0.0f, 0.0f};
  return {gain.left * volume, gain.right * volume};
}

float soft_limit(float sample) {
  constexpr float knee = 0.8f;
  const float magnitude = std::fabs(sample);
  if (!(magnitude > knee)) return sample == sample ? sample : 0.0f;
  // The slope is 1 at the knee, so the curves join without a kink; 1.0 becomes about 0.95.
  const float bent = knee + (1.0f - knee) * std::tanh((magnitude - knee) / (1.0f - knee));
  return sample < 0.0f ? -bent : bent;
}

}  // namespace engine::audio
