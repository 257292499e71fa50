#pragma once
// An RGBA picture in memory as the picture generators make it, and its PNG bytes. The same
// picture always gives the same bytes, so checked-in output can be compared byte for byte.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/palette/palette.hpp"

namespace tools::image {

using palette::Rgba;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // row by row from the top-left, four bytes a pixel

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Rgba get(int x, int y) const;
  void set(int x, int y, Rgba c);
  // Paints c over what is there, by c's alpha.
  void blend(int x, int y, Rgba c);
};

// PNG bytes of an image.
std::vector<uint8_t> encode_png(const Image& image);
std::string png_string(const Image& image);

// Copies src into dst with its top-left corner at (x, y), replacing what is there.
void paste(Image& dst, const Image& src, int x, int y);
// Paints src over dst with its top-left corner at (x, y), by src's alpha.
void overlay(Image& dst, const Image& src, int x, int y);
// Every pixel becomes a factor × factor block: pixel art enlarged without blur.
Image enlarge(const Image& src, int factor);
// The picture scaled by any factor with nearest sampling, as the game draws it.
Image scaled(const Image& src, float factor);
// The picture mirrored left to right.
Image mirrored(const Image& src);
// A rectangle of src.
Image crop(const Image& src, int x, int y, int w, int h);

// A tiny upper-case pixel font (3 × 5 glyphs; letters, digits and a few signs) for labels on
// review sheets.
void text(Image& dst, int x, int y, const std::string& label, Rgba colour, int scale = 1);

}  // namespace tools::image
