// Acceptance 6: the tracker in the app.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/progress/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace engine::progress {
namespace {

namespace fs = std::filesystem;

// Only Loading has an entry in the table below. In Migrating the tracker requests nothing more, so
// that state is entered at most once.
enum class Phase : uint8_t { Loading, Migrating, Connecting };
constexpr auto describe(Phase) {
  return reflect::enumeration<Phase>(
      "Phase", {{"Loading", Phase::Loading}, {"Migrating", Phase::Migrating}, {"Connecting", Phase::Connecting}});
}

struct Text {
  std::string text;
};

// The frames (1-based) in which Migrating was entered.
struct Entered {
  std::vector<uint32_t> frames;
};

// A fresh app per test, with one file that loads and one that fails. The task pool is manual, so a
// load stays pending until release_loads() runs it, and the test decides in which frame it can
// finish.
class ProgressAppTest : public ::testing::Test {
 protected:
  ProgressAppTest() : root_(fs::temp_directory_path() / ("progress_app_test_" + std::to_string(::getpid()))) {
    fs::create_directories(root_);
    std::ofstream(root_ / "good.txt") << "good";
    std::ofstream(root_ / "bad.txt") << "bad";
    app_.add_plugins(StatesPlugin{}, task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, asset::AssetPlugin{root_});
    asset::register_loader<Text>(app_, {"txt"}, [](std::string_view bytes, asset::LoadContext&) -> asset::LoadResult<Text> {
      if (bytes == "bad") return asset::LoadError{"bad text"};
      return Text{std::string(bytes)};
    });
    app_.insert_state(Phase::Loading);
    app_.add_plugins(ProgressPlugin<Phase>{{{Phase::Loading, Phase::Migrating}}});
    app_.insert_resource(Entered{});
    // FrameCount starts at 0, hence the + 1.
    app_.add_systems(on_enter(Phase::Migrating), [](Res<FrameCount> frame, ResMut<Entered> entered) {
      entered->frames.push_back(frame->value + 1);
    });
  }
  ~ProgressAppTest() override { fs::remove_all(root_); }

  // Starts the loads and inserts their handles as one list; a second call replaces that list
  // instead of adding to it.
  void track(std::vector<std::string> paths) {
    TrackedAssets<Phase> tracked;
    const auto& server = app_.world().resource<asset::AssetServer>();
    for (const auto& path : paths) tracked.handles.push_back(server.load<Text>(path).untyped());
    app_.insert_resource(std::move(tracked));
  }
  std::vector<uint32_t> entered() { return app_.world().resource<Entered>().frames; }
  void release_loads() { app_.world().resource<task::TaskPools>().run_pending(); }

  fs::path root_;
  App app_;
};

// Frame 1 ends with 0 of 0, which counts as complete, so the request is made there and the state
// changes in frame 2.
TEST_F(ProgressAppTest, NothingReportingMovesOnInFrameTwo) {
  app_.update(3);
  EXPECT_EQ(entered(), std::vector<uint32_t>{2});
}

TEST_F(ProgressAppTest, ReportedProgressHoldsUntilDone) {
  app_.insert_resource(uint32_t{0});  // frames reported so far
  app_.add_systems(Update, [](ResMut<Progress<Phase>> progress, ResMut<uint32_t> frames) {
    ++*frames;
    // Frames 1 and 2 report 1 of 2, frame 3 reports 2 of 2, so the request comes at the end of
    // frame 3. The counts are cleared after each check, so the full figures are reported again
    // every frame.
    progress->report(*frames >= 3 ? 2 : 1, 2);
  });
  app_.update(5);
  EXPECT_EQ(entered(), std::vector<uint32_t>{4});
}

TEST_F(ProgressAppTest, LoadingHandleHoldsTheStateAndAFailedOneCountsAsDone) {
  log::CaptureSink capture;
  track({"good.txt", "bad.txt"});
  app_.update(3);
  EXPECT_TRUE(entered().empty());  // both handles still loading
  release_loads();
  app_.update(3);  // frame 4 applies the loads and requests; frame 5 enters
  EXPECT_EQ(entered(), std::vector<uint32_t>{5});
  EXPECT_EQ(capture.messages(log::Level::Warn, "engine::progress"),
            std::vector<std::string>{"Asset bad.txt failed to load; counting it as done"});
}

TEST_F(ProgressAppTest, ANewListReplacesTheOld) {
  // This load is not released, so the first list alone would hold Loading; the empty list adds 0
  // units.
  track({"good.txt"});
  track({});
  app_.update(2);
  EXPECT_EQ(entered(), std::vector<uint32_t>{2});
}

}  // namespace
}  // namespace engine::progress
