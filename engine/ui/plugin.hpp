#pragma once
// OverlayPlugin: the retained screen UI and world-space texts of engine/ui/node.hpp, painted
// every frame over the drawn world and under every GUI window (into the GUI's background layer).
//
// A frame, in Last (after the world's transforms and cameras are worked out in PostUpdate, before
// the GUI renders): paint_overlays projects each 2D text through the camera that draws the world
// (engine::render::DrawList::camera), lays out the screen nodes against the window and paints
// both: the world's texts first (back to front by z, then in spawn order), then every node tree
// (roots in spawn order; a node's background and border, its text, then its children). Fonts
// are baked before the frame (rebuild_overlay_fonts, PreUpdate).
//
// Needs the GUI (engine::gui::GuiPlugin) and the asset server; without a camera that draws, the
// world's texts are not painted.

#include <string>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "engine/render/color.hpp"
#include "engine/ui/fonts.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

// The GUI's colour of an engine colour: sRGB bytes with alpha multiplied in.
gui::Color32 to_gui_color(Color color);

// Last, before the GUI renders: paints the overlays of this frame.
void paint_overlays(World& world);

struct OverlayPlugin {
  std::string default_font = "fonts/main.ttf";  // the font of texts that name none
  void build(App& app);
};

}  // namespace engine::ui
