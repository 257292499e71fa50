#pragma once
// The localisation plugin: loads the folder "locales" below the asset root, starts in the saved
// language, builds the Localization once the folder has loaded, and rebuilds it whenever the
// requested language changes.
//
// The language request starts as es-AR (requested and default); the saved `general.language`
// replaces the requested language while loading, and later changes come from the settings
// (game::settings::apply_general_settings). Each chain is the requested language negotiated
// against the bundles (Fluent's filtering strategy), then es-AR: a language no bundle offers reads
// as es-AR, and a message missing from a bundle comes from the next bundle of the chain. Texts are
// formatted without Unicode isolation marks, which the GUI fonts do not draw.

#include <optional>

#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/plugin.hpp"
#include "game/locales/locales.hpp"
#include "game/settings/settings.hpp"

namespace game::locales {

// At start-up: starts loading the folder "locales" and inserts LocaleAssets.
void start_loading_locales(engine::Commands commands, engine::Res<engine::asset::AssetServer> server);

// While Loading: asks for Ready once the folder has loaded with all its files.
void check_locale_assets_loaded(engine::Res<engine::asset::AssetServer> server, engine::Res<LocaleAssets> assets,
                                engine::NextState<LocalizationState>& next);

// While Loading, once: makes the saved language the requested one (a text that is no language
// identifier leaves the request as it is).
void apply_saved_language(engine::Res<settings::PersistedSettings> settings,
                          engine::ResMut<engine::fluent::LanguageRequest> request, engine::Local<bool> done);

// On entering Ready: builds the Localization for the language request.
void build_initial_localization(engine::Commands commands, engine::Res<LocaleAssets> assets,
                                engine::Res<engine::asset::Assets<engine::asset::LoadedFolder>> folders,
                                engine::Res<engine::asset::Assets<engine::fluent::FtlBundle>> bundles,
                                engine::Res<engine::asset::Assets<engine::fluent::FtlResource>> resources,
                                engine::Res<engine::fluent::LanguageRequest> request);

// While Ready: rebuilds the Localization when the requested language differs from the one it was
// built for, and writes LocaleChanged.
void handle_locale_changes(engine::Commands commands, engine::Res<LocaleAssets> assets,
                           engine::Res<engine::asset::Assets<engine::asset::LoadedFolder>> folders,
                           engine::Res<engine::asset::Assets<engine::fluent::FtlBundle>> bundles,
                           engine::Res<engine::asset::Assets<engine::fluent::FtlResource>> resources,
                           engine::Res<engine::fluent::LanguageRequest> request, engine::EventWriter<LocaleChanged> changes,
                           engine::Local<std::optional<LanguageIdentifier>> current);

struct Plugin {
  void build(engine::App& app);
};

}  // namespace game::locales
