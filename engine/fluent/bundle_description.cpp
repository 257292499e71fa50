/*
 * Turns the text of a bundle description into a BundleDescription, from RON in two steps (syntax,
 * then typed decoding) and from YAML in one, and hands back the first failure as text.
 */
#include "engine/fluent/bundle_description.hpp"

#include "engine/ron/decode.hpp"
#include "engine/ron/parse.hpp"
#include "engine/yaml/yaml.hpp"

namespace engine::fluent {

Expected<BundleDescription, std::string> read_bundle_description(std::string_view text) {
  auto document = engine::ron::parse(text);
  if (!document) return document.error().to_string();
  // Reached only with a parsed document, so its value can be read.
  auto description = engine::ron::from_value<BundleDescription>(document->value, document->extensions);
  if (!description) return description.error().to_string();
  return std::move(description).value();
}

Expected<BundleDescription, std::string> read_bundle_description_yaml(std::string_view text) {
  auto description = engine::yaml::from_string<BundleDescription>(text);
  if (!description) return description.error().message;
  return std::move(description).value();
}

}  // namespace engine::fluent
