#pragma once
// The people of the game (players, their ghosts and the NPCs) share one body: a big head, a
// tunic or robe, arms, legs (or a ghost's wisp tail), an optional cape and something held in the
// right hand. A Look says what they wear, a Pose how they stand in one frame.

#include "tools/palette/palette.hpp"
#include "tools/sprites/geometry.hpp"
#include "tools/sprites/scene.hpp"

namespace tools::sprites {

enum class Held { Nothing, Sword, Staff, Spear };

struct Look {
  Ramp skin = palette::kSkin;
  Ramp hair = palette::kHair;
  Ramp tunic = palette::kTeamA;
  Ramp sleeves = palette::kTeamA;
  Ramp cape = palette::kTeamA;
  Ramp trousers = palette::kCloth;
  Ramp boots = palette::kLeather;
  Ramp belt = palette::kLeather;
  Ramp trim = palette::kGold;
  bool has_cape = true;
  bool pauldrons = true;  // steel shoulder pieces
  bool robe = false;      // a long robe down to the feet instead of tunic and trousers
  bool beard = false;
  bool helmet = false;
  bool ghost = false;     // pale, see-through, a wisp tail for legs
  int alpha = 255;
  Held held = Held::Sword;
  float size = 1.0f;      // pixels a body unit: 1 for players, more for people drawn at a smaller scale
};

struct Pose {
  float bob = 0;          // the whole body up or down (pixels)
  float breath = 0;       // the upper body sinks (pixels)
  float lean = 0;         // upper body tipped forward (degrees)
  float twist = 0;        // upper body turned to the left (degrees)
  float hip_l = 0, hip_r = 0;    // legs swung forward (degrees)
  float knee_l = 0, knee_r = 0;  // knees bent (degrees)
  float arm_l = 0, arm_r = 0;    // arms swung forward (degrees)
  float spread_l = 8, spread_r = 8;  // arms away from the body (degrees)
  float elbow_l = 15, elbow_r = 20;  // elbows bent (degrees)
  // The right hand and what it holds, when set (attacks): the hand's place on the body and the
  // direction of the blade or shaft.
  bool hand_set = false;
  Vec3 hand{};
  Vec3 held_dir{};
  float cape_back = 6;    // the cape blown back (pixels at its hem)
  float cape_wave = 0;    // ripple along the hem
  float fall = 0;         // 0 standing … 1 lying on the back
  float float_up = 0;     // a ghost's hover
  float tail_sway = 0;    // a ghost's tail to the side (pixels)
  bool eyes_closed = false;
  bool held_dropped = false;  // the weapon lies on the ground beside the body
};

// The poses of a person's four states, frame by frame: breathing (4 frames), a walk cycle (6), a
// sword cut from over the right shoulder across to the left (6) and a fall that ends lying (6).
Pose idle_pose(int frame);
Pose walk_pose(int frame);
Pose sword_pose(int frame);
Pose faint_pose(int frame);

// Sets the pose's bob so that the lower foot stands on the ground with the legs as they are.
void plant_feet(Pose& pose);

// Draws one frame of a person facing `degrees` into a frame of `size` × `size` pixels whose
// centre is the body's middle; the feet stand `feet_below_centre` pixels below it.
Image draw_person(const Look& look, const Pose& pose, double degrees, int size, float feet_below_centre);

// A swing trail: blends a pale arc over a frame, along the path of the blade's outer part from
// one pose's hand and direction to the other's.
void draw_swing_trail(Image& frame, const Pose& from, const Pose& to, double degrees, int size,
                      float feet_below_centre, Rgba colour);

}  // namespace tools::sprites
