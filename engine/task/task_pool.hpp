#pragma once
// A pool of worker threads that runs tasks, and the handle a task's spawner keeps.
//
//   engine::task::Task<Reply> task = pools.io().spawn([request] { return send(request); });
//   ...
//   if (auto reply = task.poll()) use(*reply);   // a later frame; never blocks
//
// Tasks never touch the world: they get what they need by value and hand a result back through
// their handle, which a system polls and moves into the world.
//
// Tests make pools that own no threads: Inline runs a task inside spawn(), Manual keeps tasks
// queued until the test releases them with run_pending().

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::task {

// The handle of a spawned task. poll() hands the result over once, when the task has finished;
// an exception thrown by the task is rethrown there.
template <class T>
class Task {
 public:
  Task() = default;
  explicit Task(std::future<T> future) : future_(std::move(future)) {}

  // True once the result is ready and has not been taken yet.
  bool is_finished() const {
    return future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  // The result if the task has finished (taking it), else nothing. For a task without a result,
  // true once when it has finished.
  auto poll() {
    if constexpr (std::is_void_v<T>) {
      if (!is_finished()) return false;
      future_.get();
      return true;
    } else {
      if (!is_finished()) return std::optional<T>{};
      return std::optional<T>{future_.get()};
    }
  }

  // False for a default handle and after the result was taken.
  bool valid() const { return future_.valid(); }

 private:
  std::future<T> future_;
};

class TaskPool {
 public:
  enum class Mode : uint8_t {
    Threads,  // tasks run on the pool's own threads
    Inline,   // tasks run inside spawn(), on the caller's thread
    Manual,   // tasks wait until run_pending() runs them on the caller's thread
  };

  // `threads` only counts in Threads mode; `name` names the threads ("io" gives "io-0", "io-1").
  TaskPool(Mode mode, std::size_t threads, std::string_view name);
  ~TaskPool();  // finishes running tasks; tasks not yet started are dropped
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  template <class F>
  auto spawn(F&& f) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    std::packaged_task<R()> job(std::forward<F>(f));
    Task<R> task(job.get_future());
    if (mode_ == Mode::Inline) {
      job();
    } else {
      push(std::make_unique<Job<R>>(std::move(job)));
    }
    return task;
  }

  // Manual mode: runs the queued tasks, and those they spawn, on this thread. Returns how many
  // ran. In the other modes nothing is queued for the caller, so it returns 0.
  std::size_t run_pending();

  Mode mode() const { return mode_; }
  std::size_t thread_count() const { return threads_.size(); }
  // The pool's threads that have started and not yet finished.
  std::size_t running_workers() const { return running_.load(); }
  const std::string& name() const { return name_; }

 private:
  struct JobBase {
    virtual ~JobBase() = default;
    virtual void run() = 0;
  };
  template <class R>
  struct Job final : JobBase {
    explicit Job(std::packaged_task<R()> t) : task(std::move(t)) {}
    void run() override { task(); }
    std::packaged_task<R()> task;
  };

  void push(std::unique_ptr<JobBase> job);
  std::unique_ptr<JobBase> pop_for_worker();
  void work(std::size_t index);

  Mode mode_;
  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<JobBase>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> running_{0};
};

}  // namespace engine::task
