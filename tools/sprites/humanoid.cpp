/*
 * Poses a small figure and draws it from simple solids. The pose functions turn a frame number
 * into joint angles and call plant_feet once the leg angles are set. draw_person builds a Body
 * from the pose, uses it to carry joints from the upright model (x right, y forward, z up, ground
 * at 0) to their final places, adds the shapes to a Scene and has it render them with a shadow.
 * draw_swing_trail repeats the same twist and lean for two sword poses and lays the blade's sweep
 * over a frame that already exists.
 */
#include "tools/sprites/humanoid.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tools::sprites {

namespace {

using palette::Rgba;

// Equal to kThigh + kShin (5.3 + 5.3), so a straight leg ends at height 0. plant_feet relies on
// this, so change the three together.
constexpr float kHipZ = 10.6f;
constexpr float kPelvisZ = 11.0f;
constexpr float kShoulderZ = 18.6f;
constexpr float kShoulderX = 4.5f;
constexpr float kHeadZ = 24.4f;
constexpr float kThigh = 5.3f, kShin = 5.3f;
constexpr float kUpperArm = 4.4f, kForearm = 4.0f;

// Where a body part ends up: the upper body leans and twists about the waist, and the whole
// body falls backwards about the feet.
struct Body {
  Mat3 upper;      // rotation of the upper body
  Vec3 waist;      // its pivot
  float breath = 0;
  Mat3 fall;       // rotation of the whole body
  Vec3 shift;      // moves the fallen body so that it lies on the ground around the middle

  // For parts that don't bend at the waist, such as the legs and pelvis. The shift comes after the
  // rotation, so its vertical share stays vertical even when the body lies down.
  Vec3 whole(Vec3 p) const { return fall * p + shift; }
  // Order matters: the point turns about the waist, sinks by the breath and only then falls with
  // the whole body. A positive breath lowers the chest.
  Vec3 top(Vec3 p) const { return whole(waist + upper * (p - waist) - Vec3{0, 0, breath}); }
  // The orientation that goes with top(), for solids that must turn along with their position.
  Mat3 top_axes() const { return fall * upper; }
};

// Scales the alpha in whole numbers: 255 leaves the colour as it is, and 200 at a = 128 becomes
// 100.
Rgba alpha(Rgba c, int a) {
  c.a = c.a * a / 255;
  return c;
}

Vec3 swing(float forward_degrees, float side_degrees, float side_sign) {
  // A limb hanging down, swung forward by forward_degrees and out to its side.
  return pitch(forward_degrees) * (roll(side_sign * side_degrees) * Vec3{0, 0, -1});
}

}  // namespace

namespace {
float sinf_deg(double d) { return static_cast<float>(sin_deg(d)); }
float cosf_deg(double d) { return static_cast<float>(cos_deg(d)); }
}  // namespace


// A cycle of four frames. The hip angle is half the knee angle throughout, so with thigh and shin
// of equal length the foot stays right below the hip while the body sinks.
Pose idle_pose(int frame) {
  Pose p;
  const double phase = 90.0 * frame;
  const float breathe = (1.0f - cosf_deg(phase)) * 0.5f;  // 0, ½, 1, ½
  p.knee_l = p.knee_r = 4.0f + 16.0f * breathe;
  p.hip_l = p.hip_r = 2.0f + 8.0f * breathe;
  p.breath = 1.1f * breathe;
  p.arm_l = -2.0f + 4.0f * breathe;
  p.arm_r = 4.0f;
  p.elbow_l = 15.0f + 8.0f * breathe;
  p.cape_back = 4.0f;
  p.cape_wave = sinf_deg(phase) * 0.8f;
  plant_feet(p);
  return p;
}

// A cycle of six frames, with the legs half a cycle apart and each arm swinging against the leg on
// its side.
Pose walk_pose(int frame) {
  Pose p;
  const double phase = 60.0 * frame;
  const float s = sinf_deg(phase), c = cosf_deg(phase);
  p.hip_l = 32.0f * s;
  p.hip_r = -32.0f * s;
  // The cosine is positive while the left hip swings forward, so the knee folds just then and
  // lifts the foot: at frame 0 the left knee is at 68° and the right, standing, at 8°.
  p.knee_l = 8.0f + 60.0f * std::max(0.0f, c);
  p.knee_r = 8.0f + 60.0f * std::max(0.0f, -c);
  p.arm_l = -30.0f * s;
  p.arm_r = 24.0f * s + 6.0f;
  p.elbow_l = p.elbow_r = 28.0f;
  p.lean = 7.0f;
  // Twice the phase makes the cape lift once per step instead of once per cycle.
  p.cape_back = 6.5f + 1.5f * sinf_deg(phase * 2.0);
  p.cape_wave = s * 1.2f;
  plant_feet(p);
  return p;
}

Pose sword_pose(int frame) {
  // Wind up over the right shoulder, cut across to the left, recover.
  struct Key {
    Vec3 hand, dir;
    float twist, lean, step;
  };
  // One key per frame, so frame must be 0 to 5. Hands are given before the twist and lean, which
  // draw_person adds. `step` drives the legs, the left arm and the cape: 16 puts the left hip at
  // 16° and the right at −11.2°.
  static const Key kKeys[6] = {
      {{5.0f, -1.5f, 22.0f}, {0.35f, -0.45f, 0.85f}, 28, -4, 0},
      {{7.0f, 3.0f, 19.5f}, {0.85f, 0.45f, 0.25f}, 16, 4, 8},
      {{3.5f, 7.5f, 16.0f}, {0.15f, 1.0f, -0.05f}, -6, 10, 16},
      {{-2.5f, 6.5f, 14.5f}, {-0.85f, 0.55f, -0.15f}, -24, 12, 18},
      {{-3.0f, 4.5f, 12.5f}, {-0.7f, 0.15f, -0.7f}, -22, 8, 14},
      {{4.5f, 3.0f, 12.5f}, {0.3f, 0.6f, -0.75f}, 0, 2, 4},
  };
  const Key& k = kKeys[frame];
  Pose p;
  p.hand_set = true;
  p.hand = k.hand;
  // The directions in the table aren't of length one, and the blade's length is measured along
  // this vector.
  p.held_dir = k.dir.normalized();
  p.twist = k.twist;
  p.lean = k.lean;
  p.hip_l = k.step;
  p.knee_l = k.step * 0.8f;
  p.hip_r = -k.step * 0.7f;
  p.knee_r = 6.0f;
  p.arm_l = -10.0f - k.step;
  p.spread_l = 25.0f;
  p.elbow_l = 30.0f;
  p.cape_back = 5.0f + k.step * 0.35f;
  p.cape_wave = k.twist * 0.04f;
  plant_feet(p);
  return p;
}

Pose faint_pose(int frame) {
  // All four tables are indexed by frame, 0 to 5. The last two entries are equal, so the body has
  // come to rest at frame 4.
  static const float kFall[6] = {0.06f, 0.2f, 0.48f, 0.9f, 1.0f, 1.0f};
  static const float kKnee[6] = {20, 45, 40, 10, 4, 4};
  static const float kSpread[6] = {20, 30, 55, 70, 75, 75};
  static const float kArm[6] = {25, 45, 70, 80, 80, 80};
  Pose p;
  p.fall = kFall[frame];
  p.knee_l = p.knee_r = kKnee[frame];
  p.hip_l = p.hip_r = kKnee[frame] * 0.5f;
  // Bends forward while still mostly upright; once the fall itself turns the body, the back
  // straightens.
  p.lean = frame < 3 ? 12.0f : 0.0f;
  p.arm_l = p.arm_r = kArm[frame];
  p.spread_l = p.spread_r = kSpread[frame];
  p.cape_back = 3.0f;
  plant_feet(p);
  // Must follow plant_feet, which overwrites bob.
  if (frame == 3) p.bob += 1.2f;  // the bounce on hitting the ground
  p.eyes_closed = frame >= 3;
  p.held_dropped = frame >= 3;
  return p;
}

// Call this after the hips and knees are set, as it replaces bob. The leg that reaches lower
// carries the body and the other foot hangs free. Hips at 10° and knees at 20° reach 10.6 × cos
// 10° = 10.44, so bob is −0.16 and the body sinks by that much to keep its feet on the ground.
void plant_feet(Pose& pose) {
  auto height = [](float hip, float knee) {
    return kThigh * static_cast<float>(cos_deg(hip)) + kShin * static_cast<float>(cos_deg(hip - knee));
  };
  pose.bob = std::max(height(pose.hip_l, pose.knee_l), height(pose.hip_r, pose.knee_r)) - (kThigh + kShin);
}

// Works in stages: the fall direction and Body first, then the parts from the legs up to what the
// hand holds, the eyes and the shadow. Joints are worked out in upright model space and passed
// through Body just before a shape is added, so a new part has to choose between whole() and
// top().
Image draw_person(const Look& look, const Pose& pose, double degrees, int size, float feet_below_centre) {
  const float centre = static_cast<float>(size) / 2.0f;
  Scene scene(size, size, centre, centre + feet_below_centre, degrees, look.size);
  const int a = look.alpha;
  PartStyle style;
  if (look.ghost) style.outline_colour = palette::kGhostOutline;

  // A body falls sideways on the screen, so that it lies across the picture whatever way it
  // faced: backwards when it faced left or right, to its right side when it faced up or down.
  const float fx = static_cast<float>(cos_deg(degrees)), fy = static_cast<float>(sin_deg(degrees));
  const Vec3 right_world{fy, -fx, 0}, forward_world{fx, fy, 0};
  // The 0.01 margin treats a tiny leftover cosine at 90° or 270° as zero, so facing up or down
  // chooses the sideways fall.
  Vec3 fall_world{fx > 0.01f ? -1.0f : fx < -0.01f ? 1.0f : right_world.x, 0, 0};
  // Brings the screen direction back into the body's own axes. At 0° the world direction (−1, 0,
  // 0) becomes (0, −1, 0), straight backwards; at 90° (1, 0, 0) stays (1, 0, 0), to its right.
  const Vec3 fall_dir{fall_world.dot(right_world), fall_world.dot(forward_world), 0};
  Body body;
  body.waist = {0, 0, kPelvisZ};
  // The lean is applied first and the twist turns the leaning body. The minus is needed because a
  // positive pitch tips forward up. draw_swing_trail uses the same formula and must stay in step.
  body.upper = yaw(pose.twist) * pitch(-pose.lean);
  body.breath = pose.breath;
  body.fall = tip(fall_dir, 90.0 * pose.fall);
  // Lying down, the body would reach from the feet to behind the head; bring its middle to the
  // origin and lift it by its thickness so that it rests on the ground.
  body.shift = fall_dir * (-13.0f * pose.fall) + Vec3{0, 0, 3.5f * pose.fall + pose.bob + pose.float_up};

  // The returned painter holds its own copies of the ramp and alpha, so it stays valid after
  // paint_ramp has returned.
  auto paint_ramp = [a](const Ramp& r) { return [r, a](const Surface& s) { return alpha(tone(r, s.light), a); }; };

  // --- legs, or the robe's skirt, or the ghost's tail
  const float side_l = -1, side_r = 1;
  if (look.ghost) {
    // A wisp instead of legs: it trails behind and below, thinning and fading to its tip.
    const int tail = scene.part(style);
    // The joints take different shares of the sway, the last one with the opposite sign, which
    // bends the tail into a curve.
    const float sway = pose.tail_sway;
    const Vec3 p0 = body.whole({0, 0, kPelvisZ - 0.5f}), p1 = body.whole({sway * 0.4f, -1.2f, 6.8f});
    const Vec3 p2 = body.whole({sway * 1.0f, -3.4f, 3.2f}), p3 = body.whole({sway * 0.6f, -6.4f, 0.6f});
    const Vec3 p4 = body.whole({-sway * 0.4f, -9.0f, 0.4f});
    const Ramp ghost = look.tunic;
    auto fading = [ghost, a](float from, float to) {
      // s.u.x runs along the capsule from 0 to 1. With alpha 200 the last piece fades from 140 to
      // 90.
      return [=](const Surface& s) { return alpha(tone(ghost, s.light), static_cast<int>(static_cast<float>(a) * lerp(from, to, s.u.x))); };
    };
    // Each piece starts with the radius and strength at which the one before ends, so no seams
    // show; change them in pairs.
    scene.capsule(tail, p0, p1, 3.7f, 3.0f, fading(1.0f, 1.0f));
    scene.capsule(tail, p1, p2, 3.0f, 2.1f, fading(1.0f, 0.9f));
    scene.capsule(tail, p2, p3, 2.1f, 1.2f, fading(0.9f, 0.7f));
    scene.capsule(tail, p3, p4, 1.2f, 0.4f, fading(0.7f, 0.45f));
  } else if (look.robe) {
    const int skirt = scene.part(style);
    const Ramp trim = look.trim;
    const Ramp cloth = look.tunic;
    const float lying = pose.fall;
    scene.capsule(skirt, body.whole({0, 0, kPelvisZ}), body.whole({0, -0.2f, 3.4f}), 3.9f, 5.6f,
                  [cloth, trim, a, lying](const Surface& s) {
                    const float height = s.local.z;
                    if (lying < 0.5f && height < 0.4f) return palette::kClear;  // the hem rests on the ground
                    // Standing, the trim is found by height above the ground. Lying down, height
                    // no longer tells where the hem is, so the position along the skirt is used.
                    const bool hem = lying < 0.5f ? height < 1.6f : s.u.x > 0.97f;
                    return alpha(hem ? tone(trim, s.light, 0.5f, -0.3f) : tone(cloth, s.light), a);
                  });
    for (float side : {side_l, side_r}) {  // the shoe tips under the hem
      const int foot = scene.part(style);
      const float hip = side < 0 ? pose.hip_l : pose.hip_r;
      // The shoe slides forward with the hip angle: 32° moves it by about 1.9.
      scene.ellipsoid(foot, body.whole({side * 2.0f, 1.6f + hip * 0.06f, 0.9f}), body.fall, {1.5f, 2.0f, 1.0f},
                      paint_ramp(look.boots));
    }
  } else {
    for (float side : {side_l, side_r}) {
      const int leg = scene.part(style);
      const float hip = side < 0 ? pose.hip_l : pose.hip_r;
      const float knee = side < 0 ? pose.knee_l : pose.knee_r;
      const Vec3 h{side * 2.1f, 0, kHipZ};
      const Vec3 k = h + swing(hip, 3, side) * kThigh;
      // A bent knee turns the shin backwards from the thigh, hence the minus: hip 0° and knee 68°
      // swing the shin to −68°.
      const Vec3 f = k + swing(hip - knee, 1, side) * kShin;
      const Ramp trousers = look.trousers, boots = look.boots;
      scene.capsule(leg, body.whole(h), body.whole(k), 2.0f, 1.8f, paint_ramp(trousers));
      scene.capsule(leg, body.whole(k), body.whole(f), 1.8f, 1.6f, [trousers, boots, a](const Surface& s) {
        // The boot covers the shin from 42% of its length downwards.
        return alpha(s.u.x > 0.42f ? tone(boots, s.light) : tone(trousers, s.light), a);
      });
      // The toes dip by half the shin's backward tilt, so −68° gives −34°. When the shin tilts
      // forward, min gives 0 and the foot stays flat.
      Mat3 foot_axes = body.fall * pitch(std::min(0.0f, hip - knee) * 0.5f);
      scene.ellipsoid(leg, body.whole(f + Vec3{0, 0.9f, 0.5f}), foot_axes, {1.7f, 2.4f, 1.3f}, paint_ramp(boots));
    }
  }

  // --- pelvis and torso
  const int torso = scene.part(style);
  {
    const Ramp tunic = look.tunic, trousers = look.trousers, belt = look.belt, trim = look.trim;
    const bool robe = look.robe;
    // The pelvis uses whole() and stays with the legs, while the torso above uses top() and leans
    // and twists; their overlap hides the waist joint.
    scene.ellipsoid(torso, body.whole({0, 0, kPelvisZ + 0.3f}), body.fall, {3.6f, 2.7f, 2.6f},
                    [=](const Surface& s) {
                      bool skirt = robe || s.u.z > -0.2f;
                      return alpha(tone(skirt ? tunic : trousers, s.light), a);
                    });
    scene.ellipsoid(torso, body.top({0, 0.1f, 15.3f}), body.top_axes(), {4.3f, 2.9f, 4.4f},
                    [=](const Surface& s) {
                      if (s.u.z < -0.5f && s.u.z > -0.78f) {
                        // the belt, with its buckle at the front
                        if (s.u.y > 0.8f && std::fabs(s.u.x) < 0.25f) return alpha(tone(trim, s.light, 0.2f), a);
                        return alpha(tone(belt, s.light), a);
                      }
                      if (s.u.z > 0.72f && s.u.y > 0.3f && std::fabs(s.u.x) < 0.5f) return alpha(tone(trim, s.light, 0.1f), a);
                      return alpha(tone(tunic, s.light), a);
                    });
  }

  // --- head
  const int head = scene.part(style);
  const Vec3 head_centre = body.top({0, 0.3f, kHeadZ});
  // Takes back 30% of the lean so that the face looks further ahead: at a lean of 10° the head
  // tilts by 7°.
  const Mat3 head_axes = body.top_axes() * pitch(pose.lean * 0.3f);
  {
    const Ramp skin = look.skin, hair = look.hair;
    const bool beard = look.beard, ghost = look.ghost;
    const Ramp ghost_ramp = look.tunic;
    scene.ellipsoid(head, head_centre, head_axes, {5.0f, 4.6f, 4.8f}, [=](const Surface& s) {
      const Vec3 u = s.u;
      // Hair covers the crown, the back and the upper sides; what remains at the front is the
      // face.
      const bool hair_here = u.z > 0.42f || (u.y < 0.05f && u.z > -0.65f) || (std::fabs(u.x) > 0.78f && u.z > -0.05f) ||
                             (u.y < -0.45f);
      // Returns before the beard test, so a ghost shows no beard even if the look has one.
      if (ghost) {  // the same hair and face, in pale tones
        if (hair_here) return alpha(s.light > 0.5f ? ghost_ramp.mid : ghost_ramp.dark, a);
        return alpha(s.light > -0.2f ? ghost_ramp.light : ghost_ramp.mid, a);
      }
      const bool beard_here = beard && u.y > 0.1f && u.z < -0.3f;
      if (hair_here || beard_here) return alpha(tone(hair, s.light, 0.35f), a);
      return alpha(tone(skin, s.light, 0.5f, -0.35f), a);
    });
    if (look.helmet) {
      const int helmet = scene.part(style);
      const Ramp iron = palette::kIron;
      scene.ellipsoid(helmet, head_centre + head_axes * Vec3{0, -0.3f, 1.0f}, head_axes, {5.3f, 5.0f, 4.4f},
                      [=](const Surface& s) {
                        // Cuts the helmet off below the brow except at the back, where it reaches
                        // further down over the neck. That flap lies below the next limit too, so
                        // it gets the rim's dark tone.
                        if (s.u.z < 0.05f && !(s.u.y < -0.2f && s.u.z > -0.5f)) return palette::kClear;
                        if (s.u.z < 0.22f) return alpha(iron.dark, a);  // the rim
                        return alpha(tone(iron, s.light, 0.62f, -0.05f), a);
                      });
      // the nose guard
      scene.line(helmet, head_centre + head_axes * Vec3{0, 5.0f, 1.5f}, head_centre + head_axes * Vec3{0, 5.1f, -0.6f},
                 [](float) { return palette::kIron.mid; });
    }
  }

  // --- arms and hands
  const Vec3 shoulder_l{-kShoulderX, 0, kShoulderZ}, shoulder_r{kShoulderX, 0, kShoulderZ};
  Vec3 hand_l, hand_r, elbow_l, elbow_r;
  {
    elbow_l = shoulder_l + swing(pose.arm_l, pose.spread_l, side_l) * kUpperArm;
    // The elbow angle is added, not subtracted as at the knee, so the forearm bends forwards.
    hand_l = elbow_l + swing(pose.arm_l + pose.elbow_l, pose.spread_l * 0.6f, side_l) * kForearm;
    // A placed hand ignores the right arm's angles. The elbow is the midpoint between shoulder and
    // hand, pushed to the right, back and down, so the segment lengths are not kept. For a hand at
    // (5, −1.5, 22) the elbow lands at (6.15, −1.35, 19.5).
    if (pose.hand_set) {
      hand_r = pose.hand;
      Vec3 mid = lerp(shoulder_r, hand_r, 0.5f);
      elbow_r = mid + Vec3{1.4f, -0.6f, -0.8f};
    } else {
      elbow_r = shoulder_r + swing(pose.arm_r, pose.spread_r, side_r) * kUpperArm;
      hand_r = elbow_r + swing(pose.arm_r + pose.elbow_r, pose.spread_r * 0.6f, side_r) * kForearm;
    }
  }
  // A ghost has no skin tone of its own; its hands take the tunic's ramp, as its face does.
  const Ramp sleeves = look.sleeves, skin = look.ghost ? look.tunic : look.skin;
  for (int arm = 0; arm < 2; ++arm) {
    const int part = scene.part(style);
    const Vec3 s = arm == 0 ? shoulder_l : shoulder_r, e = arm == 0 ? elbow_l : elbow_r, h = arm == 0 ? hand_l : hand_r;
    scene.capsule(part, body.top(s), body.top(e), 1.7f, 1.5f, paint_ramp(sleeves));
    scene.capsule(part, body.top(e), body.top(h), 1.5f, 1.35f, paint_ramp(sleeves));
    scene.ellipsoid(part, body.top(h), body.top_axes(), {1.45f, 1.45f, 1.45f}, paint_ramp(skin));
    if (look.pauldrons) {
      const int pad = scene.part(style);
      scene.ellipsoid(pad, body.top(s + Vec3{0, 0, 0.6f}), body.top_axes(), {2.3f, 2.3f, 1.7f},
                      paint_ramp(palette::kSteel));
    }
  }

  // --- the cape hangs from the shoulders and trails behind
  if (look.has_cape) {
    const int cape = scene.part(style);
    const float back = pose.cape_back, wave = pose.cape_wave;
    // Three rows from the shoulders to the hem, four points each. The first row uses top() and
    // follows the shoulders; the others use whole(), so the cloth below doesn't turn with the
    // chest.
    std::vector<std::vector<Vec3>> grid(3);
    const float xs0[4] = {-3.7f, -1.2f, 1.2f, 3.7f}, xs1[4] = {-4.6f, -1.6f, 1.6f, 4.6f}, xs2[4] = {-5.4f, -1.9f, 1.9f, 5.4f};
    for (int c = 0; c < 4; ++c) {
      // Neighbouring columns move in opposite directions, which gives the cloth its folds.
      const float fold = (c % 2 == 0 ? 1.0f : -1.0f);
      grid[0].push_back(body.top({xs0[c], -2.5f, kShoulderZ + 0.9f}));
      grid[1].push_back(body.whole({xs1[c], -3.3f - back * 0.45f + fold * 0.3f, 12.2f + back * 0.15f}));
      // Trailing further back also lifts the hem: cape_back 6.5 raises it from 5.2 to about 8.1.
      grid[2].push_back(body.whole({xs2[c] + wave * 0.4f, -3.6f - back + fold * (0.5f + wave * 0.4f), 5.2f + back * 0.45f}));
    }
    const Ramp colour = look.cape;
    scene.sheet(cape, grid, [colour, a](const Surface& s) {
      // The outside is lit from the top left and darkens towards the hem; the inside is in shade.
      if (!s.back) return alpha(s.light > 0.3f ? colour.mid : colour.dark, a);
      // The hem test comes before the highlight, so the lowest strip stays dark even in full
      // light.
      if (s.light < -0.1f || s.u.y > 0.86f) return alpha(colour.dark, a);
      if (s.light > 0.72f && s.u.y < 0.55f) return alpha(colour.light, a);
      return alpha(colour.mid, a);
    });
  }

  // --- what the right hand holds
  const Vec3 grip = body.top(hand_r);
  if (look.held == Held::Sword) {
    const int sword = scene.part(style);
    Vec3 dir = pose.hand_set ? pose.held_dir : Vec3{0.25f, 0.55f, -0.8f};
    Vec3 hand = grip;
    Vec3 d = (body.top_axes() * dir).normalized();
    // These values are set in the picture's ground space and skip Body, so the sword lies flat
    // however the body has turned.
    if (pose.held_dropped) {  // lying on the ground beside the body
      hand = Vec3{7.5f, 4.0f, 0.6f};
      d = Vec3{0.3f, -1.0f, 0}.normalized();
    }
    Vec3 up{0, 0, 1};
    Vec3 perp = d.cross(up);
    // A blade within about 11° of vertical has almost no cross product with `up`, and normalising
    // it would give an unsteady direction; the x axis is used instead.
    if (perp.length() < 0.2f) perp = Vec3{1, 0, 0};
    perp = perp.normalized();
    const Ramp steel = palette::kSteel, gold = palette::kGold, leather = palette::kLeather;
    // The blade runs from 1.6 to 11.5 units beyond the hand. draw_swing_trail samples distances
    // that match this reach, so adjust both together.
    const Vec3 base = hand + d * 1.6f, tip = hand + d * 11.5f;
    scene.line(sword, base + perp * 0.45f, tip + perp * 0.45f, [steel](float t) { return t > 0.9f ? steel.light : steel.light; });
    // This edge closes in from 0.45 to 0.1, which narrows the blade towards its tip.
    scene.line(sword, base - perp * 0.45f, tip - perp * 0.1f, [steel](float t) { return t > 0.9f ? steel.light : steel.mid; });
    scene.line(sword, hand + d * 1.3f + perp * 2.2f, hand + d * 1.3f - perp * 2.2f, [gold](float) { return gold.mid; });
    scene.line(sword, hand - d * 1.6f, hand + d * 0.8f, [leather](float) { return leather.mid; });
  } else if (look.held == Held::Staff || look.held == Held::Spear) {
    // Upright beside the body, or along the pose's direction when the hand is placed (a thrust).
    const int shaft = scene.part(style);
    const Ramp wood = palette::kWood;
    const Vec3 along = pose.hand_set ? (body.top_axes() * pose.held_dir).normalized() : body.top_axes() * Vec3{0, 0.01f, 1};
    const Vec3 side = body.top_axes() * Vec3{1, 0, 0};
    // The grip sits 11.5 above the lower end, so a staff rises 24.5 beyond the hand and a spear
    // 26.5.
    const Vec3 bottom = grip - along * 11.5f;
    const float length = look.held == Held::Staff ? 36.0f : 38.0f;
    const Vec3 top = bottom + along * length;
    scene.line(shaft, bottom, top, [wood](float t) { return t < 0.5f ? wood.mid : wood.light; });
    scene.line(shaft, bottom + side * 0.5f, top + side * 0.5f, [wood](float) { return wood.dark; });
    if (look.held == Held::Staff) {
      const int orb = scene.part(style);
      scene.ellipsoid(orb, top + along * 1.6f, body.top_axes(), {2.0f, 2.0f, 2.0f},
                      [](const Surface& s) { return tone(palette::kAmber, s.light, 0.2f, -0.4f); });
    } else {
      const int blade = scene.part(style);
      const Ramp steel = palette::kSteel;
      for (int i = 0; i < 4; ++i) {
        // Four crossbars one unit apart form the point, with half widths 1.4, 0.95, 0.5 and 0.05.
        float w = 1.4f - static_cast<float>(i) * 0.45f;
        const Vec3 at = top + along * static_cast<float>(i);
        scene.line(blade, at - side * w, at + side * w, [steel, i](float t) { return t < 0.5f || i == 3 ? steel.light : steel.mid; });
      }
    }
  }

  // --- eyes
  if (!pose.eyes_closed) {
    const Rgba eye = look.ghost ? Rgba{0x2a, 0x34, 0x5a, 235} : palette::kEye;
    for (float side : {-1.0f, 1.0f}) {
      // Each eye is two dots, one unit apart in height, fixed in the head's axes so that they
      // follow its tilt.
      for (float dz : {0.2f, -0.8f}) {
        scene.decal(head, head_centre + head_axes * Vec3{side * 1.9f, 4.3f, dz - 0.2f}, eye);
      }
    }
  }

  // --- the shadow under the feet, following the body as it falls
  Shadow shadow;
  {
    const float lying = pose.fall;
    // The shadow stretches along the fall from 4 to 15 as the body goes down. It stays centred on
    // the origin because Body's shift brings the lying body's middle there.
    const float along = 4.0f + 11.0f * lying, across = 5.0f;
    const Vec3 side{-fall_dir.y, fall_dir.x, 0};
    float max_x = 0, max_y = 0;
    const Vec3 mid{};
    for (int i = 0; i < 16; ++i) {
      const double t = 22.5 * i;
      Vec3 p = fall_dir * (along * static_cast<float>(cos_deg(t))) + side * (across * static_cast<float>(sin_deg(t)));
      // Sixteen points of the ground ellipse are projected, and the widest reach on each screen
      // axis becomes the radius, so the shadow fits whatever way the figure faces.
      max_x = std::max(max_x, std::fabs(scene.pixel_x(p + mid) - scene.pixel_x(mid)));
      max_y = std::max(max_y, std::fabs(scene.pixel_y(p + mid) - scene.pixel_y(mid)));
    }
    shadow.radius_x = max_x + 0.5f;
    shadow.radius_y = max_y + 0.5f;
    if (look.ghost) {
      shadow.radius_x *= 0.7f;
      shadow.radius_y *= 0.7f;
    }
    shadow.centre = mid;
  }
  return scene.finish(shadow);
}

// Both poses need hand and held_dir filled in, as sword_pose does. The scene here serves only to
// project points to pixels; nothing is added to it.
void draw_swing_trail(Image& frame, const Pose& from, const Pose& to, double degrees, int size,
                      float feet_below_centre, Rgba colour) {
  const float centre = static_cast<float>(size) / 2.0f;
  Scene scene(size, size, centre, centre + feet_below_centre, degrees);
  Body body;
  body.waist = {0, 0, kPelvisZ};
  Image trail(size, size);
  for (int i = 0; i <= 24; ++i) {
    const float t = static_cast<float>(i) / 24.0f;
    const Mat3 upper_from = yaw(from.twist) * pitch(-from.lean), upper_to = yaw(to.twist) * pitch(-to.lean);
    // Both hands are twisted and leaned first and then joined by a straight path, sampled at 25
    // points.
    const Vec3 hand = lerp(body.waist + upper_from * (from.hand - body.waist), body.waist + upper_to * (to.hand - body.waist), t);
    // A mix of two unit vectors is shorter than one, so without normalising the trail would shrink
    // inwards halfway.
    const Vec3 dir = lerp(upper_from * from.held_dir, upper_to * to.held_dir, t).normalized();
    // Covers the outer half of the blade and a little past its tip, leaving the hand clear.
    for (float r = 6.0f; r <= 12.5f; r += 0.5f) {
      const Vec3 p = hand + dir * r + Vec3{0, 0, to.bob};
      const int x = static_cast<int>(std::floor(scene.pixel_x(p))), y = static_cast<int>(std::floor(scene.pixel_y(p)));
      Rgba c = colour;
      c.a = static_cast<int>(static_cast<float>(colour.a) * (0.35f + 0.65f * t));
      // Samples overlap heavily, so the strongest alpha is kept instead of blending. The trail
      // rises from 35% of the colour's alpha at the old pose to all of it at the new one.
      if (trail.get(x, y).a < c.a) trail.set(x, y, c);
    }
  }
  image::overlay(frame, trail, 0, 0);
}

}  // namespace tools::sprites
