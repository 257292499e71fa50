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

// The pose depends on state and frame alone, so person() can ask for the previous frame's pose
// when it draws the sword's trail. States past 2 get the faint.
Pose pose_of(int state, int frame) {
  switch (state) {
    case 0: return idle_pose(frame);
    case 1: return walk_pose(frame);
    case 2: return sword_pose(frame);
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
  // One bob has to fill the loop: four idle frames at 90 degrees or six moving frames at 60 both
  // make 360, so the last frame runs on into the first.
  const double phase = state == 1 ? 60.0 * frame : 90.0 * frame;
  const float s = sinf_deg(phase);
  p.float_up = 3.0f + 1.2f * s;
  // A quarter turn ahead of the bob, so the tail swings widest as the body passes its middle
  // height.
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
    // By frame 5 the fall is complete at 1.0 and the height below has sunk from 3.0 to 0, so the
    // ghost no longer floats.
    p.fall = std::min(1.0f, 0.2f * static_cast<float>(frame));
    p.float_up = 3.0f - 0.6f * static_cast<float>(frame);
    p.eyes_closed = frame >= 3;
  }
  return p;
}

Character person(const std::string& folder, const Look& look) {
  // The look is captured by value because the drawing function is kept in the Character and runs
  // after person() has returned.
  return {folder, {kTiming[0], kTiming[1], kTiming[2], kTiming[3]}, [look](int state, int direction, int frame) {
            const double degrees = kDirections[direction].degrees;
            if (look.ghost) return draw_person(look, ghost_pose(state, frame), degrees, kFrame, kFeetBelow);
            Pose pose = pose_of(state, frame);
            Image picture = draw_person(look, pose, degrees, kFrame, kFeetBelow);
            // Frame 0 has no earlier pose to sweep from, and frame 5 shows no trail; frame 4 draws
            // it at alpha 90 instead of 170, so it fades out.
            if (state == 2 && frame >= 1 && frame <= 4) {
              draw_swing_trail(picture, pose_of(state, frame - 1), pose, degrees, kFrame, kFeetBelow,
                               Rgba{0xf4, 0xfa, 0xff, frame == 4 ? 90 : 170});
            }
            return picture;
          }};
}

}  // namespace

// The order matters: the scenes in review.cpp pick team A as 0, team B as 1 and the ghost as 2.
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

std::vector<File> phased_sheets() {
  std::vector<File> files;
  // The list holds pointers to functions, so a group added here must share their signature.
  for (auto* group : {&spells, &buffs}) {
    for (const PhasedFolder& f : (*group)()) {
      for (auto& file : phased_files(f)) files.push_back(std::move(file));
    }
  }
  return files;
}

std::vector<File> character_sheets() {
  std::vector<File> files = player_sheets();
  for (auto* group : {&npcs, &monsters}) {
    for (const Character& c : (*group)()) {
      for (auto& f : character_files(c)) files.push_back(std::move(f));
    }
  }
  return files;
}

}  // namespace tools::sprites
