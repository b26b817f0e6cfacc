/*
 * Checks the pure rules behind the display's plates: the health and experience bars, the buff
 * countdown, the frame-rate readout, target lookup and the gathering bar. Most tests are tables of
 * inputs and expected results run through one loop, and the text shown on failure names the row.
 * FpsAccum is the one piece with state: frames are fed in one at a time, and its fps and ms change
 * on the first frame and then when a two-second window closes. The target tests build a small
 * world snapshot by hand and take their node tiles from the real map, so they don't depend on
 * fixed coordinates.
 */
#include <gtest/gtest.h>

#include <limits>

#include "client/hud/plate_rules.hpp"

namespace client {
namespace {

using quorvel::PropKind;

// Scans row by row and gives the first match as (x, y), the order in which resolve_target reads a
// node id. An empty result means the map has no such prop, and the caller must check for that
// before dereferencing.
std::optional<std::pair<std::int32_t, std::int32_t>> first_tile_with(PropKind kind) {
  for (std::int32_t y = 0; y < quorvel::MAP_H; ++y)
    for (std::int32_t x = 0; x < quorvel::MAP_W; ++x)
      if (quorvel::prop_at(x, y) == kind) return std::pair{x, y};
  return std::nullopt;
}

// Looks along the top row, y = 0, for a tile where prop_at returns nothing.
std::optional<std::pair<std::int32_t, std::int32_t>> first_bare_tile() {
  for (std::int32_t x = 0; x < quorvel::MAP_W; ++x)
    if (!quorvel::prop_at(x, 0)) return std::pair{x, 0};
  return std::nullopt;
}

TEST(PlayerPlate, TitleAndBars) {
  EXPECT_EQ(level_title("Ann", 7), "Ann [7]");

  // A maximum of zero or less gives an empty bar instead of a division, even with health left (5/0
  // and 1/-3). Other results are held to 0..100, so 150/100 is 100 and -5/100 is 0.
  struct Bar {
    std::int32_t health, max;
    float percent;
  } health[] = {{50, 100, 50}, {5, 0, 0},  {150, 100, 100},
                {-5, 100, 0},  {1, -3, 0}, {100, 100, 100}};
  for (const auto& c : health)
    EXPECT_FLOAT_EQ(health_percent(c.health, c.max), c.percent) << c.health << "/" << c.max;

  // Level L needs 50 * L * (L + 1) experience: 100 at level 1, so 50 is half, and 300 at level 2,
  // so 150 is half. Level 0 needs nothing and reads as full. At 9268 the need is 4295254600, and
  // the bar stands near 50%; wrapped to 32 bits it would be 287304, and the bar would look full.
  struct Xp {
    std::uint32_t level;
    std::int32_t xp;
    float percent;
  } xp[] = {
      {0, 0, 100},
      {1, 50, 50},
      {2, 150, 50},
      {1, 500, 100},
      {3, -10, 0},
      // 50 * L * (L + 1) wraps 32 bits from about L = 9268 and 64 bits near the largest levels.
      {9268, 2147483647, 100 * 2147483647.0 / (50.0 * 9268 * 9269)},
      {std::numeric_limits<std::uint32_t>::max(), 2147483647, 0},
  };
  for (const auto& c : xp)
    EXPECT_NEAR(xp_percent(c.level, c.xp), c.percent, 1e-3) << "level " << c.level;
}

TEST(PlayerPlate, BuffCountdownRoundsUp) {
  // A buff with 10.2 s left shows 11s, so the text never reads 0s while the buff runs. An end at
  // or before now, or no end, gives an empty text. The huge end is held at the largest 32-bit
  // integer, since converting such a double to an integer directly is undefined.
  struct Case {
    std::optional<double> end;
    double now;
    const char* text;
  } cases[] = {
      {1010.2, 1000.0, "11s"},     {1010.0, 1000.0, "10s"}, {1000.01, 1000.0, "1s"},
      {1000.0, 1000.0, ""},        {990.0, 1000.0, ""},     {std::nullopt, 1000.0, ""},
      {1e300, 0.0, "2147483647s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buff_text(buff_remaining(c.end, c.now)), c.text) << (c.end ? *c.end : -1.0);
  }
  // The clock must count seconds since 1970, not since start-up: 1.6e9 was reached in 2020.
  EXPECT_GT(now_secs_f64(), 1.6e9);
}

TEST(FpsReadout, F1CyclesThroughThreeModes) {
  std::uint8_t mode = 0;
  std::vector<int> seen;
  // Each result is fed back in as the next mode, so the list shows the whole cycle and its return
  // to 0.
  for (int i = 0; i < 3; ++i) seen.push_back(mode = next_fps_mode(mode));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
}

TEST(FpsReadout, FormatsRoundAsPrintfDoes) {
  // Mode 0 shows nothing, mode 1 the rate, and mode 2 adds the frame time. 59.5, 0.125 and 0.375
  // are exact in binary and so are true ties: they go to the even digit, giving 60, 0.12 and 0.38.
  struct Case {
    std::uint8_t mode;
    float fps, ms;
    const char* text;
  } cases[] = {
      {0, 60, 16.6667f, ""},
      {1, 60, 16.6667f, "60 fps"},
      {2, 60, 16.6667f, "60 fps | 16.67 ms"},
      {1, 0.5f, 0, "0 fps"},  // a tie goes to the even neighbour
      {1, 1.5f, 0, "2 fps"},
      {1, 2.5f, 0, "2 fps"},
      {2, 59.5f, 0.125f, "60 fps | 0.12 ms"},
      {2, 1, 0.375f, "1 fps | 0.38 ms"},
      {2, 1, 1.005f, "1 fps | 1.00 ms"},  // 1.005f lies below 1.005
  };
  for (const auto& c : cases) EXPECT_EQ(fps_text(c.mode, c.fps, c.ms), c.text) << c.text;
}

TEST(FpsReadout, AveragesOverTwoSecondWindows) {
  FpsAccum acc;
  acc.add_frame(0.02f);
  EXPECT_NEAR(acc.fps, 50.0f, 1e-3) << "the very first frame shows at once";
  EXPECT_NEAR(acc.ms, 20.0f, 1e-3);

  FpsAccum steady;
  // 1/60 has no exact binary value, so the 121st frame carries the sum past two seconds whichever
  // way it rounds.
  for (int i = 0; i < 121; ++i) steady.add_frame(1.0f / 60.0f);
  EXPECT_EQ(fps_text(2, steady.fps, steady.ms), "60 fps | 16.67 ms");

  // 1/64 s adds up exactly: the window closes on frame 128 and 15.625 ms is a tie.
  FpsAccum exact;
  // The half-second frame shows 2 fps at once. The 90 short ones bring the total to 1.90625 s,
  // still inside the window, so the text must not move yet.
  exact.add_frame(0.5f);
  for (int i = 0; i < 90; ++i) exact.add_frame(1.0f / 64.0f);
  EXPECT_EQ(fps_text(1, exact.fps, exact.ms), "2 fps") << "inside the window the read-out holds";
  FpsAccum window;
  for (int i = 0; i < 128; ++i) window.add_frame(1.0f / 64.0f);
  EXPECT_EQ(window.frames, 0u) << "the window restarts";
  EXPECT_EQ(fps_text(2, window.fps, window.ms), "64 fps | 15.62 ms");

  FpsAccum zero;
  // A frame of no length must not divide by zero; the expected rate is that of a frame lasting one
  // millionth of a second.
  zero.add_frame(0.0f);
  EXPECT_EQ(fps_text(1, zero.fps, zero.ms), "1000000 fps");
}

TEST(FpsReadout, CountsTheFramesTheRendererDrewNotTheRunsOfTheGame) {
  // 64 runs of the game a second, of which the renderer drew 4 (its driver was busy).
  FpsAccum acc;
  // The second argument is the number of frames drawn in this run. The window closes after 128
  // runs with 8 drawn in 2 s: 4 fps, 250 ms each. The draw at i = 128 falls into the next window.
  for (int i = 0; i < 130; ++i) acc.add_frame(1.0f / 64.0f, i % 16 == 0 ? 1 : 0);
  EXPECT_EQ(fps_text(2, acc.fps, acc.ms), "4 fps | 250.00 ms");
  // Two seconds without a drawn frame read as one frame that long, not as a division by zero.
  FpsAccum stuck;
  for (int i = 0; i < 128; ++i) stuck.add_frame(1.0f / 64.0f, 0);
  // One frame in two seconds is 0.5 fps, a tie that prints as 0.
  EXPECT_EQ(fps_text(2, stuck.fps, stuck.ms), "0 fps | 2000.00 ms");
}

TEST(TargetPlate, IdParsing) {
  EXPECT_EQ(parse_target_u32("12"), 12u);
  EXPECT_EQ(parse_target_u32("+12"), 12u);
  // One leading plus is accepted, but no blanks, minus or trailing text. 4294967296 is 2^32 and
  // must be refused, not wrapped round to 0.
  for (const char* bad : {"12a", "", "+", "-1", "++1", " 12", "4294967296"})
    EXPECT_FALSE(parse_target_u32(bad)) << bad;
  EXPECT_EQ(parse_target_tile("5,-3"), (std::pair<std::int32_t, std::int32_t>{5, -3}));
  EXPECT_EQ(parse_target_tile("+5,+3"), (std::pair<std::int32_t, std::int32_t>{5, 3}));
  for (const char* bad : {"5", "5,", ",3", "5,3,1", "a,3"})
    EXPECT_FALSE(parse_target_tile(bad)) << bad;
}

TEST(TargetPlate, ResolvesEachKindOfTarget) {
  using quorvel::TargetType;
  quorvel::WorldSnapshot snap;
  quorvel::CharacterSnapshot bo;
  bo.name = "Bo";
  bo.level = 3;
  bo.health = 30;
  bo.max_health = 60;
  snap.characters.try_emplace("acct:bo", bo);
  quorvel::MobSnapshot rat;
  rat.id = 12;
  rat.name = "Rat";
  rat.level = 4;
  rat.health = 1;
  rat.max_health = 4;
  snap.mobs.try_emplace(12u, rat);
  quorvel::NpcSnapshot smith;
  smith.id = "smith";
  smith.name = "Smith";
  snap.npcs.try_emplace("smith", smith);
  quorvel::CorpseSnapshot body;
  body.id = 9;
  body.name = "Skeleton";
  snap.corpses.try_emplace(9u, body);

  const auto tree = first_tile_with(PropKind::Tree);
  const auto rock = first_tile_with(PropKind::Rock);
  const auto bare = first_bare_tile();
  // The case table dereferences all three tiles, so the test has to stop here if one is missing.
  ASSERT_TRUE(tree && rock && bare);
  auto tile_id = [](std::pair<std::int32_t, std::int32_t> t) {
    return std::to_string(t.first) + "," + std::to_string(t.second);
  };

  // An empty want means the target can't be resolved, because the id is malformed or nothing has
  // it. Targets without health of their own report 1 of 1, a full bar; health_bar says whether the
  // bar is to be shown at all, true for an npc but false for nodes and corpses.
  struct Case {
    TargetType type;
    std::string id;
    std::optional<TargetView> want;
  } cases[] = {
      {TargetType::Player, "acct:bo", TargetView{"Bo [3]", 30, 60, true}},
      {TargetType::Player, "acct:nobody", std::nullopt},
      {TargetType::Mob, "12", TargetView{"Rat", 1, 4, true}},
      {TargetType::Mob, "+12", TargetView{"Rat", 1, 4, true}},
      {TargetType::Mob, "12a", std::nullopt},
      {TargetType::Mob, "13", std::nullopt},
      {TargetType::Npc, "smith", TargetView{"Smith", 1, 1, true}},
      {TargetType::Node, tile_id(*tree), TargetView{"Tree", 1, 1, false}},
      {TargetType::Node, tile_id(*rock), TargetView{"Boulder", 1, 1, false}},
      {TargetType::Node, tile_id(*bare), std::nullopt},
      {TargetType::Node, "5", std::nullopt},
      {TargetType::Corpse, "9", TargetView{"Skeleton", 1, 1, false}},
      {TargetType::None, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = resolve_target(snap, CurrentTarget{c.type, c.id});
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.id;
    // Here both sides are known to agree, so an empty result was the expected one.
    if (!got) continue;
    EXPECT_EQ(got->title, c.want->title) << c.id;
    EXPECT_EQ(got->health, c.want->health) << c.id;
    EXPECT_EQ(got->max_health, c.want->max_health) << c.id;
    EXPECT_EQ(got->health_bar, c.want->health_bar) << c.id;
  }
}

TEST(GatherBar, LabelAndFill) {
  // The fill is elapsed over duration in percent, held to 0..100: 4 of 8 s is 50, 12 of 8 s is
  // 100. A duration that is zero, negative or NaN counts as finished, so neither the bar nor the
  // label ever sees a NaN.
  struct Case {
    double elapsed;
    float duration;
    std::optional<PropKind> prop;
    float fill;
    const char* label;
  } cases[] = {
      {4, 8, PropKind::Tree, 50, "Chopping\u2026 50%"},
      {4, 8, PropKind::Rock, 50, "Mining\u2026 50%"},
      {4, 8, std::nullopt, 50, "Gathering\u2026 50%"},
      {12, 8, PropKind::Tree, 100, "Chopping\u2026 100%"},  // stays full until the server ends it
      {-1, 8, PropKind::Tree, 0, "Chopping\u2026 0%"},
      {1, 8, PropKind::Tree, 12.5f, "Chopping\u2026 12%"},  // printf's tie to even
      {0, 0, PropKind::Tree, 100, "Chopping\u2026 100%"},
      {3, 0, PropKind::Tree, 100, "Chopping\u2026 100%"},
      {3, std::numeric_limits<float>::quiet_NaN(), PropKind::Rock, 100, "Mining\u2026 100%"},
      {std::numeric_limits<double>::infinity(), 8, PropKind::Rock, 100, "Mining\u2026 100%"},
      {3, -2, PropKind::Rock, 100, "Mining\u2026 100%"},
  };
  for (const auto& c : cases) {
    const GatherView v = gather_view(c.elapsed, c.duration, c.prop);
    EXPECT_FLOAT_EQ(v.fill_percent, c.fill) << c.label;
    EXPECT_EQ(v.label, c.label);
  }
}

}  // namespace
}  // namespace client
