// The performance overlay: colour scales, fixed-point values, and the rows of an overlay entity
// following its entries, with "N/A" for values not known, in a headless GUI.

#include "engine/perf_ui/perf_ui.hpp"

#include <gtest/gtest.h>

#include "engine/diagnostics/frame_time.hpp"
#include "engine/window/window.hpp"

namespace engine::perf_ui {
namespace {

TEST(ColorGradient, BlendsBetweenStopsAndHoldsItsEnds) {
  const ColorGradient scale = ColorGradient::of({{20.0f, kGreen}, {50.0f, kYellow}, {100.0f, kRed}});
  struct Case {
    double value;
    std::array<uint8_t, 4> bytes;
  };
  const Case cases[] = {
      {0.0, {0, 255, 0, 255}},    {20.0, {0, 255, 0, 255}},  {50.0, {255, 255, 0, 255}},
      {100.0, {255, 0, 0, 255}},  {1e9, {255, 0, 0, 255}},   {75.0, {255, 188, 0, 255}},
  };
  for (const Case& c : cases) {
    auto colour = scale.at(c.value);
    ASSERT_TRUE(colour.has_value()) << c.value;
    EXPECT_EQ(colour->to_srgba_bytes(), c.bytes) << c.value;
  }
  EXPECT_EQ(ColorGradient{}.at(10.0), std::nullopt);
}

TEST(FormatFixed, DigitsAndUnits) {
  EXPECT_EQ(format_fixed(42.3712, 2, "ms"), "42.37 ms");
  EXPECT_EQ(format_fixed(150.0, 2, "ms"), "150.00 ms");
  EXPECT_EQ(format_fixed(59.6, 0), "60");
}

struct Overlay : ::testing::Test {
  App app;
  Overlay() {
    app.insert_resource(TimeUpdateStrategy::manual(Duration::from_millis(20)));
    app.add_plugins(window::WindowPlugin{.backend = window::Backend::None}, gui::GuiPlugin{gui::Backend::Headless},
                    diagnostics::FrameTimeDiagnosticsPlugin{}, PerfUiPlugin{});
  }
  const PerfUiRows& rows(Entity e) { return *app.world().get<PerfUiRows>(e); }
};

TEST_F(Overlay, RowsFollowTheirEntriesInSortOrder) {
  PerfUiEntryFrameTime frame_time;
  PerfUiEntryFps fps;  // made later: sorts after the frame time
  Entity root = app.world().spawn(PerfUiRoot{}, fps, frame_time);
  app.update();  // the first update has no elapsed time: nothing measured yet
  ASSERT_EQ(rows(root).rows.size(), 2u);
  auto it = rows(root).rows.begin();
  EXPECT_EQ(it->second.label, "Frame Time");
  EXPECT_EQ(it->second.text, "N/A");
  EXPECT_EQ(std::next(it)->second.label, "FPS");

  app.update();
  it = rows(root).rows.begin();
  EXPECT_EQ(it->second.text, "20.00 ms");
  EXPECT_FALSE(it->second.highlight);
  EXPECT_EQ(std::next(it)->second.text, "50");
  ASSERT_TRUE(std::next(it)->second.color.has_value());

  app.world().remove<PerfUiEntryFps>(root);
  app.update();
  ASSERT_EQ(rows(root).rows.size(), 1u);
  EXPECT_EQ(rows(root).rows.begin()->second.label, "Frame Time");
}

TEST_F(Overlay, SlowFramesAreHighlighted) {
  app.insert_resource(TimeUpdateStrategy::manual(Duration::from_millis(100)));
  Entity root = app.world().spawn(PerfUiRoot{}, PerfUiEntryFps{}, PerfUiEntryFrameTime{});
  app.update();
  app.update();
  for (const auto& [key, row] : rows(root).rows) EXPECT_TRUE(row.highlight) << row.label << " " << row.text;
}

TEST_F(Overlay, IsPaintedUnderTheWindowsWithoutTakingThePointer) {
  Entity root = app.world().spawn(PerfUiRoot{}, PerfUiEntryFps{});
  (void)root;
  app.world().resource_mut<gui::HeadlessInput>()->pointer = Vec2{20.0f, 20.0f};
  app.update();
  app.update();
  const ImDrawData* data = gui::last_draw_data(*app.world().resource_ptr<gui::GuiContext>());
  ASSERT_NE(data, nullptr);
  bool background = false;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) background = background || v.col == PerfUiRoot{}.background.packed();
  }
  EXPECT_TRUE(background);
  app.world().resource_ptr<gui::GuiContext>()->make_current();
  EXPECT_FALSE(ImGui::GetIO().WantCaptureMouse);
}

}  // namespace
}  // namespace engine::perf_ui
