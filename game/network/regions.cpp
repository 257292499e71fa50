/*
 * Fetches the region list and runs the latency test, which is driven by replies rather than by a
 * per-frame system. The request handler sends the first round, each probe's observers report to
 * record_probe, and the answer that brings pending_requests down ends the round, which sends the
 * next one or computes the results. All progress lives in RegionTestState, so is_testing and
 * current_round decide whether an answer still counts.
 */
#include "game/network/regions.hpp"

#include <algorithm>
#include <chrono>

#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"

namespace game::network {
namespace {

inline constexpr engine::log::Logger logger{"game::network"};
namespace mm = shared::models::matchmaking;

// Wall-clock time, used only to vary the probe URLs. Latencies come from the reply's elapsed time,
// so a clock change does not distort them.
int64_t unix_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Fractions are cut off, not rounded: 12,999,999 ns gives 12 ms.
uint64_t whole_millis(engine::Duration d) { return static_cast<uint64_t>(d.as_nanos() / 1'000'000); }

}  // namespace

void fetch_regions_on_menu(engine::ResMut<RegionTestState> state, std::optional<engine::Res<settings::PersistedSettings>> settings,
                           const engine::State<ui::menu::MenuState>& menu, engine::Local<bool> fetched,
                           engine::Commands commands) {
  using ui::menu::MenuState;
  // The flag is set only once a suitable screen is open and the list is empty, so frames on other
  // screens do not use up the fetch. It is set before the request is built, so a failure is not
  // retried every frame.
  if (*fetched) return;
  if (menu.get() != MenuState::Lobby && menu.get() != MenuState::MainMenu) return;
  if (!state->regions.empty()) return;
  *fetched = true;
  logger.info("📍 Fetching available regions...");
  const std::string base = settings ? (*settings)->get().backend.api_url : std::string();
  auto request = engine::http::Request::build(engine::http::Method::Get, base + "/server/regions");
  if (!request) {
    logger.error("Failed to fetch regions: {}", request.error());
    return;
  }
  commands.spawn(engine::http::HttpRequest{std::move(*request)}).observe(handle_regions_response);
}

void handle_regions_response(engine::Trigger<engine::http::HttpResponse> reply, engine::ResMut<RegionTestState> state_ref) {
  auto list = mm::read_reply<RegionsResponse>(reply->status, reply->body);
  // A reply that yields no list leaves the current regions and lobby choice untouched.
  if (!list) return;
  RegionTestState& state = state_ref.get_mut();
  state.regions = std::move(list->regions);
  // The first region listed is only a default; a lobby region already chosen is kept.
  if (!state.lobby_region && !state.regions.empty()) {
    state.lobby_region = state.regions.front().code;
    state.lobby_region_name = state.regions.front().name;
  }
  logger.info("✅ Loaded {} regions", state.regions.size());
}

void handle_test_latencies_on_demand(engine::EventReader<StartLatencyTestEvent> requests,
                                     engine::ResMut<RegionTestState> state_ref, engine::Res<LatencyTestSettings> test,
                                     engine::EventWriter<LatencyTestCompleteEvent> completions, engine::Commands commands) {
  for ([[maybe_unused]] const StartLatencyTestEvent& request : requests.read()) {
    // A request skipped here is consumed, not queued: pressing the button during a test does not
    // start another one afterwards.
    if (state_ref->is_testing || state_ref->regions.empty()) continue;
    RegionTestState& state = state_ref.get_mut();
    logger.info("🌍 Starting latency tests on demand...");
    state.is_testing = true;
    // Only the per-test data is cleared. The best region of an earlier test stays in place until a
    // new one is found.
    state.results.clear();
    state.samples.clear();
    state.test_error.reset();
    state.pending_requests = 0;
    state.total_rounds = kLatencyTestRounds;
    state.current_round = 0;
    // Every region gets an empty list up front, because calculate_final_results leaves out codes
    // without an entry. This way a region that never answers still appears in the results.
    for (const VultrRegion& region : state.regions) state.samples[region.code] = {};
    if (start_test_round(state, *test, commands)) end_round(state, *test, completions, commands);
  }
}

bool start_test_round(RegionTestState& state, const LatencyTestSettings& test, engine::Commands& commands) {
  // The count starts at the full number and drops for each probe that cannot be built, so with 6
  // regions and 1 bad URL the round waits for 5 answers.
  state.pending_requests = static_cast<uint32_t>(state.regions.size());
  const std::vector<VultrRegion> regions = state.regions;
  for (const VultrRegion& region : regions) {
    // The changing time makes each round's URL differ, so that a cached reply is less likely to
    // stand in for the region's server.
    const std::string url = region.ping + "?cache_buster=" + std::to_string(unix_millis());
    logger.debug("🔍 Round {}: Testing region {} at URL: {}", state.current_round + 1, region.code, url);
    auto request = engine::http::Request::build(engine::http::Method::Head, url);
    if (!request) {
      logger.warn("Failed to build request for region {}: {}", region.code, request.error());
      // It will never be answered: it counts as answered, without a latency.
      --state.pending_requests;
      continue;
    }
    request->timeout = test.probe_timeout;
    // The connect limit is only ever lowered: one already shorter than the probe timeout stays.
    request->connect_timeout = std::min(request->connect_timeout, test.probe_timeout);
    // The observers run after this loop has ended, so they capture the code and the round by
    // value.
    const std::string code = region.code;
    const uint32_t round = state.current_round;
    commands.spawn(engine::http::HttpRequest{std::move(*request)})
        .observe([code, round](engine::Trigger<engine::http::HttpResponse> reply, engine::ResMut<RegionTestState> state,
                               engine::Res<LatencyTestSettings> test,
                               engine::EventWriter<LatencyTestCompleteEvent> completions, engine::Commands commands) {
          const uint64_t latency = whole_millis(reply->elapsed);
          logger.debug("📥 Round {} - Response for {}: status={}, latency={}ms", round + 1, code,
                       engine::http::status_text(reply->status), latency);
          // Statuses such as 404 still count, since the host did answer and the time taken is a
          // valid measurement.
          const bool failed = reply->status >= 500 && reply->status <= 599;
          record_probe(state.get_mut(), *test, code, round, failed ? std::nullopt : std::optional<uint64_t>(latency),
                       completions, commands);
        })
        .observe([code, round](engine::Trigger<engine::http::HttpResponseError> failure,
                               engine::ResMut<RegionTestState> state, engine::Res<LatencyTestSettings> test,
                               engine::EventWriter<LatencyTestCompleteEvent> completions, engine::Commands commands) {
          logger.debug("📥 Round {} - No response for {}: {}", round + 1, code, failure->description);
          record_probe(state.get_mut(), *test, code, round, std::nullopt, completions, commands);
        });
  }
  return state.pending_requests == 0;
}

void record_probe(RegionTestState& state, const LatencyTestSettings& test, const std::string& code, uint32_t round,
                  std::optional<uint64_t> latency_ms, engine::EventWriter<LatencyTestCompleteEvent>& completions,
                  engine::Commands& commands) {
  if (!state.is_testing || round != state.current_round) return;  // an answer of a test that is over
  if (latency_ms) {
    if (auto it = state.samples.find(code); it != state.samples.end()) it->second.push_back(*latency_ms);
  }
  const uint32_t before = state.pending_requests;
  // The count stops at zero, as an unsigned value would wrap. Going from 3 to 2 the round
  // continues; going from 1 to 0 it ends.
  state.pending_requests = before > 0 ? before - 1 : 0;
  if (before >= 2) return;
  end_round(state, test, completions, commands);
}

void end_round(RegionTestState& state, const LatencyTestSettings& test,
               engine::EventWriter<LatencyTestCompleteEvent>& completions, engine::Commands& commands) {
  // The rounds after it may end at once too, when none of their probes can go out.
  for (;;) {
    // With 5 rounds the index runs from 0 to 4. The increment to 5 leaves the loop and computes
    // the results.
    ++state.current_round;
    if (state.current_round >= state.total_rounds) break;
    logger.debug("⏳ Round {} complete, starting round {}...", state.current_round, state.current_round + 1);
    if (!start_test_round(state, test, commands)) return;
  }
  logger.debug("🏁 All {} rounds complete, calculating results...", state.total_rounds);
  calculate_final_results(state, completions);
}

void calculate_final_results(RegionTestState& state, engine::EventWriter<LatencyTestCompleteEvent>& completions) {
  state.results.clear();
  for (const VultrRegion& region : state.regions) {
    auto it = state.samples.find(region.code);
    if (it == state.samples.end()) continue;
    if (it->second.empty()) {
      // No latency in any round: the region is listed without a median, as 0 of 5.
      state.results.push_back({std::nullopt, region, 0, state.total_rounds});
      continue;
    }
    std::vector<uint64_t> sorted = it->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // An even count averages the two middle values in whole milliseconds: 20, 22, 25, 90 gives (22
    // + 25) / 2 = 23. A single slow probe such as the 90 barely moves the median, unlike the mean.
    const uint64_t median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    uint64_t sum = 0;
    for (uint64_t v : sorted) sum += v;
    logger.debug("📊 {} ({}): {} tests - median: {}ms, mean: {}ms, range: {}-{}ms", region.code, region.name, n, median,
                 sum / n, sorted.front(), sorted.back());
    state.results.push_back({median, region, n, state.total_rounds});
  }
  // Regions with equal medians, and those without one, keep the list order because the sort is
  // stable.
  std::stable_sort(state.results.begin(), state.results.end(), [](const RegionLatencyResult& a, const RegionLatencyResult& b) {
    if (a.median_ms && b.median_ms) return *a.median_ms < *b.median_ms;
    return a.median_ms.has_value() && !b.median_ms.has_value();
  });
  // After the sort, a first entry without a median means no region has one. Then no completion
  // event is sent and the previous best region remains.
  if (!state.results.empty() && state.results.front().median_ms) {
    const RegionLatencyResult& best = state.results.front();
    logger.info("🎯 Best region: {} ({}) - median: {}ms ({}/{} successful tests)", best.region.code, best.region.name,
                *best.median_ms, best.successful_tests, best.total_tests);
    state.best_region = best.region.code;
    state.best_region_name = best.region.name;
    state.best_latency_ms = best.median_ms;
    completions.send({best.region.code, best.region.name, best.median_ms});
  }
  // Cleared whether or not a best region was found, since otherwise every later test request would
  // be skipped.
  state.is_testing = false;
}

void add_regions(engine::App& app) {
  using mechanics_core::state::AppState;
  app.add_event<StartLatencyTestEvent>();
  app.add_event<LatencyTestCompleteEvent>();
  app.init_resource<RegionTestState>();
  app.init_resource<LatencyTestSettings>();
  // Only these two systems depend on the Menu state. The probe observers carry no such condition.
  app.add_systems(engine::Update, engine::group(handle_test_latencies_on_demand, fetch_regions_on_menu)
                                      .run_if(engine::in_state(AppState::Menu)));
}

}  // namespace game::network
