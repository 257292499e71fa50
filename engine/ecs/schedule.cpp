/*
 * Turns nested system registrations into a flat run order and executes it. add() flattens a
 * registration tree into nodes and marks the schedule dirty; initialize() sorts the nodes by their
 * edges, packs them into steps and initialises what is new; run() walks the steps, rebuilding
 * first if something was added. Systems that queued commands during a run are collected in
 * queued_, and their commands apply at a later step that syncs with them or at the end.
 */
#include "engine/ecs/schedule.hpp"

#include <algorithm>
#include <map>
#include <queue>

#include <fmt/format.h>

#include "engine/ecs/command_queue.hpp"

namespace engine {

// One system with its edges and conditions. nodes_ owns these through unique_ptr, so the Node
// pointers in order_ and sync stay valid when nodes_ grows.
struct Schedule::Node {
  std::unique_ptr<System> system;
  SystemKey key;
  std::vector<std::unique_ptr<Condition>> conditions;
  std::vector<uint32_t> groups;  // enclosing group conditions, outermost first
  std::vector<SystemKey> after;
  std::vector<SystemKey> after_applied;  // also in after: their commands apply before this one runs
  std::vector<SystemKey> before;
  std::vector<std::size_t> chain_before;  // nodes of the previous chain element
  std::vector<Node*> sync;                // those, in run order: their commands apply before this one
  std::vector<LocalSeed> seeds;
  std::size_t position = 0;  // in order_
  bool conditions_initialized = false;
};

// Run conditions shared by the members of one set. Nodes refer to it by index, since groups_ may
// move its elements as it grows.
struct Schedule::GroupCondition {
  std::vector<std::unique_ptr<Condition>> conditions;
  bool initialized = false;
};

namespace {
enum : uint8_t { kUnknown, kTrue, kFalse };
uint32_t at(std::size_t size) { return static_cast<uint32_t>(size); }
}  // namespace

// The special members are defined here because they need Node and GroupCondition as complete
// types.
Schedule::Schedule(std::string name) : name_(std::move(name)) {}
Schedule::Schedule(Schedule&&) noexcept = default;
Schedule& Schedule::operator=(Schedule&&) noexcept = default;
Schedule::~Schedule() = default;

void Schedule::add(SystemConfigs configs) {
  flatten(configs, {}, {}, {}, {});
  dirty_ = true;
}

// Consumes the tree depth first and returns the nodes_ indices of the systems under configs. Each
// level adds its own edges to the inherited ones, so an after() on a group holds for each system
// in it.
std::vector<std::size_t> Schedule::flatten(SystemConfigs& configs, const std::vector<uint32_t>& groups,
                                           const std::vector<SystemKey>& after, const std::vector<SystemKey>& after_applied,
                                           const std::vector<SystemKey>& before) {
  std::vector<SystemKey> all_after = after;
  all_after.insert(all_after.end(), configs.after_.begin(), configs.after_.end());
  std::vector<SystemKey> all_after_applied = after_applied;
  all_after_applied.insert(all_after_applied.end(), configs.after_applied_.begin(), configs.after_applied_.end());
  std::vector<SystemKey> all_before = before;
  all_before.insert(all_before.end(), configs.before_.begin(), configs.before_.end());

  if (configs.system_) {
    auto node = std::make_unique<Node>();
    node->system = std::move(configs.system_);
    node->key = configs.key_;
    node->conditions = std::move(configs.conditions_);
    node->groups = groups;
    node->after = std::move(all_after);
    node->after_applied = std::move(all_after_applied);
    node->before = std::move(all_before);
    node->seeds = std::move(configs.seeds_);
    nodes_.push_back(std::move(node));
    return {nodes_.size() - 1};
  }

  if (!configs.seeds_.empty()) throw BuildError("with_local() applies to a single system, not to a group or chain");
  std::vector<uint32_t> inner_groups = groups;
  if (!configs.conditions_.empty()) {
    // Appending the new index behind the enclosing ones keeps groups outermost first.
    groups_.push_back(GroupCondition{std::move(configs.conditions_)});
    inner_groups.push_back(static_cast<uint32_t>(groups_.size() - 1));
  }
  std::vector<std::size_t> all;
  std::vector<std::size_t> previous;
  for (SystemConfigs& member : configs.members_) {
    std::vector<std::size_t> nodes = flatten(member, inner_groups, all_after, all_after_applied, all_before);
    if (configs.chained_) {
      for (std::size_t n : nodes) {
        // Each node of this element waits for each node of the previous one. In chain(a, group(c,
        // d), e), numbered 0 to 3, c and d get {0} and e gets {1, 2}.
        auto& chain_before = nodes_[n]->chain_before;
        chain_before.insert(chain_before.end(), previous.begin(), previous.end());
      }
      previous = nodes;
    }
    all.insert(all.end(), nodes.begin(), nodes.end());
  }
  return all;
}

void Schedule::initialize(World& world) {
  if (dirty_) {
    // Edges: chain order, then after/before by key. Ties go to registration order.
    const std::size_t n = nodes_.size();
    // A function may be registered several times, so a key maps to a list and an edge reaches each
    // of its systems.
    std::map<SystemKey, std::vector<std::size_t>> by_key;
    for (std::size_t i = 0; i < n; ++i) by_key[nodes_[i]->key].push_back(i);
    std::vector<std::vector<std::size_t>> successors(n);
    std::vector<std::size_t> indegree(n, 0);
    // A repeated edge is listed twice in successors and counted twice in indegree, so the count
    // still comes down to zero. An edge from a system to itself is dropped, as it could never be
    // met.
    auto edge = [&](std::size_t from, std::size_t to) {
      if (from == to) return;
      successors[from].push_back(to);
      ++indegree[to];
    };
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t p : nodes_[i]->chain_before) edge(p, i);
      for (const SystemKey& key : nodes_[i]->after) {
        if (auto it = by_key.find(key); it != by_key.end()) {
          for (std::size_t p : it->second) edge(p, i);
        }
      }
      for (const SystemKey& key : nodes_[i]->before) {
        if (auto it = by_key.find(key); it != by_key.end()) {
          for (std::size_t s : it->second) edge(i, s);
        }
      }
    }
    // A min-heap of systems with nothing left to wait for; the lowest index goes first. With three
    // systems where 0 runs after 2, it starts as {1, 2} and the order becomes 1, 2, 0.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < n; ++i) {
      if (indegree[i] == 0) ready.push(i);
    }
    order_.clear();
    while (!ready.empty()) {
      std::size_t i = ready.top();
      ready.pop();
      nodes_[i]->position = order_.size();
      order_.push_back(nodes_[i].get());
      for (std::size_t s : successors[i]) {
        if (--indegree[s] == 0) ready.push(s);
      }
    }
    if (order_.size() != n) {
      std::string names;
      for (std::size_t i = 0; i < n; ++i) {
        // A count stays above zero for the cycle's members and also for systems waiting behind
        // them, so both are named.
        if (indegree[i] != 0) names += fmt::format("\n  {}", nodes_[i]->system->name());
      }
      throw BuildError(fmt::format("schedule {}: these systems are ordered in a cycle:{}", name_, names));
    }
    deferred_.clear();
    for (Node* node : order_) {
      node->sync.clear();
      auto sync_with = [&](Node* before) {
        // Systems without deferred commands need no sync, and one reached through both the chain
        // and after_applied() is taken once.
        if (before->system->has_deferred() && std::find(node->sync.begin(), node->sync.end(), before) == node->sync.end()) {
          node->sync.push_back(before);
        }
      };
      for (std::size_t p : node->chain_before) sync_with(nodes_[p].get());
      for (const SystemKey& key : node->after_applied) {
        if (auto it = by_key.find(key); it != by_key.end()) {
          for (std::size_t p : it->second) sync_with(nodes_[p].get());
        }
      }
      // The entries were gathered by kind of edge; sorting by position makes their commands apply
      // in run order.
      std::sort(node->sync.begin(), node->sync.end(), [](Node* a, Node* b) { return a->position < b->position; });
      if (node->system->has_deferred()) deferred_.push_back(node);
    }
    steps_.clear();
    sync_.clear();
    step_groups_.clear();
    conditions_.clear();
    for (Node* node : order_) {
      // Ranges are half open: begin is the array's size before this node's entries go in, end the
      // size after. With two conditions on the first step and one on the second, they get 0 to 2
      // and 2 to 3.
      Step step{node->system.get(), at(sync_.size()), 0, at(step_groups_.size()), 0, at(conditions_.size()), 0,
                node->system->has_deferred()};
      for (Node* before : node->sync) sync_.push_back(before->system.get());
      step_groups_.insert(step_groups_.end(), node->groups.begin(), node->groups.end());
      for (auto& c : node->conditions) conditions_.push_back(c.get());
      step.sync_end = at(sync_.size());
      step.groups_end = at(step_groups_.size());
      step.conditions_end = at(conditions_.size());
      steps_.push_back(step);
    }
    verdicts_.assign(groups_.size(), kUnknown);
    dirty_ = false;
  }
  // Outside the dirty check, so each call passes here; the flags skip what an earlier call already
  // set up.
  for (auto& node : nodes_) {
    if (!node->system->initialized()) {
      node->system->initialize(world, &node->seeds);
      for (const LocalSeed& seed : node->seeds) {
        // A seed that still holds its value after initialize() was claimed by no parameter.
        if (seed.value) {
          throw BuildError(fmt::format("system {}: with_local() gives a value of type {}, which no Local parameter takes",
                                       node->system->name(), seed.type_name));
        }
      }
    }
    if (!node->conditions_initialized) {
      for (auto& c : node->conditions) c->initialize(world);
      node->conditions_initialized = true;
    }
  }
  for (GroupCondition& group : groups_) {
    if (group.initialized) continue;
    for (auto& c : group.conditions) c->initialize(world);
    group.initialized = true;
  }
}

bool Schedule::groups_allow(const Step& step, World& world) {
  for (uint32_t i = step.groups_begin; i < step.groups_end; ++i) {
    const uint32_t g = step_groups_[i];
    // Evaluated when the first member is reached, then kept so that later members get the same
    // answer. A failing outer group returns before the inner ones are evaluated.
    if (verdicts_[g] == kUnknown) {
      bool pass = true;
      for (auto& c : groups_[g].conditions) {
        if (!c->evaluate(world)) {
          pass = false;
          break;
        }
      }
      verdicts_[g] = pass ? kTrue : kFalse;
    }
    if (verdicts_[g] == kFalse) return false;
  }
  return true;
}

void Schedule::run(World& world) {
  if (dirty_) initialize(world);
  std::fill(verdicts_.begin(), verdicts_.end(), kUnknown);
  for (const Step& step : steps_) {
    // A chain's earlier elements' commands, when anything is queued at all.
    if (step.sync_begin != step.sync_end && !queued_.empty()) {
      // Comes before the condition checks, so the conditions see the applied commands, and it
      // happens even if this system is then skipped.
      for (uint32_t i = step.sync_begin; i < step.sync_end; ++i) sync_[i]->apply_deferred(world);
    }
    if (step.groups_begin != step.groups_end && !groups_allow(step, world)) continue;
    bool pass = true;
    for (uint32_t i = step.conditions_begin; i < step.conditions_end; ++i) {
      if (!conditions_[i]->evaluate(world)) {
        pass = false;
        break;
      }
    }
    if (!pass) continue;
    if (!step.deferred) {
      step.system->run(world);
      continue;
    }
    // The thread's count of queued commands tells whether this run queued any.
    const uint64_t before = detail::commands_queued;
    try {
      step.system->run(world);
    } catch (...) {
      // Recorded on failure too: the rethrow bypasses the final pass, and queued_ carries the
      // entry over to the next run.
      if (detail::commands_queued != before) queued_.push_back(step.system);
      throw;
    }
    if (detail::commands_queued != before) queued_.push_back(step.system);
  }
  // Only the queues that got commands, in run order; a failing command leaves the later queues for
  // the next run.
  std::size_t applied = 0;
  try {
    for (; applied < queued_.size(); ++applied) queued_[applied]->apply_deferred(world);
  } catch (...) {
    // Drops the systems already applied and the one that threw. With three queued and a failure at
    // index 1, two go and the third stays.
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(applied + 1));
    throw;
  }
  queued_.clear();
}

}  // namespace engine
