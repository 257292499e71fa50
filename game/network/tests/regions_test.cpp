// The regions: the list fetched once on the main menu or the lobby screen, and the latency test
// against the backend's stand-in: five rounds of one probe per region, results by median with the
// failing regions last, and a test that ends whatever its probes do.

#include "game/network/regions.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "core/state/app_state.hpp"
#include "engine/http/testing/loopback_server.hpp"
#include "engine/log/log.hpp"
#include "tools/mock_backend/loopback.hpp"

namespace game::network {
namespace {

using mechanics_core::state::AppState;
using ui::menu::MenuState;
namespace mb = tools::mock_backend;

using MockBackend = mb::LoopbackBackend;

// A small app with only states, HTTP and the regions' systems, pointed at a given backend address.
// It starts in Menu with MenuState::None, so no list is fetched until a test calls menu(). A
// system holds `this`, so an object must stay where it was built.
struct RegionsApp {
  engine::App app;
  // The process id in the name keeps test programs running at the same time from sharing a
  // settings file.
  std::filesystem::path settings_file =
      std::filesystem::temp_directory_path() / ("regions-" + std::to_string(::getpid()) + ".yaml");
  std::vector<LatencyTestCompleteEvent> completions;

  explicit RegionsApp(std::string api_url) {
    settings::Settings s = settings::Settings::defaults();
    s.backend.api_url = std::move(api_url);
    app.insert_resource(*settings::PersistedSettings::build("settings", engine::persist::Format::Yaml, settings_file, s));
    app.add_plugins(engine::StatesPlugin{}, engine::http::Plugin{});
    app.insert_state(AppState::Menu);
    app.insert_state(MenuState::None);
    add_regions(app);
    // Set after add_regions, where the resource is expected to exist. The limit keeps the
    // unanswered probe short, yet must stay above the 150 ms that the slow region of one test
    // takes to answer.
    app.world().resource_ptr<LatencyTestSettings>()->probe_timeout = engine::Duration::from_millis(300);
    app.add_systems(engine::PostUpdate, [this](engine::EventReader<LatencyTestCompleteEvent> events) {
      for (const auto& e : events.read()) completions.push_back(e);
    });
    // One update before the tests begin, so that they start from states already entered.
    app.update();
  }
  ~RegionsApp() { std::filesystem::remove(settings_file); }

  RegionTestState& state() { return *app.world().resource_ptr<RegionTestState>(); }
  // The request is applied by the update inside, so the screen has been entered when this returns.
  void menu(MenuState s) {
    app.world().resource_ptr<engine::NextState<MenuState>>()->set(s);
    app.update();
  }
  // Updates before it checks, so `done` sees at least one new frame. The limit counts frames, each
  // with a sleep of at least 1 ms: 5000 frames last five seconds or more.
  bool until(const std::function<bool()>& done, int frames = 5000) {
    for (int i = 0; i < frames; ++i) {
      app.update();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Only queues the event; the test starts in the next update.
  void start_test() { app.world().resource_ptr<engine::Events<StartLatencyTestEvent>>()->send({}); }
};

TEST(Regions, TheListIsFetchedOnceOnTheMainMenuOrTheLobbyScreen) {
  MockBackend mock;
  RegionsApp client(mock.server.base());
  client.app.update(5);
  EXPECT_EQ(mock.backend.count("/server/regions"), 0) << "not before the main menu or the lobby screen";
  client.menu(MenuState::Lobby);
  // The answer comes in some frames after the request, so the list has to be waited for.
  ASSERT_TRUE(client.until([&] { return !client.state().regions.empty(); }));
  ASSERT_EQ(client.state().regions.size(), 3u);
  EXPECT_EQ(client.state().regions[1].code, "ams");
  EXPECT_EQ(client.state().regions[1].ping, mock.server.base() + "/ping/ams");
  // No region was chosen before, so the arriving list sets one, together with its name.
  EXPECT_EQ(client.state().lobby_region, "ewr");
  EXPECT_EQ(client.state().lobby_region_name, "New Jersey");
  // Never again in this run, whatever becomes of the list.
  client.state().regions.clear();
  client.menu(MenuState::MainMenu);
  client.app.update(20);
  // Still one request, although the list was emptied and the other of the two screens was entered:
  // what prevents a second fetch is not the list having content.
  EXPECT_EQ(mock.backend.count("/server/regions"), 1);

  // A region chosen before the list arrives is kept.
  MockBackend other;
  // A second app with a backend of its own, as the first has already used up its one fetch.
  RegionsApp member(other.server.base());
  member.state().lobby_region = "sgp";
  member.menu(MenuState::MainMenu);
  ASSERT_TRUE(member.until([&] { return !member.state().regions.empty(); }));
  EXPECT_EQ(member.state().lobby_region, "sgp");
  // Only the code was set by hand, and the arriving list does not fill in the name for it.
  EXPECT_FALSE(member.state().lobby_region_name);
}

TEST(Regions, AListThatCannotBeHadStaysEmptyForTheRun) {
  // Outlives the block below, so the messages can be counted after that client is gone.
  engine::log::CaptureSink log;
  {
    RegionsApp client("not a url");
    client.menu(MenuState::MainMenu);
    client.app.update(3);
    EXPECT_TRUE(client.state().regions.empty());
  }
  // The path is appended to the configured address, and url_error is asked about that same text,
  // so its wording is not repeated here. A count of 1 over several frames also shows that the
  // fetch is not retried.
  EXPECT_EQ(log.count(engine::log::Level::Error, "Failed to fetch regions: " + *engine::http::url_error("not a url/server/regions")), 1u);

  engine::http::testing::LoopbackServer broken;
  // The body is valid JSON, but "regions" is a number where a list is needed, so it is the reading
  // of the answer that fails and not the request.
  broken.server().Get("/server/regions", [](const httplib::Request&, httplib::Response& r) { r.set_content("{\"regions\":5}", "application/json"); });
  broken.start();
  RegionsApp client(broken.base());
  client.menu(MenuState::MainMenu);
  client.until([&] { return broken.targets().size() == 1; });
  // The wait ends when the request has reached the server; the answer needs further frames to come
  // back and be read.
  client.app.update(10);
  EXPECT_TRUE(client.state().regions.empty());
  client.start_test();
  client.app.update();
  EXPECT_FALSE(client.state().is_testing) << "no regions, no test";
}

TEST(Regions, TheTestMeasuresFiveRoundsAndEndsWhateverItsProbesDo) {
  // One region for each outcome: "ewr" answers normally, "ams" answers 404 after 150 ms and leaves
  // one probe unanswered, "sgp" answers 503. The 404 still counts as a measured answer, the 503
  // does not.
  mb::Config config;
  config.regions = {{"ewr", "New Jersey"},
                    {"ams", "Amsterdam", 404, std::chrono::milliseconds(150), true, 1},  // one probe never answered
                    {"sgp", "Singapore", 503}};
  MockBackend mock(config);
  RegionsApp client(mock.server.base());
  client.menu(MenuState::MainMenu);
  ASSERT_TRUE(client.until([&] { return client.state().regions.size() == 3; }));
  // An old value, so that the check at the end shows it was replaced.
  client.state().best_region = "old";

  client.start_test();
  // A single update reads the event and sends the first round: three probes are pending and no
  // round is complete.
  client.app.update();
  RegionTestState& state = client.state();
  ASSERT_TRUE(state.is_testing);
  EXPECT_EQ(state.total_rounds, 5u);
  EXPECT_EQ(state.current_round, 0u);
  EXPECT_EQ(state.pending_requests, 3u);
  // Had this started a second test, there would be more than 15 probes or a second completion
  // event.
  client.start_test();  // ignored while a test runs
  // "ams" alone needs about 4 * 150 + 300 = 900 ms over the five rounds; the larger limit leaves
  // room for slow machines.
  ASSERT_TRUE(client.until([&] { return !client.state().is_testing; }, 20000)) << "the test never ended";
  EXPECT_EQ(mock.probes(), 15) << "5 rounds of 3";
  EXPECT_EQ(state.current_round, 5u);

  ASSERT_EQ(state.results.size(), 3u);
  EXPECT_EQ(state.results[0].region.code, "ewr");
  EXPECT_EQ(state.results[0].successful_tests, 5u);
  EXPECT_EQ(state.results[1].region.code, "ams");
  EXPECT_EQ(state.results[1].successful_tests, 4u) << "4xx answers count; the unanswered one does not";
  // Four samples of at least 150 ms each: the mean of the middle two cannot be less, even rounded
  // down.
  EXPECT_GE(*state.results[1].median_ms, 150u) << "the probe's own time";
  EXPECT_EQ(state.results[2].region.code, "sgp");
  EXPECT_FALSE(state.results[2].median_ms);
  EXPECT_EQ(state.results[2].successful_tests, 0u);
  // Failed and unanswered probes count towards the total, so it is the same for all regions.
  for (const auto& r : state.results) EXPECT_EQ(r.total_tests, 5u);
  EXPECT_EQ(state.best_region, "ewr");
  EXPECT_EQ(state.best_region_name, "New Jersey");
  EXPECT_EQ(state.best_latency_ms, state.results[0].median_ms);
  ASSERT_EQ(client.completions.size(), 1u);
  EXPECT_EQ(client.completions[0].region, "ewr");
  EXPECT_EQ(client.completions[0].latency_ms, state.results[0].median_ms);
}

TEST(Regions, ProbesThatCannotGoOutEndTheTestWithoutABestRegion) {
  // With no backend address and no menu entered there is no list to fetch; the regions are put in
  // by hand.
  RegionsApp client("");
  // The third field is the address to probe; neither an ftp address nor "::" can be requested over
  // HTTP.
  client.state().regions = {{"bad", "Bad", "ftp://example.com/ping"}, {"worse", "Worse", "::"}};
  client.state().best_region = "old";
  client.state().best_latency_ms = 7;
  client.start_test();
  // Two updates are enough for all five rounds, because no probe has to wait for the network.
  client.app.update(2);
  const RegionTestState& state = client.state();
  EXPECT_FALSE(state.is_testing);
  EXPECT_EQ(state.current_round, 5u);
  ASSERT_EQ(state.results.size(), 2u);
  EXPECT_FALSE(state.results[0].median_ms);
  EXPECT_EQ(state.best_region, "old") << "no best region found: the last one stays";
  EXPECT_EQ(state.best_latency_ms, 7u);
  // The completion event is sent only with a best region, so its readers get nothing from a test
  // in which all probes failed.
  EXPECT_TRUE(client.completions.empty());
}

// Calls calculate_final_results directly on a state filled by hand, so the medians are exact and
// no timing is involved.
TEST(Regions, ResultsByMedian) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint64_t>> samples;  // per region a, b, c
    std::vector<std::string> order;
    std::vector<std::optional<uint64_t>> medians;  // in that order
  };
  // In the first case a sorts to 10, 20, 30, 40 and gives (20 + 30) / 2 = 25, b gives 21 / 2 = 10,
  // and c has no samples and goes last. In the second a sorts to 1, 5, 9 and gives 5, the same as
  // b, so a stays ahead.
  const Case cases[] = {
      {"even counts take the mean of the middle two, rounded down",
       {{10, 30, 20, 40}, {10, 11}, {}},
       {"b", "a", "c"},
       {10, 25, std::nullopt}},
      {"equal medians keep the list's order", {{5, 9, 1}, {5}, {7}}, {"a", "b", "c"}, {5, 5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegionsApp client("");
    RegionTestState& state = client.state();
    state.regions = {{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}};
    state.total_rounds = 5;
    // Set as during a running test, so that the last check can see the calculation end it.
    state.is_testing = true;
    // Samples are stored by region code, not by position; a region without samples gets an empty
    // list here.
    for (std::size_t i = 0; i < 3; ++i) state.samples[state.regions[i].code] = c.samples[i];
    // The function is called outside any system, so its writer is built by hand on the app's own
    // event queue.
    auto& events = *client.app.world().resource_ptr<engine::Events<LatencyTestCompleteEvent>>();
    engine::EventWriter<LatencyTestCompleteEvent> writer(events);
    calculate_final_results(state, writer);
    std::vector<std::string> order;
    std::vector<std::optional<uint64_t>> medians;
    for (const auto& r : state.results) {
      order.push_back(r.region.code);
      medians.push_back(r.median_ms);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(medians, c.medians);
    // The best region is the first in the sorted results; in both cases that one has a median.
    EXPECT_EQ(state.best_region, c.order[0]);
    EXPECT_FALSE(state.is_testing);
  }
}

}  // namespace
}  // namespace game::network
