#include "core/collisions/broad_phase.hpp"

#include "core/collisions/detect.hpp"
#include "core/collisions/resolve.hpp"
#include "core/collisions/systems.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using engine::Entity;
using engine::Transform;
using engine::Vec2;
using engine::World;
using namespace mechanics_core::collisions;

// The plain rule: every pair i < j of the query's list whose layers meet goes to the exact test.
struct AllPairs {
  std::vector<CollisionEvent> events;
};

void all_pairs(engine::Query<Entity, const Collider&, const Transform&> colliders, engine::ResMut<AllPairs> out) {
  struct Entry {
    Entity entity;
    const Collider* collider;
    Vec2 position;
  };
  std::vector<Entry> list;
  for (auto [entity, collider, transform] : colliders) {
    list.push_back({entity, &collider, {transform.translation.x, transform.translation.y}});
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (!layers_meet(*list[i].collider, *list[j].collider)) continue;
      CollisionInfo hit = detect_collision(list[i].collider->shape, list[j].collider->shape, list[i].position, list[j].position);
      if (hit.colliding) {
        out->events.push_back({list[i].entity, list[j].entity, *hit.contact_point, *hit.normal, hit.penetration});
      }
    }
  }
}

class RandomWorld {
 public:
  explicit RandomWorld(uint32_t seed) : random_(seed) {}

  float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
  }

  // Mostly whole and half units, so that shapes often touch exactly; now and then a position that
  // is far away, not finite, or a shape larger than the grid takes.
  float coordinate() {
    if (chance(0.01)) return pick(std::vector<float>{std::numeric_limits<float>::quiet_NaN(),
                                                     std::numeric_limits<float>::infinity(), -1e7f, 3e5f});
    return chance(0.5) ? std::round(uniform(-300, 300)) * 0.5f : uniform(-300, 300);
  }
  float size() { return chance(0.02) ? uniform(500, 3000) : std::round(uniform(0, 60)); }
  ColliderShape shape() {
    switch (random_() % 3) {
      case 0: return ColliderShape::Capsule{size(), chance(0.2) ? 0.0f : size()};
      case 1: return ColliderShape::Rectangle{{size(), size()}};
      default: return ColliderShape::Circle{size()};
    }
  }
  Collider collider() {
    static const std::vector<uint32_t> layers = {0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x80, 0x100, 0x10};
    static const std::vector<uint32_t> masks = {0x1B, 0x07, 0x81, 0x18, 0x119, 0x00, 0xFFFFFFFF};
    return Collider{shape(), pick(layers), pick(masks), chance(0.3)};
  }
  // What a shipped map's statics mostly are: walls and areas that meet players and monsters only,
  // so that attacks and pickups never meet a static.
  Collider wall() {
    static const std::vector<uint32_t> layers = {0x10, 0x20};
    static const std::vector<uint32_t> masks = {0x00, 0x01, 0x03};
    return Collider{shape(), pick(layers), pick(masks), chance(0.3)};
  }
  Transform at() { return Transform::from_xyz(coordinate(), coordinate(), 10.0f); }

  std::mt19937 random_;
};

// Random worlds of walls and movers over several steps (movers walking; walls now and then moved,
// reshaped, added, despawned or stripped of their collider or transform; colliders turning static
// or moving; now and then a stretch of steps without detection, long enough for removals to be
// dropped unread): detection writes exactly the plain rule's events, in its order. From seed 61 on
// the statics are only walls and areas, as on the shipped maps.
TEST(BroadPhase, WritesExactlyTheAllPairsEventsInTheirOrder) {
  for (uint32_t seed = 1; seed <= 90; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomWorld random(seed);
    const auto static_collider = [&] { return seed > 60 ? random.wall() : random.collider(); };
    World world;
    engine::add_event<CollisionEvent>(world);
    world.insert_resource(AllPairs{});
    engine::Schedule detect("detect");
    detect.add(engine::system(detect_collisions));
    engine::Schedule reference("reference");
    reference.add(engine::system(all_pairs));

    std::vector<Entity> statics, movers;
    const int count = 20 + static_cast<int>(random.random_() % 200);
    for (int k = 0; k < count; ++k) {
      if (random.chance(0.6)) {
        statics.push_back(world.spawn(static_collider(), random.at(), Static{}));
      } else {
        movers.push_back(world.spawn(random.collider(), random.at()));
      }
    }
    int idle_steps = 0;
    for (int step = 0; step < 12; ++step) {
      if (step > 0) {
        for (Entity e : movers) {
          if (!world.contains(e) || !world.has<Transform>(e)) continue;
          auto t = world.get_mut<Transform>(e);
          t->translation.x += random.uniform(-8, 8);
          t->translation.y += random.uniform(-8, 8);
        }
        if (const Entity moved = random.pick(statics); random.chance(0.5) && world.contains(moved) && world.has<Transform>(moved)) {
          world.get_mut<Transform>(moved)->translation.x += 5;
        }
        if (random.chance(0.3)) statics.push_back(world.spawn(static_collider(), random.at(), Static{}));
        if (random.chance(0.3)) world.despawn(random.pick(statics));
        if (random.chance(0.3)) world.despawn(random.pick(movers));
        if (random.chance(0.2)) movers.push_back(world.spawn(random.collider(), random.at()));
        if (const Entity reshaped = random.pick(statics); random.chance(0.3) && world.contains(reshaped)) {
          world.insert(reshaped, static_collider());
        }
        if (const Entity unmarked = random.pick(statics); random.chance(0.3) && world.remove<Static>(unmarked)) {
          movers.push_back(unmarked);
        }
        if (const Entity marked = random.pick(movers); random.chance(0.3) && world.contains(marked)) {
          world.insert(marked, Static{});
          statics.push_back(marked);
        }
        if (const Entity bare = random.pick(statics); random.chance(0.2) && world.contains(bare)) {
          if (random.chance(0.5)) {
            world.remove<Collider>(bare);
          } else {
            world.remove<Transform>(bare);
          }
        }
        if (const Entity dressed = random.pick(statics); random.chance(0.2) && world.contains(dressed)) {
          if (!world.has<Collider>(dressed)) world.insert(dressed, static_collider());
          if (!world.has<Transform>(dressed)) world.insert(dressed, random.at());
        }
      }
      world.resource_mut<AllPairs>()->events.clear();
      reference.run(world);
      engine::update_events(world);
      if (idle_steps > 0) {
        --idle_steps;
        continue;
      }
      if (step > 0 && random.chance(0.15)) {
        idle_steps = 1 + static_cast<int>(random.random_() % 2);
        continue;
      }
      const uint64_t first = world.resource<engine::Events<CollisionEvent>>().end_id();
      detect.run(world);
      const auto& queue = world.resource<engine::Events<CollisionEvent>>();
      std::vector<CollisionEvent> written;
      for (uint64_t id = first; id < queue.end_id(); ++id) written.push_back(queue.at(id));
      ASSERT_EQ(written, world.resource<AllPairs>().events) << "step " << step;
    }
  }
}

Body body_at(uint32_t index, Vec2 position, const Collider& collider, bool fixed) {
  return Body{Entity{index, 1}, &collider, position, half_size(collider.shape), collider.layer, collider.mask, fixed, index};
}

TEST(BroadPhase, BuildsTheGridOnlyWhenAStaticColliderChanges) {
  const Collider wall{ColliderShape::Rectangle{{35, 100}}, 0x10, 0x07, false};
  const Collider player{ColliderShape::Capsule{20, 15}, 0x01, 0x1B, false};
  BroadPhase broad;
  broad.place_static(body_at(0, {0, 0}, wall, true));
  broad.place_static(body_at(1, {300, 0}, wall, true));
  std::vector<Body> movers = {body_at(2, {50, 0}, player, false)};
  const auto candidates = [&] {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto& [a, b] : broad.candidates(movers)) pairs.emplace_back(a->entity.index, b->entity.index);
    return pairs;
  };
  EXPECT_EQ(candidates(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}}));
  movers[0].position = {260, 0};  // a mover walks over to the other wall
  EXPECT_EQ(candidates(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}}));
  broad.place_static(body_at(1, {300, 0}, wall, true));  // told again, as it was
  EXPECT_EQ(candidates(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}}));
  EXPECT_EQ(broad.grid_builds(), 1u);
  broad.place_static(body_at(1, {600, 0}, wall, true));  // that wall moves away
  EXPECT_TRUE(candidates().empty());
  EXPECT_EQ(broad.grid_builds(), 2u);
}

}  // namespace
