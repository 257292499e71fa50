#pragma once
// The OpenGL 3.3 backend: draws the frame's draw list into the primary window before the GUI is
// drawn over it. Pictures are uploaded once, the first time something draws them, with nearest
// sampling; tile chunks live in static buffers uploaded again only when their version changes;
// sprites, shapes and lines stream through one buffer, one draw call per batch. A camera with a
// render scale below 1 draws into a picture of its own, that much smaller, which is then stretched
// over the window with linear filtering (made again when its size changes, released when no
// camera asks for one).

#include <cstdint>

#include "engine/ecs/ecs.hpp"

namespace engine::render {

// Resource: what the backend submitted in the last frame it drew.
struct RenderStats {
  uint64_t frames = 0;
  uint32_t draw_calls = 0;
  uint32_t vertices = 0;
  uint32_t texture_uploads = 0;  // in the last frame
  uint32_t chunk_uploads = 0;    // in the last frame
  uint64_t submit_ns = 0;        // the CPU's time in the last frame's submission (wall clock)
  // The last frame showed the smaller picture of a camera with a render scale below 1 as the frame
  // before drew it, without drawing it again (nothing it shows had changed).
  bool picture_kept = false;
};

// Last, before the GUI renders: submits the draw list (nothing without a GL context).
void render_frame(World& world);

}  // namespace engine::render
