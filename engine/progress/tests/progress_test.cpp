/*
 * Exercises ProgressTracker without an app: the tests call check() with a state, reported counts
 * and, where wanted, a handle list and its asset server, then compare the state it requests. The
 * pool is manual, so loads stay unfinished until finish_loads() runs them and applies the results.
 * The tracker lives as long as the fixture, so failures it has logged stay remembered between
 * calls within one test.
 */
#include "engine/progress/progress.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log/log.hpp"
#include "engine/task/task_pool.hpp"

namespace engine::progress {
namespace {

namespace fs = std::filesystem;
using log::CaptureSink;
using log::Level;

enum class Phase { Splash, Menu, Loading, Connecting };

struct Text {
  std::string text;
};

class TrackerTest : public ::testing::Test {
 protected:
  TrackerTest()
      : root_(fs::temp_directory_path() / ("progress_test_" + std::to_string(::getpid()))),
        pool_(std::make_shared<task::TaskPool>(task::TaskPool::Mode::Manual, 0, "io")),
        server_(root_, pool_) {
    fs::create_directories(root_);
    std::ofstream(root_ / "good.txt") << "good";
    std::ofstream(root_ / "bad.txt") << "bad";
    server_.register_loader<Text>({"txt"}, [](std::string_view bytes, asset::LoadContext&) -> asset::LoadResult<Text> {
      if (bytes == "bad") return asset::LoadError{"bad text"};
      return Text{std::string(bytes)};
    });
  }
  ~TrackerTest() override { fs::remove_all(root_); }

  // The loads run first, so that there are results to apply. The lookup gives no store for any
  // type, as these tests look only at load states.
  void finish_loads() {
    pool_->run_pending();
    server_.apply_finished([](const asset::AssetType&) -> asset::AssetStoreBase* { return nullptr; });
  }

  // Declaration order matters: server_ is built from root_ and pool_, so both must come before it.
  fs::path root_;
  std::shared_ptr<task::TaskPool> pool_;
  asset::AssetServer server_;
  ProgressTracker<Phase> tracker_{{{Phase::Splash, Phase::Menu}, {Phase::Loading, Phase::Connecting}}};
};

TEST_F(TrackerTest, ReportedProgressDecides) {
  struct Case {
    Phase current;
    Counts reported;
    std::optional<Phase> request;
  };
  const Case cases[] = {
      {Phase::Splash, {0, 0}, Phase::Menu},  // nothing reports: the first frame moves on
      {Phase::Loading, {0, 0}, Phase::Connecting},
      {Phase::Loading, {2, 3}, std::nullopt},
      {Phase::Loading, {3, 3}, Phase::Connecting},
      {Phase::Loading, {4, 3}, Phase::Connecting},
      {Phase::Menu, {0, 0}, std::nullopt},  // no entry in the table
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tracker_.check(c.current, c.reported, nullptr, nullptr), c.request)
        << static_cast<int>(c.current) << " " << c.reported.done << "/" << c.reported.total;
  }
}

TEST_F(TrackerTest, HandlesHoldTheStateUntilLoadedOrFailed) {
  TrackedAssets<Phase> assets{{server_.load<Text>("good.txt").untyped(), server_.load<Text>("bad.txt").untyped()}};
  EXPECT_EQ(tracker_.check(Phase::Loading, {}, &assets, &server_), std::nullopt);  // both still loading
  // 1 of 1 reported plus 0 of 2 handles makes 1 of 3.
  EXPECT_EQ(tracker_.check(Phase::Loading, {1, 1}, &assets, &server_), std::nullopt);

  CaptureSink capture;
  finish_loads();
  EXPECT_EQ(tracker_.check(Phase::Loading, {}, &assets, &server_), Phase::Connecting);
  // Repeated on purpose: three checks see bad.txt as failed, yet one warning is expected.
  EXPECT_EQ(tracker_.check(Phase::Loading, {}, &assets, &server_), Phase::Connecting);
  // 0 of 1 reported plus 2 of 2 handles makes 2 of 3.
  EXPECT_EQ(tracker_.check(Phase::Loading, {0, 1}, &assets, &server_), std::nullopt);  // a system still busy
  EXPECT_EQ(capture.messages(Level::Warn, "engine::progress"),
            std::vector<std::string>{"Asset bad.txt failed to load; counting it as done"});
}

}  // namespace
}  // namespace engine::progress
