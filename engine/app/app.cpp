/*
 * Owns the world and the schedules and drives them frame by frame. The first update finishes the
 * plugins and runs the startup schedules; each frame then moves the clocks and events on, runs the
 * schedules with state transitions and fixed steps between them, and looks for exit requests. Real
 * time feeds virtual time, which feeds the fixed steps, and the generic clock shows whichever of
 * the last two the running systems should see. A runner, or the plain loop in run(), repeats this
 * until an exit is recorded.
 */
#include "engine/app/app.hpp"

#include <algorithm>
#include <thread>

namespace engine {

App::App()
    : schedules_{Schedule("PreStartup"), Schedule("Startup"), Schedule("First"),      Schedule("PreUpdate"),
                 Schedule("FixedUpdate"), Schedule("Update"),  Schedule("PostUpdate"), Schedule("Last")} {
  world_.insert_resource(Clocks{});
  world_.insert_resource(TimeUpdateStrategy::automatic());
  world_.insert_resource(Time<Real>{});
  world_.insert_resource(Time<Virtual>{});
  world_.insert_resource(Time<Fixed>{});
  world_.insert_resource(Time<>{});
  world_.insert_resource(FrameCount{});
  // The exit queue is the app's own: it takes no place in the event registry.
  exit_cursor_ = world_.insert_resource(Events<AppExit>{}).add_cursor();
}

App::~App() = default;

void App::finish() {
  if (finished_) return;
  // Set before the hooks run, so a hook that calls back into finish() does not start it again.
  finished_ = true;
  // Hooks get the app itself and may add to the list; an index stays valid when the vector grows.
  // All finish hooks run before the first cleanup hook.
  for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i].hooks->finish(*this);
  for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i].hooks->cleanup(*this);
  // Schedules are initialized after the hooks, so systems added there are included.
  for (Schedule& schedule : schedules_) schedule.initialize(world_);
  for (auto& schedules : state_schedules_) {
    if (schedules) schedules->initialize(world_);
  }
  world_.initialize_observers();
}

void App::update() {
  finish();
  try {
    // A FatalStop abandons the rest of the frame, and its status becomes the exit.
    run_frame();
  } catch (const FatalStop& stop) {
    exit_ = AppExit::from_status(stop.status);
  }
}

void App::run_frame() {
  if (!started_) {
    started_ = true;
    run_schedule(CoreSchedule::PreStartup);
    run_schedule(CoreSchedule::Startup);
  }
  world_.check_change_ticks();  // between updates: no system runs, no query walks
  update_clocks();
  update_events();
  run_schedule(CoreSchedule::First);
  run_schedule(CoreSchedule::PreUpdate);
  // Before the fixed steps and Update, so both already run in the new state.
  run_state_transitions();
  run_fixed_steps();
  run_schedule(CoreSchedule::Update);
  run_schedule(CoreSchedule::PostUpdate);
  run_schedule(CoreSchedule::Last);
  if (auto* frames = world_.resource_ptr<FrameCount>()) ++frames->value;
  check_exit();
}

void App::update_clocks() {
  const Clocks* clocks = world_.get_resource<Clocks>();
  const TimeUpdateStrategy* strategy = world_.get_resource<TimeUpdateStrategy>();
  Mut<Time<Real>> real = world_.get_resource_mut<Time<Real>>();
  if (!clocks || !strategy || !real) return;

  Real& context = real->context_mut();
  Duration now = clocks->now();
  Duration delta;  // the first update has none
  // With a manual step of 50 ms the first update still gets 0 and the second 50 ms.
  if (context.last_update) delta = strategy->manual_step ? *strategy->manual_step : now - *context.last_update;
  context.last_update = now;
  real->advance_by(delta);

  if (Mut<Time<Virtual>> frame = world_.get_resource_mut<Time<Virtual>>()) {
    // Virtual time is capped: with a max_delta of 100 ms, a stall of 3 s adds 3 s to real time but
    // 100 ms here, which also limits the fixed steps that follow.
    frame->advance_by(std::min(delta, frame.get().context().max_delta));
    if (Mut<Time<>> generic = world_.get_resource_mut<Time<>>()) *generic = frame.get().as_generic();
  }
}

// Events live two updates; where fixed steps read them, an update only counts once a step ran,
// so a fixed-step reader always gets a step to see them.
void App::update_events() {
  bool has_fixed_steps = !schedule(FixedUpdate).empty();
  // With steps of 20 ms and frames of 5 ms, events do not age in the frames between two steps.
  if (has_fixed_steps && !fixed_step_since_event_update_) return;
  fixed_step_since_event_update_ = false;
  engine::update_events(world_);
  if (auto* exits = world_.resource_ptr<Events<AppExit>>()) exits->update();
}

void App::run_state_transitions() {
  // Each pass covers all drivers before the next begins, so every initial state is entered before
  // a requested change is applied.
  for (auto& driver : state_drivers_) driver->take_request(world_);
  for (auto& driver : state_drivers_) {
    if (!driver->entered_initial) driver->enter_initial(world_);
  }
  for (auto& driver : state_drivers_) driver->apply_request(world_);
}

void App::run_fixed_steps() {
  Mut<Time<Fixed>> fixed = world_.get_resource_mut<Time<Fixed>>();
  const Time<Virtual>* frame = world_.get_resource<Time<Virtual>>();
  if (!fixed || !frame) return;
  Fixed* context = &fixed->context_mut();
  context->overstep += frame->delta();
  // A timestep of zero would never use up the overstep and loop forever. With 20 ms steps and 50
  // ms collected, two steps run and 10 ms carry over.
  while (context->timestep > Duration::zero() && context->overstep >= context->timestep) {
    context->overstep -= context->timestep;
    fixed->advance_by(context->timestep);
    // Fixed systems read the fixed clock through the generic one; the virtual time is put back
    // after the loop.
    if (Mut<Time<>> generic = world_.get_resource_mut<Time<>>()) *generic = fixed.get().as_generic();
    run_schedule(CoreSchedule::FixedUpdate);
    fixed_step_since_event_update_ = true;
    // A fixed system may have replaced the clocks: look them up again.
    fixed = world_.get_resource_mut<Time<Fixed>>();
    if (!fixed) return;
    context = &fixed.bypass_change_detection().context_mut();
  }
  if (Mut<Time<>> generic = world_.get_resource_mut<Time<>>()) {
    if (const Time<Virtual>* now = world_.get_resource<Time<Virtual>>()) *generic = now->as_generic();
  }
}

void App::check_exit() {
  auto* exits = world_.resource_ptr<Events<AppExit>>();
  if (!exits) return;
  EventReader<AppExit> reader(*exits, *exit_cursor_);
  std::optional<AppExit> result;
  for (const AppExit& request : reader.read()) {
    // The first request wins, except that the first error replaces a success: success, error 1,
    // error 2 gives error 1.
    if (!result || (result->is_success() && request.is_error())) result = request;
  }
  if (result) exit_ = result;
}

AppExit App::run() {
  finish();
  if (runner_) return runner_(*this);
  for (;;) {
    update();
    if (exit_) return *exit_;
  }
}

// Keeps frames at least `period` apart. At 16 ms, a frame of 10 ms is followed by 6 ms of sleep;
// one of 20 ms gets none, and the lost time is not made up.
Runner fixed_rate_runner(Duration period, std::function<void(Duration)> sleep) {
  if (!sleep) {
    sleep = [](Duration d) { std::this_thread::sleep_for(std::chrono::nanoseconds(d.as_nanos_saturating())); };
  }
  return [period, sleep = std::move(sleep)](App& app) {
    for (;;) {
      const Clocks* clocks = app.world().get_resource<Clocks>();
      Duration start = clocks ? clocks->now() : Duration::zero();
      app.update();
      if (auto exit = app.exit_requested()) return *exit;
      // Looked up again, as a system may have replaced or removed the clocks during the update.
      clocks = app.world().get_resource<Clocks>();
      Duration spent = clocks ? clocks->now() - start : Duration::zero();
      if (spent < period) sleep(period - spent);
    }
  };
}

}  // namespace engine
