/*
 * Computes boxes for trees of nodes in two directions. Sizes are measured from the leaves up by
 * intrinsic and content_size, which call each other; positions are then assigned from the root
 * down by place, which hands children to place_flow or place_absolute, and these call place again.
 * The trees live in one flat vector linked by indices, which collect_node_trees fills from the
 * world. layout_world runs the whole path and copies the results back into the entities'
 * ComputedNode.
 */
#include "engine/ui/layout.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// An empty result means "no definite length": an automatic value, or a percentage of an unknown
// base. Callers then fall back to content size, zero or no inset. 25 percent of a base of 200
// gives 50.
std::optional<float> resolve(Val v, std::optional<float> base) {
  switch (v.kind) {
    case Val::Kind::Px: return v.value;
    case Val::Kind::Percent:
      if (!base) return std::nullopt;
      return *base * v.value / 100.0f;
    case Val::Kind::Auto: break;
  }
  return std::nullopt;
}
float resolve_or_zero(Val v, std::optional<float> base) { return resolve(v, base).value_or(0.0f); }

struct Edges {
  float left = 0, right = 0, top = 0, bottom = 0;
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
};
// Padding and border: percent of the containing box's width; automatic counts as 0.
Edges edges(const UiRect& r, std::optional<float> width) {
  return {resolve_or_zero(r.left, width), resolve_or_zero(r.right, width), resolve_or_zero(r.top, width),
          resolve_or_zero(r.bottom, width)};
}

// Margins: like edges, but automatic ones are marked.
struct Margins {
  // An automatic side holds 0 here, so sums over fixed can include it without checking the flags.
  Edges fixed;
  bool auto_left = false, auto_right = false, auto_top = false, auto_bottom = false;
};
Margins margins(const UiRect& r, std::optional<float> width) {
  return {edges(r, width), r.left.is_auto(), r.right.is_auto(), r.top.is_auto(), r.bottom.is_auto()};
}

bool is_row(const Node& n) { return n.flex_direction == FlexDirection::Row; }
float main_of(Vec2 v, bool row) { return row ? v.x : v.y; }
float cross_of(Vec2 v, bool row) { return row ? v.y : v.x; }
Vec2 from_axes(float main, float cross, bool row) { return row ? Vec2{main, cross} : Vec2{cross, main}; }

// Holds references only, so the node list and the measuring function must outlive it. The list
// must not grow during a layout, because methods keep references to its elements across recursive
// calls.
class Layout {
 public:
  Layout(std::vector<LayoutNode>& nodes, const MeasureText& measure) : nodes_(nodes), measure_(measure) {}

  // The border box a node takes by its content (its max-content size), inside a containing box
  // of the given size (unknown: percent lengths count as automatic).
  Vec2 intrinsic(std::size_t i, std::optional<Vec2> containing) {
    const LayoutNode& n = nodes_[i];
    const Node& s = n.style;
    std::optional<float> cw = containing ? std::optional{containing->x} : std::nullopt;
    std::optional<float> ch = containing ? std::optional{containing->y} : std::nullopt;
    const Edges pad = edges(s.padding, cw), bor = edges(s.border, cw);
    std::optional<float> w = resolve(s.width, cw), h = resolve(s.height, ch);
    Vec2 content{};
    // Content is measured only when a side is missing, so a node with both sizes given skips its
    // whole subtree here.
    if (!w || !h) content = content_size(i);
    // A given width or height is the border box already; padding and border are added only to a
    // measured content size. Width 100 with padding 10 on both sides stays 100 and leaves 80 for
    // content.
    Vec2 size{w ? *w : content.x + pad.horizontal() + bor.horizontal(),
              h ? *h : content.y + pad.vertical() + bor.vertical()};
    return clamp_min(s, size, cw, ch);
  }

  // Fixes a node's final box, stores it, then places its children inside. The caller has already
  // settled the size; containing_width serves only to resolve percentages in border and padding.
  void place(std::size_t i, Vec2 position, Vec2 size, float containing_width) {
    LayoutNode& n = nodes_[i];
    const Node s = n.style;
    const Edges bor = edges(s.border, containing_width), pad = edges(s.padding, containing_width);
    const Vec2 padding_min{position.x + bor.left, position.y + bor.top};
    // Border comes off first, then padding: a box 100 wide with border 1 and padding 10 on each
    // side has a padding box of 98 and a content box of 78.
    const Vec2 padding_size{size.x - bor.horizontal(), size.y - bor.vertical()};
    const Vec2 content_min{padding_min.x + pad.left, padding_min.y + pad.top};
    const Vec2 content_size{padding_size.x - pad.horizontal(), padding_size.y - pad.vertical()};
    n.computed = ComputedNode{position, size, content_min, content_size, {bor.left, bor.right, bor.top, bor.bottom}};

    const std::vector<std::size_t> children = n.children;
    std::vector<std::size_t> flow;
    for (std::size_t c : children) {
      if (nodes_[c].style.position_type == PositionType::Relative) flow.push_back(c);
    }
    place_flow(s, flow, content_min, content_size);
    for (std::size_t c : children) {
      // Absolute children get the padding box, not the content box, so a left inset of 0 touches
      // the inside of the border whatever the padding is.
      if (nodes_[c].style.position_type == PositionType::Absolute) place_absolute(c, padding_min, padding_size);
    }
  }

  // A node out of the flow (or a root) inside a containing box.
  void place_absolute(std::size_t i, Vec2 box_min, Vec2 box_size) {
    const Node& s = nodes_[i].style;
    const Margins m = margins(s.margin, box_size.x);
    const std::optional<float> left = resolve(s.left, box_size.x), right = resolve(s.right, box_size.x);
    const std::optional<float> top = resolve(s.top, box_size.y), bottom = resolve(s.bottom, box_size.y);
    Vec2 size = intrinsic(i, box_size);
    // Two insets and an automatic width stretch the box between them, replacing the measured
    // width: in a box of 200, left 10 and right 30 without margins give 160. The result stops at 0
    // when the insets overlap.
    if (s.width.is_auto() && left && right) {
      size.x = std::max(0.0f, box_size.x - *left - *right - m.fixed.horizontal());
    }
    if (s.height.is_auto() && top && bottom) {
      size.y = std::max(0.0f, box_size.y - *top - *bottom - m.fixed.vertical());
    }
    // Stretching may have undone the minimum that intrinsic applied, so it is applied again.
    size = clamp_min(s, size, box_size.x, box_size.y);
    const float x = along(box_min.x, box_size.x, size.x, left, right, m.fixed.left, m.fixed.right, m.auto_left,
                          m.auto_right);
    const float y = along(box_min.y, box_size.y, size.y, top, bottom, m.fixed.top, m.fixed.bottom, m.auto_top,
                          m.auto_bottom);
    place(i, {x, y}, size, box_size.x);
  }

 private:
  static Vec2 clamp_min(const Node& s, Vec2 size, std::optional<float> cw, std::optional<float> ch) {
    if (auto mw = resolve(s.min_width, cw)) size.x = std::max(size.x, *mw);
    if (auto mh = resolve(s.min_height, ch)) size.y = std::max(size.y, *mh);
    return size;
  }

  // One axis of an absolute box: the start inset (or, without one, the end inset) places it; the
  // automatic margins share what is left beside the insets.
  static float along(float box_min, float box_size, float size, std::optional<float> start, std::optional<float> end,
                     float margin_start, float margin_end, bool auto_start, bool auto_end) {
    const int autos = int{auto_start} + int{auto_end};
    if (autos > 0) {
      // Automatic margins arrive as 0, so free is what remains beside the insets, the box and any
      // fixed margin. In a box of 200, a size of 50 with no insets and two automatic margins
      // leaves 150, a share of 75 each. A box that is too large gives negative shares and sticks
      // out equally on both sides.
      const float free = box_size - start.value_or(0.0f) - end.value_or(0.0f) - size - margin_start - margin_end;
      const float share = free / static_cast<float>(autos);
      if (auto_start) margin_start = share;
      if (auto_end) margin_end = share;
    }
    // The end inset decides only when there is no start inset: box 200, end 10 and size 50 give an
    // offset of 140. With neither inset the box sits at the start.
    if (start || !end) return box_min + start.value_or(0.0f) + margin_start;
    return box_min + box_size - *end - margin_end - size;
  }

  Vec2 content_size(std::size_t i) {
    const LayoutNode& n = nodes_[i];
    // A text node is sized by its text alone; its children do not add to it. Without a measuring
    // function the text takes no space.
    if (n.text) return measure_ ? measure_(n.text->text, n.font) : Vec2{};
    const Node& s = n.style;
    const bool row = is_row(s);
    float main = 0.0f, cross = 0.0f;
    int count = 0;
    for (std::size_t c : n.children) {
      const Node& cs = nodes_[c].style;
      if (cs.position_type != PositionType::Relative) continue;
      // The parent's size is still being worked out from its children, so there is nothing to take
      // a percentage of: percent margins and gaps count as 0 in this pass, and percent sizes as
      // automatic.
      const Margins m = margins(cs.margin, std::nullopt);
      const Vec2 outer = intrinsic(c, std::nullopt) + Vec2{m.fixed.horizontal(), m.fixed.vertical()};
      main += main_of(outer, row);
      cross = std::max(cross, cross_of(outer, row));
      ++count;
    }
    // Gaps lie between children only: three children of 20 with a gap of 8 need 60 + 16 = 76. A
    // row is separated by column_gap, a column by row_gap.
    if (count > 1) main += resolve_or_zero(row ? s.column_gap : s.row_gap, std::nullopt) * static_cast<float>(count - 1);
    return from_axes(main, cross, row);
  }

  void place_flow(const Node& parent, const std::vector<std::size_t>& flow, Vec2 content_min, Vec2 content_size) {
    if (flow.empty()) return;
    const bool row = is_row(parent);
    const float gap = resolve_or_zero(row ? parent.column_gap : parent.row_gap, content_size.x);
    const float main_space = main_of(content_size, row), cross_space = cross_of(content_size, row);

    struct Item {
      std::size_t index;
      Vec2 size;
      Margins m;
    };
    std::vector<Item> items;
    // The early return for an empty flow keeps this unsigned subtraction from wrapping around.
    float used = gap * static_cast<float>(flow.size() - 1);
    int auto_main = 0;
    for (std::size_t c : flow) {
      const Node& cs = nodes_[c].style;
      Item item{c, intrinsic(c, content_size), margins(cs.margin, content_size.x)};
      const bool auto_cross = row ? (item.m.auto_top || item.m.auto_bottom) : (item.m.auto_left || item.m.auto_right);
      const bool cross_is_auto = row ? cs.height.is_auto() : cs.width.is_auto();
      // Stretching needs an automatic cross size and no automatic cross margin, since such a
      // margin takes the free space itself. The minimum is applied again afterwards and may push
      // the item past the parent's content box.
      if (parent.align_items == AlignItems::Stretch && cross_is_auto && !auto_cross) {
        const float margin_cross = row ? item.m.fixed.vertical() : item.m.fixed.horizontal();
        const float stretched = std::max(0.0f, cross_space - margin_cross);
        if (row) {
          item.size.y = stretched;
        } else {
          item.size.x = stretched;
        }
        item.size = clamp_min(cs, item.size, content_size.x, content_size.y);
      }
      used += main_of(item.size, row) + (row ? item.m.fixed.horizontal() : item.m.fixed.vertical());
      auto_main += row ? int{item.m.auto_left} + int{item.m.auto_right} : int{item.m.auto_top} + int{item.m.auto_bottom};
      items.push_back(item);
    }

    const float free = main_space - used;
    float offset = 0.0f, extra_gap = 0.0f, auto_share = 0.0f;
    // Automatic margins use up the free space, so justify_content has no effect beside them. When
    // the items overflow, the share is 0 and they run over the end.
    if (auto_main > 0) {
      auto_share = std::max(0.0f, free) / static_cast<float>(auto_main);
    } else {
      // With 300 of space and three items of 60 without gap or margins, free is 120: Center starts
      // at 60, FlexEnd at 120, and SpaceBetween adds 60 between neighbours. Negative free space
      // shifts Center and FlexEnd before the start, while SpaceBetween then acts like FlexStart,
      // as it does for a single item.
      switch (parent.justify_content) {
        case JustifyContent::FlexStart: break;
        case JustifyContent::Center: offset = free / 2.0f; break;
        case JustifyContent::FlexEnd: offset = free; break;
        case JustifyContent::SpaceBetween:
          if (items.size() > 1 && free > 0.0f) extra_gap = free / static_cast<float>(items.size() - 1);
          break;
      }
    }

    float cursor = main_of(content_min, row) + offset;
    for (const Item& item : items) {
      const float m_start = row ? (item.m.auto_left ? auto_share : item.m.fixed.left)
                                : (item.m.auto_top ? auto_share : item.m.fixed.top);
      const float m_end = row ? (item.m.auto_right ? auto_share : item.m.fixed.right)
                              : (item.m.auto_bottom ? auto_share : item.m.fixed.bottom);
      // The cursor marks where the next item's start margin begins. From 0, margins of 5, a size
      // of 60 and a gap of 8 put this item at 5 and move the cursor to 78.
      const float main_pos = cursor + m_start;
      cursor = main_pos + main_of(item.size, row) + m_end + gap + extra_gap;

      // Across: automatic margins centre (or push), else the alignment.
      const bool auto_c_start = row ? item.m.auto_top : item.m.auto_left;
      const bool auto_c_end = row ? item.m.auto_bottom : item.m.auto_right;
      const float c_start = row ? item.m.fixed.top : item.m.fixed.left;
      const float c_end = row ? item.m.fixed.bottom : item.m.fixed.right;
      const float free_cross = cross_space - cross_of(item.size, row) - c_start - c_end;
      float cross_offset = c_start;
      if (auto_c_start || auto_c_end) {
        const int autos = int{auto_c_start} + int{auto_c_end};
        // In a cross space of 100, an item of 40 with two automatic margins gets 30 on each side;
        // with only the start one automatic it gets 60 and rests against the end. An item too
        // large gets 0 and begins at the start edge.
        const float share = std::max(0.0f, free_cross + (auto_c_start ? c_start : 0.0f) + (auto_c_end ? c_end : 0.0f)) /
                            static_cast<float>(autos);
        cross_offset = auto_c_start ? share : c_start;
      } else {
        switch (parent.align_items) {
          // Stretch has already set the size above; an item that kept its own size simply starts
          // at its margin.
          case AlignItems::Stretch:
          case AlignItems::FlexStart: break;
          case AlignItems::Center: cross_offset += free_cross / 2.0f; break;
          case AlignItems::FlexEnd: cross_offset += free_cross; break;
        }
      }
      const float cross_pos = cross_of(content_min, row) + cross_offset;
      // The same width was given to intrinsic and margins above, so percent padding resolves to
      // the same numbers in both passes.
      place(item.index, from_axes(main_pos, cross_pos, row), item.size, content_size.x);
    }
  }

  std::vector<LayoutNode>& nodes_;
  const MeasureText& measure_;
};

}  // namespace

void layout_tree(std::vector<LayoutNode>& nodes, std::size_t root, Vec2 window_size, const MeasureText& measure) {
  if (root >= nodes.size()) return;
  Layout layout(nodes, measure);
  // The root goes through the absolute path whatever its position_type says, with the window as
  // its containing box. An index outside the list leaves the nodes untouched.
  layout.place_absolute(root, Vec2{}, window_size);
}

NodeTrees collect_node_trees(World& world) {
  NodeTrees trees;
  Query<Entity, const Node&, const Parent*, const Children*, const Text*, const TextFont*> nodes(world);
  std::vector<Entity> roots;
  for (auto [entity, node, parent, children, text, font] : nodes) {
    // A node under a parent without a Node counts as a root too, so it is still laid out, against
    // the window.
    if (!parent || !world.has<Node>(parent->entity)) roots.push_back(entity);
  }
  // Depth first from each root; a node's children are appended after it.
  auto add = [&](auto&& self, Entity entity) -> std::size_t {
    // The index is kept rather than a reference, because the recursion below appends to the vector
    // and may move its elements.
    const std::size_t index = trees.nodes.size();
    LayoutNode n;
    n.style = *world.get<Node>(entity);
    if (const Text* text = world.get<Text>(entity)) n.text = *text;
    if (const TextFont* font = world.get<TextFont>(entity)) n.font = *font;
    trees.nodes.push_back(std::move(n));
    // Both lists grow together before any child is visited, which keeps them parallel and puts
    // parents before their children.
    trees.entities.push_back(entity);
    if (const Children* children = world.get<Children>(entity)) {
      const std::vector<Entity> list = children->entities;
      for (Entity child : list) {
        // A child without a Node is left out along with its links; nodes directly below it were
        // picked up as roots above.
        if (!world.has<Node>(child)) continue;
        const std::size_t c = self(self, child);
        trees.nodes[index].children.push_back(c);
      }
    }
    return index;
  };
  for (Entity root : roots) trees.roots.push_back(add(add, root));
  return trees;
}

NodeTrees layout_world(World& world, Vec2 window_size, const MeasureText& measure) {
  NodeTrees trees = collect_node_trees(world);
  for (std::size_t root : trees.roots) layout_tree(trees.nodes, root, window_size, measure);
  for (std::size_t i = 0; i < trees.nodes.size(); ++i) {
    const Entity e = trees.entities[i];
    // The component is written only when it is new or differs, so a node whose box stayed the same
    // is not touched. Inserting happens here, after the query in collect_node_trees has finished.
    const ComputedNode* old = world.get<ComputedNode>(e);
    if (!old) {
      world.insert(e, trees.nodes[i].computed);
    } else if (!(*old == trees.nodes[i].computed)) {
      *world.get_mut<ComputedNode>(e) = trees.nodes[i].computed;
    }
  }
  return trees;
}

}  // namespace engine::ui
