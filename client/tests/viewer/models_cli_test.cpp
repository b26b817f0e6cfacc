// Finding models and reading the viewer's command line.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/viewer/cli.hpp"
#include "client/viewer/viewer.hpp"
#include "support/temp_dir.hpp"

namespace client::viewer {
namespace {

namespace fs = std::filesystem;

// Checks the viewer's input side against real files: finding models on disk, turning a typed name
// into a model path, reading equipment entries and parsing a whole command line. ModelTree builds
// a temporary assets folder whose entries are the edge cases, and both the listing test and the
// Cli fixture read it. Names on the command line resolve against that tree, so adding a file to it
// can change the expected lists and make a name ambiguous in several tests.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// assets/models with a model per kind of entry the walk meets, and a file outside the assets.
struct ModelTree {
  // The plain files come first because touch() also makes the models folder in which the links are
  // then placed.
  ModelTree() {
    // upper.GLB tests the case of the extension, and notes.glb.txt has .glb inside its name but
    // not at the end. The capital in Goblin.glb shows both the sort order and a search that
    // ignores case.
    for (const char* f : {"models/skeleton.glb", "models/Goblin.glb", "models/items/sword_04.glb",
                          "models/armor/leather_chest_m.glb", "models/upper.GLB",
                          "models/notes.glb.txt", "models/hair/readme.txt"})
      touch(root / f);
    touch(dir.path() / "outside.glb");
    // The link points at the folder it lies in: a walk that entered it would meet models/loop/loop
    // and so on, finding the same models again at each level.
    fs::create_directory_symlink(root / "models", root / "models/loop");
    // The name passes as a model but the target lies beside the assets folder, so the link has to
    // be judged by where it leads.
    fs::create_symlink(dir.path() / "outside.glb", root / "models/escape.glb");
    // This target stays inside the assets, so the link is listed as a model under its own name.
    fs::create_symlink(root / "models/skeleton.glb", root / "models/alias.glb");
  }
  testing::TempDir dir;
  // Has to stay below dir: members are initialised in the order of declaration, and this one reads
  // dir.path().
  fs::path root = dir.path() / "assets";
};

TEST(ListModels, GlbFilesBelowTheModelsFolderSortedWithoutLeavingIt) {
  const ModelTree t;
  // Sorting goes by character code: 'G' comes before 'a', so Goblin.glb stands ahead of alias.glb.
  EXPECT_EQ(list_models(t.root),
            (std::vector<std::string>{"models/Goblin.glb", "models/alias.glb",
                                      "models/armor/leather_chest_m.glb",
                                      "models/items/sword_04.glb", "models/skeleton.glb"}))
      << "capital GLB skipped, the looping link not entered, the link out of the assets left out";
  EXPECT_EQ(list_models(t.root, "GOB"), (std::vector<std::string>{"models/Goblin.glb"}));
  // The search text is matched against the path with its folders, not just the file name.
  EXPECT_EQ(list_models(t.root, "items/"), (std::vector<std::string>{"models/items/sword_04.glb"}));
  EXPECT_TRUE(list_models(t.root, "nothing").empty());
  EXPECT_TRUE(list_models(t.dir.path() / "missing").empty());
}

TEST(ModelPath, ShortNamesFileNamesAndPathsGiveOnePath) {
  // The prefix models/ and the ending .glb are each added when absent. "models/" has the prefix,
  // so it gets just the ending, while models/models/x.glb.glb has both and stays as it is: nothing
  // is stripped or doubled.
  const std::pair<const char*, const char*> cases[] = {
      {"skeleton", "models/skeleton.glb"},
      {"skeleton.glb", "models/skeleton.glb"},
      {"models/skeleton.glb", "models/skeleton.glb"},
      {"items/sword_04.glb", "models/items/sword_04.glb"},
      {"models/items/sword_04", "models/items/sword_04.glb"},
      {"models/", "models/.glb"},
      {"models/models/x.glb.glb", "models/models/x.glb.glb"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(model_path(name), want) << name;
}

TEST(ParseEquip, SlotsFromKeysOrFromTheCatalogue) {
  ::testing::internal::CaptureStderr();
  // Six entries fill four slots. Blanks around key and value are cut. 'mainhand' is no slot
  // because case counts, so Sword_08 goes to MainHand, where Bread then replaces it. Plate_Feet_12
  // has no key and gets Feet from the catalogue. The second Head entry replaces the first.
  const auto map = parse_equip({" OffHand = Shield_04 ", "mainhand=Sword_08", "Bread",
                                "Plate_Feet_12", "Head=No_Such_Helm", "Head=Cloth_Head_04"});
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The whole of stderr is compared, so this also proves that Bread's fallback to MainHand and the
  // replaced entries print nothing.
  EXPECT_EQ(err, "[viewer] unknown slot 'mainhand' — using MainHand\n");
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at("OffHand"), "Shield_04");
  EXPECT_EQ(map.at("MainHand"), "Bread") << "a later entry for a slot wins; Bread has no slot";
  EXPECT_EQ(map.at("Feet"), "Plate_Feet_12");
  EXPECT_EQ(map.at("Head"), "Cloth_Head_04");
}

// ---- the command line ----

struct Cli : ::testing::Test {
  CommandLine parse(std::vector<std::string> args) { return parse_command_line(args, tree.root); }
  ModelTree tree;
};

TEST_F(Cli, EveryOptionFillsTheConfiguration) {
  // Options about a subject (--wear, --equip, --label, --scale, --pos) go to the model named last
  // before them, hence --pos after sword_04 moves the sword and not the skeleton. The others
  // concern the whole view and may stand between models. A value may begin with a dash, as -30
  // does.
  const CommandLine c = parse({"skeleton",
                               "--wear",
                               "hair/hair_long",
                               "--equip",
                               "MainHand=Sword_04",
                               "--equip",
                               "Shield_04",
                               "--label",
                               "bones",
                               "--scale",
                               "2",
                               "--list",
                               "--paused",
                               "--labels",
                               "--clip",
                               "walk",
                               "--anim",
                               "anims",
                               "--yaw",
                               "-30",
                               "--pitch",
                               "15",
                               "--dist",
                               "6",
                               "--focus",
                               "1,2,3",
                               "--quit-after",
                               "9.5",
                               "--strip",
                               "out/shots",
                               "4",
                               "0,-22.5",
                               "--time",
                               "0.25",
                               "sword_04",
                               "--pos",
                               "5,0,1"});
  // Has to be an ASSERT: the lines below read through cfg, which holds nothing after a failed
  // parse.
  ASSERT_TRUE(c.cfg) << c.err;
  EXPECT_EQ(c.err, "");
  const ViewerCfg& cfg = *c.cfg;
  ASSERT_EQ(cfg.subjects.size(), 2u);
  const Subject& s = cfg.subjects[0];
  EXPECT_EQ(s.path, "models/skeleton.glb");
  EXPECT_EQ(s.wear, std::vector<std::string>{"hair/hair_long"});
  EXPECT_EQ(s.equip.at("MainHand"), "Sword_04");
  // Shield_04 was given without a slot; the second --equip adds to the first instead of replacing
  // it.
  EXPECT_EQ(s.equip.at("OffHand"), "Shield_04");
  EXPECT_EQ(s.label, "bones");
  EXPECT_EQ(s.scale, 2.0f);
  // The sword has its own --pos and does not count for the row. Counted, it would push the
  // skeleton half a spacing to the left.
  EXPECT_EQ(s.pos, glm::vec3(0.0f)) << "the only subject in the row stands at the origin";
  EXPECT_EQ(cfg.subjects[1].path, "models/items/sword_04.glb") << "a unique part of a path";
  // Without --label the label is the path less models/ and .glb.
  EXPECT_EQ(cfg.subjects[1].label, "items/sword_04");
  EXPECT_EQ(cfg.subjects[1].pos, glm::vec3(5, 0, 1));
  EXPECT_TRUE(cfg.list && cfg.paused && cfg.labels);
  EXPECT_EQ(cfg.clip, "walk");
  // The clip file's name goes through the same completion as a model's, but need not exist: the
  // tree has no anims.glb.
  EXPECT_EQ(cfg.anim, "models/anims.glb");
  EXPECT_EQ(cfg.yaw, -30.0f);
  EXPECT_EQ(cfg.pitch, 15.0f);
  EXPECT_EQ(cfg.dist, 6.0f);
  EXPECT_EQ(cfg.focus, glm::vec3(1, 2, 3));
  EXPECT_EQ(cfg.quit_after, 9.5f);
  ASSERT_TRUE(cfg.strip);
  EXPECT_EQ(cfg.strip->dir, fs::path("out/shots"));
  EXPECT_EQ(cfg.strip->frames, 4u);
  EXPECT_EQ(cfg.strip->yaws, (std::vector<float>{0.0f, -22.5f}));
  EXPECT_EQ(cfg.strip->time, 0.25f);
}

TEST_F(Cli, DefaultsAndARowOfSubjects) {
  const CommandLine c = parse({"skeleton", "goblin", "--strip", "out", "3", "alias"});
  ASSERT_TRUE(c.cfg) << c.err;
  const ViewerCfg& cfg = *c.cfg;
  EXPECT_EQ(cfg.title, DEFAULT_TITLE);
  EXPECT_FALSE(cfg.list || cfg.paused || cfg.labels);
  // These stay unset instead of getting defaults here, so that Orbit::from can tell a chosen
  // distance or focus from none.
  EXPECT_FALSE(cfg.yaw || cfg.pitch || cfg.dist || cfg.focus || cfg.clip || cfg.anim);
  EXPECT_EQ(cfg.quit_after, 0.0f);
  ASSERT_TRUE(cfg.strip);
  EXPECT_TRUE(cfg.strip->yaws.empty()) << "a model name after FRAMES is no yaw list";
  EXPECT_FALSE(cfg.strip->time);
  ASSERT_EQ(cfg.subjects.size(), 3u);
  EXPECT_EQ(cfg.subjects[1].path, "models/Goblin.glb") << "found through the list, any case";
  // The row is centred on the origin: three subjects stand at -1, 0 and 1 times the spacing.
  EXPECT_EQ(cfg.subjects[0].pos, glm::vec3(-SUBJECT_SPACING, 0, 0));
  EXPECT_EQ(cfg.subjects[1].pos, glm::vec3(0, 0, 0));
  EXPECT_EQ(cfg.subjects[2].pos, glm::vec3(SUBJECT_SPACING, 0, 0));
  for (const Subject& s : cfg.subjects) EXPECT_EQ(s.scale, 1.0f);

  // No arguments at all is a valid call with an empty scene, not an error.
  const CommandLine none = parse({});
  ASSERT_TRUE(none.cfg);
  EXPECT_TRUE(none.cfg->subjects.empty());
}

TEST_F(Cli, HelpAndModelListEndAtOnce) {
  // Reading stops at --help: the unknown option behind it goes unreported and the exit code is 0.
  const CommandLine help = parse({"skeleton", "--help", "--bogus"});
  EXPECT_FALSE(help.cfg);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, usage());
  EXPECT_NE(help.out.find("--strip DIR FRAMES [YAWS]"), std::string::npos);

  // alias.glb leads to the skeleton but is not printed, as the search looks at the link's own
  // name.
  const CommandLine models = parse({"--models", "ske"});
  EXPECT_FALSE(models.cfg);
  EXPECT_EQ(models.exit_code, 0);
  EXPECT_EQ(models.out, "models/skeleton.glb\n");
}

TEST_F(Cli, ABadArgumentIsNamedInOneLineAndEndsWith2) {
  struct Case {
    std::vector<std::string> args;
    // Null where the wording is left open; the message must then still contain the last argument.
    const char* line;
  };
  // Number parsing is stricter than the C library's: "nan" and a leading blank are refused, and so
  // is text that is no number. Ranges are checked too, with 0 too small for a distance. The last
  // two names fail in different ways: dragon matches no model, while models/a is part of both
  // models/alias.glb and models/armor/leather_chest_m.glb.
  const Case cases[] = {
      {{"--bogus"}, "quorvel_viewer: unknown option '--bogus'"},
      {{"-x"}, "quorvel_viewer: unknown option '-x'"},
      {{"--yaw"}, "quorvel_viewer: --yaw needs a value"},
      {{"--yaw", "left"}, "quorvel_viewer: bad value for --yaw: 'left'"},
      {{"--pitch", "nan"}, "quorvel_viewer: bad value for --pitch: 'nan'"},
      {{"--dist", "0"}, "quorvel_viewer: bad value for --dist: '0'"},
      {{"--focus", "1,2"}, "quorvel_viewer: bad value for --focus: '1,2'"},
      {{"--quit-after", " 5"}, "quorvel_viewer: bad value for --quit-after: ' 5'"},
      {{"--strip", "out"}, "quorvel_viewer: --strip needs a value"},
      {{"--strip", "out", "-3"}, "quorvel_viewer: bad value for --strip: '-3'"},
      {{"--strip", "", "3"}, "quorvel_viewer: bad value for --strip: ''"},
      {{"--time", "-1"}, "quorvel_viewer: bad value for --time: '-1'"},
      {{"--wear", "hair/hair_long"}, "quorvel_viewer: --wear needs a model before it"},
      {{"skeleton", "--scale", "-1"}, "quorvel_viewer: bad value for --scale: '-1'"},
      {{"skeleton", "--pos", "x,y,z"}, "quorvel_viewer: bad value for --pos: 'x,y,z'"},
      {{"dragon"}, nullptr},
      {{"models/a"}, nullptr},
  };
  for (const Case& c : cases) {
    const CommandLine r = parse(c.args);
    SCOPED_TRACE(c.args.front());
    EXPECT_FALSE(r.cfg);
    EXPECT_EQ(r.exit_code, 2);
    // The message carries no line break of its own; the program's output ends with one, so the
    // code that prints it has to add it.
    EXPECT_EQ(r.err.find('\n'), std::string::npos);
    if (c.line != nullptr) {
      EXPECT_EQ(r.err, c.line);
    } else {
      EXPECT_NE(r.err.find(c.args.back()), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace client::viewer
