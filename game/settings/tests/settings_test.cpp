// The settings file: its layout, the strict reader, the load-or-rebuild rule, the settings system
// of the command line's state folder, and the frame limiter conversion.

#include "game/settings/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/log/log.hpp"
#include "engine/yaml/yaml.hpp"
#include "game/settings/plugin.hpp"

namespace game::settings {
namespace {

using engine::log::Level;

// Checks the settings from their YAML text up to a running app with SettingsPlugin. A test gets
// its own scratch folder, emptied on construction and removed on destruction, which stands for the
// client's base folder with state/settings.yaml inside. Expected and altered files both derive
// from one literal, kDefaultFile, in which a test swaps a single passage. Failures are provoked
// with broken text or with folders where files belong, and the log is captured to see what was
// reported.
struct TempDir {
  // The process id and the test name keep test processes running side by side apart. Two of these
  // alive in one test would share the folder.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("settings-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TempDir() {
    // Clears what an interrupted run may have left under the same name.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Binary, so the bytes compare exactly. A file that cannot be opened reads as an empty text.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Makes the parent folders first, so a test can write into "state" before the app has created it.
// Existing content is replaced.
void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The exact text the writer must produce for the defaults. Sections follow the order of fields(),
// while the bindings are sorted by key because they live in a std::map. The slot keys are quoted,
// as a plain 1 would be a number in YAML and not a text.
constexpr std::string_view kDefaultFile =
    "backend:\n"
    "  api_url: https://api.tovrin.gg\n"
    "keybindings:\n"
    "  keyboard:\n"
    "    ability: MouseRight\n"
    "    block: ShiftLeft\n"
    "    dash: Space\n"
    "    meditate: R\n"
    "    melee: MouseLeft\n"
    "    move_down: S\n"
    "    move_left: A\n"
    "    move_right: D\n"
    "    move_up: W\n"
    "    slot_1: '1'\n"
    "    slot_2: '2'\n"
    "    slot_3: '3'\n"
    "    slot_4: '4'\n"
    "    spell_1: Q\n"
    "    spell_2: E\n"
    "    spell_3: C\n"
    "    spell_4: X\n"
    "audio:\n"
    "  master_volume: 1.0\n"
    "  sfx_volume: 0.8\n"
    "  music_volume: 0.6\n"
    "video:\n"
    "  resolution:\n"
    "  - 1366.0\n"
    "  - 768.0\n"
    "  display_mode: Fullscreen\n"
    "  fps_limiter: VSync\n"
    "  vsync: true\n"
    "general:\n"
    "  language: en-US\n";

// Swaps the first occurrence of `from`, which must be in the default text: otherwise find gives
// npos and replace throws std::out_of_range.
std::string default_file_with(std::string_view from, std::string_view to) {
  std::string text(kDefaultFile);
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(SettingsFile, TheDefaultFileLayoutAndItsReadBack) {
  Settings defaults = Settings::defaults();
  EXPECT_EQ(defaults.keybindings.keyboard.size(), 17u);
  // Compares the whole text, so a new field or a changed order in Settings needs kDefaultFile
  // changed as well.
  EXPECT_EQ(engine::yaml::to_string(defaults), kDefaultFile);
  auto back = engine::yaml::from_string<Settings>(kDefaultFile);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, defaults);

  // Values away from the defaults, so that a field lost on the way back cannot pass by falling
  // back to its default. 0.35 has no exact binary form and tests that enough digits are written.
  Settings changed = defaults;
  changed.video.fps_limiter = fps_limiter::Fixed{144};
  changed.video.resolution = {1920.5f, 1080.0f};
  changed.video.display_mode = DisplayMode::Windowed;
  changed.general.language = "es-AR";
  changed.keybindings.keyboard["dash"] = "Tab";
  changed.audio.music_volume = 0.35f;
  auto changed_back = engine::yaml::from_string<Settings>(engine::yaml::to_string(changed));
  ASSERT_TRUE(changed_back);
  EXPECT_EQ(*changed_back, changed);
}

TEST(SettingsFile, TheReaderAcceptsAndRejects) {
  struct Case {
    std::string text;
    bool loads;
  };
  // Fixed needs its tag and its number, and names of variants are case-sensitive. Whole numbers
  // pass as floats, but 1 is no boolean. The resolution takes exactly two entries. A missing
  // section or field is refused even though the struct has a default for it, while unknown keys
  // are skipped, both at the top level and inside a section. A second document, a byte that is not
  // valid UTF-8 and an empty text are refused too.
  const Case cases[] = {
      {default_file_with("  fps_limiter: VSync", "  fps_limiter: !Fixed 144"), true},
      {default_file_with("  fps_limiter: VSync", "  fps_limiter: Fixed"), false},
      {default_file_with("  fps_limiter: VSync", "  fps_limiter: {Fixed: 144}"), false},
      {default_file_with("  fps_limiter: VSync", "  fps_limiter: vsync"), false},
      {default_file_with("  - 1366.0\n  - 768.0\n", "  - 1920\n  - 1080\n"), true},
      {default_file_with("  - 768.0\n", ""), false},
      {default_file_with("  - 768.0\n", "  - 768.0\n  - 1.0\n"), false},
      {default_file_with("general:\n  language: en-US\n", ""), false},
      {default_file_with("  sfx_volume: 0.8\n", ""), false},
      {default_file_with("general:\n", "extra: 1\ngeneral:\n  unknown: [1]\n"), true},
      {std::string(kDefaultFile) + "---\n" + std::string(kDefaultFile), false},
      {default_file_with("en-US", "en-\xff"), false},
      {"", false},
      {default_file_with("  vsync: true", "  vsync: 1"), false},
  };
  for (const Case& c : cases) {
    auto result = engine::yaml::from_string<Settings>(c.text);
    EXPECT_EQ(result.has_value(), c.loads) << c.text << (result ? "" : result.error().message);
  }
  // The table shows merely that these texts load; here the values they give are checked.
  auto fixed = engine::yaml::from_string<Settings>(default_file_with("  fps_limiter: VSync", "  fps_limiter: !Fixed 144"));
  EXPECT_EQ(fixed->video.fps_limiter, FpsLimiter{fps_limiter::Fixed{144}});
  auto ints = engine::yaml::from_string<Settings>(default_file_with("  - 1366.0\n  - 768.0\n", "  - 1920\n  - 1080\n"));
  EXPECT_EQ(ints->video.resolution, (std::pair{1920.0f, 1080.0f}));
}

TEST(SettingsFile, FpsLimiterToLimiter) {
  using engine::Duration;
  using engine::frame_pace::Limiter;
  // 1e9 / 60 is 16,666,666.67 and rounds up; 1e9 / 144 is 6,944,444.44 and rounds down.
  EXPECT_EQ(FpsLimiter{fps_limiter::Fixed{60}}.to_limiter(), Limiter::manual(Duration::from_nanos(16'666'667)));
  EXPECT_EQ(FpsLimiter{fps_limiter::Fixed{144}}.to_limiter(), Limiter::manual(Duration::from_nanos(6'944'444)));
  // 0.25 ns rounds to 0, which still gives a manual limiter, unlike the rate 0 below.
  EXPECT_EQ(FpsLimiter{fps_limiter::Fixed{4'000'000'000u}}.to_limiter(), Limiter::manual(Duration::zero()));
  EXPECT_EQ(FpsLimiter{fps_limiter::Fixed{0}}.to_limiter(), Limiter::off());
  EXPECT_EQ(FpsLimiter{fps_limiter::Unlimited{}}.to_limiter(), Limiter::off());
  EXPECT_EQ(FpsLimiter{fps_limiter::VSync{}}.to_limiter(), Limiter::automatic());
}

TEST(LoadOrRecreate, ABrokenFileIsKeptAsideAndRebuiltFromTheDefault) {
  TempDir dir;
  auto file = dir.path / "state" / "settings.yaml";
  auto kept = dir.path / "state" / "settings.yaml.invalid";
  // An older kept file, to see that the newer unreadable one takes its place.
  write(kept, "an older unreadable file\n");
  // The bracket is never closed, so this is not valid YAML.
  write(file, "backend: [\n");
  engine::log::CaptureSink logs;
  // No success message is passed, which leaves that step of the rebuild silent.
  auto settings = load_or_recreate_settings(dir.path, Settings::defaults(),
                                            {"Failed to load settings: {error}. Resetting to defaults.", std::nullopt});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->get(), Settings::defaults());
  EXPECT_EQ(read(file), kDefaultFile);
  EXPECT_EQ(read(kept), "backend: [\n");  // the player's file, whole, beside the new one
  auto errors = logs.messages(Level::Error, "game::settings");
  // A single error means that the rename and the second build both went through.
  ASSERT_EQ(errors.size(), 1u);
  // Checking both ends shows that the error text went into the middle of the message.
  EXPECT_TRUE(errors[0].starts_with("Failed to load settings: ")) << errors[0];
  EXPECT_TRUE(errors[0].ends_with(". Resetting to defaults.")) << errors[0];
  EXPECT_EQ(logs.count(Level::Warn, "Kept the unreadable settings file as " + kept.string()), 1u);
}

TEST(LoadOrRecreate, ASecondFailureIsReturned) {
  TempDir dir;
  // A folder that is not empty blocks both steps: the path cannot be read or written as a file,
  // and the rename finds a filled folder as its target.
  std::filesystem::create_directories(dir.path / "state" / "settings.yaml" / "inner");  // a folder: never a file
  std::filesystem::create_directories(dir.path / "state" / "settings.yaml.invalid" / "inner");  // nor moved aside
  engine::log::CaptureSink logs;
  auto settings = load_or_recreate_settings(dir.path, Settings::defaults(), {"first: {error}", "recreated"});
  EXPECT_FALSE(settings);
  // The end of the line is the operating system's own text for the failed rename.
  EXPECT_EQ(logs.count(Level::Error, "Failed to keep the unreadable settings file as " +
                                         (dir.path / "state" / "settings.yaml.invalid").string() + ": Directory not empty"),
            1u);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "state" / "settings.yaml" / "inner"));  // nothing deleted
  // The success message was supplied, but it must stay out when the second build fails.
  EXPECT_FALSE(logs.contains("recreated"));
}

// An app with the settings plugin and no real window. Start-up runs in the first update(), so a
// test can still prepare files after constructing it.
struct SettingsApp {
  engine::App app;
  // Holds the exit status once the app has stopped on a fatal error; empty while it has not.
  std::optional<int> fatal;
  explicit SettingsApp(cli::Cli cli) {
    // Records the status in place of ending the test process. The handler captures `this`, so the
    // object has to stay where it was built.
    app.set_fatal_handler([this](int status) { fatal = status; });
    // initialize_settings takes the command line as a resource, so it must be there before the
    // first update.
    app.insert_resource(std::move(cli));
    app.add_plugins(engine::window::WindowPlugin{.backend = engine::window::Backend::None},
                    engine::frame_pace::FramePacePlugin{}, SettingsPlugin{});
    // The pacer's sleep does nothing here, so updates do not wait in real time.
    app.world().resource_ptr<engine::frame_pace::FramePaceClock>()->sleep = [](engine::Duration) {};
  }
  // Null when initialization failed and no resource was inserted.
  const PersistedSettings* settings() { return app.world().get_resource<PersistedSettings>(); }
};

TEST(InitializeSettings, BuildsTheResourceFromTheStateFolder) {
  TempDir dir;
  engine::log::CaptureSink logs;
  // The third value is the state folder and the last one the local flag.
  SettingsApp s(cli::Cli{cli::command::Client{"127.0.0.1", 5000, dir.path.string(), true}});
  s.app.update();
  ASSERT_NE(s.settings(), nullptr);
  EXPECT_EQ(s.settings()->get().backend.api_url, kLocalApiUrl);  // a new file under --local
  EXPECT_TRUE(logs.contains("Using local development settings"));
  EXPECT_TRUE(logs.contains("Settings loaded successfully"));
  // The local address must be in the new file as well, not just in memory.
  EXPECT_NE(read(dir.path / "state" / "settings.yaml").find("api_url: http://127.0.0.1:8000\n"), std::string::npos);

  // An existing file keeps its backend, --local or not.
  SettingsApp again(cli::Cli{cli::command::Client{"127.0.0.1", 5000, dir.path.string(), true}});
  // Written after the app was constructed but before its first update, which is when the file is
  // read.
  write(dir.path / "state" / "settings.yaml", kDefaultFile);
  again.app.update();
  // The local address is merely a default for a new file, so the address in the existing one wins.
  EXPECT_EQ(again.settings()->get().backend.api_url, kDefaultApiUrl);
}

TEST(InitializeSettings, AQuotedVariantNameReadsAsThePlainOne) {
  TempDir dir;
  write(dir.path / "state" / "settings.yaml",
        default_file_with("  display_mode: Fullscreen\n  fps_limiter: VSync", "  display_mode: 'Windowed'\n  fps_limiter: \"Unlimited\""));
  engine::log::CaptureSink logs;
  SettingsApp s(cli::Cli{cli::command::Client{"127.0.0.1", 5000, dir.path.string(), false}});
  s.app.update();
  ASSERT_NE(s.settings(), nullptr);
  EXPECT_EQ(s.settings()->get().video.display_mode, DisplayMode::Windowed);
  EXPECT_EQ(s.settings()->get().video.fps_limiter, FpsLimiter{fps_limiter::Unlimited{}});
  EXPECT_TRUE(logs.contains("Settings loaded successfully"));
  // No kept file means that the text was read as it stood and not rebuilt.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "state" / "settings.yaml.invalid"));
}

TEST(InitializeSettings, RebuildsABrokenFileAndStopsWhenItCannot) {
  TempDir dir;
  // Valid YAML, but the other sections are missing, so the strict reader refuses it.
  write(dir.path / "state" / "settings.yaml", "general:\n  language: en-US\n");
  engine::log::CaptureSink logs;
  SettingsApp s(cli::Cli{cli::command::Client{"127.0.0.1", 5000, dir.path.string(), false}});
  s.app.update();
  ASSERT_NE(s.settings(), nullptr);
  EXPECT_EQ(s.settings()->get(), Settings::defaults());
  auto errors = logs.messages(Level::Error, "game::settings");
  // One error although the file is read twice before the rebuild: the first failure in
  // initialize_settings is not logged.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Failed to load settings, trying to create with defaults: ")) << errors[0];
  EXPECT_TRUE(logs.contains("Created new settings file with defaults"));

  // Now a filled folder takes the file's place. The "settings.yaml.invalid" left by the first half
  // is a plain file, which a folder cannot replace, so setting it aside fails as well.
  std::filesystem::remove(dir.path / "state" / "settings.yaml");
  std::filesystem::create_directories(dir.path / "state" / "settings.yaml" / "inner");
  SettingsApp broken(cli::Cli{cli::command::Client{"127.0.0.1", 5000, dir.path.string(), false}});
  broken.app.update();
  EXPECT_EQ(broken.settings(), nullptr);
  EXPECT_TRUE(broken.fatal.has_value());
  // The last error is the final one of initialize_settings; rfind from position 0 tests for a
  // prefix.
  EXPECT_EQ(logs.messages(Level::Error, "game::settings").back().rfind("CRITICAL: could not create settings resource: ", 0), 0u);
}

// Values out of range in the file are brought into range when read; the file keeps what it says.
TEST(LoadOrRecreate, ValuesReadAreClamped) {
  struct Case {
    std::string_view from, to;
    AudioConfig audio;
    FpsLimiter limiter;
  };
  // An empty audio entry stands for the default volumes. The rates sit around the limits: 0 and 29
  // rise to 30, 301 falls to 300, and 144 stays. Infinity clamps to 1, while NaN takes the default
  // of its own volume, 0.6 for music and 1.0 for master.
  const Case cases[] = {
      {"  master_volume: 1.0", "  master_volume: 1.7", {1.0f, 0.8f, 0.6f}, fps_limiter::VSync{}},
      {"  sfx_volume: 0.8", "  sfx_volume: -0.5", {1.0f, 0.0f, 0.6f}, fps_limiter::VSync{}},
      {"  music_volume: 0.6", "  music_volume: .nan", {1.0f, 0.8f, 0.6f}, fps_limiter::VSync{}},
      {"  master_volume: 1.0", "  master_volume: .nan", {1.0f, 0.8f, 0.6f}, fps_limiter::VSync{}},
      {"  music_volume: 0.6", "  music_volume: .inf", {1.0f, 0.8f, 1.0f}, fps_limiter::VSync{}},
      {"  music_volume: 0.6", "  music_volume: 0.25", {1.0f, 0.8f, 0.25f}, fps_limiter::VSync{}},
      {"  fps_limiter: VSync", "  fps_limiter: !Fixed 0", {}, fps_limiter::Fixed{30}},
      {"  fps_limiter: VSync", "  fps_limiter: !Fixed 29", {}, fps_limiter::Fixed{30}},
      {"  fps_limiter: VSync", "  fps_limiter: !Fixed 144", {}, fps_limiter::Fixed{144}},
      {"  fps_limiter: VSync", "  fps_limiter: !Fixed 301", {}, fps_limiter::Fixed{300}},
      {"  fps_limiter: VSync", "  fps_limiter: Unlimited", {}, fps_limiter::Unlimited{}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so no file carries over from the one before.
    TempDir dir;
    auto file = dir.path / "state" / "settings.yaml";
    const std::string text = default_file_with(c.from, c.to);
    write(file, text);
    auto settings = load_or_recreate_settings(dir.path, Settings::defaults(), {"{error}", std::nullopt});
    ASSERT_TRUE(settings) << c.to;
    EXPECT_EQ(settings->get().audio, c.audio) << c.to;
    EXPECT_EQ(settings->get().video.fps_limiter, c.limiter) << c.to;
    // Clamping happens in memory; the text on disk must not have been rewritten.
    EXPECT_EQ(read(file), text);

    // The settings system reads them the same way.
    SettingsApp app(cli::Cli{cli::command::Client{"127.0.0.1", 5000, dir.path.string(), false}});
    app.app.update();
    ASSERT_NE(app.settings(), nullptr);
    EXPECT_EQ(app.settings()->get().audio, c.audio) << c.to;
    EXPECT_EQ(app.settings()->get().video.fps_limiter, c.limiter) << c.to;
  }
}

}  // namespace
}  // namespace game::settings
