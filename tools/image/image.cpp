/*
 * Reads, changes and transforms RGBA pictures held as one byte buffer, and encodes them as PNG
 * through stb_image_write. The copying, scaling and lettering functions reach pixels through get,
 * set and blend, which check bounds, so whatever falls outside a picture is clipped instead of
 * touching other memory. Some functions draw into a destination passed by reference, while the
 * transforms build a new picture and leave their source alone.
 */
#include "tools/image/image.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace tools::image {

namespace {

// Clamps before narrowing: 300 becomes 255, where a bare cast would wrap it to 44.
uint8_t channel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The point must be inside the picture; callers check first, since a negative coordinate would
// turn into a huge index. In a picture 10 wide, (3, 2) gives (2 * 10 + 3) * 4 = 92.
std::size_t offset(const Image& image, int x, int y) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
}

}  // namespace

Rgba Image::get(int x, int y) const {
  if (!inside(x, y)) return palette::kClear;
  const uint8_t* p = &rgba[offset(*this, x, y)];
  return {p[0], p[1], p[2], p[3]};
}

void Image::set(int x, int y, Rgba c) {
  if (!inside(x, y)) return;
  uint8_t* p = &rgba[offset(*this, x, y)];
  p[0] = channel(c.r);
  p[1] = channel(c.g);
  p[2] = channel(c.b);
  p[3] = channel(c.a);
}

// Colours are stored without alpha multiplied in, so mix weights each by its share of the alpha
// and divides by the total. Alpha 128 over an opaque pixel: out_a = 128 + 127 = 255, and 200 over
// 100 gives (25600 + 12700) / 255 = 150.
void Image::blend(int x, int y, Rgba c) {
  if (!inside(x, y)) return;
  uint8_t* p = &rgba[offset(*this, x, y)];
  int a = std::clamp(c.a, 0, 255);
  int under = p[3];
  int out_a = a + under * (255 - a) / 255;
  // Zero only when both pixels are fully transparent; returning here avoids dividing by zero in
  // mix.
  if (out_a == 0) return;
  auto mix = [&](int top, int bottom) { return (top * a + bottom * under * (255 - a) / 255) / out_a; };
  set(x, y, {mix(c.r, p[0]), mix(c.g, p[1]), mix(c.b, p[2]), out_a});
}

std::vector<uint8_t> encode_png(const Image& image) {
  std::vector<uint8_t> bytes;
  // The lambda captures nothing so that it converts to the plain function pointer stb expects; the
  // vector travels through context instead.
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* begin = static_cast<const uint8_t*>(data);
    out->insert(out->end(), begin, begin + size);
  };
  // The last argument is the row stride in bytes: rows lie back to back without padding. If
  // encoding fails, the callback is not run and the result is empty.
  stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.rgba.data(), image.width * 4);
  return bytes;
}

// The string holds binary data with zero bytes in it, so use its size, not a C string length.
std::string png_string(const Image& image) {
  auto bytes = encode_png(image);
  return {bytes.begin(), bytes.end()};
}

// Transparent source pixels replace too and can cut holes, unlike in overlay. src must not be an
// overlapping part of dst, or pixels already overwritten would be read back.
void paste(Image& dst, const Image& src, int x, int y) {
  for (int sy = 0; sy < src.height; ++sy) {
    for (int sx = 0; sx < src.width; ++sx) dst.set(x + sx, y + sy, src.get(sx, sy));
  }
}

void overlay(Image& dst, const Image& src, int x, int y) {
  for (int sy = 0; sy < src.height; ++sy) {
    for (int sx = 0; sx < src.width; ++sx) dst.blend(x + sx, y + sy, src.get(sx, sy));
  }
}

Image enlarge(const Image& src, int factor) {
  Image out(src.width * factor, src.height * factor);
  for (int y = 0; y < out.height; ++y) {
    // Integer division repeats each source pixel: with factor 3, columns 0 to 2 read column 0 and
    // 3 to 5 read column 1.
    for (int x = 0; x < out.width; ++x) out.set(x, y, src.get(x / factor, y / factor));
  }
  return out;
}

Image scaled(const Image& src, float factor) {
  // Sizes round down: 5 wide at factor 0.5 becomes 2 wide.
  Image out(static_cast<int>(static_cast<float>(src.width) * factor), static_cast<int>(static_cast<float>(src.height) * factor));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // Samples at the pixel's centre. At factor 0.5, columns 0 and 1 read source columns 1 and 3;
      // without the half they would read 0 and 2.
      out.set(x, y, src.get(static_cast<int>((static_cast<float>(x) + 0.5f) / factor),
                            static_cast<int>((static_cast<float>(y) + 0.5f) / factor)));
    }
  }
  return out;
}

Image mirrored(const Image& src) {
  Image out(src.width, src.height);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) out.set(src.width - 1 - x, y, src.get(x, y));
  }
  return out;
}

// The result is w by h even where the rectangle leaves src; get fills that part with kClear.
Image crop(const Image& src, int x, int y, int w, int h) {
  Image out(w, h);
  for (int sy = 0; sy < h; ++sy) {
    for (int sx = 0; sx < w; ++sx) out.set(sx, sy, src.get(x + sx, y + sy));
  }
  return out;
}

namespace {

// Rows of 3 bits, top to bottom.
std::array<uint8_t, 5> glyph(char c) {
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  switch (static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) {
    case 'A': return {2, 5, 7, 5, 5};
    case 'B': return {6, 5, 6, 5, 6};
    case 'C': return {3, 4, 4, 4, 3};
    case 'D': return {6, 5, 5, 5, 6};
    case 'E': return {7, 4, 6, 4, 7};
    case 'F': return {7, 4, 6, 4, 4};
    case 'G': return {3, 4, 5, 5, 3};
    case 'H': return {5, 5, 7, 5, 5};
    case 'I': return {7, 2, 2, 2, 7};
    case 'J': return {1, 1, 1, 5, 2};
    case 'K': return {5, 5, 6, 5, 5};
    case 'L': return {4, 4, 4, 4, 7};
    case 'M': return {5, 7, 7, 5, 5};
    case 'N': return {6, 5, 5, 5, 5};
    case 'O': return {2, 5, 5, 5, 2};
    case 'P': return {6, 5, 6, 4, 4};
    case 'Q': return {2, 5, 5, 6, 3};
    case 'R': return {6, 5, 6, 5, 5};
    case 'S': return {3, 4, 2, 1, 6};
    case 'T': return {7, 2, 2, 2, 2};
    case 'U': return {5, 5, 5, 5, 7};
    case 'V': return {5, 5, 5, 5, 2};
    case 'W': return {5, 5, 7, 7, 5};
    case 'X': return {5, 5, 2, 5, 5};
    case 'Y': return {5, 5, 2, 2, 2};
    case 'Z': return {7, 1, 2, 4, 7};
    case '0': return {7, 5, 5, 5, 7};
    case '1': return {2, 6, 2, 2, 7};
    case '2': return {6, 1, 2, 4, 7};
    case '3': return {6, 1, 2, 1, 6};
    case '4': return {5, 5, 7, 1, 1};
    case '5': return {7, 4, 6, 1, 6};
    case '6': return {3, 4, 7, 5, 7};
    case '7': return {7, 1, 1, 2, 2};
    case '8': return {7, 5, 7, 5, 7};
    case '9': return {7, 5, 7, 1, 6};
    case '-': return {0, 0, 7, 0, 0};
    case '_': return {0, 0, 0, 0, 7};
    case '.': return {0, 0, 0, 0, 2};
    case '/': return {1, 1, 2, 4, 4};
    case ':': return {0, 2, 0, 2, 0};
    // Spaces and unlisted characters are blank but still take up a cell in text.
    default: return {0, 0, 0, 0, 0};
  }
}

}  // namespace

void text(Image& dst, int x, int y, const std::string& label, Rgba colour, int scale) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    auto rows = glyph(label[i]);
    // A cell is three columns plus one of spacing: at scale 2 the third character starts at x +
    // 16.
    int gx = x + static_cast<int>(i) * 4 * scale;
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        // The highest of the three bits is the left column, so a row value of 6 lights columns 0
        // and 1. Unlit pixels are skipped and keep the background.
        if (((rows[static_cast<std::size_t>(row)] >> (2 - col)) & 1) == 0) continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) dst.set(gx + col * scale + dx, y + row * scale + dy, colour);
        }
      }
    }
  }
}

}  // namespace tools::image
