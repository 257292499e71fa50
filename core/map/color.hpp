#pragma once
// A colour as the renderer takes it: a colour space and four channels. Only the two spaces the game
// uses are listed; their order is the wire order (0 = sRGBA, 1 = linear RGBA).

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

}  // namespace color_space

struct Color : engine::reflect::Enum<color_space::Srgba, color_space::LinearRgba> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Color";

  static Color linear_white() { return color_space::LinearRgba{1.0f, 1.0f, 1.0f, 1.0f}; }
};

}  // namespace mechanics_core::map
