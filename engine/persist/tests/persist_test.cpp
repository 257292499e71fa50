// A record tied to a file: created from the default, loaded, rewritten whole, and the errors.

#include "engine/persist/persist.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/log/log.hpp"

namespace engine::persist {
namespace {

// The record under test. The field order is the order of the keys in the saved text, and the
// 16-bit port is what makes 70000 unreadable in the JSON test.
struct Config {
  std::string host = "localhost";
  uint16_t port = 27015;
  static constexpr std::string_view type_name = "Config";
  static constexpr auto fields() {
    return std::tuple{reflect::field("host", &Config::host), reflect::field("port", &Config::port)};
  }
  bool operator==(const Config&) const = default;
};

// A scratch folder named after the running test, so it can only be built inside one:
// current_test_info() is null elsewhere. The constructor clears what an earlier run left under the
// same name but does not create the folder; build() or the test does that.
struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("persist-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TempDir() { std::filesystem::remove_all(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// The whole text of a file. A missing file gives an empty string, just like an empty one.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Persisted, CreatesTheFileFromTheDefaultThenLoadsIt) {
  TempDir dir;
  auto file = dir.path / "state" / "config.yaml";
  log::CaptureSink logs;
  auto created = Persisted<Config>::build("server config", Format::Yaml, file, Config{});
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(read(file), "host: localhost\nport: 27015\n");
  EXPECT_TRUE(logs.contains("Saved server config to " + file.string()));

  auto loaded = Persisted<Config>::build("server config", Format::Yaml, file, Config{"other", 1});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->get().host, "localhost");  // the default only matters when the file is created
  EXPECT_EQ(debug_string(*loaded),
            "Persisted { name: \"server config\", format: Yaml, path: \"" + file.string() +
                "\", value: Config { host: \"localhost\", port: 27015 }, revert_to_default_on_read_errors: false }");
}

TEST(Persisted, SetRewritesTheWholeFileAndKeepsTheValueWhenTheWriteFails) {
  TempDir dir;
  auto file = dir.path / "config.yaml";
  auto persisted = Persisted<Config>::build("server config", Format::Yaml, file, Config{});
  ASSERT_TRUE(persisted);
  ASSERT_TRUE(persisted->set(Config{"example.org", 7000}));
  EXPECT_EQ(read(file), "host: example.org\nport: 7000\n");

  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // a folder in the file's place: the write fails
  log::CaptureSink logs;
  auto failed = persisted->set(Config{"later", 1});
  ASSERT_FALSE(failed);
  EXPECT_EQ(persisted->get().host, "later");
  EXPECT_EQ(logs.messages(log::Level::Error, "engine::persist").size(), 1u);
}

TEST(Persisted, AFileThatDoesNotParseIsAnErrorAndStaysUntouched) {
  TempDir dir;
  // Needed because TempDir leaves the folder absent and an ofstream creates no parent folders.
  std::filesystem::create_directories(dir.path);
  auto file = dir.path / "config.yaml";
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // build() reads it.
  std::ofstream(file) << "host: [\n";
  log::CaptureSink logs;
  auto result = Persisted<Config>::build("server config", Format::Yaml, file, Config{});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("cannot parse"), std::string::npos);
  EXPECT_EQ(read(file), "host: [\n");
  EXPECT_EQ(logs.messages(log::Level::Error, "engine::persist").size(), 1u);
}

TEST(Persisted, JsonFilesAreCompactAndReadStrictly) {
  TempDir dir;
  auto file = dir.path / "state" / "config.json";
  auto created = Persisted<Config>::build("server config", Format::Json, file, Config{});
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(read(file), R"({"host":"localhost","port":27015})");
  ASSERT_TRUE(created->set(Config{"example.org", 0}));
  EXPECT_EQ(read(file), R"({"host":"example.org","port":0})");
  auto loaded = Persisted<Config>::build("server config", Format::Json, file, Config{});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->get(), (Config{"example.org", 0}));

  // 70000 is above the uint16_t maximum of 65535, so the reader must refuse it rather than wrap it
  // to 4464.
  std::ofstream(file) << R"({"host":"example.org","port":70000})";
  log::CaptureSink logs;
  auto refused = Persisted<Config>::build("server config", Format::Json, file, Config{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "cannot parse " + file.string() + ": invalid value: integer `70000`, expected u16");
  EXPECT_EQ(read(file), R"({"host":"example.org","port":70000})");
}

// A write that fails half-way (here: the process may not make files longer than 8 bytes, as on a
// full disk) leaves the old file whole, in either format, and no temporary file behind.
TEST(Persisted, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  for (Format format : {Format::Yaml, Format::Json}) {
    // Both passes use the same path, since the test name and seed do not change; the first pass's
    // destructor removes the folder before the second begins.
    TempDir dir;
    auto file = dir.path / (format == Format::Yaml ? "config.yaml" : "config.json");
    auto persisted = Persisted<Config>::build("server config", format, file, Config{"example.org", 7000});
    ASSERT_TRUE(persisted);
    const std::string before = read(file);

    // The size limit goes on a child process, because it would otherwise hold for the test process
    // and its later writes. The child's set() changes only its own copy of the record, while the
    // file on disk is shared with the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // By default SIGXFSZ kills a process that passes the limit; ignored, it lets the write fail
    // with an error that set() can return. _exit() skips destructors, so the child does not delete
    // the folder the parent is about to inspect.
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      // Soft and hard limit in bytes; the new text is longer than that in either format, so the
      // write cannot finish.
      rlimit limit{8, 8};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      auto written = persisted->set(Config{"a-much-longer-host-name.example.org", 27015});
      ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child exits with 0 when set() failed, which is the wanted outcome, and with 1 when it
    // succeeded.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(read(file), before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{file.filename().string()});
  }
}

}  // namespace
}  // namespace engine::persist
