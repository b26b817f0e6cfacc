/*
 * Tests logging from the receiving end: a layer turns each callback into a line of text, the tests
 * make log and span calls, and the recorded lines are compared as a whole, so order and count
 * matter as much as wording. Layers, level and console output outlive a single test, so the
 * fixture sets them up before each of its tests and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"

namespace {

using namespace engine;

// Records every callback as a line of text.
class Recorder : public log::Layer {
 public:
  std::vector<std::string> lines;
  void on_event(const log::Event& e) override {
    lines.push_back(std::string(log::level_name(e.level)) + " " + std::string(e.message));
    // Overwritten by each event, so a test sees the formatted line of the last one delivered.
    formatted = std::string(e.formatted);
  }
  void on_new_span(log::SpanId id, std::string_view name,
                   std::span<const log::Field> fields) override {
    std::string s = "new " + std::to_string(id) + " " + std::string(name);
    // Only string fields leave a trace; a field holding another type is skipped.
    for (auto& f : fields)
      if (auto* v = std::get_if<std::string_view>(&f.value))
        s += " " + std::string(f.name) + "=" + std::string(*v);
    lines.push_back(s);
  }
  void on_enter(log::SpanId id) override { lines.push_back("enter " + std::to_string(id)); }
  void on_exit(log::SpanId id) override { lines.push_back("exit " + std::to_string(id)); }
  void on_close(log::SpanId id) override { lines.push_back("close " + std::to_string(id)); }
  std::string formatted;
};

struct LayerFixture : ::testing::Test {
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  void SetUp() override {
    log::set_console(false);
    log::set_level(log::Level::Info);
    log::add_layer(rec);
  }
  void TearDown() override {
    // A layer left registered would break SpansAreFreeWithoutLayers, which needs a process without
    // observers.
    log::remove_layer(rec.get());
    log::set_console(true);
    log::set_level(log::Level::Info);
  }
};

TEST_F(LayerFixture, EventsBelowTheLevelAreDropped) {
  log::debug("hidden {}", 1);
  log::info("shown {}", 2);
  log::warn("warned");
  log::set_level(log::Level::Error);
  log::warn("dropped");
  log::error("bad {}", "thing");
  // Three of five calls arrive: debug is under Info, and the second warn comes after the level
  // rose to Error.
  EXPECT_EQ(rec->lines,
            (std::vector<std::string>{"INFO shown 2", "WARN warned", "ERROR bad thing"}));
  EXPECT_NE(rec->formatted.find("bad thing"), std::string::npos);
  EXPECT_EQ(rec->formatted.find('\x1b'), std::string::npos) << "layers get lines without colour";
}

// A line written past the logger must look like the lines around it: the same text after the time
// stamp, which differs only by the moment.
TEST_F(LayerFixture, FormatLineMatchesWhatLayersReceive) {
  log::warn("the same words");
  const std::string direct = log::format_line(log::Level::Warn, "the same words");
  // Keeps the line from its first 'Z' on; with no 'Z', substr throws and the test fails.
  const auto after_stamp = [](const std::string& line) { return line.substr(line.find('Z')); };
  EXPECT_EQ(after_stamp(direct), after_stamp(rec->formatted));
  EXPECT_EQ(direct.find('\n'), std::string::npos);
}

TEST(Log, LevelNamesParse) {
  // Case is ignored, but blanks are not trimmed: "debug " gives no level.
  const std::pair<const char*, std::optional<log::Level>> cases[] = {
      {"trace", log::Level::Trace},  {"DEBUG", log::Level::Debug},
      {"Info", log::Level::Info},    {"warn", log::Level::Warn},
      {"warning", log::Level::Warn}, {"error", log::Level::Error},
      {"off", log::Level::Off},      {"", std::nullopt},
      {"debug ", std::nullopt},      {"verbose", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(log::parse_level(text), want) << text;
}

TEST_F(LayerFixture, SpanLifecycleReachesLayers) {
  log::SpanId id;
  {
    log::Span s("system", {{"name", std::string_view("game::update_login")}});
    // Kept outside the block because the close line, which also carries the id, is recorded only
    // when the span is destroyed.
    id = s.id();
    ASSERT_NE(id, 0u);
    { log::Entered e(s); }
    s.enter();
    s.exit();
  }
  auto n = std::to_string(id);
  EXPECT_EQ(rec->lines,
            (std::vector<std::string>{"new " + n + " system name=game::update_login", "enter " + n,
                                      "exit " + n, "enter " + n, "exit " + n, "close " + n}));
}

TEST_F(LayerFixture, MovedSpanClosesOnce) {
  log::Span a("x", {});
  log::Span b(std::move(a));
  log::Span c("y", {});
  c = std::move(b);  // closes y, keeps x
  EXPECT_FALSE(a.active());
  EXPECT_FALSE(b.active());
  int closes = 0;
  // rfind from position 0 matches only a prefix, so each line adds 0 or 1.
  for (auto& l : rec->lines) closes += l.rfind("close", 0) == 0;
  // The one close is y's; c still holds x here.
  EXPECT_EQ(closes, 1);
}

TEST(Log, SpansAreFreeWithoutLayers) {
  ASSERT_FALSE(log::spans_observed());
  log::Span s("system", {{"name", std::string_view("a")}});
  EXPECT_FALSE(s.active());
  // An inactive span must still accept enter and exit.
  s.enter();
  s.exit();
}

}  // namespace
