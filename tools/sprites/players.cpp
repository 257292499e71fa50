// The players: a swordsman in the team's colour (tunic, sleeves and cape, about half of what shows)
// and, while dead, his ghost.

#include <cmath>

#include "tools/sprites/humanoid.hpp"
#include "tools/sprites/sprites.hpp"

namespace tools::sprites {

namespace {

constexpr int kFrame = 48;          // pixels; drawn at 2.7 world units a pixel, 130 units across
constexpr float kFeetBelow = 13.0f;  // the collider (70 units tall) is 26 pixels; its middle is the frame's

// Frames and timing of idle, move, attack and faint. The attack lasts as long as a swing (0.3 s).
constexpr StateTiming kTiming[4] = {{4, 0.2}, {6, 0.1}, {6, 0.05}, {6, 0.12}};

float sinf_deg(double d) { return static_cast<float>(sin_deg(d)); }
float cosf_deg(double d) { return static_cast<float>(cos_deg(d)); }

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

Pose move_pose(int frame) {
  Pose p;
  const double phase = 60.0 * frame;
  const float s = sinf_deg(phase), c = cosf_deg(phase);
  p.hip_l = 32.0f * s;
  p.hip_r = -32.0f * s;
  p.knee_l = 8.0f + 60.0f * std::max(0.0f, c);
  p.knee_r = 8.0f + 60.0f * std::max(0.0f, -c);
  p.arm_l = -30.0f * s;
  p.arm_r = 24.0f * s + 6.0f;
  p.elbow_l = p.elbow_r = 28.0f;
  p.lean = 7.0f;
  p.cape_back = 6.5f + 1.5f * sinf_deg(phase * 2.0);
  p.cape_wave = s * 1.2f;
  plant_feet(p);
  return p;
}

Pose attack_pose(int frame) {
  // Wind up over the right shoulder, cut across to the left, recover.
  struct Key {
    Vec3 hand, dir;
    float twist, lean, step;
  };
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
  static const float kFall[6] = {0.06f, 0.2f, 0.48f, 0.9f, 1.0f, 1.0f};
  static const float kKnee[6] = {20, 45, 40, 10, 4, 4};
  static const float kSpread[6] = {20, 30, 55, 70, 75, 75};
  static const float kArm[6] = {25, 45, 70, 80, 80, 80};
  Pose p;
  p.fall = kFall[frame];
  p.knee_l = p.knee_r = kKnee[frame];
  p.hip_l = p.hip_r = kKnee[frame] * 0.5f;
  p.lean = frame < 3 ? 12.0f : 0.0f;
  p.arm_l = p.arm_r = kArm[frame];
  p.spread_l = p.spread_r = kSpread[frame];
  p.cape_back = 3.0f;
  plant_feet(p);
  if (frame == 3) p.bob += 1.2f;  // the bounce on hitting the ground
  p.eyes_closed = frame >= 3;
  p.held_dropped = frame >= 3;
  return p;
}

Pose pose_of(int state, int frame) {
  switch (state) {
    case 0: return idle_pose(frame);
    case 1: return move_pose(frame);
    case 2: return attack_pose(frame);
    default: return faint_pose(frame);
  }
}

Look team_look(const Ramp& team) {
  Look look;
  look.tunic = look.sleeves = look.cape = team;
  return look;
}

Look ghost_look() {
  Look look;
  look.ghost = true;
  look.alpha = 185;
  look.tunic = look.sleeves = look.cape = look.belt = look.trim = palette::kGhost;
  look.pauldrons = false;
  look.held = Held::Nothing;
  return look;
}

Pose ghost_pose(int state, int frame) {
  Pose p;
  const double phase = state == 1 ? 60.0 * frame : 90.0 * frame;
  const float s = sinf_deg(phase);
  p.float_up = 3.0f + 1.2f * s;
  p.tail_sway = 2.2f * sinf_deg(phase + 90.0);
  p.arm_l = p.arm_r = 12.0f;
  p.spread_l = p.spread_r = 18.0f;
  p.cape_back = 6.0f + s;
  p.cape_wave = s;
  if (state == 1) {
    p.lean = 14.0f;
    p.arm_l = p.arm_r = -18.0f;
    p.cape_back = 11.0f + s;
  } else if (state == 2) {
    static const float kReach[6] = {10, 40, 75, 85, 60, 20};
    p.lean = kReach[frame] * 0.2f;
    p.arm_l = p.arm_r = kReach[frame];
    p.elbow_l = p.elbow_r = 5.0f;
  } else if (state == 3) {
    p.fall = std::min(1.0f, 0.2f * static_cast<float>(frame));
    p.float_up = 3.0f - 0.6f * static_cast<float>(frame);
    p.eyes_closed = frame >= 3;
  }
  return p;
}

Character person(const std::string& folder, const Look& look) {
  return {folder, {kTiming[0], kTiming[1], kTiming[2], kTiming[3]}, [look](int state, int direction, int frame) {
            const double degrees = kDirections[direction].degrees;
            if (look.ghost) return draw_person(look, ghost_pose(state, frame), degrees, kFrame, kFeetBelow);
            Pose pose = pose_of(state, frame);
            Image picture = draw_person(look, pose, degrees, kFrame, kFeetBelow);
            if (state == 2 && frame >= 1 && frame <= 4) {
              draw_swing_trail(picture, pose_of(state, frame - 1), pose, degrees, kFrame, kFeetBelow,
                               Rgba{0xf4, 0xfa, 0xff, frame == 4 ? 90 : 170});
            }
            return picture;
          }};
}

}  // namespace

std::vector<Character> players() {
  return {person("player/A", team_look(palette::kTeamA)), person("player/B", team_look(palette::kTeamB)),
          person("player/ghost", ghost_look())};
}

std::vector<File> player_sheets() {
  std::vector<File> files;
  for (const Character& c : players()) {
    for (auto& f : character_files(c)) files.push_back(std::move(f));
  }
  return files;
}

}  // namespace tools::sprites
