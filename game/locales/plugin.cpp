/*
 * Takes the client's texts from a folder of locale files to a Localization resource and keeps that
 * resource in step with the requested language. Start-up begins the folder load; while Loading,
 * the saved language is put into the LanguageRequest and the load is polled. Entering Ready builds
 * the first Localization, and from then on a per-frame comparison rebuilds it when the request
 * changes. The systems share LocaleAssets and LanguageRequest, so both must be inserted before the
 * later steps run.
 */
#include "game/locales/plugin.hpp"

#include "engine/log/log.hpp"

namespace game::locales {
namespace {

inline constexpr engine::log::Logger logger{"game::locales"};

// The client draws texts as they come: no isolation marks around placeables.
constexpr engine::fluent::BundleOptions kBundleOptions{.use_isolating = false};

LanguageIdentifier es_ar() { return *LanguageIdentifier::parse("es-AR"); }

// Shared by the first build and the rebuilds, so both use the same options and the same fallback.
Localization build(const LocaleAssets& assets, const engine::asset::Assets<engine::asset::LoadedFolder>& folders,
                   const engine::asset::Assets<engine::fluent::FtlBundle>& bundles,
                   const engine::asset::Assets<engine::fluent::FtlResource>& resources,
                   const engine::fluent::LanguageRequest& request) {
  const engine::asset::LoadedFolder* folder = folders.get(assets.folder);
  // Without the folder the Localization is built from an empty set of bundles, so the resource
  // still exists for the systems that look texts up.
  if (!folder) return Localization::build(request.requested, request.default_language, {});
  return engine::fluent::build_localization(*folder, bundles, resources, request, kBundleOptions);
}

}  // namespace

void start_loading_locales(engine::Commands commands, engine::Res<engine::asset::AssetServer> server) {
  logger.info("Starting to load locale assets...");
  commands.insert_resource(LocaleAssets{server->load_folder("locales")});
}

void check_locale_assets_loaded(engine::Res<engine::asset::AssetServer> server, engine::Res<LocaleAssets> assets,
                                engine::NextState<LocalizationState>& next) {
  // A folder that does not reach Loaded keeps the state at Loading, and no Localization is built.
  if (server->dependency_load_state(assets->folder.id()) != engine::asset::LoadState::Loaded) return;
  logger.info("Locale assets loaded, transitioning to Ready state");
  next.set(LocalizationState::Ready);
}

void apply_saved_language(engine::Res<settings::PersistedSettings> settings,
                          engine::ResMut<engine::fluent::LanguageRequest> request, engine::Local<bool> done) {
  // The flag is set before the text is parsed, so an unreadable language is tried once and not
  // again on the next frame.
  if (*done) return;
  *done = true;
  const std::string& saved = settings->get().general.language;
  auto language = LanguageIdentifier::parse(saved);
  // The comparison is between parsed identifiers, not raw texts. A saved "es-AR" equals the
  // initial request, so nothing is changed or logged.
  if (!language || *language == request->requested) return;
  logger.info("Applying saved language preference: {}", saved);
  request->requested = std::move(*language);
}

void build_initial_localization(engine::Commands commands, engine::Res<LocaleAssets> assets,
                                engine::Res<engine::asset::Assets<engine::asset::LoadedFolder>> folders,
                                engine::Res<engine::asset::Assets<engine::fluent::FtlBundle>> bundles,
                                engine::Res<engine::asset::Assets<engine::fluent::FtlResource>> resources,
                                engine::Res<engine::fluent::LanguageRequest> request) {
  logger.info("Building initial localization...");
  commands.insert_resource(build(*assets, *folders, *bundles, *resources, *request));
  logger.info("Localization ready!");
}

void handle_locale_changes(engine::Commands commands, engine::Res<LocaleAssets> assets,
                           engine::Res<engine::asset::Assets<engine::asset::LoadedFolder>> folders,
                           engine::Res<engine::asset::Assets<engine::fluent::FtlBundle>> bundles,
                           engine::Res<engine::asset::Assets<engine::fluent::FtlResource>> resources,
                           engine::Res<engine::fluent::LanguageRequest> request, engine::EventWriter<LocaleChanged> changes,
                           engine::Local<std::optional<LanguageIdentifier>> current) {
  // The first run in Ready just records the request as the baseline, so starting up sends no
  // LocaleChanged and does not build a second time.
  if (!*current) {
    *current = request->requested;
    return;
  }
  if (request->requested == **current) return;
  logger.info("Locale changed from {} to {}", (*current)->to_string(), request->requested.to_string());
  // Sent while `current` still holds the old language; updating it first would make previous and
  // next the same.
  changes.send(LocaleChanged{**current, request->requested});
  commands.insert_resource(build(*assets, *folders, *bundles, *resources, *request));
  *current = request->requested;
}

void Plugin::build(engine::App& app) {
  app.insert_state(LocalizationState::Loading);
  app.add_event<LocaleChanged>();
  // Requested and default both start as es-AR. The saved language later replaces the requested one
  // alone, so es-AR stays as the fallback.
  app.insert_resource(engine::fluent::LanguageRequest{es_ar(), es_ar()});
  app.insert_resource(Locales::offered());
  app.add_plugins(engine::fluent::FluentPlugin{});
  app.add_systems(engine::Startup, start_loading_locales);
  // The settings condition covers apply_saved_language alone: without PersistedSettings the folder
  // is still polled and the client still reaches Ready.
  app.add_systems(engine::Update,
                  engine::group(engine::system(apply_saved_language).run_if(engine::resource_exists<settings::PersistedSettings>()),
                                check_locale_assets_loaded)
                      .run_if(engine::in_state(LocalizationState::Loading)));
  app.add_systems(engine::on_enter(LocalizationState::Ready), build_initial_localization);
  app.add_systems(engine::Update, engine::system(handle_locale_changes).run_if(engine::in_state(LocalizationState::Ready)));
}

}  // namespace game::locales
