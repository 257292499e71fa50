/*
 * Logs server event copies channel by channel through the type-erased collect_sent, with a second
 * pass in Last that picks up what was written after the frame's fixed steps.
 */
#include "core/network/recorder.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include "core/network/registration.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::network {

namespace {

// The recorder's read position in each server channel, shared by its two registrations so that
// each copy is recorded once.
struct RecorderState {
  std::vector<uint64_t> cursors;
  std::vector<SentCopy> scratch;
};

void record_sent_events(engine::World& world, RecorderState& state) {
  auto* protocol = world.resource_ptr<Protocol>();
  auto* log = world.resource_ptr<SentEvents>();
  // Returning here leaves the cursors where they were.
  if (!protocol || !log) return;
  const auto* fixed = world.get_resource<engine::Time<engine::Fixed>>();
  const engine::Duration at = fixed ? fixed->elapsed() : engine::Duration::zero();
  auto& channels = protocol->server_events;
  state.cursors.resize(channels.size(), 0);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const EventChannel& channel = channels[i].entry;
    // collect_sent appends, so without this the previous channel's copies would be logged again.
    state.scratch.clear();
    channel.collect_sent(world, state.cursors[i], state.scratch);
    for (SentCopy& copy : state.scratch) {
      // The text is built first because the next statement moves the event out of copy.
      std::string text = channel.debug_text(copy.event);
      log->entries.push_back(SentEvent{copy.name, copy.mode, std::move(copy.event), std::move(text), at});
    }
  }
}

}  // namespace

void RecordSentEventsPlugin::build(engine::App& app) {
  app.world().init_resource<Protocol>();
  app.init_resource<SentEvents>();
  // Both registrations copy the lambda, and with it the pointer, so they advance the same cursors.
  auto state = std::make_shared<RecorderState>();
  auto record = [state](engine::World& world) { record_sent_events(world, *state); };
  app.add_systems(engine::FixedUpdate, record);
  app.add_systems(engine::Last, record);
}

}  // namespace mechanics_core::network
