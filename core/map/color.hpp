#pragma once
// A colour as the renderer takes it: a colour space and four channels, the last one alpha. The game
// itself makes sRGBA and linear RGBA colours; the other spaces exist so that every colour the wire
// can carry reads back. The order of the spaces is the wire order: 0 sRGBA, 1 linear RGBA, 2 HSLA,
// 3 HSVA, 4 HWBA, 5 CIE Lab, 6 CIE LCh, 7 Oklab, 8 Oklch, 9 CIE XYZ.

#include "engine/reflect/reflect.hpp"

#include <string_view>
#include <tuple>

namespace mechanics_core::map {

namespace color_space {

struct Srgba {
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  float alpha = 1.0f;

  static constexpr std::string_view type_name = "Srgba";
  static constexpr auto fields() {
    using engine::reflect::field;
    return std::tuple{field("red", &Srgba::red), field("green", &Srgba::green), field("blue", &Srgba::blue),
                      field("alpha", &Srgba::alpha)};
  }
  bool operator==(const Srgba&) const = default;
};

struct LinearRgba {
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  float alpha = 1.0f;

  static constexpr std::string_view type_name = "LinearRgba";
  static constexpr auto fields() {
    using engine::reflect::field;
    return std::tuple{field("red", &LinearRgba::red), field("green", &LinearRgba::green),
                      field("blue", &LinearRgba::blue), field("alpha", &LinearRgba::alpha)};
  }
  bool operator==(const LinearRgba&) const = default;
};

// A space the game does not draw in: three channels named by the space, then alpha.
template <engine::reflect::Name Space, engine::reflect::Name First, engine::reflect::Name Second,
          engine::reflect::Name Third>
struct Channels {
  float first = 0.0f;
  float second = 0.0f;
  float third = 0.0f;
  float alpha = 1.0f;

  static constexpr std::string_view type_name = Space.view();
  static constexpr auto fields() {
    using engine::reflect::field;
    return std::tuple{field(First.view(), &Channels::first), field(Second.view(), &Channels::second),
                      field(Third.view(), &Channels::third), field("alpha", &Channels::alpha)};
  }
  bool operator==(const Channels&) const = default;
};

using Hsla = Channels<"Hsla", "hue", "saturation", "lightness">;
using Hsva = Channels<"Hsva", "hue", "saturation", "value">;
using Hwba = Channels<"Hwba", "hue", "whiteness", "blackness">;
using Laba = Channels<"Laba", "lightness", "a", "b">;
using Lcha = Channels<"Lcha", "lightness", "chroma", "hue">;
using Oklaba = Channels<"Oklaba", "lightness", "a", "b">;
using Oklcha = Channels<"Oklcha", "lightness", "chroma", "hue">;
using Xyza = Channels<"Xyza", "x", "y", "z">;

}  // namespace color_space

struct Color : engine::reflect::Enum<color_space::Srgba, color_space::LinearRgba, color_space::Hsla,
                                     color_space::Hsva, color_space::Hwba, color_space::Laba, color_space::Lcha,
                                     color_space::Oklaba, color_space::Oklcha, color_space::Xyza> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Color";

  static Color linear_white() { return color_space::LinearRgba{1.0f, 1.0f, 1.0f, 1.0f}; }
};

}  // namespace mechanics_core::map
