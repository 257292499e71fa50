#pragma once
// TaskPoolPlugin: the app's task pools, as the resource engine::task::TaskPools.
//
//   app.add_plugins(task::TaskPoolPlugin{});                                 // the server's budget
//   app.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual});  // tests
//
// Systems spawn work with Res<TaskPools>, keep the Task handle (a component or a Local) and
// poll it in a later run; the result goes into the world from there.

#include "engine/app/app.hpp"
#include "engine/task/pool_sizes.hpp"
#include "engine/task/task_pools.hpp"

namespace engine::task {

struct TaskPoolPlugin {
  ThreadBudget budget{};
  TaskPool::Mode mode = TaskPool::Mode::Threads;

  void build(App& app) {
    app.insert_resource(mode == TaskPool::Mode::Threads ? TaskPools::threaded(budget) : TaskPools::without_threads(mode));
  }
};

}  // namespace engine::task
