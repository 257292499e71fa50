/*
 * Turns PNG bytes into an Image and registers that as the loader for png files. The checks run
 * from cheap to costly: signature, length, the size in the header, and only then the pixels. Each
 * failure returns a LoadError with its reason, so no partly filled Image comes back.
 */
#include "engine/render/image.hpp"

#include <stb_image.h>

#include <fmt/format.h>

#include "engine/asset/plugin.hpp"

#include <climits>
#include <cstring>
#include <memory>

namespace engine::render {

asset::LoadResult<Image> decode_png(std::string_view bytes) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
    return asset::LoadError{"not a PNG file"};
  }
  // stb_image takes the length as an int, so a longer input would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return asset::LoadError{"the file is too large"};
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    return asset::LoadError{fmt::format("cannot read the PNG header ({})", stbi_failure_reason())};
  }
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kMaxImageSide ||
      static_cast<uint32_t>(height) > kMaxImageSide) {
    return asset::LoadError{fmt::format("the picture is {}x{}; at most {} pixels a side are allowed", width, height,
                                        kMaxImageSide)};
  }
  // The last argument asks for four channels whatever the file holds; channels still reports the
  // file's own count.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, length, &width, &height, &channels, 4),
                                                   stbi_image_free);
  if (!pixels) return asset::LoadError{fmt::format("cannot decode the PNG ({})", stbi_failure_reason())};
  Image image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  // Starting from size_t makes the whole product in that type; the largest picture takes 16384 *
  // 16384 * 4 = 1073741824 bytes.
  const std::size_t size = std::size_t{image.width} * image.height * 4;
  image.rgba.assign(pixels.get(), pixels.get() + size);
  return image;
}

void register_image_loader(App& app) {
  asset::register_loader<Image>(app, {"png"}, [](std::string_view bytes, asset::LoadContext&) { return decode_png(bytes); });
}

}  // namespace engine::render
