#pragma once
// Engine images in the GUI: the window renderer's side of engine::gui::GuiTextures. Once a
// registered image has loaded, upload_gui_images puts it into a texture of its own (premultiplied,
// as the GUI blends, and smoothly filtered, since icons are usually drawn smaller than they are);
// an image that changes is uploaded again. Until then the GUI draws its transparent placeholder.
// Render2dPlugin runs it in Last, before the GUI renders; without a GL context it does nothing.

#include <cstdint>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/render/image.hpp"

namespace engine::render {

// The pixels of an image as the GUI draws them: each colour channel multiplied by its alpha.
std::vector<uint8_t> premultiplied_rgba(const Image& image);

void upload_gui_images(World& world);

}  // namespace engine::render
