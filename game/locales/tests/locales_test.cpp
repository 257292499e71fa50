// The client's localisation in the app: the saved language at start-up, the build once the
// bundles have loaded, a language change at run time, and the look-ups.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/task/plugin.hpp"
#include "game/locales/plugin.hpp"
#include "game/settings/plugin.hpp"

namespace game::locales {
namespace {

namespace fs = std::filesystem;
using engine::fluent::LanguageRequest;

const fs::path kAssets = fs::path(TOVRIN_SOURCE_DIR) / "assets";

// The text must be a valid identifier, because the parse result is dereferenced unchecked.
LanguageIdentifier lang(std::string_view text) { return *LanguageIdentifier::parse(text); }

// Each test gets its own app, log capture and scratch folder. A test calls start() once per app,
// then frames() to let the load and the state change happen, before it looks at texts.
class LocalesTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's files. The filter is opened to info because the tests compare info lines.
  LocalesTest() : scratch_(fs::temp_directory_path() / ("locales_test_" + std::to_string(::getpid()))) {
    fs::create_directories(scratch_);
    engine::log::set_filter("info");
  }
  ~LocalesTest() override {
    // The filter outlives the fixture, so it is set back to error for the tests that follow.
    engine::log::set_filter("error");
    fs::remove_all(scratch_);
  }

  // The plugin with the settings resource holding `saved`, as the client has it.
  void start(std::string_view saved, const fs::path& assets = kAssets) {
    // Manual tasks and blocking loads tie the loading to the app's updates instead of background
    // threads, so a fixed number of frames is enough.
    app_->add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                     engine::asset::AssetPlugin{.root = assets, .all_blocking = true}, engine::StatesPlugin{}, Plugin{});
    settings::Settings initial = settings::Settings::defaults();
    initial.general.language = std::string(saved);
    // start() can run several times within one test, and a file left by an earlier pass must not
    // stand in for `initial`.
    fs::remove(scratch_ / "settings.yaml");
    auto persisted = settings::PersistedSettings::build("game settings", engine::persist::Format::Yaml,
                                                        scratch_ / "settings.yaml", initial);
    ASSERT_TRUE(persisted.has_value());
    app_->insert_resource(std::move(*persisted));
    // The client's settings system is added as well, since it is what carries a language saved at
    // run time into the LanguageRequest.
    app_->add_systems(engine::Update, engine::group(settings::apply_general_settings)
                                         .run_if(engine::resource_exists<settings::PersistedSettings>()));
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) app_->update();
  }

  void save_language(std::string_view language) {
    // Changes a copy and hands it back through set(), the same route a settings change takes,
    // instead of editing the resource in place.
    auto& persisted = *app_->world().resource_ptr<settings::PersistedSettings>();
    settings::Settings changed = persisted.get();
    changed.general.language = std::string(language);
    ASSERT_TRUE(persisted.set(changed).has_value());
  }

  // Null until the first Localization has been built, so tests check it before dereferencing.
  const Localization* localization() { return app_->world().resource_ptr<Localization>(); }
  // The marker text makes a missing resource show up as a failed comparison instead of a crash.
  std::string text(std::string_view key) { return localization() ? localization()->format(key) : "<no localization>"; }
  std::string requested() { return app_->world().resource<LanguageRequest>().requested.to_string(); }
  // Limited to the "game" loggers, so messages from the engine do not disturb the exact lists
  // compared below.
  std::vector<std::string> info() { return capture_.messages(engine::log::Level::Info, "game"); }

  // A locales folder of our own: es-ES lacks "only-in-argentina".
  fs::path small_locales() {
    // Creates the parent folders first, because an ofstream does not create them and would write
    // nothing.
    auto write = [&](const std::string& path, std::string_view body) {
      fs::create_directories((scratch_ / "assets" / path).parent_path());
      std::ofstream(scratch_ / "assets" / path) << body;
    };
    for (std::string_view locale : {"en-US", "es-ES", "es-AR"}) {
      std::string l(locale);
      // One bundle file per locale, naming its language and the text file that belongs to it.
      write("locales/" + l + "/" + l + ".ftl.ron", "(locale: \"" + l + "\", resources: [\"texts.ftl\"])");
    }
    write("locales/en-US/texts.ftl", "hello = Hello\nonly-in-argentina = Not in Spain\n");
    write("locales/es-ES/texts.ftl", "hello = Hola\n");
    write("locales/es-AR/texts.ftl", "hello = Hola, che\nonly-in-argentina = Solo acá\n");
    return scratch_ / "assets";
  }

  engine::log::CaptureSink capture_;
  fs::path scratch_;
  // Held by pointer so a test can swap in a fresh app. Being declared last, it is destroyed before
  // the log capture.
  std::unique_ptr<engine::App> app_ = std::make_unique<engine::App>();
};

TEST_F(LocalesTest, AFreshInstallStartsInEnglish) {
  start("en-US");
  frames(5);
  ASSERT_NE(localization(), nullptr);
  EXPECT_EQ(app_->world().resource<engine::State<LocalizationState>>().get(), LocalizationState::Ready);
  // The order matters: the saved language is applied before Ready, so the first build is already
  // in English and no rebuild follows.
  EXPECT_EQ(info(), (std::vector<std::string>{
                        "Starting to load locale assets...",
                        "Applying saved language preference: en-US",
                        "Locale assets loaded, transitioning to Ready state",
                        "Building initial localization...",
                        "Localization ready!",
                        "Applied language settings: en-US",
                    }));
  EXPECT_EQ(text("start-lobby"), "Create a lobby");
  EXPECT_EQ(L10nBuilder(*localization(), "welcome-user").arg("username", "Ana").build(), "Welcome, Ana!");
  // The count is passed as a number, which lets Fluent choose the singular: 1 gives "spell point",
  // not "spell points".
  EXPECT_EQ(L10nBuilder(*localization(), "available-points").arg("points", uint32_t{1}).build(),
            "1 spell point to spend");
  // The port is a number too, and it must appear as 27015 without a thousands separator.
  EXPECT_EQ(L10nBuilder(*localization(), "server-info").arg("ip", std::string("127.0.0.1")).arg("port", uint16_t{27015}).build(),
            "Server: 127.0.0.1:27015");
}

TEST_F(LocalesTest, TheSavedLanguageDecidesTheStartingTexts) {
  struct Case {
    std::string_view saved;
    std::string_view requested;  // the language request after start-up
    std::string_view start_lobby;
    bool applied_line;           // "Applying saved language preference" logged
  };
  const Case cases[] = {
      {"es-AR", "es-AR", "Armar una sala", false},
      {"es-ES", "es-ES", "Crear una sala", true},
      {"en-us", "en-US", "Create a lobby", true},
      {"fr-FR", "fr-FR", "Armar una sala", true},      // no bundle: the default language
      {"??", "es-AR", "Armar una sala", false},         // not a language: the request stays
      {"english", "english", "Armar una sala", true},  // a language subtag no bundle offers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    // The load state and the once-only flag of the saved language live in the app, so each case
    // needs a new one.
    app_ = std::make_unique<engine::App>();
    // Lines from the previous case would otherwise count as this case's log.
    capture_.clear();
    start(c.saved);
    frames(5);
    EXPECT_EQ(requested(), c.requested);
    EXPECT_EQ(text("start-lobby"), c.start_lobby);
    bool applied = false;
    for (const std::string& line : info()) applied = applied || line.starts_with("Applying saved language preference");
    EXPECT_EQ(applied, c.applied_line);
    // Even when the saved language replaces es-AR, that happens before the baseline is recorded,
    // so it must not be reported as a change.
    for (const std::string& line : info()) EXPECT_FALSE(line.starts_with("Locale changed from")) << line;
  }
}

TEST_F(LocalesTest, ALanguageChangeRebuildsTheTexts) {
  start("en-US", small_locales());
  frames(5);
  EXPECT_EQ(text("hello"), "Hello");
  // Drops the start-up lines, so the list below holds just what the change caused.
  capture_.clear();

  save_language("es-ES");
  frames(2);
  EXPECT_EQ(info(), (std::vector<std::string>{"Applied language settings: es-ES", "Locale changed from en-US to es-ES"}));
  EXPECT_EQ(text("hello"), "Hola");
  EXPECT_EQ(text("only-in-argentina"), "Solo acá");  // es-ES lacks it: the next bundle of the chain
  auto& events = app_->world().resource<engine::Events<LocaleChanged>>();
  std::vector<std::string> seen;
  // Walks the ids of the events still held, from first_id up to but not including end_id, and so
  // shows that the change was announced once.
  for (uint64_t id = events.first_id(); id < events.end_id(); ++id) {
    seen.push_back(events.at(id).previous.to_string() + ">" + events.at(id).next.to_string());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"en-US>es-ES"}));

  // A saved text that is no language changes nothing, however often it is read.
  capture_.clear();
  save_language("??");
  frames(3);
  EXPECT_TRUE(info().empty());
  EXPECT_EQ(text("hello"), "Hola");
}

TEST_F(LocalesTest, LookUpsOfMissingKeys) {
  start("en-US");
  frames(5);
  ASSERT_NE(localization(), nullptr);
  EXPECT_EQ(localization()->format("no-such-key"), "[no-such-key]");
  EXPECT_EQ(localization()->get_or("no-such-key", "Fallback"), "Fallback");
  // Supplying an argument makes no difference to a missing key: the result is still the key in
  // brackets.
  EXPECT_EQ(L10nBuilder(*localization(), "no-such-key").arg("n", int32_t{-3}).build(), "[no-such-key]");
  // A missing argument still gives the text, with the argument's name in braces.
  EXPECT_EQ(L10nBuilder(*localization(), "welcome-user").build(), "Welcome, {$username}!");
}

TEST(Locales, DisplayNamesOfTheOfferedLanguages) {
  // Labels are matched on the normalized full identifier: "en-us" becomes en-US and is found,
  // while "es" has no region and is Unknown although two Spanish variants are offered.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"en-US", "English"}, {"en-us", "English"}, {"es-ES", "Español"}, {"es-AR", "Argentino"},
      {"es", "Unknown"},    {"fr-FR", "Unknown"},
  };
  for (const auto& [text, label] : table) EXPECT_EQ(Locales::display_name(lang(text)), label) << text;
  std::vector<std::string> offered;
  for (const auto& id : Locales::offered().locales) offered.push_back(id.to_string());
  // The order is checked as well, because it is the order of the language selector.
  EXPECT_EQ(offered, (std::vector<std::string>{"en-US", "es-ES", "es-AR"}));
}

}  // namespace
}  // namespace game::locales
