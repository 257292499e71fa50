#pragma once
// A tiny renderer that draws one frame of an actor from solid parts: ellipsoids, tapered capsules,
// bent sheets (capes, robes) and thin lines (blades, staffs), seen by an orthographic camera that
// looks down on the ground at a slant, as the game's camera does. Each pixel keeps the nearest
// surface; its colour comes from the part's paint, which gets the lit surface (light from the top
// left). Finishing a frame draws the dark edges where one part passes in front of another, the
// one-pixel outline around the whole actor and the soft shadow ellipse at its feet.
//
// Positions are in the actor's own frame, in sprite pixels: x to its right, y forward, z up, the
// origin on the ground under its middle. The facing angle turns that frame on the ground (0 faces
// right on screen, 90 up, −90 down).

#include <functional>
#include <vector>

#include "tools/image/image.hpp"
#include "tools/palette/palette.hpp"
#include "tools/sprites/geometry.hpp"

namespace tools::sprites {

using image::Image;
using palette::Ramp;
using palette::Rgba;

// What a paint sees of the surface point it colours.
struct Surface {
  Vec3 local;   // the point in the actor's frame
  Vec3 u;       // the point in the part's own unit frame (ellipsoid: on the unit sphere; capsule: x = 0…1 along it)
  Vec3 normal;  // in view space: x right, y up on screen, z towards the viewer
  float light;  // normal · light direction, −1…1
  bool back;    // a sheet seen from its back
};

using Paint = std::function<Rgba(const Surface&)>;

// The tone of a ramp for a lit surface: light, mid or dark.
Rgba tone(const Ramp& ramp, float light, float bright = 0.6f, float shade = -0.1f);
// A paint of one ramp.
Paint flat(const Ramp& ramp);

struct PartStyle {
  bool outline = true;      // takes part in the outline around the actor
  bool edges = true;        // gets a dark edge where a nearer part covers it
  Rgba outline_colour = palette::kOutline;
};

struct Shadow {
  float radius_x = 0, radius_y = 0;  // in screen pixels; 0 draws none
  Vec3 centre{};                     // in the actor's frame (on the ground)
};

class Scene {
 public:
  // A frame of width × height pixels; the actor's origin appears at pixel (anchor_x, anchor_y).
  // Every length of the actor's frame is drawn `scale` pixels long.
  Scene(int width, int height, float anchor_x, float anchor_y, double facing_degrees, float scale = 1.0f);

  // The actor's frame → view space (x right, y up on screen, z towards the viewer), and the pixel
  // position of a point.
  Vec3 to_view(Vec3 local) const;
  Vec3 from_view(Vec3 view) const;
  Vec3 direction_to_view(Vec3 local_direction) const;
  float pixel_x(Vec3 local) const;
  float pixel_y(Vec3 local) const;

  // A new part id with its style; paints name it when they draw.
  int part(PartStyle style = {});

  // An ellipsoid centred on `centre`, whose own axes (right, forward, up) are `axes` (a rotation in
  // the actor's frame) scaled by `radii`.
  void ellipsoid(int part, Vec3 centre, Mat3 axes, Vec3 radii, const Paint& paint);
  // A capsule from a to b whose radius goes from ra to rb.
  void capsule(int part, Vec3 a, Vec3 b, float ra, float rb, const Paint& paint);
  // A bent sheet through a grid of points (rows top to bottom, columns left to right), drawn from
  // both sides. u of its surface is (column, row) in 0…1.
  void sheet(int part, const std::vector<std::vector<Vec3>>& grid, const Paint& paint);
  // A line one pixel thick from a to b; colour(t) for t in 0…1 along it.
  void line(int part, Vec3 a, Vec3 b, const std::function<Rgba(float)>& colour);
  // A single pixel on part `on` at the point p, drawn only where that part is the visible surface
  // near p (eyes, buttons, gems).
  void decal(int on, Vec3 p, Rgba colour, float tolerance = 1.6f);

  // The finished frame: edges, outline and shadow.
  Image finish(const Shadow& shadow) const;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Pixel {
    Rgba colour = palette::kClear;
    float depth = -1e9f;
    int part = -1;
  };

  void plot(int x, int y, float depth, int part, Rgba colour);
  Pixel& at(int x, int y) { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  const Pixel& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }

  int width_, height_;
  float anchor_x_, anchor_y_;
  float scale_;
  Mat3 to_view_;  // actor frame → view
  std::vector<Pixel> pixels_;
  std::vector<PartStyle> parts_;
};

// The light direction in view space (from the top left, a little towards the viewer).
Vec3 light_direction();

}  // namespace tools::sprites
