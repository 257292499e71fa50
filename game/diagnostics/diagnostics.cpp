/*
 * Builds the performance overlay when a match is entered and removes it when the menu or
 * Disconnected is entered. The overlay is one entity holding a root and three entries; the latency
 * entry reads the client transport from the world when asked for its value. The plugin registers
 * that entry type and ties setup and cleanup to the app state.
 */
#include "game/diagnostics/diagnostics.hpp"

#include "core/network/client_replication.hpp"
#include "core/state/app_state.hpp"
#include "engine/diagnostics/frame_time.hpp"

namespace game::diagnostics {

std::optional<double> PerfUiRtt::value(engine::World& world) const {
  const auto* transport = world.get_resource<mechanics_core::network::UdpClientTransport>();
  // The transport resource may be absent or hold no client; both count as no connection.
  if (!transport || !transport->client) return std::nullopt;
  auto seconds = transport->client->round_trip_time();
  if (!seconds) return std::nullopt;
  // The transport reports seconds, so 0.042 becomes 42 ms.
  return *seconds * 1000.0;
}

std::string PerfUiRtt::format(double value) const {
  return engine::perf_ui::format_fixed(value, precision, display_units ? "ms" : "");
}

void setup(engine::Commands commands) {
  // Each entry takes the next sort key when it is made: made one after the other, they show in this order.
  engine::perf_ui::PerfUiEntryFps fps;
  engine::perf_ui::PerfUiEntryFrameTime frame_time;
  PerfUiRtt latency;
  commands.spawn(engine::perf_ui::PerfUiRoot{}, std::move(fps), std::move(frame_time), std::move(latency));
}

void cleanup_perf_ui(engine::Commands commands,
                     engine::Query<engine::Entity, engine::With<engine::perf_ui::PerfUiRoot>> overlays) {
  // Without an overlay the loop does nothing, as when Menu follows Disconnected.
  for (engine::Entity overlay : overlays) commands.entity(overlay).despawn_recursive();
}

void DiagnosticsPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  // Another plugin may have added this one already, so it is added only if absent.
  if (!app.is_plugin_added<engine::diagnostics::FrameTimeDiagnosticsPlugin>()) {
    app.add_plugins(engine::diagnostics::FrameTimeDiagnosticsPlugin{});
  }
  if (!app.is_plugin_added<engine::perf_ui::PerfUiPlugin>()) app.add_plugins(engine::perf_ui::PerfUiPlugin{});
  engine::perf_ui::add_simple_entry<PerfUiRtt>(app);
  app.add_systems(engine::on_enter(AppState::Connected), setup);
  app.add_systems(engine::on_enter(AppState::Menu), cleanup_perf_ui);
  app.add_systems(engine::on_enter(AppState::Disconnected), cleanup_perf_ui);
}

}  // namespace game::diagnostics
