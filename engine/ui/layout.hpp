#pragma once
// Layout of the screen nodes (engine/ui/node.hpp): every tree is laid out against the window
// each frame, and each node's ComputedNode holds its border box.
//
// The rules, a small part of CSS flexbox:
// - A root is placed inside the window like an absolute node (a relative root at the top-left).
// - A node's size: its width/height when given (percent of the containing box), else, across the
//   axis of a parent that stretches its children, the parent's content size, else the size of
//   its content (text, or children in a row or column with their gaps), plus padding and border;
//   at least its minimum size.
// - Children in the flow lie one after the other along the main axis, separated by the gap, and
//   are placed by justify_content; across it by align_items. Automatic margins take the free
//   space of their side first.
// - Absolute children lie inside their parent's padding box at left/right/top/bottom (percent of
//   that box); with automatic margins on both sides they are centred in the space left beside
//   the insets.
// Nothing wraps, grows or shrinks.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

// The size a text takes in a font at a size (logical pixels).
using MeasureText = std::function<Vec2(std::string_view text, const TextFont& font)>;

// One node of a tree to lay out; children index the same list.
struct LayoutNode {
  Node style;
  std::optional<Text> text;
  TextFont font;
  std::vector<std::size_t> children;
  ComputedNode computed;  // the result
};

// Lays out the tree below `root` (an index of `nodes`) inside a box of the window.
void layout_tree(std::vector<LayoutNode>& nodes, std::size_t root, Vec2 window_size, const MeasureText& measure);

// Every root node of the world (a node whose parent is not a node) in a stable order (by entity),
// then each tree's nodes depth first, parents before children, children in their order.
struct NodeTrees {
  std::vector<Entity> entities;   // parallel to nodes
  std::vector<LayoutNode> nodes;
  std::vector<std::size_t> roots;
};
NodeTrees collect_node_trees(World& world);

// Lays out every tree of the world, writes each node's ComputedNode and returns the trees.
NodeTrees layout_world(World& world, Vec2 window_size, const MeasureText& measure);

}  // namespace engine::ui
