// The five spells' projectiles, drawn pointing right (the spell renderer turns them): each has a
// cast phase (gathering in the caster's hand), a move phase (flying), a hit phase (the impact,
// shorter than the half second an impact sprite lives) and an idle phase (spent at the end of its
// range, or lingering there). Projectiles are drawn at 1.8 world units a pixel, impacts at 1.5.
//
// Fireball: an orange-red ball with a flame trail. Frostbolt: a pale cyan ice shard. Mend: a soft
// green glow with a light cross. Shadowbind: a purple orb with a magenta rim and dark tendrils.
// Starfall: a violet star that lands and lingers as a field of falling stars.

#include <cmath>

#include "tools/sprites/effects.hpp"
#include "tools/sprites/geometry.hpp"
#include "tools/sprites/sprites.hpp"

namespace tools::sprites {

namespace {

using palette::Rgba;

float sind(double d) { return static_cast<float>(sin_deg(d)); }
float cosd(double d) { return static_cast<float>(cos_deg(d)); }

// Clamping lets callers write plain fading formulas that run past either end of the range.
Rgba alpha(Rgba c, int a) {
  c.a = std::clamp(a, 0, 255);
  return c;
}

// Points scattered about (x, y) within radius r, the same for the same seed.
std::pair<float, float> scatter(float x, float y, float r, int seed, int i) {
  // The square root spreads the points evenly over the disc instead of crowding them at the
  // middle: a noise value of 0.25 gives half the radius. The last argument keeps the angle and the
  // distance independent of each other.
  const float a = noise(seed, i, 1) * 360.0f, d = std::sqrt(noise(seed, i, 2)) * r;
  return {x + d * cosd(a), y + d * sind(a)};
}

// ---------------------------------------------------------------------------------------- fireball

const Ramp kFire = palette::kFire;
const Rgba kEmber{0xff, 0x5a, 0x1e};
const Rgba kSmoke{0x5a, 0x52, 0x50};

// Layers go from back to front: trail, glow, ball, highlight, embers. The ball sits 6 pixels right
// of the middle to leave room for the trail.
Image fireball_move(int frame) {
  Effect e(48, 32);
  const float x = e.cx() + 6.0f, y = e.cy();
  // The trail: tongues of flame behind the ball, red outside, orange, then yellow near the ball,
  // flickering from frame to frame.
  e.glow_ellipse(x - 12.0f, y, 17.0f, 7.0f, 0, alpha(kFire.dark, 170));
  for (int i = 0; i < 4; ++i) {
    // The wave moves 90 degrees a frame, so four frames make a full turn and the loop closes
    // without a jump. Its reach grows from 0.8 pixels at the ball to 2.6 at the last tongue.
    const float wobble = sind(90.0 * frame + 80.0 * i) * (0.8f + 0.6f * static_cast<float>(i));
    const float tx = x - 6.0f - 5.5f * static_cast<float>(i), ty = y + wobble;
    e.glow_ellipse(tx, ty, 8.0f - 1.2f * static_cast<float>(i), 4.6f - 0.8f * static_cast<float>(i), wobble * 4.0,
                   alpha(kFire.dark, 255));
    e.glow_ellipse(tx + 1.5f, ty, 6.0f - 1.0f * static_cast<float>(i), 3.0f - 0.5f * static_cast<float>(i), wobble * 4.0,
                   alpha(kFire.mid, 255));
  }
  e.glow_ellipse(x - 5.0f, y, 7.0f, 2.6f, 0, alpha(kFire.light, 255));
  e.glow(x, y, 12.0f, alpha(kFire.light, 170));
  e.ball(x, y, 6.0f, {kFire.light, kFire.mid, kFire.dark}, palette::kWhite);
  e.disc(x - 0.5f, y - 0.5f, 2.6f, kFire.light);
  for (int i = 0; i < 4; ++i) {  // embers thrown off behind
    // The seed changes with the frame, so the embers are scattered afresh each time, while their
    // centre drifts back from 20 to 26 pixels behind the ball.
    auto [ex, ey] = scatter(x - 20.0f - 2.0f * static_cast<float>(frame), y, 5.0f, 11 + frame, i);
    e.dot(ex, ey, alpha(i % 2 ? kEmber : kFire.light, 220));
  }
  return e.finish();
}

Image fireball_cast(int frame) {
  Effect e(32, 32);
  // The ball grows from 3 to 5.1 pixels over four frames, then starts again.
  const float r = 3.0f + static_cast<float>(frame % 4) * 0.7f;
  e.glow(e.cx(), e.cy(), 9.0f + r, alpha(kFire.mid, 150));
  e.ball(e.cx(), e.cy(), r, kFire);
  for (int i = 0; i < 6; ++i) {  // sparks drawn in on a spiral
    const double a = 60.0 * i + 35.0 * frame;
    // The distance steps through 11, 9, 7 and 5 pixels. Adding i staggers the sparks, so some are
    // near the ball while others are just starting.
    const float d = 11.0f - 2.0f * static_cast<float>((frame + i) % 4);
    e.dot(e.cx() + d * cosd(a), e.cy() + d * sind(a), alpha(i % 2 ? kFire.light : kEmber, 230));
  }
  return e.finish();
}

Image fireball_hit(int frame) {
  // A flash, a burst of flame with sparks flying out, then smoke.
  Effect e(48, 48);
  const float x = e.cx(), y = e.cy();
  // One radius per frame, so frame must stay within 0 to 5; spells() asks for six hit frames.
  static const float kBurst[6] = {5, 10, 14, 16, 17, 18};
  const float r = kBurst[frame];
  // The glow fades from 200 to 95 at frame 3 and is then dropped.
  if (frame <= 3) e.glow(x, y, r + 8.0f, alpha(kFire.mid, 200 - 35 * frame));
  if (frame == 0) {
    e.ball(x, y, r, {palette::kWhite, kFire.light, kFire.mid});
  } else if (frame <= 2) {
    // The ball is kept smaller than the ring, so the ring reads as the front of the blast: at
    // frame 1 the ball is 7.5 pixels and the ring 10.
    e.ball(x, y, r * 0.75f, kFire);
    e.disc(x - 1, y - 1, r * 0.4f, kFire.light);
    e.ring(x, y, r, 2.0f, kFire.mid);
  } else {
    e.glow_ring(x, y, r, 3.0f, alpha(kFire.dark, 200 - 40 * (frame - 3)));
    for (int i = 0; i < 5; ++i) {  // smoke puffs
      // A fixed seed keeps each puff on its own bearing, so it drifts outward as r grows and rises
      // a pixel a frame instead of jumping about.
      auto [sx, sy] = scatter(x, y, r * 0.6f, 31, i);
      e.glow(sx, sy - static_cast<float>(frame), 4.5f, alpha(kSmoke, 190 - 40 * (frame - 3)));
    }
  }
  for (int i = 0; i < 8; ++i) {  // sparks
    const double a = 45.0 * i + 20.0;
    // Sparks run ahead of the burst and pull away from it: 14 pixels out at frame 1, when the
    // burst is 10 wide. They shrink at frame 3 and are gone at frame 5.
    const float d = r + 2.0f + 2.0f * static_cast<float>(frame);
    if (frame >= 1 && frame <= 4) e.spark(x + d * cosd(a), y + d * sind(a), frame < 3 ? 1 : 0, alpha(kFire.light, 240 - 40 * frame));
  }
  return e.finish();
}

Image fireball_idle(int frame) {
  // Spent at the end of its range: a dying flame under a wisp of smoke.
  Effect e(32, 32);
  // The flame flickers between 4 and 3.6 pixels on alternate frames, while the smoke below climbs
  // one pixel a frame.
  const float r = 4.0f - 0.4f * static_cast<float>(frame % 2);
  e.glow(e.cx(), e.cy(), 9.0f, alpha(kFire.mid, 110));
  e.ball(e.cx(), e.cy(), r, {kFire.mid, kFire.dark, kEmber});
  e.glow(e.cx() - 1.0f, e.cy() - 5.0f - static_cast<float>(frame), 4.0f, alpha(kSmoke, 150));
  return e.finish();
}

// --------------------------------------------------------------------------------------- frostbolt

const Ramp kFrost = palette::kFrost;

// The two long facets meet along the middle line. The dark tail facet is drawn over both, and the
// white glint comes last so that nothing hides it.
void shard(Effect& e, float x, float y, float length, float width) {
  // A long crystal pointing right: the upper facet catches the light.
  const float tip = x + length * 0.55f, back = x - length * 0.45f, mid = x + length * 0.1f;
  e.polygon({{back, y}, {mid, y - width}, {tip, y}}, kFrost.light);
  e.polygon({{back, y}, {tip, y}, {mid, y + width}}, kFrost.mid);
  e.polygon({{back, y}, {back + length * 0.25f, y - width * 0.45f}, {back + length * 0.25f, y + width * 0.45f}}, kFrost.dark);
  e.line(back + 2.0f, y - 0.5f, tip - 1.0f, y - 0.5f, palette::kWhite);
}

Image frostbolt_move(int frame) {
  Effect e(48, 24);
  const float x = e.cx() + 4.0f, y = e.cy();
  e.glow_ellipse(x - 8.0f, y, 16.0f, 5.0f, 0, alpha(palette::kLightCyan, 140));
  for (int i = 0; i < 3; ++i) {  // frost streaks
    const float sy = y - 3.0f + 3.0f * static_cast<float>(i);
    // Noise taken from the frame gives each streak a new length every time, so the trail shimmers
    // while the shard itself stays still.
    const float len = 8.0f + 4.0f * noise(frame, i, 5);
    e.glow_ellipse(x - 12.0f - 2.0f * static_cast<float>(i), sy, len, 1.2f, 0, alpha(palette::kLightBlue, 170));
  }
  shard(e, x, y, 17.0f, 3.8f);
  for (int i = 0; i < 4; ++i) {
    // Both the seed and the centre depend on the frame: the sparkles change places and slip back 2
    // pixels at a time.
    auto [sx, sy] = scatter(x - 17.0f - 2.0f * static_cast<float>(frame % 4), y, 5.0f, 41 + frame, i);
    e.spark(sx, sy, i == 0 ? 1 : 0, alpha(palette::kWhite, 230));
  }
  return e.finish();
}

Image frostbolt_cast(int frame) {
  Effect e(32, 32);
  const float x = e.cx(), y = e.cy();
  e.glow(x, y, 10.0f, alpha(palette::kLightCyan, 150));
  // a snowflake turning as the shard forms
  for (int i = 0; i < 6; ++i) {
    // Six arms look the same after a turn of 60 degrees, which four steps of 15 make, so the angle
    // joins up when the phase repeats. The arms grow from 5 to 8 pixels meanwhile.
    const double a = 60.0 * i + 15.0 * frame;
    const float len = 5.0f + static_cast<float>(frame % 4);
    e.line(x, y, x + len * cosd(a), y + len * sind(a), kFrost.light);
  }
  e.disc(x, y, 1.6f, palette::kWhite);
  return e.finish();
}

Image frostbolt_hit(int frame) {
  // The shard bursts into splinters and a ring of frost.
  Effect e(48, 48);
  const float x = e.cx(), y = e.cy();
  // The ring spreads from 5 to 20 pixels over the six frames, while its alpha falls from 220 to
  // 45.
  const float r = 5.0f + 3.0f * static_cast<float>(frame);
  e.glow_ring(x, y, r, 3.0f, alpha(palette::kLightCyan, 220 - 35 * frame));
  e.glow(x, y, 8.0f + static_cast<float>(frame), alpha(palette::kLightBlue, 160 - 25 * frame));
  // Splinters fly from 3 to 15.8 pixels out and shorten from 3.4 to 1.8; the last frame has only
  // frost and sparkles.
  if (frame < 5) {
    for (int i = 0; i < 6; ++i) {
      const double a = 60.0 * i + 30.0;
      const float d = 3.0f + 3.2f * static_cast<float>(frame);
      const float px = x + d * cosd(a), py = y + d * sind(a);
      const float l = 3.4f - 0.4f * static_cast<float>(frame);
      // A thin diamond lying along its direction of flight: two points l ahead and behind, two
      // points 1.2 pixels to the sides.
      e.polygon({{px + l * cosd(a), py + l * sind(a)}, {px + 1.2f * cosd(a + 90), py + 1.2f * sind(a + 90)},
                 {px - l * cosd(a), py - l * sind(a)}, {px + 1.2f * cosd(a - 90), py + 1.2f * sind(a - 90)}},
                i % 2 ? kFrost.light : kFrost.mid);
    }
  }
  for (int i = 0; i < 5; ++i) {
    // The seed stays fixed, so the sparkles keep their bearings and move outward as the radius
    // grows from 6 to 18.5.
    auto [sx, sy] = scatter(x, y, 6.0f + 2.5f * static_cast<float>(frame), 57, i);
    e.spark(sx, sy, frame < 3 ? 1 : 0, alpha(palette::kWhite, 240 - 35 * frame));
  }
  return e.finish();
}

Image frostbolt_idle(int frame) {
  Effect e(32, 32);
  e.glow(e.cx(), e.cy(), 9.0f, alpha(palette::kLightCyan, 100 + 20 * (frame % 2)));
  shard(e, e.cx(), e.cy(), 13.0f, 3.0f);
  // The glint slides one pixel left each frame, from 3 pixels right of the middle to right above
  // it.
  e.spark(e.cx() + 3.0f - static_cast<float>(frame), e.cy() - 5.0f, 1, alpha(palette::kWhite, 200));
  return e.finish();
}

// -------------------------------------------------------------------------------------------- mend

const Ramp kMend = palette::kMend;

// A plus sign of single pixels, 2 × arm + 1 across: arm 3 gives 7. The upright stroke skips k = 0
// because the level stroke has already drawn the middle.
void cross(Effect& e, float x, float y, int arm, Rgba colour) {
  for (int k = -arm; k <= arm; ++k) {
    e.dot(x + static_cast<float>(k), y, colour);
    if (k != 0) e.dot(x, y + static_cast<float>(k), colour);
  }
}

Image mend_move(int frame) {
  Effect e(48, 32);
  const float x = e.cx() + 4.0f, y = e.cy();
  e.glow_ellipse(x - 9.0f, y, 16.0f, 7.0f, 0, alpha(kMend.mid, 120));
  e.glow(x, y, 15.0f, alpha(kMend.light, 160));
  e.ball(x, y, 7.5f, kMend, palette::kWhite);
  cross(e, x, y, 3, alpha(palette::kWhite, 255));
  for (int i = 0; i < 3; ++i) {  // motes that circle it
    const double a = 120.0 * i + 40.0 * frame;
    // The path is wider than high, 11 by 7 pixels, which makes the circling look tilted.
    e.spark(x + 11.0f * cosd(a), y + 7.0f * sind(a), 1, alpha(kMend.light, 230));
  }
  for (int i = 0; i < 3; ++i) {  // little crosses left behind
    // As with the embers of the fireball, each frame scatters anew around a centre that moves
    // back.
    auto [sx, sy] = scatter(x - 16.0f - 2.0f * static_cast<float>(frame), y, 5.0f, 61 + frame, i);
    cross(e, sx, sy, 1, alpha(kMend.light, 200));
  }
  return e.finish();
}

Image mend_cast(int frame) {
  Effect e(32, 32);
  const float x = e.cx(), y = e.cy();
  e.glow(x, y, 11.0f, alpha(kMend.mid, 140));
  e.ball(x, y, 3.0f + 0.8f * static_cast<float>(frame % 4), kMend);
  for (int i = 0; i < 5; ++i) {
    // The minus sign turns the crosses the opposite way to the fireball's sparks. Their distance
    // steps through 12, 10, 8 and 6 pixels, staggered by i.
    const double a = 72.0 * i - 30.0 * frame;
    const float d = 12.0f - 2.0f * static_cast<float>((frame + i) % 4);
    cross(e, x + d * cosd(a), y + d * sind(a), 1, alpha(kMend.light, 230));
  }
  return e.finish();
}

Image mend_hit(int frame) {
  // A green bloom and crosses rising from it.
  Effect e(48, 48);
  // The centre is 4 pixels below the middle, leaving more room for the crosses to rise.
  const float x = e.cx(), y = e.cy() + 4.0f;
  const float r = 6.0f + 3.0f * static_cast<float>(frame);
  e.glow(x, y, r + 4.0f, alpha(kMend.light, 190 - 30 * frame));
  e.glow_ring(x, y, r, 2.5f, alpha(kMend.mid, 220 - 35 * frame));
  for (int i = 0; i < 5; ++i) {
    // Five columns stand 5 pixels apart, from 10 left to 10 right, and climb 3 pixels a frame. The
    // noise leaves out the frame, so each cross keeps its own head start instead of jittering.
    const float px = x - 10.0f + 5.0f * static_cast<float>(i), py = y - 2.0f - 3.0f * static_cast<float>(frame) - 4.0f * noise(i, 3, 71);
    // The first frame shows the bloom alone. After that, large white crosses alternate with small
    // green ones and fade from 215 to 55.
    if (frame >= 1) cross(e, px, py, i % 2 ? 1 : 2, alpha(i % 2 ? kMend.light : palette::kWhite, 255 - 40 * frame));
  }
  return e.finish();
}

Image mend_idle(int frame) {
  Effect e(32, 32);
  // The glow pulses between 110 and 135 on alternate frames; the ball and cross hold still.
  e.glow(e.cx(), e.cy(), 12.0f, alpha(kMend.mid, 110 + 25 * (frame % 2)));
  e.ball(e.cx(), e.cy(), 5.0f, kMend);
  cross(e, e.cx(), e.cy(), 2, alpha(palette::kWhite, 230));
  return e.finish();
}

// -------------------------------------------------------------------------------------- shadowbind

const Ramp kShadow = palette::kShadowMagic;
const Rgba kMagenta = palette::kMagenta;

// Each tendril is a chain of twelve small ellipses running left from (x, y), placed halfway
// between neighbouring points of a wave. A much greater length would open gaps between them.
void tendrils(Effect& e, float x, float y, int frame, int count, float length) {
  for (int i = 0; i < count; ++i) {
    // Fans the tendrils evenly about the middle: three get −2.5, 0 and 2.5, two get −1.25 and
    // 1.25.
    const float spread = (static_cast<float>(i) - static_cast<float>(count - 1) / 2.0f) * 2.5f;
    float px = x, py = y + spread * 0.4f;
    for (int k = 1; k <= 12; ++k) {
      const float t = static_cast<float>(k) / 12.0f;
      // The spread widens towards the end. The wave makes two full turns along the twelve steps,
      // differs by a quarter turn between tendrils, and moves a quarter turn a frame, so it loops
      // over four frames.
      const float nx = x - length * t, ny = y + spread * (0.4f + t) + 2.2f * sind(90.0 * frame + 60.0 * k + 90.0 * i);
      e.glow_ellipse((px + nx) / 2.0f, (py + ny) / 2.0f, 2.2f, 1.4f, 0,
                     alpha(k < 5 ? kShadow.mid : kShadow.dark, static_cast<int>(300.0f * (1.0f - t))));
      px = nx;
      py = ny;
    }
  }
}

Image shadowbind_move(int frame) {
  Effect e(48, 32);
  const float x = e.cx() + 6.0f, y = e.cy();
  // Drawn first, from 3 pixels behind the centre, so that the orb covers the roots.
  tendrils(e, x - 3.0f, y, frame, 3, 20.0f);
  e.glow(x, y, 11.0f, alpha(kShadow.mid, 170));
  // The disc is 1.2 pixels wider than the ball drawn over it, and only that margin stays visible.
  // Swapping the two would hide the heart.
  e.disc(x, y, 6.2f, kMagenta);               // the rim
  e.ball(x, y, 5.0f, kShadow, kShadow.light);  // the dark heart
  e.dot(x - 2.0f, y - 2.0f, alpha(palette::kWhite, 200));
  return e.finish();
}

Image shadowbind_cast(int frame) {
  Effect e(32, 32);
  const float x = e.cx(), y = e.cy();
  e.glow(x, y, 11.0f, alpha(kShadow.mid, 150));
  for (int i = 0; i < 4; ++i) {  // wisps wound in
    const double a = 90.0 * i + 45.0 * frame;
    // Turning each wisp by a further 90 degrees lays it along the circle rather than pointing at
    // the middle.
    e.glow_ellipse(x + 7.0f * cosd(a), y + 7.0f * sind(a), 3.5f, 1.4f, a + 90.0, alpha(kMagenta, 210));
  }
  e.disc(x, y, 3.8f + 0.4f * static_cast<float>(frame % 2), kMagenta);
  e.ball(x, y, 2.8f, kShadow);
  return e.finish();
}

Image shadowbind_hit(int frame) {
  // Two rings of shadow close round the target like shackles.
  Effect e(48, 48);
  const float x = e.cx(), y = e.cy();
  // The rings close from 16 to 10 pixels, hold, then loosen slightly. With six entries, frame must
  // stay within 0 to 5.
  static const float kRing[6] = {16, 13, 10.5f, 10, 10, 10.5f};
  const float r = kRing[frame];
  // Full strength until frame 3, then 165 and 75, so the rings fade only after they have closed.
  const int a = frame < 4 ? 255 : 255 - 90 * (frame - 3);
  e.glow(x, y, 14.0f, alpha(kShadow.dark, std::min(200, 80 + 40 * frame)));
  // The two flattened rings tilt opposite ways and turn 8 degrees further a frame, keeping them
  // crossed as they tighten.
  e.ellipse_ring(x, y, r, r * 0.42f, 25.0 + 8.0 * frame, 1.8f, alpha(kMagenta, a));
  e.ellipse_ring(x, y, r * 0.9f, r * 0.42f, -35.0 - 8.0 * frame, 1.8f, alpha(kShadow.light, a));
  for (int i = 0; i < 4; ++i) {
    auto [sx, sy] = scatter(x, y, r, 83 + frame, i);
    e.dot(sx, sy, alpha(kMagenta, a));
  }
  return e.finish();
}

Image shadowbind_idle(int frame) {
  Effect e(32, 32);
  tendrils(e, e.cx(), e.cy(), frame, 2, 8.0f);
  // The rim breathes between 4.6 and 4.1 pixels, staying wider than the 3.4-pixel ball that is
  // drawn over it.
  e.disc(e.cx(), e.cy(), 4.6f - 0.5f * static_cast<float>(frame % 2), kMagenta);
  e.ball(e.cx(), e.cy(), 3.4f, kShadow);
  return e.finish();
}

// ---------------------------------------------------------------------------------------- starfall

const Ramp kStar = palette::kStar;

Image starfall_move(int frame) {
  // A star flying in with a sparkling tail.
  Effect e(64, 64);
  const float x = e.cx() + 8.0f, y = e.cy();
  e.glow_ellipse(x - 14.0f, y, 20.0f, 6.0f, 0, alpha(kStar.mid, 160));
  e.glow(x, y, 14.0f, alpha(kStar.light, 170));
  // Three stars share one angle, so they turn as one body. Each smaller, lighter one sits further
  // up and left, which makes the star look lit from there.
  e.star(x, y, 9.0f, 12.0 * frame, kStar.dark);
  e.star(x - 0.5f, y - 0.5f, 5.5f, 12.0 * frame, kStar.mid);
  e.star(x - 1.0f, y - 1.0f, 2.5f, 12.0 * frame, kStar.light);
  for (int i = 0; i < 6; ++i) {
    auto [sx, sy] = scatter(x - 18.0f - 2.0f * static_cast<float>(frame), y, 7.0f, 91 + frame, i);
    e.spark(sx, sy, i % 3 == 0 ? 1 : 0, alpha(i % 2 ? palette::kWhite : kStar.light, 230));
  }
  return e.finish();
}

Image starfall_cast(int frame) {
  Effect e(32, 32);
  const float x = e.cx(), y = e.cy();
  e.glow(x, y, 12.0f, alpha(kStar.mid, 140));
  // The star grows from 4 to 6.4 pixels and turns 20 degrees a frame, while the sparks around it
  // turn 25.
  e.star(x, y, 4.0f + static_cast<float>(frame % 4) * 0.8f, 20.0 * frame, kStar.light);
  for (int i = 0; i < 5; ++i) {
    const double a = 72.0 * i + 25.0 * frame;
    e.spark(x + 10.0f * cosd(a), y + 10.0f * sind(a), 1, alpha(palette::kWhite, 220));
  }
  return e.finish();
}

Image starfall_idle(int frame) {
  // Where it landed, for as long as it lasts: a violet circle as wide as its reach (50 units),
  // stars falling into it and twinkling.
  Effect e(64, 64);
  // At 1.8 units a pixel, 27.5 pixels are 49.5 units, so this radius must follow if the reach or
  // the drawing scale changes.
  const float x = e.cx(), y = e.cy(), r = 27.5f;
  e.glow(x, y, r + 2.0f, alpha(kStar.dark, 120));
  e.glow_ring(x, y, r, 2.4f, alpha(kStar.mid, 240));
  for (int i = 0; i < 5; ++i) {  // falling stars, each at its own point of its fall
    // Gives the five stars different slots and moves each on by one a frame. The cycle is six
    // long, so this phase needs six frames to loop, unlike the other idle phases.
    const int slot = (i * 7 + frame) % 6;
    // The fixed seed keeps each star's landing point in place through its whole fall.
    auto [sx, sy] = scatter(x, y, r - 6.0f, 101, i);
    // The height falls from 10 pixels at slot 0 to 2 at slot 4; slot 5 is the landing, shown as a
    // larger spark on the point itself.
    const float drop = 10.0f - 2.0f * static_cast<float>(slot);
    if (slot < 5) {
      // The streak is centred higher than the star's head, which is at 0.4 of the drop, so it
      // trails above it.
      e.glow_ellipse(sx + drop * 0.35f, sy - drop, 1.2f, 4.0f, 70.0, alpha(kStar.light, 200));
      e.glow(sx, sy - drop * 0.4f, 3.5f, alpha(kStar.mid, 230));
      e.spark(sx, sy - drop * 0.4f, 1, alpha(palette::kWhite, 255));
    } else {
      e.spark(sx, sy, 2, alpha(palette::kWhite, 240));
    }
  }
  for (int i = 0; i < 6; ++i) {
    // Unlike the falling stars, these are scattered anew each frame, which makes them twinkle.
    auto [sx, sy] = scatter(x, y, r - 2.0f, 107 + frame, i);
    e.dot(sx, sy, alpha(i % 2 ? palette::kWhite : kStar.light, 210));
  }
  return e.finish();
}

Image starfall_hit(int frame) {
  // A violet burst: rays and a ring spreading out.
  Effect e(64, 64);
  const float x = e.cx(), y = e.cy();
  // The ring grows from 8 to 30.5 pixels, just inside the 32 from the middle to the edge of the
  // picture.
  const float r = 8.0f + 4.5f * static_cast<float>(frame);
  const int a = 255 - 38 * frame;
  e.glow(x, y, r + 6.0f, alpha(kStar.mid, std::max(0, 200 - 30 * frame)));
  e.glow_ring(x, y, r, 3.0f, alpha(kStar.mid, a));
  for (int i = 0; i < 8; ++i) {
    const double ang = 45.0 * i + 22.5;
    // Rays start at 0.3 of the ring's radius; the even ones pass it and the odd ones stop short.
    // An ellipse is placed by its middle, so at frame 0 an even ray from 2.4 to 8.8 has its centre
    // at 5.6 and a half length of 3.2.
    const float r0 = r * 0.3f, r1 = r * (i % 2 ? 0.8f : 1.1f);
    e.glow_ellipse(x + (r0 + r1) / 2.0f * cosd(ang), y + (r0 + r1) / 2.0f * sind(ang), (r1 - r0) / 2.0f, 1.3f, ang, alpha(palette::kWhite, a));
  }
  // The star left at the centre shrinks through 7, 5 and 3 pixels, then vanishes.
  if (frame < 3) e.star(x, y, 7.0f - 2.0f * static_cast<float>(frame), 0, kStar.mid);
  return e.finish();
}

// Sets the phase names itself, so the table below can leave them blank, and the order of the
// arguments alone decides which drawing becomes which phase.
PhasedFolder spell(const std::string& sprite, Phase cast, Phase move, Phase hit, Phase idle) {
  cast.name = "cast";
  move.name = "move";
  hit.name = "hit";
  idle.name = "idle";
  return {"spells/" + sprite, {cast, move, hit, idle}};
}

}  // namespace

// Each entry is name, frame count, seconds a frame and drawing function. The counts are tied to
// the functions: the hit phases that look up a table have six entries, and many loops close after
// four frames. Six hit frames of 0.06 or 0.07 seconds last 0.36 or 0.42, within the half second of
// an impact.
std::vector<PhasedFolder> spells() {
  return {spell("fireball", {"", 4, 0.08, fireball_cast}, {"", 4, 0.06, fireball_move}, {"", 6, 0.06, fireball_hit},
                {"", 4, 0.1, fireball_idle}),
          spell("frostbolt", {"", 4, 0.08, frostbolt_cast}, {"", 4, 0.06, frostbolt_move}, {"", 6, 0.06, frostbolt_hit},
                {"", 4, 0.12, frostbolt_idle}),
          spell("mend", {"", 4, 0.1, mend_cast}, {"", 4, 0.08, mend_move}, {"", 6, 0.07, mend_hit}, {"", 4, 0.12, mend_idle}),
          spell("shadowbind", {"", 4, 0.08, shadowbind_cast}, {"", 4, 0.07, shadowbind_move},
                {"", 6, 0.07, shadowbind_hit}, {"", 4, 0.1, shadowbind_idle}),
          spell("starfall", {"", 4, 0.1, starfall_cast}, {"", 4, 0.07, starfall_move}, {"", 6, 0.06, starfall_hit},
                {"", 6, 0.1, starfall_idle})};
}

}  // namespace tools::sprites
