#pragma once
// Render2dPlugin: the drawn 2D world. It keeps transforms and visibility propagated, cameras'
// views worked out, builds the frame's draw list (engine/render/extract.hpp) and submits it with
// OpenGL 3.3 (engine/render/gl_backend.hpp) before the GUI is drawn over it. Without a window or
// GL context the draw list is still built, for tests and tools.
//
// A frame, in PostUpdate: advance_animations, propagate_visibility, propagate_transforms,
// update_camera_views, update_tilemap_chunks, extract_draw_list; in Last: render_frame and
// upload_gui_images (the GUI's images, engine/render/gui_images.hpp).
//
// The sheet loader (SpriteSheetPlugin), the animation player (SpriteAnimationPlugin), the painter
// (ShapePlugin), the tile-map chunks (TilemapPlugin) and the Tiled map loader (TiledMapPlugin) are
// plugins of their own, added by whoever needs them.

#include "engine/app/app.hpp"
#include "engine/render/animation.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/color.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/gl_backend.hpp"
#include "engine/render/gui_images.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/painter.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/tiled_map.hpp"
#include "engine/render/tilemap.hpp"
#include "engine/render/transform.hpp"

namespace engine::render {

struct Render2dPlugin {
  void build(App& app);
};

}  // namespace engine::render
