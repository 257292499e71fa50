/*
 * Registers the assets and resources that 2D drawing needs and places its systems in the frame:
 * PostUpdate turns the world into a draw list, and Last draws it.
 */
#include "engine/render/plugin.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/gui/gui.hpp"
#include "engine/render/gui_images.hpp"
#include "engine/window/window.hpp"

namespace engine::render {

void Render2dPlugin::build(App& app) {
  register_image_loader(app);
  asset::init_asset<TextureAtlasLayout>(app);
  asset::init_asset<AnimationClip>(app);
  app.init_resource<ClearColor>();
  app.init_resource<DrawList>();
  app.init_resource<RenderStats>();
  app.init_resource<window::RendererCoversWindow>();
  app.add_systems(PostUpdate, chain(propagate_visibility, propagate_transforms, update_camera_views)
                                  .after(advance_animations));
  app.add_systems(PostUpdate, system(extract_draw_list).after(update_camera_views, update_tilemap_chunks, advance_animations));
  // Drawing has to precede both systems named here, or the frame would be presented without this
  // frame's world.
  app.add_systems(Last, system(render_frame).before(gui::end_gui_frame, window::present_frames));
  app.add_systems(Last, system(upload_gui_images).before(gui::end_gui_frame));
}

}  // namespace engine::render
