// The viewer program on the test display, with the generated assets of the build: listing a hero's
// clips, a strip of a monster, the timed exit and a bad argument.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/child_process.hpp"
#include "testsupport/screen_probe.hpp"

#ifndef QUORVEL_VIEWER_BIN
#define QUORVEL_VIEWER_BIN "quorvel_viewer"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ViewerRun {
  std::optional<int> code;
  std::string output;  // standard output and error
};

ViewerRun run_viewer(const testsupport::TempDir& dir, std::vector<std::string> args,
                     std::chrono::milliseconds bound = 120s) {
  args.insert(args.begin(), QUORVEL_VIEWER_BIN);
  const fs::path out = dir.path() / "output.txt";
  fs::remove(out);
  auto child = testsupport::Child::spawn(args, {}, dir.path(), out, {"QUORVEL_RIGDBG"});
  ViewerRun r;
  if (!child) return r;
  r.code = child->wait_exit(bound);
  r.output = testsupport::read_file(out);
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines(text))
    if (l == line) return true;
  return false;
}

TEST(ViewerProgram, ListPrintsTheClipsOfAGeneratedHero) {
  testsupport::TempDir dir;
  const ViewerRun own = run_viewer(dir, {"--list", "player"});
  ASSERT_EQ(own.code, 0) << own.output;
  EXPECT_TRUE(has_line(own.output, "idle, walk")) << own.output;

  // A hero body with its one idle clip also gets the shared clip file's, sorted by name, its own
  // first; a second model gives a second line.
  const ViewerRun shared = run_viewer(dir, {"--list", "--anim", "anims", "body_warrior", "goblin"});
  ASSERT_EQ(shared.code, 0) << shared.output;
  EXPECT_TRUE(has_line(
      shared.output, "attack, attack_2h, gather, idle, idle, idle_2h, rest, run, sit, walk, wave"))
      << shared.output;
  EXPECT_TRUE(has_line(shared.output,
                       "attack, attack, attack_2h, gather, idle, idle, idle_2h, "
                       "rest, run, sit, walk, walk, wave"))
      << shared.output;
}

TEST(ViewerProgram, StripOfAMonsterWritesExactlyThePlannedFiles) {
  testsupport::TempDir dir;
  const fs::path shots = dir.path() / "strip";
  fs::create_directories(shots);
  // An earlier strip's files: one under a planned name, one under another.
  for (const char* stale : {"shot_yaw90_f001.png", "shot_yaw45_f000.png"})
    std::ofstream(shots / stale) << "not a picture";
  const ViewerRun r = run_viewer(dir, {"skeleton", "--strip", shots.string(), "2", "0,90"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("[viewer] strip: 4 shots -> " + shots.string()), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("[viewer] strip done (4/4 shots on disk)"), std::string::npos);

  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(shots)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"shot_yaw0_f000.png", "shot_yaw0_f001.png",
                                          "shot_yaw45_f000.png", "shot_yaw90_f000.png",
                                          "shot_yaw90_f001.png"}));
  for (const char* f :
       {"shot_yaw0_f000.png", "shot_yaw0_f001.png", "shot_yaw90_f000.png", "shot_yaw90_f001.png"}) {
    SCOPED_TRACE(f);
    const auto img = testsupport::Image::load_png(shots / f);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 1400);
    EXPECT_EQ(img->height(), 900);
    // The framed monster fills the middle of the picture; the studio's floor and fog are dark and
    // even around it.
    const testsupport::Box middle{600, 300, 200, 300};
    const testsupport::Rgb backdrop = img->dominant({0, 0, 1400, 100});
    EXPECT_GT(img->share_changed(testsupport::Image(1400, 900, backdrop), middle, 40), 0.2)
        << "no model in the middle";
    if (const char* keep = std::getenv("QUORVEL_RENDER_DUMP")) {
      fs::create_directories(keep);
      fs::copy_file(shots / f, fs::path(keep) / (std::string("viewer_") + f),
                    fs::copy_options::overwrite_existing);
    }
  }
}

TEST(ViewerProgram, QuitAfterEndsWithCodeZero) {
  testsupport::TempDir dir;
  const ViewerRun r = run_viewer(dir, {"--quit-after", "1", "goblin", "--labels"}, 60s);
  EXPECT_EQ(r.code, 0) << r.output;
}

TEST(ViewerProgram, ABadArgumentEndsWith2AndOneLine) {
  testsupport::TempDir dir;
  const ViewerRun r = run_viewer(dir, {"skeleton", "--yaw", "left"}, 20s);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.output, "quorvel_viewer: bad value for --yaw: 'left'\n");
}

}  // namespace
