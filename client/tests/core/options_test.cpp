/*
 * Checks how options travel between JSON text, an Options value and a file on disk. Parsing is all
 * or nothing: text that breaks a rule gives the complete set of defaults, and no field read before
 * the fault is kept. Loading reports its source through an optional outcome string, and saving
 * goes through a ".tmp" neighbour that must be gone afterwards. The file tests work in a TempDir
 * of their own, and most compare whole Options values, so a new field needs to take part in
 * operator==.
 */
#include <gtest/gtest.h>

#include "client/core/options.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The last two parameters default to what parsing gives when the optional keys are absent, so a
// case with only the three required keys can leave them out.
Options make(bool fs, bool vs, std::uint32_t limit, bool remember = false, std::string name = "") {
  Options o;
  o.fullscreen = fs;
  o.vsync = vs;
  o.frame_limit = limit;
  o.remember_name = remember;
  o.saved_name = std::move(name);
  return o;
}

struct LoadCase {
  const char* name;
  const char* text;
  Options expected;
};

TEST(OptionsLoad, ParsesOrFallsBackToDefaults) {
  const Options defaults;
  // Most rejected texts set fullscreen to true while the default is false, so a parser that kept
  // the good fields would fail here. The limit must be written as an unsigned 32-bit integer:
  // 4294967295 is kept, 4294967296 falls back, and so does 60.0 although its value is whole. Extra
  // keys are skipped, but a repeated key, a trailing comma or a second object rejects the text.
  // White space after the object is allowed.
  const LoadCase cases[] = {
      {"all five keys",
       R"({"fullscreen": true, "vsync": true, "frame_limit": 144, "remember_name": true, "saved_name": "Ana"})",
       make(true, true, 144, true, "Ana")},
      {"only the required keys", R"({"fullscreen": true, "vsync": false, "frame_limit": 60})",
       make(true, false, 60)},
      {"keys in another order", R"({"frame_limit": 30, "vsync": true, "fullscreen": false})",
       make(false, true, 30)},
      {"extra keys are skipped",
       R"({"fullscreen": true, "vsync": true, "frame_limit": 5, "x": [1, {"y": 2}]})",
       make(true, true, 5)},
      {"largest 32-bit limit",
       R"({"fullscreen": false, "vsync": false, "frame_limit": 4294967295})",
       make(false, false, 4294967295u)},
      {"zero limit is kept", R"({"fullscreen": false, "vsync": false, "frame_limit": 0})",
       make(false, false, 0)},
      {"non-ASCII name",
       R"({"fullscreen": false, "vsync": false, "frame_limit": 1, "saved_name": "Björn"})",
       make(false, false, 1, false, "Björn")},
      {"limit as a string", R"({"fullscreen": true, "vsync": true, "frame_limit": "240"})",
       defaults},
      {"negative limit", R"({"fullscreen": true, "vsync": true, "frame_limit": -1})", defaults},
      {"fractional limit", R"({"fullscreen": true, "vsync": true, "frame_limit": 60.5})", defaults},
      {"limit written as a float", R"({"fullscreen": true, "vsync": true, "frame_limit": 60.0})",
       defaults},
      {"limit over 32 bits", R"({"fullscreen": true, "vsync": true, "frame_limit": 4294967296})",
       defaults},
      {"missing vsync", R"({"fullscreen": true, "frame_limit": 60})", defaults},
      {"missing limit", R"({"fullscreen": true, "vsync": true})", defaults},
      {"bool as number", R"({"fullscreen": 1, "vsync": true, "frame_limit": 60})", defaults},
      {"remember_name of wrong type",
       R"({"fullscreen": true, "vsync": true, "frame_limit": 60, "remember_name": "yes"})",
       defaults},
      {"saved_name null",
       R"({"fullscreen": true, "vsync": true, "frame_limit": 60, "saved_name": null})", defaults},
      {"duplicate key", R"({"fullscreen": true, "vsync": true, "frame_limit": 60, "vsync": false})",
       defaults},
      {"trailing comma", R"({"fullscreen": true, "vsync": true, "frame_limit": 60,})", defaults},
      {"second object after the first",
       R"({"fullscreen": true, "vsync": true, "frame_limit": 60} {})", defaults},
      {"white space after the object",
       "{\"fullscreen\": true, \"vsync\": true, \"frame_limit\": 60}\n\t ", make(true, true, 60)},
      {"array instead of object", R"([true, true, 60])", defaults},
      {"empty file", "", defaults},
      {"invalid UTF-8 in a text",
       "{\"fullscreen\": true, \"vsync\": true, \"frame_limit\": 60, \"saved_name\": \"\xff\"}",
       defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Options::parse(c.text), c.expected);
  }
}

TEST(OptionsLoad, MissingOrUnreadableFileGivesDefaults) {
  TempDir dir;
  EXPECT_EQ(Options::load_from(dir / "options.json"), Options{});
  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directories(dir / "folder.json");
  EXPECT_EQ(Options::load_from(dir / "folder.json"), Options{});
}

// The run log says where the settings came from; a file that holds exactly the defaults is read,
// not replaced by them.
TEST(OptionsLoad, SaysWhatHappenedForTheRunLog) {
  TempDir dir;
  // This file parses to the same value as the fallback, so only the outcome text can tell "read"
  // from "defaults".
  write_file(dir / "defaults.json", Options{}.to_json());
  // Cut off after a comma, so the file can be opened but not parsed; that is a different outcome
  // from a missing or unreadable file.
  write_file(dir / "broken.json", "{\"fullscreen\": true,");
  write_file(dir / "set.json", make(true, false, 60).to_json());
  std::filesystem::create_directories(dir / "folder.json");
  const struct {
    const char* file;
    const char* outcome;
  } cases[] = {
      {"defaults.json", "read"},
      {"set.json", "read"},
      {"none.json", "missing: defaults"},
      {"broken.json", "not a valid options file: defaults"},
      {"folder.json", "unreadable: defaults"},
  };
  for (const auto& c : cases) {
    std::string outcome;
    Options::load_from(dir / c.file, &outcome);
    // The outcome begins with the full path, followed by one blank and the reason.
    EXPECT_EQ(outcome, (dir / c.file).string() + " " + c.outcome);
  }
  // The comparison is exact, so it also proves that the saved name stays out of the summary, which
  // is meant for the log.
  EXPECT_EQ(make(true, false, 60, true, "secret name").summary(),
            "fullscreen true, vsync false, frame_limit 60, remember_name true");
}

TEST(OptionsSave, WritesTheDocumentedLayout) {
  // Pins key order, two-space indent and the absence of a final newline. It also fixes the default
  // values, with a frame limit of 240.
  EXPECT_EQ(Options{}.to_json(),
            "{\n  \"fullscreen\": false,\n  \"vsync\": false,\n  \"frame_limit\": 240,\n"
            "  \"remember_name\": false,\n  \"saved_name\": \"\"\n}");
}

TEST(OptionsSave, RoundTripsThroughTheFile) {
  TempDir dir;
  const Options cases[] = {
      make(true, true, 360, true, "quote \" and backslash \\"),
      make(false, false, 0, false, ""),
      make(false, true, 30, true, "Björn 名前"),
  };
  for (const auto& o : cases) {
    SCOPED_TRACE(o.saved_name);
    // Every case saves over the same file, so each pass after the first also replaces existing
    // content.
    o.save_to(dir / "options.json");
    EXPECT_EQ(Options::load_from(dir / "options.json"), o);
  }
  // Reads what the last case left behind, so the case with this name has to stay at the end of the
  // table.
  EXPECT_EQ(read_file(dir / "options.json").find("名前") != std::string::npos, true)
      << "non-ASCII is written as UTF-8, not escaped";
}

TEST(OptionsSave, ReplacesAnOldFileWholeAndDropsUnknownKeys) {
  TempDir dir;
  const auto file = dir / "options.json";
  // The 4096 trailing blanks make the old file far longer than the new one. Writing over it
  // without truncating would leave a tail, and the exact comparison below would catch it.
  write_file(file,
             std::string(R"({"fullscreen": true, "vsync": true, "frame_limit": 60, "extra": 1})") +
                 std::string(4096, ' '));
  Options o = Options::load_from(file);
  // An ASSERT, because the rest only makes sense if the padded file with its extra key was really
  // read.
  ASSERT_EQ(o, make(true, true, 60));
  o.frame_limit = 70;
  o.save_to(file);
  EXPECT_EQ(read_file(file), o.to_json());
  EXPECT_FALSE(std::filesystem::exists(dir / "options.json.tmp"));
}

TEST(OptionsSave, FailureLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  // A folder in place of the file: the rename over it fails and must leave nothing behind.
  std::filesystem::create_directories(dir / "options.json" / "inner");
  make(true, true, 1).save_to(dir / "options.json");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "options.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "options.json.tmp"));
  // A missing parent folder: nothing is created, nothing is thrown.
  make(true, true, 1).save_to(dir / "missing" / "options.json");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace client
