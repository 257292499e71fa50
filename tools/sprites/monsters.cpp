// The monsters: the slime, a low green blob that hops; the dire wolf, a long grey quadruped; and
// the sunstone guardian, a bulky sandstone golem with the sunstone glowing amber in its chest.
// The monster renderer draws all three at 2.2 world units a pixel, so their sizes in pixels follow
// their colliders: slime 32 × 44 units (15 × 20 px), wolf 36 × 64 (16 × 29), guardian 56 × 96 (25 × 44).

#include <algorithm>
#include <cmath>

#include "tools/sprites/scene.hpp"
#include "tools/sprites/sprites.hpp"

namespace tools::sprites {

namespace {

// Builds each monster frame from a state, a direction and a frame number. A pose function turns
// state and frame into angles and offsets, and the matching draw function places ellipsoids and
// capsules in a Scene with them, then finishes it with a shadow. Body coordinates have x to the
// creature's right, y forward and z up from the ground. States 0, 1 and 2 are idling, moving and
// attacking, and any other value is the faint. monsters() binds the draw functions to their
// folders and frame counts.
float sinf_deg(double d) { return static_cast<float>(sin_deg(d)); }
float cosf_deg(double d) { return static_cast<float>(cos_deg(d)); }

// The opacity is stored without clamping, so callers have to keep it within 0 to 255.
Rgba with_alpha(Rgba c, int a) {
  c.a = a;
  return c;
}

// A soft round glow blended over a frame (the sunstone's light).
void glow(Image& frame, float cx, float cy, float radius, Rgba colour) {
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      // Distances are measured from pixel centres, hence the half. The opacity falls with the
      // square of the remaining distance: halfway out a colour of opacity 110 adds 27. The radius
      // must be above zero.
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float d = std::sqrt(dx * dx + dy * dy) / radius;
      if (d >= 1.0f) continue;
      Rgba c = colour;
      c.a = static_cast<int>(static_cast<float>(colour.a) * (1.0f - d) * (1.0f - d));
      frame.blend(x, y, c);
    }
  }
}

// The direction a body falls to when it faints: sideways on the screen, as people do.
Vec3 fall_direction(double degrees) {
  // Returns the direction in body coordinates. A body facing left or right across the screen falls
  // on its back, {0, -1, 0}; one facing straight up or down the screen falls to its own right, {1,
  // 0, 0}. The 0.01 margin keeps a cosine that is merely rounded away from zero from picking a
  // side.
  const float fx = cosf_deg(degrees), fy = sinf_deg(degrees);
  const Vec3 right{fy, -fx, 0}, forward{fx, fy, 0};
  const Vec3 world{fx > 0.01f ? -1.0f : fx < -0.01f ? 1.0f : right.x, 0, 0};
  return {world.dot(right), world.dot(forward), 0};
}

// ------------------------------------------------------------------------------------------ slime

struct SlimePose {
  // Multiplies the height; draw_slime() works out the width from it, so a pose gives no width of
  // its own.
  float stretch = 1;    // <1 squashed, >1 stretched up
  float lift = 0;       // off the ground
  float forward = 0;    // pushed forward (lunges)
  bool mouth = false;
  bool eyes_closed = false;
};

// Fields that an entry leaves out keep their defaults. The frame indexes the tables unchecked, so
// it has to stay below 4 for idling and below 6 for the rest.
SlimePose slime_pose(int state, int frame) {
  switch (state) {
    case 0: {
      static const float kStretch[4] = {1.0f, 0.93f, 0.86f, 0.93f};
      return {kStretch[frame]};
    }
    case 1: {
      // A crouch, the take-off, the top of the hop at 4.5, the way down, a squashed landing and
      // the recovery. The first and last entries stay on the ground, so the loop joins up.
      static const SlimePose kHop[6] = {{0.78f}, {1.28f, 1.5f, 0.5f}, {1.12f, 4.5f, 1.0f}, {1.0f, 3.5f, 1.0f},
                                        {0.74f, 0, 0.5f}, {0.9f}};
      return kHop[frame];
    }
    case 2: {
      // It draws back by 1.5, then lunges up to 6 forward with its mouth open in frames 1 and 2.
      // The last frame is the resting shape, so idling can follow without a jump.
      static const SlimePose kBite[6] = {{0.72f, 0, -1.5f}, {1.3f, 1.0f, 3.0f, true}, {1.1f, 1.5f, 6.0f, true},
                                         {0.95f, 0.5f, 4.0f}, {0.85f, 0, 1.5f}, {1.0f}};
      return kBite[frame];
    }
    default: {
      // It swells for one frame before it collapses to less than a third of its height; the eyes
      // close from frame 2.
      static const float kFlat[6] = {1.15f, 0.8f, 0.55f, 0.38f, 0.32f, 0.3f};
      return {kFlat[frame], 0, 0, false, frame >= 2};
    }
  }
}

Image draw_slime(int state, int direction, int frame) {
  constexpr int kSize = 40;
  constexpr float kFeetBelow = 10.0f;  // the collider is 44 units (20 px) tall
  const SlimePose p = slime_pose(state, frame);
  const double degrees = kDirections[direction].degrees;
  Scene scene(kSize, kSize, kSize / 2.0f, kSize / 2.0f + kFeetBelow, degrees);
  const int body = scene.part();
  // Squashed it spreads, stretched it narrows; flattened dead it spreads only so far.
  const float rz = 6.2f * p.stretch;
  // Down to 0.7 the width follows one over the square root of the stretch, which keeps the volume
  // constant: 1.28 gives 7.2. Below that a gentler line takes over, and at 0.3 it gives 11.5 where
  // the root would give 15. The two meet at about 9.8, so no jump shows.
  const float rxy = p.stretch >= 0.7f ? 8.2f / std::sqrt(p.stretch) : 8.2f * (1.2f + (0.7f - p.stretch) * 0.5f);
  // The centre's height follows the vertical radius, so the base stays at ground level however far
  // the body is squashed.
  const Vec3 centre{0, p.forward, p.lift + rz * 0.88f};
  const Ramp green = palette::kSlime;
  // Among the poses only the faint goes below 0.6, from its third frame on.
  const float dull = p.stretch < 0.6f ? 0.45f : 0.0f;  // a spent slime loses its shine
  scene.ellipsoid(body, centre, {}, {rxy, rxy * 0.95f, rz}, [green, dull](const Surface& s) {
    if (s.local.z < -0.2f) return palette::kClear;  // flat where it sits on the ground
    if (s.light > 0.93f && dull == 0.0f) return palette::kLightCyan;  // the wet shine
    return tone(green, s.light - dull, 0.55f, -0.2f);
  });
  // Big dark eyes on its front with a glint, a mouth when it bites.
  const float eye_z = centre.z + rz * 0.2f, eye_y = centre.y + rxy * 0.9f;
  for (float side : {-1.0f, 1.0f}) {
    const Vec3 eye{side * 2.7f, eye_y, eye_z};
    if (p.eyes_closed) {
      // A closed eye is one row of three dots; an open one is two columns of three with one of the
      // six dots white.
      for (float dx : {-0.9f, 0.0f, 0.9f}) scene.decal(body, eye + Vec3{dx, 0, 0}, palette::kEye, 3.0f);
      continue;
    }
    for (float dx : {-0.45f, 0.45f}) {
      for (float dz : {-0.9f, 0.0f, 0.9f}) {
        const bool glint = dx < 0 && dz > 0.5f;
        scene.decal(body, eye + Vec3{dx, 0, dz}, glint ? palette::kWhite : palette::kEye, 3.0f);
      }
    }
  }
  if (p.mouth) {
    for (float x : {-1.0f, 0.0f, 1.0f}) scene.decal(body, {x, eye_y - 0.4f, eye_z - 2.6f}, palette::kEye, 3.0f);
  }
  Shadow shadow;
  // The shadow follows the lunge but not the lift, so it stays on the ground. It shrinks by 0.3
  // for each unit of height, 1.35 at the top of the hop.
  shadow.centre = {0, p.forward, 0};
  shadow.radius_x = rxy + 1.0f - p.lift * 0.3f;
  shadow.radius_y = (rxy + 1.0f - p.lift * 0.3f) * 0.45f;
  return scene.finish(shadow);
}

// ------------------------------------------------------------------------------------------- wolf

struct WolfPose {
  // The defaults are a wolf standing still; wolf_pose() fills in what a state changes.
  float front_l = 0, front_r = 0, hind_l = 0, hind_r = 0;  // legs swung forward (degrees)
  float lift_fl = 0, lift_fr = 0, lift_hl = 0, lift_hr = 0;  // paws off the ground
  float bob = 0;
  float head_down = 0;  // degrees
  float reach = 0;      // the head pushed forward
  float jaw = 0;        // degrees open
  float tail = 0;       // wag to the side
  float tail_up = 0;
  float lunge = 0;      // the whole body forward
  float fall = 0;
  bool eyes_closed = false;
};

WolfPose wolf_pose(int state, int frame) {
  WolfPose p;
  if (state == 0) {
    const double phase = 90.0 * frame;
    // The cosine term runs 0, 1, 2, 1 over the four frames, so the body sinks to -0.8 and the head
    // dips to 8 degrees in frame 2, then both come back.
    p.bob = -0.4f * (1.0f - cosf_deg(phase));
    p.tail = 2.0f * sinf_deg(phase);
    p.head_down = 4.0f * (1.0f - cosf_deg(phase));
    p.front_l = p.front_r = 3.0f;
  } else if (state == 1) {
    // A trot: the diagonal pairs move together.
    const double phase = 60.0 * frame;
    // The swing follows the sine and the lift the cosine, so a paw is in the air just while its
    // leg moves forward. In frame 1 the front left leg is at 26 degrees with its paw 1.1 up; in
    // frame 2 it is at the same angle but planted, about to push back.
    const float s = sinf_deg(phase), c = cosf_deg(phase);
    p.front_l = p.hind_r = 30.0f * s;
    p.front_r = p.hind_l = -30.0f * s;
    p.lift_fl = p.lift_hr = 2.2f * std::max(0.0f, c);
    p.lift_fr = p.lift_hl = 2.2f * std::max(0.0f, -c);
    p.bob = 0.8f * std::fabs(s) - 0.4f;
    p.head_down = -3.0f * s;
    p.tail = 1.5f * s;
    p.tail_up = 2.0f;
  } else if (state == 2) {
    // The jaws are widest in frame 2 and snap shut in frame 3, as the lunge reaches its furthest
    // point.
    static const float kLunge[6] = {-1.5f, 1.5f, 4.0f, 4.5f, 2.5f, 0.5f};
    static const float kJaw[6] = {10, 40, 45, 5, 0, 0};
    static const float kHead[6] = {-12, 8, 16, 12, 4, 0};
    p.lunge = kLunge[frame];
    p.jaw = kJaw[frame];
    p.head_down = kHead[frame];
    // The clamp keeps the wind-up, where the lunge is negative, from pulling the head back into
    // the chest.
    p.reach = std::max(0.0f, kLunge[frame]) * 0.4f;
    p.front_l = p.front_r = 10.0f + 6.0f * kLunge[frame];
    p.hind_l = p.hind_r = -8.0f - 3.0f * kLunge[frame];
    p.tail_up = 3.0f;
  } else {
    // A share of the full roll onto the flank. It starts slowly and speeds up; frame 3 adds a
    // small bounce where the body hits the ground.
    static const float kFall[6] = {0.08f, 0.25f, 0.55f, 0.9f, 1.0f, 1.0f};
    p.fall = kFall[frame];
    p.front_l = p.front_r = 20.0f * kFall[frame];
    p.hind_l = p.hind_r = -20.0f * kFall[frame];
    p.head_down = -10.0f * kFall[frame];
    p.eyes_closed = frame >= 3;
    if (frame == 3) p.bob = 0.8f;
  }
  return p;
}

Image draw_wolf(int state, int direction, int frame) {
  constexpr int kSize = 48;
  constexpr float kFeetBelow = 14.5f;  // the collider is 64 units (29 px) tall
  const WolfPose p = wolf_pose(state, frame);
  const double degrees = kDirections[direction].degrees;
  Scene scene(kSize, kSize, kSize / 2.0f, kSize / 2.0f + kFeetBelow, degrees);
  // It rolls onto its right flank.
  const Mat3 fall = tip({1, 0, 0}, 90.0 * p.fall);
  // Points are turned about the ground below the body and then moved. Rolled by 90 degrees the
  // spine would lie at ground level, so the body is raised by 4.5, close to the barrel's half
  // width of 4.6.
  const Vec3 shift = Vec3{0, p.lunge, p.bob + 4.5f * p.fall};
  auto at = [&](Vec3 v) { return fall * v + shift; };
  const Ramp fur = palette::kWolf, belly = palette::kWolfBelly;
  auto coat = [fur, belly](const Surface& s) {
    // grey above, pale underneath, lit from the top left
    if (s.u.z < -0.45f) return tone(belly, s.light);
    return tone(fur, s.light, 0.45f, -0.1f);
  };
  // legs: hip or shoulder → knee → paw
  struct Leg {
    float x, y, swing, lift;
    bool hind;
  };
  const Leg legs[4] = {{-3.0f, 5.2f, p.front_l, p.lift_fl, false},
                       {3.0f, 5.2f, p.front_r, p.lift_fr, false},
                       {-3.0f, -6.4f, p.hind_l, p.lift_hl, true},
                       {3.0f, -6.4f, p.hind_r, p.lift_hr, true}};
  for (const Leg& l : legs) {
    const int part = scene.part();
    const Vec3 top{l.x, l.y, 8.0f};
    const Mat3 swing = pitch(l.swing);
    // The hind knee sits behind the hip and the front one slightly ahead, which gives the hind
    // legs their backward bend. The lift is added after the swing, so the paw rises straight up at
    // any leg angle. Standing, the paw's underside comes to 0.8 + 0.1 - 0.9 = 0, right on the
    // ground.
    const Vec3 knee = top + swing * Vec3{0, l.hind ? -1.6f : 0.6f, -4.2f};
    const Vec3 paw = top + swing * Vec3{0, l.hind ? 0.4f : 0.8f, -7.2f} + Vec3{0, 0, l.lift};
    scene.capsule(part, at(top), at(knee), 1.9f, 1.4f, coat);
    scene.capsule(part, at(knee), at(paw), 1.3f, 1.1f, coat);
    scene.ellipsoid(part, at(paw + Vec3{0, 0.5f, 0.1f}), fall, {1.3f, 1.7f, 0.9f}, [belly](const Surface& s) {
      return tone(belly, s.light - 0.3f);
    });
  }
  // body: chest, barrel, haunches
  const int body = scene.part();
  // The three ellipsoids overlap lengthwise, from y = 10 at the chest to -10.4 at the haunches, so
  // no gap opens between them.
  scene.ellipsoid(body, at({0, 5.2f, 10.2f}), fall, {5.3f, 4.8f, 4.8f}, coat);
  scene.ellipsoid(body, at({0, -0.5f, 9.8f}), fall, {4.6f, 7.2f, 4.0f}, coat);
  scene.ellipsoid(body, at({0, -6.2f, 9.8f}), fall, {4.5f, 4.2f, 4.0f}, coat);
  // tail
  const int tail = scene.part();
  // The root stays fixed while the middle takes half the wag and the tip all of it, which bends
  // the tail instead of swinging it stiffly.
  const Vec3 t0{0, -9.5f, 10.8f}, t1{p.tail * 0.5f, -13.0f, 11.8f + p.tail_up}, t2{p.tail, -16.0f, 10.0f + p.tail_up * 1.5f};
  scene.capsule(tail, at(t0), at(t1), 1.5f, 2.2f, coat);
  scene.capsule(tail, at(t1), at(t2), 2.2f, 0.9f, [fur](const Surface& s) { return tone(fur, s.light - 0.2f); });
  // neck and head
  const int head = scene.part();
  // A positive pitch swings a hanging leg forward and would raise something that points forward,
  // so lowering the head takes the negative angle.
  const Mat3 tilt = pitch(-p.head_down);
  const Vec3 neck_base{0, 7.5f, 11.5f};
  // Tilts a head point about the base of the neck and then pushes it forward. The neck's lower end
  // is placed with at() instead, so it stays in the chest and the neck stretches with the reach.
  auto head_at = [&](Vec3 v) { return at(neck_base + Vec3{0, p.reach, 0} + tilt * (v - neck_base)); };
  scene.capsule(head, at(neck_base), head_at({0, 10.2f, 14.4f}), 3.1f, 2.7f, coat);
  const Mat3 head_axes = fall * tilt;
  scene.ellipsoid(head, head_at({0, 11.4f, 15.0f}), head_axes, {3.8f, 3.6f, 3.1f}, coat);
  scene.capsule(head, head_at({0, 13.2f, 14.5f}), head_at({0, 16.8f, 13.9f}), 1.9f, 1.3f, coat);
  // The jaw turns about its hinge in the head's own coordinates before the head's tilt is applied,
  // so it opens the same way however the head is held. At 45 degrees its tip drops from 0.4 to
  // about 3 below the hinge.
  const Mat3 jaw = pitch(-p.jaw);
  const Vec3 hinge{0, 12.6f, 13.4f};
  scene.capsule(head, head_at(hinge), head_at(hinge + jaw * Vec3{0, 3.8f, -0.4f}), 1.3f, 0.9f,
                [belly](const Surface& s) { return tone(belly, s.light - 0.2f); });
  // Of the jaw angles in the attack, 40 and 45 pass this test, so the teeth show in frames 1 and
  // 2.
  if (p.jaw > 20) {  // the open mouth and its teeth
    const Vec3 mouth = hinge + jaw * Vec3{0, 2.4f, 0.5f};
    scene.decal(head, head_at(mouth), palette::kWhite, 3.0f);
  }
  for (float x : {-2.1f, 2.1f}) {  // pointed ears
    const int ear = scene.part();
    scene.capsule(ear, head_at({x, 10.4f, 16.8f}), head_at({x * 1.15f, 9.8f, 20.4f}), 1.2f, 0.35f,
                  [fur](const Surface& s) { return tone(fur, s.light - 0.15f); });
  }
  scene.decal(head, head_at({0, 17.3f, 14.2f}), palette::kEye, 2.0f);  // nose
  for (float x : {-1.7f, 1.7f}) {
    const Vec3 eye = head_at({x, 13.7f, 15.9f});
    scene.decal(head, eye, p.eyes_closed ? palette::kOutline : palette::kWolfEye, 2.0f);
  }
  Shadow shadow;
  shadow.centre = {0, 0, 0};
  {
    // along the body (or across the lying body)
    float max_x = 0, max_y = 0;
    // Sixteen points around an ellipse on the ground, 5 to each side and 11 to front and back, are
    // turned with the body, flattened and projected. Their largest distances give the shadow's
    // size, so it is long or short according to the facing.
    for (int i = 0; i < 16; ++i) {
      const double t = 22.5 * i;
      const Vec3 q = fall * Vec3{5.0f * cosf_deg(t), 11.0f * sinf_deg(t), 0};
      Vec3 flat{q.x, q.y, 0};
      max_x = std::max(max_x, std::fabs(scene.pixel_x(flat) - scene.pixel_x({})));
      max_y = std::max(max_y, std::fabs(scene.pixel_y(flat) - scene.pixel_y({})));
    }
    shadow.radius_x = max_x;
    // Lying down, the ellipse's width turns upright and is dropped, which can leave a flat line;
    // this minimum keeps the shadow visible.
    shadow.radius_y = std::max(max_y, 2.5f);
  }
  return scene.finish(shadow);
}

// --------------------------------------------------------------------------------------- guardian

struct GolemPose {
  float bob = 0;
  float sway = 0;           // the upper body rolls side to side (degrees)
  float step_l = 0, step_r = 0;  // legs swung forward (degrees)
  float lift_l = 0, lift_r = 0;
  float arm_l = 0, arm_r = 0;    // arms swung forward (degrees)
  // raise and slam are blend weights that draw_guardian() applies in that order over the hanging
  // arms.
  float raise = 0;          // both arms raised over the head, 0…1
  float slam = 0;           // the raised fists brought down in front, 0…1
  float lean = 0;
  float fall = 0;
  float glow = 1;           // the sunstone's brightness
};

GolemPose golem_pose(int state, int frame) {
  GolemPose p;
  if (state == 0) {
    const double phase = 90.0 * frame;
    p.bob = -0.6f * (1.0f - cosf_deg(phase));
    // The light beats 1, 0.75, 0.5, 0.75 and is weakest when the body is at its lowest.
    p.glow = 0.75f + 0.25f * cosf_deg(phase);
    p.arm_l = p.arm_r = 3.0f;
  } else if (state == 1) {
    const double phase = 60.0 * frame;
    const float s = sinf_deg(phase), c = cosf_deg(phase);
    p.step_l = 18.0f * s;
    p.step_r = -18.0f * s;
    p.lift_l = 2.5f * std::max(0.0f, c);
    p.lift_r = 2.5f * std::max(0.0f, -c);
    p.sway = 5.0f * s;
    // The arms swing against the legs on the same side, as a walker's do for balance.
    p.arm_l = -16.0f * s;
    p.arm_r = 16.0f * s;
    p.bob = -0.8f * std::fabs(c);
    p.glow = 0.85f;
  } else if (state == 2) {
    // The slam is blended in last, so at 1 it overrides whatever is left of the raise, such as the
    // 0.3 in frame 3.
    static const float kRaise[6] = {0.45f, 1.0f, 1.0f, 0.3f, 0.1f, 0.0f};
    static const float kSlam[6] = {0.0f, 0.0f, 0.2f, 1.0f, 1.0f, 0.4f};
    static const float kLean[6] = {-6, -10, -6, 14, 16, 6};
    p.raise = kRaise[frame];
    p.slam = kSlam[frame];
    p.lean = kLean[frame];
    p.glow = frame == 3 || frame == 4 ? 1.25f : 1.0f;
    p.step_l = frame >= 3 ? 14.0f : 0.0f;
  } else {
    static const float kFall[6] = {0.06f, 0.18f, 0.45f, 0.85f, 1.0f, 1.0f};
    p.fall = kFall[frame];
    // Fades from 1 to 0.15. Frames 4 and 5, at 0.32 and 0.15, are below the 0.4 at which
    // draw_guardian() draws the stone and the eyes as gone out.
    p.glow = 1.0f - 0.17f * static_cast<float>(frame);
    p.arm_l = p.arm_r = 30.0f * kFall[frame];
    if (frame == 3) p.bob = 1.2f;
  }
  return p;
}

Image draw_guardian(int state, int direction, int frame) {
  constexpr int kSize = 64;
  constexpr float kFeetBelow = 21.5f;  // the collider is 96 units (44 px) tall
  // The top of the head is at about 36 body units, which this scale turns into some 42 pixels,
  // close to the collider's 44.
  constexpr float kScale = 1.16f;      // body units to pixels
  const GolemPose p = golem_pose(state, frame);
  const double degrees = kDirections[direction].degrees;
  Scene scene(kSize, kSize, kSize / 2.0f, kSize / 2.0f + kFeetBelow, degrees, kScale);
  const Vec3 side = fall_direction(degrees);
  const Mat3 fall = tip(side, 90.0 * p.fall);
  // The body turns about its feet, so as it falls it is slid back by 16, nearly half its height,
  // to lie around its own spot. The 6 raises it by about half its thickness so that it rests on
  // the ground.
  const Vec3 shift = side * (-16.0f * p.fall) + Vec3{0, 0, p.bob + 6.0f * p.fall};
  const Vec3 waist{0, 0, 12.0f};
  // Sway and lean turn about the waist. Whatever should follow them is placed with top() and
  // top_axes; the legs and pelvis use at() and stay put.
  const Mat3 upper = roll(p.sway) * pitch(-p.lean);
  auto at = [&](Vec3 v) { return fall * v + shift; };
  auto top = [&](Vec3 v) { return at(waist + upper * (v - waist)); };
  const Mat3 top_axes = fall * upper;
  const Ramp stone = palette::kGolem, dark = palette::kGolemDark, amber = palette::kAmber;
  // Rough stones of two kinds laid in courses; on the chest the seams between them glow amber.
  auto stones = [stone, dark, amber](const Surface& s, bool seams_glow) {
    const float row_f = s.u.z * 2.4f + 4.0f;
    const int row = static_cast<int>(std::floor(row_f));
    // Every second row is moved by half a stone, so that upright joints do not line up from course
    // to course.
    const float col_f = s.u.x * 2.0f + 4.0f + (row % 2 == 0 ? 0.0f : 0.5f);
    const int col = static_cast<int>(std::floor(col_f));
    const float fr = row_f - std::floor(row_f), fc = col_f - std::floor(col_f);
    const bool seam = fr < 0.1f || fc < 0.07f;
    // In deep shade a seam is skipped and drawn as ordinary stone.
    if (seam && s.light > -0.5f) return seams_glow ? amber.mid : tone(dark, s.light - 0.6f);
    // The shade depends on row and column alone, with no random numbers, so redrawing gives the
    // same wall. Row 4, column 4 gives 896 % 7 = 0, a light stone made slightly darker; column 5
    // gives 4, a dark stone made slightly lighter.
    const uint32_t h = static_cast<uint32_t>(row * 73 + col * 151) % 7u;
    return tone(h < 4 ? stone : dark, s.light + (static_cast<float>(h) - 3.0f) * 0.04f, 0.5f, -0.1f);
  };
  auto blocks = [stones](const Surface& s) { return stones(s, false); };
  // Glowing seams are kept to the front of the chest; its sides and back get plain ones.
  auto chest = [stones](const Surface& s) { return stones(s, s.u.y > 0.2f); };
  // legs
  for (float x : {-5.0f, 5.0f}) {
    const int leg = scene.part();
    const float step = x < 0 ? p.step_l : p.step_r, lift = x < 0 ? p.lift_l : p.lift_r;
    const Vec3 hip{x, 0, 11.0f};
    const Vec3 foot = hip + pitch(step) * Vec3{0, 0, -8.6f} + Vec3{x * 0.1f, 0, lift};
    scene.capsule(leg, at(hip), at(foot), 4.2f, 3.7f, blocks);
    scene.ellipsoid(leg, at(foot + Vec3{0, 1.2f, -0.6f}), fall, {4.0f, 5.0f, 2.6f}, blocks);
  }
  // pelvis and the barrel of a chest
  const int body = scene.part();
  // The pelvis reaches up to 16.5 and the chest down to 12.5, so the joint stays covered when the
  // upper body leans or sways.
  scene.ellipsoid(body, at({0, 0, 12.5f}), fall, {7.0f, 5.0f, 4.0f}, blocks);
  scene.ellipsoid(body, top({0, 0.4f, 21.5f}), top_axes, {11.0f, 7.6f, 9.0f}, chest);
  for (float x : {-1.0f, 1.0f}) {
    const int boulder = scene.part();
    scene.ellipsoid(boulder, top({x * 10.5f, -0.5f, 27.0f}), top_axes, {5.2f, 5.2f, 4.4f}, blocks);
  }
  // the sunstone set in its chest
  const int gem = scene.part();
  const float g = std::clamp(p.glow, 0.0f, 1.3f);
  // The chest's front surface is at about y = 8, so a stone centred at 7.7 with a half depth of
  // 1.4 is sunk in and still stands out by about one unit.
  const Vec3 gem_centre = top({0, 7.7f, 22.5f});
  scene.ellipsoid(gem, gem_centre, top_axes, {2.8f, 1.4f, 3.3f}, [amber, g](const Surface& s) {
    if (g < 0.4f) return tone(palette::kGolemDark, s.light);
    if (s.light > 0.6f) return palette::kWhite;
    return s.light > -0.2f ? amber.light : amber.mid;
  });
  // head, sunk between the shoulders, with amber eyes
  const int head = scene.part();
  const Vec3 head_centre = top({0, 2.6f, 32.2f});
  scene.ellipsoid(head, head_centre, top_axes, {4.6f, 4.3f, 4.0f}, blocks);
  for (float x : {-1.7f, 1.7f}) {
    scene.decal(head, head_centre + top_axes * Vec3{x, 4.0f, 0.2f}, g < 0.4f ? palette::kOutline : amber.light, 2.2f);
  }
  // arms: raised for the slam, swinging when it walks
  for (float x : {-1.0f, 1.0f}) {
    const int arm = scene.part();
    const Vec3 shoulder{x * 12.5f, 0, 26.0f};
    const float swing = x < 0 ? p.arm_l : p.arm_r;
    Vec3 elbow = shoulder + pitch(swing) * Vec3{x * 1.5f, 0.5f, -8.0f};
    // The forearm is pitched 10 degrees further than the upper arm, a slight bend even at rest.
    Vec3 fist = elbow + pitch(swing + 10.0f) * Vec3{0, 1.5f, -8.0f};
    if (p.raise > 0 || p.slam > 0) {
      // The raised fist is given in body coordinates rather than from the shoulder, so both fists
      // meet near the middle, above the head.
      const Vec3 up_elbow = shoulder + Vec3{x * 0.5f, 1.0f, 7.5f}, up_fist = Vec3{x * 3.0f, 2.5f, 40.0f};
      const Vec3 down_elbow = shoulder + Vec3{x * -2.0f, 8.0f, -3.0f}, down_fist = Vec3{x * 3.5f, 15.0f, 6.0f};
      elbow = lerp(lerp(elbow, up_elbow, p.raise), down_elbow, p.slam);
      // In frame 2, with raise 1 and slam 0.2, the fist is at a height of 0.8 × 40 + 0.2 × 6 =
      // 33.2, just starting down.
      fist = lerp(lerp(fist, up_fist, p.raise), down_fist, p.slam);
    }
    scene.capsule(arm, top(shoulder), top(elbow), 3.9f, 3.5f, blocks);
    scene.capsule(arm, top(elbow), top(fist), 3.6f, 4.2f, blocks);
    scene.ellipsoid(arm, top(fist), top_axes, {4.6f, 4.6f, 4.4f}, blocks);
  }
  Shadow shadow;
  shadow.centre = {};
  shadow.radius_x = 14.0f + 6.0f * p.fall;
  shadow.radius_y = 5.0f;
  Image picture = scene.finish(shadow);
  // The sunstone's light, when its face can be seen.
  const Vec3 facing = scene.direction_to_view(top_axes * Vec3{0, 1, 0});
  if (g >= 0.4f && facing.z > -0.2f) {
    // Brightness above 1 widens the halo but no longer makes it denser: 1.25 gives a radius of
    // 10.75 at the same opacity of 110.
    glow(picture, scene.pixel_x(gem_centre), scene.pixel_y(gem_centre), 7.0f + 3.0f * g, with_alpha(amber.light, static_cast<int>(110 * std::min(g, 1.0f))));
  }
  // The slam is also full in frame 4, so the frame test limits the dust to the moment of impact.
  if (p.slam >= 1.0f && frame == 3) {  // dust where the fists strike
    const Vec3 strike = top({0, 15.0f, 0});
    glow(picture, scene.pixel_x(strike), scene.pixel_y({0, 15.0f + p.fall, 0}), 9.0f, with_alpha(palette::kSand, 150));
  }
  return picture;
}

}  // namespace

// The four pairs of each monster stand in state order. Their first numbers are frame counts and
// have to fit the pose tables, which are indexed unchecked, and the steps of 90 and 60 degrees,
// which complete a circle in 4 and 6 frames.
std::vector<Character> monsters() {
  return {{"monsters/slime", {{4, 0.2}, {6, 0.1}, {6, 0.08}, {6, 0.12}}, draw_slime},
          {"monsters/dire_wolf", {{4, 0.2}, {6, 0.08}, {6, 0.07}, {6, 0.12}}, draw_wolf},
          {"monsters/sunstone_guardian", {{4, 0.25}, {6, 0.14}, {6, 0.1}, {6, 0.14}}, draw_guardian}};
}

}  // namespace tools::sprites
