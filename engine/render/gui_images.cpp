/*
 * Each run first reads the image events that came since the last one and marks the entries they
 * concern as not uploaded, then uploads the waiting entries whose pictures are there. The event
 * cursor is kept as a resource, so it lasts between runs. Pixels are premultiplied before they go
 * into a linearly filtered texture.
 */
#include "engine/render/gui_images.hpp"

#include <epoxy/gl.h>

#include <algorithm>

#include "engine/asset/assets.hpp"
#include "engine/gui/gui.hpp"
#include "engine/window/window.hpp"

namespace engine::render {
namespace {

// Where upload_gui_images left off in the Image asset events.
struct GuiImageEvents {
  uint64_t next = 0;
};

void upload(GLuint texture, const Image& image) {
  const std::vector<uint8_t> pixels = premultiplied_rgba(image);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

std::vector<uint8_t> premultiplied_rgba(const Image& image) {
  std::vector<uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const unsigned a = image.rgba[i + 3];
    // Adding 127 before the division rounds to nearest: a channel of 200 at alpha 128 gives (25600
    // + 127) / 255 = 100.
    for (std::size_t c = 0; c < 3; ++c) out[i + c] = static_cast<uint8_t>((image.rgba[i + c] * a + 127) / 255);
    out[i + 3] = static_cast<uint8_t>(a);
  }
  return out;
}

void upload_gui_images(World& world) {
  auto* textures = world.resource_ptr<gui::GuiTextures>();
  const auto* images = world.get_resource<asset::Assets<Image>>();
  if (!textures || !images) return;
  // Changed or removed pictures are uploaded again once they are there.
  auto& seen = world.init_resource<GuiImageEvents>();
  if (const auto* events = world.get_resource<Events<asset::AssetEvent<Image>>>()) {
    seen.next = std::max<uint64_t>(seen.next, events->first_id());
    for (; seen.next < events->end_id(); ++seen.next) {
      const auto& event = events->at(seen.next);
      // Loaded needs no mark: an entry not yet uploaded is picked up by the loop below once its
      // image is found.
      if (event.kind == asset::AssetEvent<Image>::Kind::Loaded) continue;
      for (auto& entry : textures->entries()) {
        if (entry.image.id() == event.id) entry.uploaded = false;
      }
    }
  }
  // The events are read before this check, so changes made while there is no context still mark
  // their entries.
  if (!window::has_gl_context(world)) return;
  for (auto& entry : textures->entries()) {
    if (entry.uploaded || !entry.image) continue;
    const Image* image = images->get(entry.image.id());
    if (!image || image->width == 0 || image->height == 0) continue;
    // The texture name is made once and kept. glTexImage2D gives it new storage, so a changed
    // picture may have another size.
    if (!entry.backend) {
      GLuint texture = 0;
      glGenTextures(1, &texture);
      entry.backend = texture;
    }
    upload(entry.backend, *image);
    entry.uploaded = true;
    textures->note_upload();
  }
}

}  // namespace engine::render
