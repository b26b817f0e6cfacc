/*
 * Covers the handling of data that comes from outside the program: limiting how often it is
 * logged, making it printable, cutting it to length and judging positions. OutsideDataLog gets a
 * clock the test moves by hand, and LogCapture collects the lines it writes, so report() and
 * flush() can be checked second by second. The remaining tests are tables over plain functions
 * without shared state.
 */
#include <gtest/gtest.h>

#include "client/core/bounds.hpp"
#include "client/core/outside_data.hpp"
#include "support/log_capture.hpp"

namespace client {
namespace {

using namespace std::chrono_literals;

TEST(OutsideDataLog, OneLinePerCauseAndMinuteWithTheCountOfTheRest) {
  OutsideDataLog::Clock::time_point now{};
  // The lambda reads now by reference, so each change to now below moves the log's time without
  // waiting.
  OutsideDataLog log([&] { return now; });
  testing::LogCapture lines;

  EXPECT_TRUE(log.report("cut", "first"));
  EXPECT_TRUE(log.report("refused", "another cause"));
  // These 500 repeats are counted but not written; report() returns whether a line went out.
  for (int i = 0; i < 500; ++i) EXPECT_FALSE(log.report("cut", "again"));
  now += 59s;
  EXPECT_FALSE(log.report("cut", "still within the minute"));
  // At 59 seconds the minute is still open, so flush() must hold the count back.
  log.flush();
  ASSERT_EQ(lines.lines().size(), 2u);

  // Exactly 60 seconds after the first report a new line is due. Its count is 501: the 500 from
  // the loop and the one at 59 seconds.
  now += 1s;
  EXPECT_TRUE(log.report("cut", "a minute on"));
  ASSERT_EQ(lines.lines().size(), 3u);
  EXPECT_EQ(lines.lines()[0].text, "[data] cut: first");
  EXPECT_EQ(lines.lines()[0].level, engine::log::Level::Warn);
  EXPECT_EQ(lines.lines()[2].text, "[data] cut: a minute on (501 more in the minute before)");

  // A cause that goes quiet still gets its count out once its minute is over.
  for (int i = 0; i < 7; ++i) log.report("cut", "x");
  now += 30s;
  log.flush();
  EXPECT_EQ(lines.lines().size(), 3u);
  now += 30s;
  log.flush();
  // The second flush must add nothing, because the first one used up the count of 7. The cause
  // "refused" had no repeats and therefore gets no count line.
  log.flush();
  ASSERT_EQ(lines.lines().size(), 4u);
  EXPECT_EQ(lines.lines()[3].text, "[data] cut: 7 more in the minute before");
}

TEST(OutsideDataLog, KeepsABoundedTableOfCauses) {
  OutsideDataLog log;
  testing::LogCapture lines;
  // Each cause is new, so the limit per minute does not hold any of them back; the last 50 are
  // dropped because the table is full.
  for (std::size_t i = 0; i < OutsideDataLog::MAX_CAUSES + 50; ++i)
    log.report("cause " + std::to_string(i), "x");
  EXPECT_EQ(lines.lines().size(), OutsideDataLog::MAX_CAUSES);
}

TEST(OutsideData, PrintableKeepsLogLinesPlainAndShort) {
  EXPECT_EQ(printable("ok name"), "ok name");
  // Replacement works per byte: the two bytes of the final character become two question marks.
  EXPECT_EQ(printable("a\nb\x1b[31m\xC3\xA9"), "a?b?[31m??");
  EXPECT_EQ(printable(std::string(100, 'x')), std::string(64, 'x') + "...");
}

TEST(Bounds, TextsAreCutOnACharacterBoundary) {
  // The limit counts bytes, and a cut inside a character moves back to its start. Two three-byte
  // characters with a limit of 4 keep 3 bytes; a four-byte character with a limit of 3 leaves
  // nothing.
  const struct {
    const char* text;
    std::size_t max;
    const char* expected;
  } cases[] = {
      {"short", 10, "short"},
      {"exact", 5, "exact"},
      {"abcdef", 3, "abc"},
      {"a\xC3\xA9", 2, "a"},                            // inside a two-byte character
      {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC"},  // inside a three-byte one
      {"\xF0\x9F\x98\x80z", 3, ""},                     // inside a four-byte one
      {"\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string s = c.text;
    // The length is taken from c.text because the call shortens s in place. The result says
    // whether anything was cut, so a text of exactly max bytes gives false.
    EXPECT_EQ(cut_utf8(s, c.max), std::string_view(c.text).size() > c.max);
    EXPECT_EQ(s, c.expected);
  }
}

TEST(Bounds, PositionsMustLieWhereTheSceneHasGround) {
  // The edges belong to the valid range: -12 passes on both axes, as do x 332 and z 588, while
  // -12.01 and 588.5 fail. NaN and the infinities must be refused too.
  const struct {
    float x, z;
    bool plausible;
  } cases[] = {
      {160.0f, 500.0f, true},   {-12.0f, -12.0f, true},    {332.0f, 588.0f, true},
      {-12.01f, 100.0f, false}, {100.0f, 588.5f, false},   {1e30f, 1e30f, false},
      {NAN, 100.0f, false},     {100.0f, INFINITY, false}, {-INFINITY, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    EXPECT_EQ(plausible_ground(c.x, c.z), c.plausible);
  }
}

}  // namespace
}  // namespace client
