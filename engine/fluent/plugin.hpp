#pragma once
// Fluent in the app: the asset loaders for Fluent resource files (".ftl") and bundle descriptions
// ("*.ftl.ron", "*.ftl.yml", "*.ftl.yaml"), the language request, and the localization builder that turns a loaded folder of
// bundles into the Localization for the requested language.
//
//   app.add_plugins(asset::AssetPlugin{root}, fluent::FluentPlugin{});
//   Handle<LoadedFolder> folder = server.load_folder("locales");
//   ... once the folder is loaded with its dependencies:
//   Localization l10n = fluent::build_localization(*folders.get(folder), bundles, resources, request, {});
//
// A description lists its resource files relative to its own folder; they are loaded as its
// dependencies, so a bundle counts as loaded only with all its files. A resource file with errors
// still loads: its broken entries are left out and each error is logged as a warning.

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/folder.hpp"
#include "engine/asset/handle.hpp"
#include "engine/fluent/bundle.hpp"
#include "engine/fluent/language.hpp"
#include "engine/fluent/localization.hpp"

#include <memory>
#include <vector>

namespace engine::fluent {

// A Fluent resource file as an asset.
struct FtlResource {
  std::shared_ptr<const Resource> resource;
};

// A bundle description as an asset: the bundle's language and its resource files, in order.
struct FtlBundle {
  LanguageIdentifier locale;
  std::vector<asset::Handle<FtlResource>> resources;
};

// The language the texts are wanted in, and the language that every chain ends with.
struct LanguageRequest {
  LanguageIdentifier requested;
  LanguageIdentifier default_language;
};

struct FluentPlugin {
  void build(App& app);
};

// The Localization for the request from the bundles among the folder's files (in path order): the
// chain of negotiate_languages with the default language last. A bundle whose files have not all
// loaded is left out.
Localization build_localization(const asset::LoadedFolder& folder, const asset::Assets<FtlBundle>& bundles,
                                const asset::Assets<FtlResource>& resources, const LanguageRequest& request,
                                BundleOptions options);

}  // namespace engine::fluent
