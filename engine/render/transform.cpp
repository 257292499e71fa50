/*
 * Works out world placement and visibility by walking the entity tree from the top down. The two
 * propagate functions pick starting entities by query and hand each result to a recursive helper.
 * A child is therefore computed from the value just worked out for its parent, not from a stored
 * one. Both walks cap their depth.
 */
#include "engine/render/transform.hpp"

#include <cmath>
#include <vector>

namespace engine::render {

// Expects a unit quaternion, since nothing here normalises it. A quarter turn about z has z = w =
// 0.7071, so zz and wz are 0.5 and x_axis becomes (0, 1, 0) times scale.x.
GlobalTransform GlobalTransform::from(const Transform& t) {
  const Quat& q = t.rotation;
  // The rotation matrix's columns, each scaled.
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  GlobalTransform g;
  g.x_axis = Vec3{1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)} * t.scale.x;
  g.y_axis = Vec3{2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)} * t.scale.y;
  g.z_axis = Vec3{2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)} * t.scale.z;
  g.translation = t.translation;
  return g;
}

// The child's offset goes through this transform's axes as well: under a parent at x = 10 with
// scale 2, a child at x = 3 lands at 16.
GlobalTransform GlobalTransform::mul_transform(const Transform& child) const {
  const GlobalTransform local = from(child);
  GlobalTransform g;
  g.x_axis = x_axis * local.x_axis.x + y_axis * local.x_axis.y + z_axis * local.x_axis.z;
  g.y_axis = x_axis * local.y_axis.x + y_axis * local.y_axis.y + z_axis * local.y_axis.z;
  g.z_axis = x_axis * local.z_axis.x + y_axis * local.z_axis.y + z_axis * local.z_axis.z;
  g.translation = transform_point(local.translation);
  return g;
}

GlobalTransform GlobalTransform::inverse() const {
  const Vec3 a = x_axis, b = y_axis, c = z_axis;
  const Vec3 bc = b.cross(c);
  const float det = a.dot(bc);
  // A zero scale on one axis flattens the volume to 0. NaN compares unequal to 0, so the
  // finiteness test is what catches it.
  if (det == 0.0f || !std::isfinite(det)) return identity();
  const float inv = 1.0f / det;
  // Rows of the inverse matrix are the cross products divided by the determinant.
  const Vec3 r0 = bc * inv, r1 = c.cross(a) * inv, r2 = a.cross(b) * inv;
  GlobalTransform g;
  g.x_axis = {r0.x, r1.x, r2.x};
  g.y_axis = {r0.y, r1.y, r2.y};
  g.z_axis = {r0.z, r1.z, r2.z};
  // Needs the inverted axes above: with scale 2 and translation 10, the axis is 0.5 and the
  // translation -5.
  g.translation = -(g.x_axis * translation.x + g.y_axis * translation.y + g.z_axis * translation.z);
  return g;
}

namespace {

void place_children(World& world, const Children& children, const GlobalTransform& parent, std::vector<Entity>& stack_guard) {
  for (Entity child : children.entities) {
    const Transform* local = world.get<Transform>(child);
    // Skips the whole subtree; propagate_transforms starts again below such an entity in its
    // second loop.
    if (!local) continue;
    Mut<GlobalTransform> global = world.get_mut<GlobalTransform>(child);
    const GlobalTransform placed = parent.mul_transform(*local);
    if (global) {
      global.set_if_neq(placed);
    }
    if (const Children* grand = world.get<Children>(child)) {
      if (stack_guard.size() > 4096) continue;  // a hierarchy this deep is a fault; stop descending
      stack_guard.push_back(child);
      place_children(world, *grand, placed, stack_guard);
      stack_guard.pop_back();
    }
  }
}

void show_children(World& world, const Children& children, bool parent_visible, int depth) {
  for (Entity child : children.entities) {
    const Visibility* own = world.get<Visibility>(child);
    const Visibility v = own ? *own : Visibility::Inherited;
    // Under a hidden parent, a Visible child is true and its Inherited children follow it, while
    // an Inherited child stays false.
    const bool visible = v == Visibility::Visible || (v == Visibility::Inherited && parent_visible);
    if (Mut<InheritedVisibility> inherited = world.get_mut<InheritedVisibility>(child)) {
      inherited.set_if_neq(InheritedVisibility{visible});
    }
    if (depth > 4096) continue;
    if (const Children* grand = world.get<Children>(child)) show_children(world, *grand, visible, depth + 1);
  }
}

}  // namespace

void propagate_transforms(World& world) {
  std::vector<Entity> guard;
  Query<Entity, const Transform&, GlobalTransform&, const Children*, Without<Parent>> roots(world);
  for (auto [entity, local, global, children] : roots) {
    const GlobalTransform placed = GlobalTransform::from(local);
    global.set_if_neq(placed);
    if (children) place_children(world, *children, placed, guard);
  }
  // Children whose parent has no transform are roots of their own.
  Query<Entity, const Transform&, GlobalTransform&, const Parent&, const Children*> children(world);
  for (auto [entity, local, global, parent, kids] : children) {
    // Left to the walk from its parent; placing it here would drop the ancestors' share.
    if (world.has<Transform>(parent.entity)) continue;
    const GlobalTransform placed = GlobalTransform::from(local);
    global.set_if_neq(placed);
    if (kids) place_children(world, *kids, placed, guard);
  }
}

void propagate_visibility(World& world) {
  Query<Entity, const Visibility*, InheritedVisibility&, const Children*, Without<Parent>> roots(world);
  for (auto [entity, own, inherited, children] : roots) {
    const bool visible = !own || *own != Visibility::Hidden;
    inherited.set_if_neq(InheritedVisibility{visible});
    // Goes down even from a hidden root, because a Visible descendant overrides it.
    if (children) show_children(world, *children, visible, 0);
  }
}

}  // namespace engine::render
