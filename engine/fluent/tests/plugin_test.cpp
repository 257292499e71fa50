// Bundles loaded as assets from a folder of description and resource files, and the localization
// built from them for a requested language.

#include "engine/fluent/plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/task/plugin.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace engine::fluent {
namespace {

namespace fs = std::filesystem;

// Writes a small tree of locale files to a temporary folder and runs an app whose asset root is
// that folder. A test may replace files with write() before it calls load_locales(), then builds
// localizations from the loaded folder.
class FluentPluginTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's folders.
  FluentPluginTest() : root_(fs::temp_directory_path() / ("fluent_plugin_test_" + std::to_string(::getpid()))) {
    write("locales/en-US/en-US.ftl.ron", R"((locale: "en-US", resources: ["menu.ftl", "hud.ftl"]))");
    write("locales/en-US/menu.ftl", "start = Start\nonly-english = English only\n");
    // The brace is left open on purpose: the first message must load and the second must be
    // reported.
    write("locales/en-US/hud.ftl", "stats = Stats\nbroken = { oops\n");
    write("locales/es-AR/es-AR.ftl.ron", R"((locale: "es-AR", resources: ["todo.ftl"]))");
    write("locales/es-AR/todo.ftl", "start = Empezar\nstats = Estadísticas\nonly-english = Solo en inglés\n");
    // This description is YAML while the others are RON; both carry a locale and a list of
    // resources.
    write("locales/es-ES/es-ES.ftl.yml", "locale: es-ES\nresources:\n- todo.ftl\n");
    write("locales/es-ES/todo.ftl", "start = Comenzar\n");
    app_.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual},
                     asset::AssetPlugin{.root = root_, .all_blocking = true}, FluentPlugin{});
  }
  ~FluentPluginTest() override { fs::remove_all(root_); }

  void write(const std::string& path, std::string_view text) {
    // An output stream does not create directories, so they must exist before the file is opened.
    fs::create_directories((root_ / path).parent_path());
    // Opening truncates, so a second write to a path replaces the file. The temporary stream
    // closes at the end of the statement, which puts the text on disk before any load.
    std::ofstream(root_ / path) << text;
  }

  // Asks for the folder and then runs two updates, after which the tests read the load state and
  // the loaded assets. The handle is what they use for both.
  asset::Handle<asset::LoadedFolder> load_locales() {
    auto folder = app_.world().resource<asset::AssetServer>().load_folder("locales");
    app_.update();
    app_.update();
    return folder;
  }

  Localization build(const asset::Handle<asset::LoadedFolder>& folder, std::string_view requested) {
    World& world = app_.world();
    const auto* loaded = world.resource<asset::Assets<asset::LoadedFolder>>().get(folder);
    EXPECT_NE(loaded, nullptr);
    // The second language is the default, so es-AR ends the chain of a request for another
    // language and stands alone for fr-FR.
    LanguageRequest request{*LanguageIdentifier::parse(requested), *LanguageIdentifier::parse("es-AR")};
    return build_localization(*loaded, world.resource<asset::Assets<FtlBundle>>(),
                              world.resource<asset::Assets<FtlResource>>(), request, BundleOptions{.use_isolating = false});
  }

  static std::string languages(const Localization& l10n) {
    std::string out;
    for (const auto& id : l10n.languages()) out += (out.empty() ? "" : " ") + id.to_string();
    return out;
  }

  fs::path root_;
  App app_;
};

TEST_F(FluentPluginTest, BuildsTheChainForTheRequestFromTheLoadedFolder) {
  // The sink must exist before loading starts, or the parse warning would be logged without being
  // captured.
  log::CaptureSink capture;
  auto folder = load_locales();
  // The folder counts as loaded although hud.ftl has a broken entry: a syntax error costs that
  // entry, not the file or its bundle.
  EXPECT_EQ(app_.world().resource<asset::AssetServer>().dependency_load_state(folder.id()), asset::LoadState::Loaded);

  Localization english = build(folder, "en-US");
  EXPECT_EQ(languages(english), "en-US es-AR");
  EXPECT_EQ(english.try_format("start"), "Start");
  EXPECT_EQ(english.try_format("stats"), "Stats");
  EXPECT_EQ(english.try_format("broken"), std::nullopt);  // its entry did not parse; es-AR lacks it too

  Localization spanish = build(folder, "es-ES");
  EXPECT_EQ(languages(spanish), "es-ES es-AR");
  EXPECT_EQ(spanish.try_format("start"), "Comenzar");
  // es-ES has no such message, so the lookup moves on to es-AR.
  EXPECT_EQ(spanish.try_format("only-english"), "Solo en inglés");

  EXPECT_EQ(languages(build(folder, "fr-FR")), "es-AR");
  auto warnings = capture.messages(log::Level::Warn, "engine::fluent");
  // Three localizations were built by now, yet the broken entry is reported once.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "locales/en-US/hud.ftl:3:1: E0003: Expected token: \"}\"");
}

TEST_F(FluentPluginTest, ABundleWithAMissingFileFailsTheFolder) {
  // missing.ftl is never written. Unlike a syntax error, one absent resource fails the whole
  // folder.
  write("locales/es-ES/es-ES.ftl.yml", "locale: es-ES\nresources: [todo.ftl, missing.ftl]\n");
  auto folder = load_locales();
  EXPECT_EQ(app_.world().resource<asset::AssetServer>().dependency_load_state(folder.id()), asset::LoadState::Failed);
}

TEST_F(FluentPluginTest, ADescriptionWithABadLanguageFailsToLoad) {
  write("locales/es-AR/es-AR.ftl.ron", R"((locale: "??", resources: ["todo.ftl"]))");
  auto folder = load_locales();
  EXPECT_EQ(app_.world().resource<asset::AssetServer>().dependency_load_state(folder.id()), asset::LoadState::Failed);
}

}  // namespace
}  // namespace engine::fluent
