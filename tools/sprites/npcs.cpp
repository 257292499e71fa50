// The people of the maps: Elder Maren in her violet robe with a staff crowned by an amber stone,
// and Watchman Tarl in helmet and mail with his spear. They are drawn at 2.0 world units a pixel
// (players at 2.7), so their bodies have more pixels for the same size in the world.

#include "tools/sprites/humanoid.hpp"
#include "tools/sprites/sprites.hpp"

namespace tools::sprites {

namespace {

constexpr int kFrame = 64;  // 128 world units across at the NPC renderer's scale of 2.0
constexpr StateTiming kTiming[4] = {{4, 0.22}, {6, 0.12}, {6, 0.08}, {6, 0.12}};

// The right hand keeps the staff or spear upright beside the body, walking or standing.
Pose holding(Pose p) {
  p.arm_r = 6.0f;
  p.spread_r = 34.0f;
  p.elbow_r = 55.0f;
  return p;
}

// The elder lifts her staff; the watchman thrusts his spear.
Pose staff_pose(int frame) {
  static const float kLift[6] = {0.0f, 0.35f, 0.8f, 1.0f, 1.0f, 0.4f};
  const float l = kLift[frame];
  Pose p = holding(idle_pose(0));
  p.hand_set = true;
  p.hand = {6.5f, 2.5f + 3.0f * l, 13.0f + 7.0f * l};
  p.held_dir = {0, 0.15f * l, 1};
  p.lean = -4.0f * l;
  p.arm_l = 10.0f + 30.0f * l;
  p.spread_l = 15.0f + 20.0f * l;
  return p;
}

Pose spear_pose(int frame) {
  static const float kReach[6] = {0.0f, -0.3f, 0.5f, 1.0f, 0.8f, 0.2f};
  const float r = kReach[frame];
  Pose p = holding(idle_pose(0));
  p.hand_set = true;
  p.hand = {4.0f, 2.0f + 6.0f * r, 15.0f};
  p.held_dir = Vec3{0, 1.0f, r > 0.2f ? 0.05f : 0.6f}.normalized();
  p.lean = 10.0f * std::max(0.0f, r);
  p.hip_l = 18.0f * std::max(0.0f, r);
  p.knee_l = 12.0f * std::max(0.0f, r);
  p.hip_r = -10.0f * std::max(0.0f, r);
  plant_feet(p);
  return p;
}

Character person(const std::string& folder, const Look& look, float feet_below, Pose (*attack)(int)) {
  return {folder, {kTiming[0], kTiming[1], kTiming[2], kTiming[3]}, [=](int state, int direction, int frame) {
            const Pose pose = state == 0   ? holding(idle_pose(frame))
                              : state == 1 ? holding(walk_pose(frame))
                              : state == 2 ? attack(frame)
                                           : faint_pose(frame);
            return draw_person(look, pose, kDirections[direction].degrees, kFrame, feet_below);
          }};
}

Look elder() {
  Look look;
  look.robe = true;
  look.tunic = look.sleeves = palette::kRobe;
  look.trim = palette::kGold;
  look.belt = palette::kGold;
  look.hair = palette::kGreyHair;
  look.boots = palette::kLeather;
  look.has_cape = false;
  look.pauldrons = false;
  look.held = Held::Staff;
  look.size = 35.0f / 26.0f;  // 70 world units tall, as her collider (radius 20, half length 15)
  return look;
}

Look watchman() {
  Look look;
  look.tunic = palette::kMoss;
  look.sleeves = palette::kIron;
  look.cape = palette::kLeather;
  look.trousers = palette::kLeather;
  look.boots = palette::kCloth;
  look.helmet = true;
  look.held = Held::Spear;
  look.size = 38.0f / 26.0f;  // 76 world units tall (radius 22, half length 16)
  return look;
}

}  // namespace

std::vector<Character> npcs() {
  return {person("npcs/elder_maren", elder(), 17.5f, staff_pose), person("npcs/watchman_tarl", watchman(), 19.0f, spear_pose)};
}

}  // namespace tools::sprites
