// Tasks in the app: a system spawns, a later run polls and moves the result into the world.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/task/plugin.hpp"

namespace engine::task {
namespace {

struct Reply {
  std::string body;
};
// Held by the entity that asked; its observer receives the reply.
struct PendingReply {
  Task<std::string> task;
};
struct Log {
  std::vector<std::string> lines;
};

void send_request(Commands commands, Res<TaskPools> pools) {
  commands.spawn(PendingReply{pools->async().spawn([] { return std::string("pong"); })}).observe([](Trigger<Reply> reply, ResMut<Log> log) {
    log->lines.push_back(reply->body);
  });
}

void poll_replies(Query<Entity, PendingReply&> pending, Commands commands) {
  for (auto [entity, reply] : pending) {
    if (auto body = reply->task.poll()) {
      commands.entity(entity).remove<PendingReply>().trigger(Reply{std::move(*body)});
    }
  }
}

TEST(TaskApp, ResultTriggersInTheUpdateWhereTheTestReleasesIt) {
  App app;
  app.add_plugins(TaskPoolPlugin{.mode = TaskPool::Mode::Manual});
  app.insert_resource(Log{});
  app.add_systems(Startup, send_request);
  app.add_systems(Update, poll_replies);

  app.update(3);
  EXPECT_TRUE(app.world().resource<Log>().lines.empty());  // held: nothing runs without release
  EXPECT_EQ(app.world().resource<TaskPools>().run_pending(), 1u);
  app.update();
  EXPECT_EQ(app.world().resource<Log>().lines, std::vector<std::string>{"pong"});
  app.update();
  EXPECT_EQ(app.world().resource<Log>().lines.size(), 1u);
}

}  // namespace
}  // namespace engine::task
