#pragma once
// How loud a sound is in each ear: the game's own gain law for positional sounds, and the soft
// limit that keeps loud sounds (volumes above 1 are allowed) from clipping into noise.
//
// Positions are in audio units: world positions multiplied by the spatial scale (the game uses
// 1/150 in x and y and 0 in z, so 150 world units are one audio unit and height plays no part).
// With the ears at L and R, their middle C and half their distance h:
//
//   distance    d = |E − C| (E the sound's position)
//   attenuation a = 1 / (1 + (d / 3)²)      1 at the listener, 1/2 at 3 units, 1/10 at 9 units
//   side        s = ((E − C) · (R − L) / |R − L|) / h, clamped to [−1, 1] (−1 at or beyond the
//                   left ear, 0 straight ahead or behind, 0 when the ears coincide)
//   left  = a × (1 − 0.8 × max(s, 0))       the ear nearer the sound keeps the whole level, the
//   right = a × (1 − 0.8 × max(−s, 0))      far one falls to 1/5 (−14 dB) at the side
//
// Each ear's gain is then multiplied by the sound's volume and the global volume. A negative or
// NaN volume counts as 0.

#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"

namespace engine::audio {

struct StereoGain {
  float left = 1.0f;
  float right = 1.0f;
  constexpr bool operator==(const StereoGain&) const = default;
};

inline constexpr float kRolloffDistance = 3.0f;  // audio units at which the level halves
inline constexpr float kFarEarFloor = 0.2f;      // the far ear's share at the side

// The ear gains of a sound at `emitter` heard by ears at `left_ear` and `right_ear`, all three
// already in audio units.
StereoGain spatial_gain(Vec3 emitter, Vec3 left_ear, Vec3 right_ear);

// The same from world positions: the ears are the listener's offsets placed by its transform
// (rotation and scale included), then everything is multiplied by `scale`.
StereoGain spatial_gain(Vec3 emitter, const Transform& listener, Vec3 left_offset, Vec3 right_offset, Vec3 scale);

// Both ears multiplied by a volume (negative or NaN volumes count as 0).
StereoGain scaled(StereoGain gain, float volume);

// The limiter every output sample goes through after its gain, in units of full scale: below
// 0.8 a sample passes unchanged; above, it bends smoothly towards 1 and never passes it.
float soft_limit(float sample);

}  // namespace engine::audio
