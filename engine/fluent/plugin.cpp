/*
 * Turns Fluent files into assets and finished bundles into a Localization. The loaders registered
 * in build run first: one parses a resource file, the other two read a description and request the
 * resources it names. build_localization works later on what those loaders stored, looking up each
 * handle and assembling a new Bundle per description.
 */
#include "engine/fluent/plugin.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/fluent/bundle_description.hpp"
#include "engine/fluent/parser.hpp"
#include "engine/log/log.hpp"

#include <string>

namespace engine::fluent {

namespace {

constexpr log::Logger logger{"engine::fluent"};

// Parse errors are only logged, so a broken entry never fails the load.
asset::LoadResult<FtlResource> load_resource(std::string_view bytes, asset::LoadContext& context) {
  auto resource = std::make_shared<Resource>(parse(bytes));
  for (const Annotation& error : resource->errors()) {
    logger.warn("{}:{}", context.path(), describe(bytes, error));
  }
  return FtlResource{std::move(resource)};
}

asset::LoadResult<FtlBundle> load_bundle(Expected<BundleDescription, std::string> description,
                                         asset::LoadContext& context) {
  if (!description) return asset::LoadError{description.error()};
  auto locale = LanguageIdentifier::parse(description->locale);
  if (!locale) return asset::LoadError{locale.error()};
  // Resource names are relative to the description: "locales/en/main.ftl.ron" gives the prefix
  // "locales/en/", slash included. A path without a slash gives an empty prefix.
  std::string folder = context.path();
  std::size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  FtlBundle bundle{*locale, {}};
  for (const std::string& resource : description->resources) {
    bundle.resources.push_back(context.load<FtlResource>(folder + resource));
  }
  return bundle;
}

}  // namespace

void FluentPlugin::build(App& app) {
  asset::register_loader<FtlResource>(app, {"ftl"}, load_resource);
  asset::register_loader<FtlBundle>(app, {"ftl.ron"}, [](std::string_view bytes, asset::LoadContext& context) {
    return load_bundle(read_bundle_description(bytes), context);
  });
  asset::register_loader<FtlBundle>(app, {"ftl.yml", "ftl.yaml"}, [](std::string_view bytes, asset::LoadContext& context) {
    return load_bundle(read_bundle_description_yaml(bytes), context);
  });
}

Localization build_localization(const asset::LoadedFolder& folder, const asset::Assets<FtlBundle>& bundles,
                                const asset::Assets<FtlResource>& resources, const LanguageRequest& request,
                                BundleOptions options) {
  std::vector<std::shared_ptr<const Bundle>> offered;
  // The folder may hold assets of other types; their ids find no FtlBundle and are skipped.
  for (const asset::UntypedHandle& handle : folder.handles) {
    const FtlBundle* description = bundles.get(handle.id());
    if (!description) continue;
    auto bundle = std::make_shared<Bundle>(description->locale, options);
    bool complete = true;
    for (const auto& resource : description->resources) {
      const FtlResource* file = resources.get(resource);
      if (!file) {
        complete = false;
        break;
      }
      // Files are added in the order listed, which matters because a repeated id keeps its first
      // definition. Such errors are logged and the bundle is still offered.
      for (const std::string& error : bundle->add_resource(file->resource)) {
        logger.warn("{} bundle: {}", description->locale.to_string(), error);
      }
    }
    // One absent file drops the whole bundle, so a partly filled language never enters the chain.
    if (complete) offered.push_back(std::move(bundle));
  }
  return Localization::build(request.requested, request.default_language, offered);
}

}  // namespace engine::fluent
