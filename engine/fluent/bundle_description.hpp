#pragma once
// A bundle description file: the language of a bundle and the Fluent resource files it is made
// of, as paths relative to the description's own folder. In RON ("*.ftl.ron"):
//
//   (
//       locale: "en-US",
//       resources: ["menu.ftl", "hud.ftl"],
//   )
//
// or in YAML ("*.ftl.yml", "*.ftl.yaml"):
//
//   locale: en-US
//   resources:
//   - menu.ftl
//   - hud.ftl

#include "engine/base/expected.hpp"
#include "engine/reflect/reflect.hpp"

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace engine::fluent {

struct BundleDescription {
  std::string locale;
  std::vector<std::string> resources;

  static constexpr std::string_view type_name = "BundleDescription";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("locale", &BundleDescription::locale),
                      engine::reflect::field("resources", &BundleDescription::resources)};
  }
  bool operator==(const BundleDescription&) const = default;
};

// Reads the RON text of a description; the error is "<line>:<column>: <message>".
Expected<BundleDescription, std::string> read_bundle_description(std::string_view text);
// Reads the YAML text of a description.
Expected<BundleDescription, std::string> read_bundle_description_yaml(std::string_view text);

}  // namespace engine::fluent
