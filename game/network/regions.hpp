#pragma once
// Regions and the latency test. The backend lists the regions where match servers run, each with
// a probe URL; the client fetches the list once, on the main menu or the lobby screen, and on
// request measures every region's probe in five rounds (a round starts when every probe of the
// one before has been answered), then picks the region with the lowest median latency. The
// lobby's host queues with that region, or with the one chosen on the lobby screen.
//
// A probe is HEAD <ping>?cache_buster=<Unix time in ms>; its latency is the transfer's own time.
// A 5xx answer records no latency; any other status counts. A probe that cannot be built, or that
// gets no answer within LatencyTestSettings::probe_timeout, counts as answered without a latency,
// so a test always ends.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/http/http.hpp"
#include "engine/time/duration.hpp"
#include "game/settings/settings.hpp"
#include "game/ui/menu/menu_state.hpp"
#include "models/matchmaking.hpp"

namespace game::network {

using VultrRegion = shared::models::matchmaking::VultrRegion;
using RegionsResponse = shared::models::matchmaking::RegionsResponse;

inline constexpr uint32_t kLatencyTestRounds = 5;

struct RegionLatencyResult {
  std::optional<uint64_t> median_ms;  // none: no latency recorded
  VultrRegion region;
  uint64_t successful_tests = 0;  // latencies recorded
  uint64_t total_tests = 0;       // the test's rounds
  bool operator==(const RegionLatencyResult&) const = default;
};

// Resource: the region list, the lobby's region and the latency test.
struct RegionTestState {
  std::vector<VultrRegion> regions;              // in the backend's order; empty until fetched
  std::optional<std::string> lobby_region;       // the region selected for the lobby
  std::optional<std::string> lobby_region_name;
  bool is_testing = false;
  uint32_t total_rounds = 0;
  uint32_t current_round = 0;     // rounds completed in the running test
  uint32_t pending_requests = 0;  // probe answers still awaited in the running round
  std::map<std::string, std::vector<uint64_t>> samples;  // latencies (ms) per region code
  std::vector<RegionLatencyResult> results;  // the last finished test's, best first
  std::optional<std::string> best_region;    // the region to queue with
  std::optional<std::string> best_region_name;
  std::optional<uint64_t> best_latency_ms;
  std::optional<std::string> test_error;  // shown under the region panel; a test start clears it
};

// Resource: how long a probe may take before it counts as unanswered.
struct LatencyTestSettings {
  engine::Duration probe_timeout = engine::Duration::from_secs(3);
};

// Event: measure the regions (the lobby screen's test button).
struct StartLatencyTestEvent {};

// Event: a finished test found a best region.
struct LatencyTestCompleteEvent {
  std::string region;
  std::string region_name;
  std::optional<uint64_t> latency_ms;
};

// Each frame in the menu: fetches the region list once, on the main menu or the lobby screen.
void fetch_regions_on_menu(engine::ResMut<RegionTestState> state, std::optional<engine::Res<settings::PersistedSettings>> settings,
                           const engine::State<ui::menu::MenuState>& menu, engine::Local<bool> fetched,
                           engine::Commands commands);
// The region list's reply.
void handle_regions_response(engine::Trigger<engine::http::HttpResponse> reply, engine::ResMut<RegionTestState> state);

// Each frame in the menu: starts a test for each request, unless one runs or there are no regions.
void handle_test_latencies_on_demand(engine::EventReader<StartLatencyTestEvent> requests,
                                     engine::ResMut<RegionTestState> state, engine::Res<LatencyTestSettings> test,
                                     engine::EventWriter<LatencyTestCompleteEvent> completions, engine::Commands commands);

// Sends one round of probes; probes that cannot be built count as answered. True when the round
// is already over (no probe went out).
bool start_test_round(RegionTestState& state, const LatencyTestSettings& test, engine::Commands& commands);

// One probe's outcome: its latency (none: not recorded). Ends the round when it was the last
// answer, and starts the next round or computes the results.
void record_probe(RegionTestState& state, const LatencyTestSettings& test, const std::string& code, uint32_t round,
                  std::optional<uint64_t> latency_ms, engine::EventWriter<LatencyTestCompleteEvent>& completions,
                  engine::Commands& commands);

// The running round has ended: starts the next one, or computes the results after the last.
void end_round(RegionTestState& state, const LatencyTestSettings& test,
               engine::EventWriter<LatencyTestCompleteEvent>& completions, engine::Commands& commands);

// The per-region results of the samples (list order, then by median, regions without one last),
// and the best region.
void calculate_final_results(RegionTestState& state, engine::EventWriter<LatencyTestCompleteEvent>& completions);

// Registers the events, the resources and the two menu systems (game::network::Plugin calls it).
void add_regions(engine::App& app);

}  // namespace game::network
