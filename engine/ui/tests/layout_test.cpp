// Layout of screen node trees: the shapes the game's overlays use (a centred bar at the top, a
// centred column, a list against the right edge) and the sizing rules under them.

#include "engine/ui/layout.hpp"

#include <gtest/gtest.h>

#include "engine/app/app.hpp"

namespace engine::ui {
namespace {

// Texts are 10 pixels wide per byte and as high as their font size.
Vec2 fake_measure(std::string_view text, const TextFont& font) {
  // The font handle is ignored, so these tests need no assets and every expected number can be
  // worked out by hand.
  return {10.0f * static_cast<float>(text.size()), font.font_size};
}

// A flat node list linked by indices, in the form layout_tree takes. Node 0 is the root that
// layout() starts from, so it has to be added first, and a parent before its children.
struct Tree {
  std::vector<LayoutNode> nodes;
  std::size_t add(Node style, std::optional<std::size_t> parent = std::nullopt) {
    nodes.push_back(LayoutNode{style, std::nullopt, {}, {}, {}});
    // The parent is looked up by index after the push, which may have moved the nodes; a reference
    // taken earlier could dangle.
    if (parent) nodes[*parent].children.push_back(nodes.size() - 1);
    return nodes.size() - 1;
  }
  std::size_t text(std::string_view s, float size, std::size_t parent) {
    std::size_t i = add(Node{}, parent);
    nodes[i].text = Text{std::string(s)};
    nodes[i].font.font_size = size;
    return i;
  }
  void layout(Vec2 window) { layout_tree(nodes, 0, window, fake_measure); }
  // Holds results only after layout() has run.
  const ComputedNode& operator[](std::size_t i) const { return nodes[i].computed; }
};

// A row without a width shrinks to its content, and its automatic margins share what is left: 1366
// - 342 = 1024, so the row starts at x = 512.
TEST(Layout, ABarWithAutomaticMarginsIsCentredAtTheTopOfTheWindow) {
  Tree t;
  t.add(Node{.position_type = PositionType::Absolute, .width = Val::percent(100), .height = Val::percent(100)});
  const std::size_t row = t.add(Node{.position_type = PositionType::Absolute,
                                     .left = Val::percent(0),
                                     .top = Val::px(1),
                                     .margin = UiRect::horizontal(Val::autov()),
                                     .justify_content = JustifyContent::Center,
                                     .align_items = AlignItems::Center,
                                     .column_gap = Val::px(8)},
                                0);
  // Three boxes with minimum widths; the middle one's text is wider than its minimum.
  std::size_t boxes[3];
  const char* texts[3] = {"3", "Waiting for players", "0"};
  const float mins[3] = {60, 120, 60};
  for (int i = 0; i < 3; ++i) {
    boxes[i] = t.add(Node{.min_width = Val::px(mins[i]),
                          .padding = UiRect::all(Val::px(8)),
                          .justify_content = JustifyContent::Center,
                          .align_items = AlignItems::Center},
                     row);
    // The text is added straight after its box, so boxes[i] + 1 is its index; the checks below
    // rely on that.
    t.text(texts[i], 32, boxes[i]);
  }
  t.layout({1366, 768});

  // Boxes: 60 (a 10-wide text in 16 of padding), 19*10+16 = 206, 60; 8 between them.
  EXPECT_EQ(t[boxes[0]].size, (Vec2{60, 48}));
  // The minimum of 120 gives way to the wider content. The height is the 32 of the font plus 16 of
  // padding.
  EXPECT_EQ(t[boxes[1]].size, (Vec2{206, 48}));
  const float width = 60 + 8 + 206 + 8 + 60;
  EXPECT_EQ(t[row].size, (Vec2{width, 48}));
  EXPECT_EQ(t[row].position, (Vec2{(1366 - width) / 2, 1}));
  // 68 is the first box's 60 plus the gap of 8.
  EXPECT_EQ(t[boxes[1]].position.x, t[row].position.x + 68);
  EXPECT_EQ(t[boxes[2]].position.x, t[row].position.x + 60 + 8 + 206 + 8);
  // A text is centred in its box.
  EXPECT_EQ(t[boxes[0] + 1].position, (Vec2{t[boxes[0]].position.x + 25, 9}));
  // A box's content_position is the corner inside its padding, 8 in, while its centred text starts
  // 25 in: (60 - 10) / 2. The two differ as soon as a minimum leaves spare width.
  EXPECT_EQ(t[boxes[0]].content_position, (Vec2{t[boxes[0]].position.x + 8, 9}));
}

// The column already takes the full width, so its automatic margins have nothing to share and x
// stays 0. Its top is 40% of 500, which is 200.
TEST(Layout, AFullWidthColumnCentresItsTextsBelowAPercentTop) {
  Tree t;
  t.add(Node{.position_type = PositionType::Absolute,
             .left = Val::percent(0),
             .top = Val::percent(40),
             .width = Val::percent(100),
             .margin = UiRect::horizontal(Val::autov()),
             .padding = UiRect::all(Val::px(10)),
             .flex_direction = FlexDirection::Column,
             .justify_content = JustifyContent::Center,
             .align_items = AlignItems::Center});
  const std::size_t title = t.text("LEARN", 48, 0);
  const std::size_t subtitle = t.text("Spend your points", 24, 0);
  t.layout({1000, 500});
  EXPECT_EQ(t[0].position, (Vec2{0, 200}));
  // With no height given, the column is as tall as its texts, 48 + 24, plus 10 of padding above
  // and below.
  EXPECT_EQ(t[0].size, (Vec2{1000, 48 + 24 + 20}));
  // Five bytes make a width of 50, so the title starts at 475; 210 is the column's top of 200 plus
  // the padding.
  EXPECT_EQ(t[title].position, (Vec2{(1000 - 50) / 2.0f, 210}));
  // Seventeen bytes make 170, which starts at 415, and 258 is the title's top of 210 plus its
  // height of 48.
  EXPECT_EQ(t[subtitle].position, (Vec2{(1000 - 170) / 2.0f, 258}));
}

// The list has a right offset but no width, so it takes the width of its widest line and is placed
// from the window's right edge. The negative top margin lifts it from 300 to 240.
TEST(Layout, AListAgainstTheRightEdgeLinesUpItsRowsOnTheRight) {
  Tree t;
  t.add(Node{.position_type = PositionType::Absolute, .width = Val::percent(100), .height = Val::percent(100)});
  const std::size_t list = t.add(Node{.position_type = PositionType::Absolute,
                                      .right = Val::px(20),
                                      .top = Val::percent(50),
                                      .margin = UiRect{Val::px(0), Val::px(0), Val::px(-60), Val::px(0)},
                                      .flex_direction = FlexDirection::Column,
                                      .align_items = AlignItems::FlexEnd,
                                      .row_gap = Val::px(8)},
                                 0);
  std::vector<std::size_t> lines;
  for (std::string_view killer : {"Ann", "Bartholomew"}) {
    const std::size_t line = t.add(Node{.padding = UiRect{Val::px(16), Val::px(20), Val::px(8), Val::px(8)},
                                        .border = UiRect::all(Val::px(1)),
                                        .align_items = AlignItems::Center,
                                        .column_gap = Val::px(8)},
                                   list);
    // The three texts follow their line in the node list, so line + 1 to line + 3 address them.
    t.text(killer, 16, line);
    t.text(" killed ", 16, line);
    t.text("Bo", 16, line);
    lines.push_back(line);
  }
  t.layout({800, 600});
  // Line widths: texts + 2 gaps + padding 36 + border 2.
  const float first = 30 + 80 + 20 + 16 + 36 + 2, second = 110 + 80 + 20 + 16 + 36 + 2;
  // The first line comes to 184 and the second to 264. The height is 16 of text, 16 of padding and
  // 2 of border.
  EXPECT_EQ(t[lines[0]].size, (Vec2{first, 34}));
  EXPECT_EQ(t[lines[1]].size, (Vec2{second, 34}));
  // The wider second line sets the list's width, giving x = 800 - 20 - 264 = 516.
  EXPECT_EQ(t[list].position, (Vec2{800 - 20 - second, 300 - 60}));
  // Both lines end at 780 whatever their width; the shorter one starts further right, at 596.
  for (std::size_t line : lines) EXPECT_EQ(t[line].position.x + t[line].size.x, 780);
  EXPECT_EQ(t[lines[1]].position.y, t[lines[0]].position.y + 34 + 8);
  // The texts of a line follow each other with the gap, inside padding and border.
  EXPECT_EQ(t[lines[0] + 1].position, (Vec2{t[lines[0]].position.x + 17, 249}));
  // 17 is the left padding of 16 plus the border of 1, then come the 30 of the first text and the
  // gap of 8.
  EXPECT_EQ(t[lines[0] + 2].position.x, t[lines[0]].position.x + 17 + 30 + 8);
  EXPECT_EQ(t[lines[0]].border, (std::array<float, 4>{1, 1, 1, 1}));
}

// Each case lays out a fresh tree of one parent and one child in a 1000 by 1000 window and checks
// the child's size alone. For the percent case the parent's padding comes off first: 220 - 20 =
// 200 wide, of which half is 100, and 120 - 20 = 100 high, of which a quarter is 25. In the last
// case the padding alone would give 2 by 2, so both minimums apply.
TEST(Layout, SizesFromLengthsStretchingAndContent) {
  struct Case {
    const char* what;
    Node parent;
    Node child;
    Vec2 expected;  // the child's size
  };
  const Case cases[] = {
      {"a column stretches an automatic width", Node{.width = Val::px(300), .flex_direction = FlexDirection::Column},
       Node{.height = Val::px(10)}, {300, 10}},
      {"a row stretches an automatic height", Node{.height = Val::px(50)}, Node{.width = Val::px(10)}, {10, 50}},
      {"no stretch when aligned", Node{.width = Val::px(300), .flex_direction = FlexDirection::Column, .align_items = AlignItems::Center},
       Node{.height = Val::px(10)}, {0, 10}},
      {"percent of the parent's content box", Node{.width = Val::px(220), .height = Val::px(120), .padding = UiRect::all(Val::px(10))},
       Node{.width = Val::percent(50), .height = Val::percent(25)}, {100, 25}},
      {"a minimum beats a smaller content", Node{.align_items = AlignItems::FlexStart},
       Node{.min_width = Val::px(60), .min_height = Val::px(5), .padding = UiRect::all(Val::px(1))}, {60, 5}},
  };
  for (const Case& c : cases) {
    Tree t;
    t.add(c.parent);
    t.add(c.child, 0);
    t.layout({1000, 1000});
    // The case's description goes with a failure, since every case fails on this same line.
    EXPECT_EQ(t[1].size, c.expected) << c.what;
  }
}

TEST(Layout, TheWorldsTreesAreLaidOutAndWrittenToTheirNodes) {
  World world;
  const Entity root = world.spawn(Node{.position_type = PositionType::Absolute, .left = Val::px(5), .top = Val::px(7)});
  const Entity child = world.spawn(Node{}, Text{"abc"}, TextFont{{}, 12.0f});
  world.add_child(root, child);
  // A Text without a Node takes no part in layout and must not be given a ComputedNode.
  const Entity lone_text = world.spawn(Text{"not a node"});
  // The returned trees are dropped on purpose of the checks below, which read the components
  // written back to the entities.
  layout_world(world, {640, 480}, fake_measure);
  // Stops the test here if the component is missing, because the lines below dereference it.
  ASSERT_NE(world.get<ComputedNode>(child), nullptr);
  EXPECT_EQ(world.get<ComputedNode>(root)->position, (Vec2{5, 7}));
  // Three bytes at 10 each give 30, and the height is the font size of 12.
  EXPECT_EQ(world.get<ComputedNode>(child)->size, (Vec2{30, 12}));
  EXPECT_EQ(world.get<ComputedNode>(lone_text), nullptr);
}

}  // namespace
}  // namespace engine::ui
