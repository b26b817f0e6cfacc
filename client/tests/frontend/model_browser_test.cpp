// The model browser's logic: the folder scan and its order, the filter, the grip and its nudges,
// the orbit view's maths, and the texts it shows or copies.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "client/frontend/info/info.hpp"
#include "client/frontend/model_browser/model_browser.hpp"
#include "client/world/grip.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

constexpr float PI = std::numbers::pi_v<float>;

// Compares each axis on its own, so a failure shows which one is off. The small tolerance absorbs
// the rounding of quarter turns, whose sines and cosines are not exact in float.
void expect_near(glm::vec3 got, glm::vec3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(GripTransform, TranslationScaleAndRotationOrder) {
  // The point is scaled first, then rotated, then moved. In "all three", (1,0,0) doubles to
  // (2,0,0), the quarter turn about Y takes it to (0,0,-2), and the move gives (5,0,-2). Moving
  // before turning would swing the offset round as well.
  struct Case {
    const char* name;
    Grip grip;
    glm::vec3 point;
    glm::vec3 want;
  };
  const std::vector<Case> cases = {
      {"identity", Grip{}, {1, 2, 3}, {1, 2, 3}},
      {"translation", Grip{{1, 2, 3}, {0, 0, 0}, 1}, {0, 0, 0}, {1, 2, 3}},
      {"uniform scale", Grip{{0, 0, 0}, {0, 0, 0}, 2}, {1, -1, 0.5f}, {2, -2, 1}},
      {"x quarter turn is right-handed", Grip{{0, 0, 0}, {PI / 2, 0, 0}, 1}, {0, 1, 0}, {0, 0, 1}},
      {"z quarter turn is right-handed", Grip{{0, 0, 0}, {0, 0, PI / 2}, 1}, {1, 0, 0}, {0, 1, 0}},
      // Y is applied to the point before X: Ry takes +X to -Z, then Rx takes -Z to +Y.
      {"y before x", Grip{{0, 0, 0}, {PI / 2, PI / 2, 0}, 1}, {1, 0, 0}, {0, 1, 0}},
      // Z before Y: Rz takes +X to +Y, which Ry leaves alone.
      {"z before y", Grip{{0, 0, 0}, {0, PI / 2, PI / 2}, 1}, {1, 0, 0}, {0, 1, 0}},
      {"all three", Grip{{5, 0, 0}, {0, PI / 2, 0}, 2}, {1, 0, 0}, {5, 0, -2}},
  };
  for (const Case& c : cases)
    expect_near(c.grip.transform().transform_point(c.point), c.want, c.name);
}

TEST(GripTransform, ScaleOnEveryAxis) {
  const engine::Transform t = Grip{{0, 0, 0}, {0.3f, 0.2f, 0.1f}, 0.5f}.transform();
  EXPECT_EQ(t.scale, glm::vec3(0.5f));
  // The three mixed angles must still give a unit quaternion; any other length would distort the
  // model on top of its scale.
  EXPECT_NEAR(glm::length(t.rotation), 1.0f, 1e-6f);
}

// Builds a models folder inside a temporary directory. The folder doesn't exist until a test
// writes into it, and nested paths are passed without creating their parents first. The content is
// filler: just names and sizes matter to the scan.
struct ScanTree : ::testing::Test {
  TempDir dir;
  fs::path models() const { return dir / "models"; }
  void file(const std::string& rel, std::size_t bytes = 4) {
    write_file(models() / rel, std::string(bytes, 'x'));
  }
};

TEST_F(ScanTree, ListsGlbFilesSortedByPathBytes) {
  file("Knight.GLB", 10);
  file("a/knight.glb", 20);
  file("weapons/sword.glb", 1536);
  file("suggested/helm.Glb");
  file("deep/er/still/x.glb");
  file("x.gltf");
  file("notes.txt");
  // A leading dot makes this a hidden file with no extension, so it is not a model. The two files
  // after it end in other extensions, although "glb" appears in their names.
  file(".glb");
  file("a/b.glbx");
  file("archive.glb.bak");
  fs::create_directories(models() / "empty");

  // Sorting by bytes puts capitals before small letters, so Knight.GLB comes ahead of
  // a/knight.glb. The extension is matched in any case, and the empty folder adds no entry.
  const std::vector<ModelEntry> want = {
      {"Knight.GLB", 10},        {"a/knight.glb", 20},        {"deep/er/still/x.glb", 4},
      {"suggested/helm.Glb", 4}, {"weapons/sword.glb", 1536},
  };
  EXPECT_EQ(scan_models(models()), want);
}

TEST_F(ScanTree, SymbolicLinksAreNotFollowed) {
  file("real/a.glb");
  write_file(dir / "outside/b.glb", "bbbb");
  // The outside file could be reached through this link as linked_dir/b.glb. That path must not
  // appear in the result.
  fs::create_directory_symlink(dir / "outside", models() / "linked_dir");
  fs::create_symlink(dir / "outside/b.glb", models() / "linked.glb");
  // A loop back to the top folder must not make the scan run forever.
  fs::create_directory_symlink(models(), models() / "real/loop");
  // A link named like a model is an entry of its own folder, listed with the link's own size.
  const std::uint64_t link_size = (dir / "outside/b.glb").native().size();
  // The target file holds 4 bytes, but the expected size is the length of the link's target path.
  // Seeing 4 here would mean the scan had looked through the link.
  const std::vector<ModelEntry> want = {{"linked.glb", link_size}, {"real/a.glb", 4}};
  EXPECT_EQ(scan_models(models()), want);
}

TEST_F(ScanTree, UnreadableOrMissingFoldersGiveNothing) {
  // A folder that isn't there gives an empty list instead of an exception, so callers can scan
  // without checking first.
  EXPECT_TRUE(scan_models(dir / "nope").empty());
  file("x.glb");
  EXPECT_EQ(scan_models(models()).size(), 1u);
}

TEST_F(ScanTree, InvalidNameBytesAreReplaced) {
  // The byte FF can't occur in valid UTF-8. The listed path carries the replacement character
  // U+FFFD, the bytes EF BF BD, so it can be shown as text but no longer equals the name on disk.
  file(std::string("bad\xFFname.glb"));
  const auto list = scan_models(models());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, "bad\xEF\xBF\xBDname.glb");
}

TEST_F(ScanTree, RescanMarksAMissingFolder) {
  file("x.glb");
  ModelBrowser b;
  rescan_models_in(b, models());
  EXPECT_FALSE(b.dir_missing);
  EXPECT_EQ(b.models.size(), 1u);
  // No folder at all sets the flag and also empties the list. Keeping the earlier entry would
  // offer a model that can't be found.
  rescan_models_in(b, std::nullopt);
  EXPECT_TRUE(b.dir_missing);
  EXPECT_TRUE(b.models.empty());
}

TEST_F(ScanTree, FolderSearchOrder) {
  const fs::path exe = dir / "bin";
  // The candidates are built from the two paths alone, before any of the folders exist. Their
  // order is the priority used by the search.
  const auto c = models_dir_candidates(exe, dir / "work");
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], exe / "assets/models");
  EXPECT_EQ(c[1], exe / "../../client/assets/models");
  EXPECT_EQ(c[2], dir / "work" / "client/assets/models");
  EXPECT_EQ(c[3], dir / "work" / "assets/models");
  // Without a program folder the first two are taken from the working folder.
  EXPECT_EQ(models_dir_candidates(std::nullopt, dir / "work")[0], dir / "work" / "assets/models");

  // Folders are then created from the lowest priority upwards, so each new one has to take over
  // from the match before it.
  EXPECT_EQ(find_models_dir(c), std::nullopt);
  fs::create_directories(dir / "work/assets/models");
  EXPECT_EQ(find_models_dir(c), c[3]);
  fs::create_directories(dir / "work/client/assets/models");
  EXPECT_EQ(find_models_dir(c), c[2]);
  // A plain file named like the folder does not count.
  write_file(exe / "assets/models", "");
  EXPECT_EQ(find_models_dir(c), c[2]);
}

TEST(ModelFilter, CaseInsensitiveOverTheWholePath) {
  struct Case {
    std::string path, filter;
    bool want;
  };
  // An empty filter matches everything. Folder names count too, so "weapons/s" finds the sword,
  // and the accented case shows that lowering goes beyond ASCII letters.
  const std::vector<Case> cases = {
      {"Knight.GLB", "", true},
      {"Knight.GLB", "knight", true},
      {"weapons/Sword.glb", "weapons/s", true},
      {"weapons/Sword.glb", "axe", false},
      {"ÄPFEL/x.glb", "äpfel", true},
      {"a/b.glb", "b.glb", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model_matches(c.path, c.filter), c.want) << c.path << " ~ " << c.filter;
}

// The slash is part of the prefix and the case must match, unlike in the filter. The bare name
// without a slash could be a file, so it doesn't count.
TEST(ModelFilter, SuggestedOnlyAtTheStart) {
  EXPECT_TRUE(is_suggested("suggested/x.glb"));
  EXPECT_TRUE(is_suggested("suggested/"));
  EXPECT_FALSE(is_suggested("a/suggested/x.glb"));
  EXPECT_FALSE(is_suggested("suggested"));
  EXPECT_FALSE(is_suggested("Suggested/x.glb"));
}

TEST(GripNudge, StepsAndTheScaleFloor) {
  struct Case {
    const char* name;
    std::size_t index;
    float from, step, want;
  };
  // The scale stops at 0.05: 0.05 - 0.05 would be 0, which would flatten the model to nothing. The
  // floor applies even to a step of 0, so 0.01 rises to 0.05. The move row at -100 shows no such
  // limit.
  const std::vector<Case> cases = {
      {"move x up", 0, 0.0f, 0.01f, 0.01f},
      {"move z far down", 2, -100.0f, -0.01f, -100.01f},
      {"rot y", 4, 0.0f, -0.05f, -0.05f},
      {"scale down from 0.1", 6, 0.1f, -0.05f, 0.05f},
      {"scale down at the floor", 6, 0.05f, -0.05f, 0.05f},
      {"scale from below the floor", 6, 0.01f, 0.0f, 0.05f},
      {"scale up", 6, 1.0f, 0.05f, 1.05f},
  };
  for (const Case& c : cases) {
    Grip g;
    // Maps the row index to the field: 0 to 2 are the translation axes, 3 to 5 the rotation axes,
    // so index 4 sets rotation[1], and 6 is the scale.
    if (c.index < 3)
      g.translation[static_cast<int>(c.index)] = c.from;
    else if (c.index < 6)
      g.rotation[static_cast<int>(c.index - 3)] = c.from;
    else
      g.scale = c.from;
    nudge_grip(g, c.index, c.step);
    EXPECT_NEAR(grip_value(g, c.index), c.want, 1e-6f) << c.name;
  }
  Grip g;
  // Index 7 is one past the last row. It must be ignored, since using it as an axis would write
  // outside the grip.
  nudge_grip(g, 7, 1.0f);
  EXPECT_EQ(g, Grip{});
}

TEST(GripNudge, RowLabelsAndSteps) {
  const std::vector<std::string> labels = {"Move X", "Move Y", "Move Z", "Rot X",
                                           "Rot Y",  "Rot Z",  "Scale"};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(grip_value_label(i), labels[i]);
    EXPECT_FLOAT_EQ(grip_nudge_step(i), i < 3 ? 0.01f : 0.05f);
  }
}

TEST(OrbitView, CameraPlacement) {
  struct Case {
    const char* name;
    float yaw, distance;
    glm::vec2 pan;
    glm::vec3 eye, target;
  };
  // The target is (600, 0.9, 600) shifted by the pan. The distance is measured flat, and the eye
  // also rises by a quarter of it: 3.6 gives a height of 0.9 + 0.9 = 1.8. With a distance of 4 and
  // a pan of -1 the height is 0.9 + 1 - 1 = 0.9.
  const std::vector<Case> cases = {
      {"default", 0.0f, 3.6f, {0, 0}, {600, 1.8f, 603.6f}, {600, 0.9f, 600}},
      {"quarter turn", PI / 2, 2.0f, {0, 0}, {602, 1.4f, 600}, {600, 0.9f, 600}},
      // The eye's z does not follow the pan.
      {"panned", 0.0f, 4.0f, {1.5f, -1.0f}, {601.5f, 0.9f, 604}, {601.5f, -0.1f, 600}},
  };
  for (const Case& c : cases) {
    const engine::Transform t = orbit_transform(c.yaw, c.distance, c.pan);
    expect_near(t.translation, c.eye, c.name);
    expect_near(t.forward(), glm::normalize(c.target - c.eye), c.name);
    // Turns the sign of the up vector into 1 or 0, so the check fails if the camera ends upside
    // down.
    EXPECT_NEAR(t.up().y > 0 ? 1.0f : 0.0f, 1.0f, 0.0f) << c.name;
  }
}

TEST(OrbitView, ModelSitsOnTheStageCentre) {
  // The grip's translation is added to the stage centre (600, 0, 600), so 0.1 becomes 600.1 and
  // -0.3 becomes 599.7. The scale passes through unchanged.
  const engine::Transform t = stage_model_transform(Grip{{0.1f, 0.2f, -0.3f}, {0, 0, 0}, 1.5f});
  expect_near(t.translation, {600.1f, 0.2f, 599.7f}, "translation");
  EXPECT_EQ(t.scale, glm::vec3(1.5f));
}

TEST(OrbitView, DragAndPanSteps) {
  struct Step {
    std::optional<glm::vec2> cursor;
    bool left, right, view_pressed, over_view;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    float yaw;
    glm::vec2 pan;
    bool dragging, panning;
  };
  // From a to b the cursor moves 50 right and 20 up, as screen y grows downwards. A left drag
  // turns that into a yaw of 1.0 and a lift of 0.1. A right drag over the same path pans by -0.25
  // and -0.1, so its vertical sign is the opposite.
  const glm::vec2 a{100, 100}, b{150, 80}, c{300, 500};
  const std::vector<Case> cases = {
      {"left drag started outside the view does nothing",
       {{a, true, false, false, false}, {b, true, false, false, false}},
       0.0f,
       {0, 0},
       false,
       false},
      {"left drag on the view turns and lifts",
       {{a, true, false, true, true}, {b, true, false, true, true}},
       50 * 0.02f,
       {0, 20 * 0.005f},
       true,
       false},
      {"a started drag continues outside the view",
       {{a, true, false, true, true},
        {b, true, false, false, false},
        {c, true, false, false, false}},
       200 * 0.02f,
       {0, std::clamp(20 * 0.005f - 420 * 0.005f, -4.0f, 8.0f)},
       true,
       false},
      {"release ends the drag",
       {{a, true, false, true, true}, {b, false, false, false, false}},
       0.0f,
       {0, 0},
       false,
       false},
      {"right drag over the view pans",
       {{a, false, true, false, true}, {b, false, true, false, true}},
       0.0f,
       {-50 * 0.005f, -20 * 0.005f},
       false,
       true},
      {"pan x stops at 8",
       {{glm::vec2(4000, 0), false, true, false, true},
        {glm::vec2(0, 0), false, true, false, true}},
       0.0f,
       {8.0f, 0},
       false,
       true},
      {"pan up stops at -4",
       {{glm::vec2(0, 4000), false, true, false, true},
        {glm::vec2(0, 0), false, true, false, true}},
       0.0f,
       {0, -4.0f},
       false,
       true},
      {"no cursor keeps no last point",
       {{a, true, false, true, true}, {std::nullopt, true, false, true, true}},
       0.0f,
       {0, 0},
       false,
       false},
  };
  for (const Case& cs : cases) {
    // Each case starts with a fresh view and feeds its steps in order, because a step measures
    // from the point the one before it stored. The first step of a drag therefore moves nothing.
    OrbitView v;
    for (const Step& s : cs.steps)
      view_drag_step(v, {s.cursor, s.left, s.right, s.view_pressed, s.over_view});
    EXPECT_NEAR(v.yaw, cs.yaw, 1e-5f) << cs.name;
    EXPECT_NEAR(v.pan.x, cs.pan.x, 1e-5f) << cs.name;
    EXPECT_NEAR(v.pan.y, cs.pan.y, 1e-5f) << cs.name;
    // A stored last point is what marks a drag as running. It must be gone after a release or a
    // lost cursor, or the next press would jump from the old place.
    EXPECT_EQ(v.drag_last.has_value(), cs.dragging) << cs.name;
    EXPECT_EQ(v.pan_last.has_value(), cs.panning) << cs.name;
  }
}

TEST(OrbitView, WheelZoomAndListScroll) {
  // One line changes the distance by 0.3, held between 0.6 and 30: 0.7 - 0.3 stops at 0.6, and
  // 29.9 + 0.3 stops at 30.
  EXPECT_FLOAT_EQ(zoomed_distance(3.6f, 1.0f), 3.3f);
  EXPECT_FLOAT_EQ(zoomed_distance(0.7f, 1.0f), 0.6f);
  EXPECT_FLOAT_EQ(zoomed_distance(29.9f, -1.0f), 30.0f);
  // One line scrolls 36, up to content minus visible height, here 440. From 430 a step would reach
  // 466 and is cut to 440. With content of 100 that limit would be -460, so it has to be raised to
  // 0 first.
  EXPECT_FLOAT_EQ(scrolled_offset(0.0f, -1.0f, 1000.0f, 560.0f), 36.0f);
  EXPECT_FLOAT_EQ(scrolled_offset(430.0f, -1.0f, 1000.0f, 560.0f), 440.0f);
  EXPECT_FLOAT_EQ(scrolled_offset(10.0f, 1.0f, 1000.0f, 560.0f), 0.0f);
  EXPECT_FLOAT_EQ(scrolled_offset(0.0f, -3.0f, 100.0f, 560.0f),
                  0.0f);  // content shorter than the list
}

TEST(BrowserTexts, ValuesReadoutAndSize) {
  // Zero gets a plus sign too, which keeps the columns of the readout the same width. The scale in
  // the readout has no sign, as it can't go below its floor.
  EXPECT_EQ(signed_value(0.0f), "+0.00");
  EXPECT_EQ(signed_value(-0.05f), "-0.05");
  EXPECT_EQ(signed_value(1.0f), "+1.00");
  EXPECT_EQ(readout_text(Grip{}), "T=(+0.00,+0.00,+0.00)\nR=(+0.00,+0.00,+0.00)\nS=1.00");
  EXPECT_EQ(readout_text(Grip{{0.01f, -0.02f, 1.5f}, {0.05f, 0, -3.14159f}, 0.05f}),
            "T=(+0.01,-0.02,+1.50)\nR=(+0.05,+0.00,-3.14)\nS=0.05");
  EXPECT_EQ(spin_label(true), "Pause spin");
  EXPECT_EQ(spin_label(false), "Resume spin");
  EXPECT_EQ(model_size_text({"a/b.glb", 1536}), "models/a/b.glb — 1.5 KB");
  // A KB is 1024 bytes with one decimal, so 100 bytes round from 0.098 to 0.1. There is no larger
  // unit: a full mebibyte still reads as 1024.0 KB.
  EXPECT_EQ(model_size_text({"x.glb", 100}), "models/x.glb — 0.1 KB");
  EXPECT_EQ(model_size_text({"x.glb", 1048576}), "models/x.glb — 1024.0 KB");
}

TEST(BrowserTexts, ClipboardSnippets) {
  const Grip g{{0.0f, 0.46f, -0.1f}, {1.5708f, 0.0f, 0.0f}, 1.0f};
  // The copied text has three decimals where the screen shows two, so 1.5708 becomes 1.571. It is
  // a C++ initializer with the model's path in a trailing comment, ready to paste.
  EXPECT_EQ(copy_text(COPY_GRIP, g, "items/sword.glb"),
            "Grip{.translation = glm::vec3(0.000, 0.460, -0.100), .rotation = glm::vec3(1.571, "
            "0.000, 0.000), "
            ".scale = 1.000},  // models/items/sword.glb");
  // The short form leaves the rotation out. The question mark is the name used when no model is
  // selected.
  EXPECT_EQ(copy_text(COPY_TS, g, "?"), "t: [0.000, 0.460, -0.100], s: 1.000  // models/?");
}

TEST(BrowserTexts, SelectedModelName) {
  ModelBrowser b;
  b.models = {{"a.glb", 1}, {"b.glb", 2}};
  InfoState s;
  // A name needs a model pick whose index lies inside the list. With two entries index 1 is the
  // last valid one; no pick, index 2 and a monster pick each give the question mark instead of
  // reading past the end.
  EXPECT_EQ(selected_model_name(b, s), "?");
  s.pick = InfoPick::models(1);
  EXPECT_EQ(selected_model_name(b, s), "b.glb");
  s.pick = InfoPick::models(2);
  EXPECT_EQ(selected_model_name(b, s), "?");
  s.pick = InfoPick::mob(quorvel::MobKind::Orc);
  EXPECT_EQ(selected_model_name(b, s), "?");
}

}  // namespace
}  // namespace client
