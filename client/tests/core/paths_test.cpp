/*
 * Checks how file locations are chosen, along with the build texts and the state names. The asset
 * root is searched in a fixed order: beside the program, in the source tree two levels above it,
 * then client/assets and assets under the working directory. Each case builds a small folder tree
 * in a TempDir and compares the returned path. Icon names arrive from the server, so the path
 * function answers with an empty string for names it will not use.
 */
#include <gtest/gtest.h>

#include "client/core/paths.hpp"
#include "client/core/state.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(AssetRoot, FirstCandidateWithModelsWins) {
  // Each case lays out entries (folders unless they end in "!", which makes a plain file) below a
  // temporary folder holding both the program folder "bin/x" and the working directory "cwd".
  const struct {
    const char* name;
    std::vector<std::string> entries;
    // A leading "=" marks a bare relative root. Candidates found under the working directory come
    // back relative, and so does "assets" when no candidate matches.
    std::string expected;  // relative to the temporary folder, or a bare relative root
  } cases[] = {
      {"program assets beat the working directory",
       {"bin/x/assets/models", "cwd/client/assets/models"},
       "bin/x/assets"},
      {"source tree beside the build folder",
       {"client/assets/models", "cwd/assets/models"},
       "bin/x/../../client/assets"},
      {"working directory client/assets",
       {"cwd/client/assets/models", "cwd/assets/models"},
       "=client/assets"},
      {"working directory assets", {"cwd/assets/models"}, "=assets"},
      {"models as a plain file counts", {"bin/x/assets/models!"}, "bin/x/assets"},
      {"an assets folder without models does not count",
       {"bin/x/assets/textures", "cwd/assets/models"},
       "=assets"},
      {"nothing found", {}, "=assets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Needed even when a case puts nothing in it: on POSIX systems "bin/x/../../client" resolves
    // only if bin/x exists.
    fs::create_directories(dir / "bin/x");
    fs::create_directories(dir / "cwd");
    for (const auto& e : c.entries) {
      // back() needs a non-empty string, so an entry must not be empty.
      if (e.back() == '!') {
        write_file(dir / e.substr(0, e.size() - 1), "x");
      } else {
        fs::create_directories(dir / e);
      }
    }
    const fs::path root = find_asset_root(dir / "bin/x", dir / "cwd");
    if (c.expected.front() == '=') {
      EXPECT_EQ(root, fs::path(c.expected.substr(1)));
    } else {
      // Paths compare element by element without being normalised, so the ".." parts in the source
      // tree case must appear in the result.
      EXPECT_EQ(root, dir / c.expected);
    }
  }
}

TEST(AssetRoot, EmptyProgramFolderMakesCandidatesRelative) {
  TempDir dir;
  fs::create_directories(dir / "cwd/assets/models");
  // Joining an empty path with "assets" gives just "assets", without a leading separator.
  EXPECT_EQ(find_asset_root(fs::path(), dir / "cwd"), fs::path("assets"));
}

TEST(AssetPaths, ServerNamesStayInsideTheirFolder) {
  // Separators of either kind, a colon, "..", a control character and an empty name all give an
  // empty path. Blanks and non-ASCII letters are kept, since real item names hold them.
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"Iron Sword", "textures/items/Iron Sword.png"},
      {"Bread", "textures/items/Bread.png"},
      {"Æsir Helm", "textures/items/Æsir Helm.png"},
      {"../../secret", ""},
      {"..", ""},
      {"a/b", ""},
      {"a\\b", ""},
      {"/etc/passwd", ""},
      {"C:evil", ""},
      {"", ""},
      {"tab\tname", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(item_icon_path(c.name), c.expected);
  }
}

TEST(BuildLabel, NamesBothBuilds) {
  // The title repeats the label in brackets, so a new label changes both lines here. It also
  // changes the text that version_test.cpp looks for in the README.
  EXPECT_EQ(build_label(), "C162S62");
  EXPECT_EQ(window_title(), "QuorvelGame (C162S62)");
}

TEST(AppStateOrder, LoginAndLaterCountAsConnected) {
  // Intro and JoinServer are the two states without a connection. A new state needs its own row,
  // as the compiler will not ask for one.
  const struct {
    AppState state;
    bool connected;
    std::string_view name;
  } cases[] = {
      {AppState::Intro, false, "Intro"},
      {AppState::JoinServer, false, "JoinServer"},
      {AppState::Login, true, "Login"},
      {AppState::Characters, true, "Characters"},
      {AppState::CreateCharacter, true, "CreateCharacter"},
      {AppState::Settings, true, "Settings"},
      {AppState::Info, true, "Info"},
      {AppState::Accounts, true, "Accounts"},
      {AppState::Game, true, "Game"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_connected_state(c.state), c.connected) << c.name;
    EXPECT_EQ(app_state_name(c.state), c.name);
  }
}

}  // namespace
}  // namespace client
