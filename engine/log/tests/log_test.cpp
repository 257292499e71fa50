/*
 * Exercises the logging filter end to end: each test installs a filter, logs through a Logger or
 * queries it, then checks a CaptureSink, the enabled() answer or the text on stderr. The filter is
 * shared by the whole process, so every test sets its own first and ends with "info" in force.
 */
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::log::CaptureSink;
using engine::log::Level;

TEST(Log, TargetOverridesMatchWholePathComponents) {
  ASSERT_TRUE(engine::log::set_filter("info,mechanics_core::map=warn"));
  CaptureSink capture;
  engine::log::Logger plugin{"mechanics_core::map::plugin"};
  engine::log::Logger mapx{"mechanics_core::mapx"};
  // The override covers this child target, so info is dropped and warn passes. "mapx" shares only
  // leading characters with "map", so it falls back to the global info level.
  plugin.info("hidden");
  plugin.warn("shown");
  mapx.info("also shown");
  EXPECT_EQ(capture.records(), (std::vector<engine::log::Record>{{Level::Warn, "mechanics_core::map::plugin", "shown"},
                                                               {Level::Info, "mechanics_core::mapx", "also shown"}}));
  ASSERT_TRUE(engine::log::set_filter("info"));
}

TEST(Log, CaptureKeepsMessagesByteExact) {
  ASSERT_TRUE(engine::log::set_filter("info"));
  CaptureSink capture;
  engine::log::Logger logger{"mechanics_core::state"};
  logger.info("⚔️  {}\nnext", "Team A");
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "⚔️  Team A\nnext");
}

TEST(Log, RejectsMalformedFilterAndKeepsTheOld) {
  ASSERT_TRUE(engine::log::set_filter("warn"));
  EXPECT_FALSE(engine::log::set_filter("loud"));
  EXPECT_FALSE(engine::log::set_filter("a::b=chatty"));
  // Info off with warn on is what the earlier "warn" filter gives, so neither rejected text
  // changed it.
  EXPECT_FALSE(engine::log::enabled(Level::Info, "x"));
  EXPECT_TRUE(engine::log::enabled(Level::Warn, "x"));
  ASSERT_TRUE(engine::log::set_filter("info"));
}

TEST(Log, ConsoleKeepsOneRecordOnOneLine) {
  ASSERT_TRUE(engine::log::set_filter("info"));
  engine::log::Logger logger{"mechanics_core::chat"};
  testing::internal::CaptureStderr();
  logger.info("Chat from {}: {}", "Ann\r\nINFO fake: record", "bye\tnow\x1b[2J");
  std::string console = testing::internal::GetCapturedStderr();
  // Guards the size() - 1 below, which would wrap round on an empty string.
  ASSERT_FALSE(console.empty());
  // The first newline must also be the last character, which rules out a second line.
  EXPECT_EQ(console.find('\n'), console.size() - 1) << console;
  EXPECT_EQ(console.find('\r'), std::string::npos) << console;
  EXPECT_NE(console.find("mechanics_core::chat: Chat from Ann\\r\\nINFO fake: record: bye\\tnow\\x1b[2J"),
            std::string::npos)
      << console;
}

}  // namespace
