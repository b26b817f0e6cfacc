// The house panel and the demolition dialog: ownership, the panel following the selection, and
// the dialog's two buttons.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/hud/house_panel.hpp"
#include "client/world/ui_hovered.hpp"
#include "hud_fixture.hpp"
#include "support/net_recorder.hpp"

namespace client {
namespace {

using engine::Interaction;
using quorvel::ClientMessage;
using quorvel::HouseKind;
using testing::HudApp;

// Sets only the fields these tests depend on; the rest of the snapshot keeps its defaults.
quorvel::HouseSnapshot house(std::int32_t tx, std::int32_t ty, HouseKind kind, std::string owner) {
  quorvel::HouseSnapshot h;
  h.tx = tx;
  h.ty = ty;
  h.kind = kind;
  h.owner = std::move(owner);
  return h;
}

// Ownership needs a selected tile, a house on exactly that tile and an owner equal to the account
// apart from ASCII letter case. Spaces are not trimmed, so "Mira " is somebody else.
TEST(HouseOwnership, OwnerMatchesTheAccountWithoutLetterCaseOnly) {
  struct Case {
    const char* name;
    std::string owner;
    std::optional<Tile> selected;
    bool own;
  };
  const std::vector<Case> cases = {
      {"same", "Mira", Tile{10, 20}, true},
      {"letter case", "mIRA", Tile{10, 20}, true},
      {"other account", "Miro", Tile{10, 20}, false},
      {"longer", "Mira ", Tile{10, 20}, false},
      {"empty owner", "", Tile{10, 20}, false},
      {"nothing selected", "Mira", std::nullopt, false},
      {"no house there", "Mira", Tile{11, 20}, false},
      // Bytes beyond ASCII must match exactly; only A-Z and a-z fold.
      {"non-ascii", "M\xC3\x8Dra", Tile{10, 20}, false},
  };
  Session session;
  session.account = "Mira";
  for (const Case& c : cases) {
    quorvel::WorldSnapshot snap;
    // One house at (10, 20) in each case, so selecting (11, 20) finds nothing although the owner
    // matches.
    snap.houses = {house(10, 20, HouseKind::House, c.owner)};
    EXPECT_EQ(own_selected_house(SelectedHouse{c.selected}, snap, session) != nullptr, c.own)
        << c.name;
  }
  // Two houses on one tile: the first in list order decides.
  quorvel::WorldSnapshot two;
  two.houses = {house(1, 1, HouseKind::Chapel, "other"), house(1, 1, HouseKind::House, "mira")};
  // The second house would match the account, so this also shows that the search does not go on
  // past a foreign house on the same tile.
  EXPECT_EQ(own_selected_house(SelectedHouse{Tile{1, 1}}, two, session), nullptr);
}

// Starts in the game with two own houses, one of them spelled in other letter case, and one
// foreign house. The recorder is attached only by the tests that look at sent messages.
struct HousePanelFlow : ::testing::Test {
  HudApp h;
  testing::NetRecorder recorder;

  void SetUp() override {
    h.add_hud();
    h.go(AppState::Game);
    h.res<Session>().account = "Mira";
    h.res<WorldState>().snapshot.houses = {house(10, 20, HouseKind::Chapel, "mira"),
                                           house(30, 40, HouseKind::Tavern, "Mira"),
                                           house(50, 60, HouseKind::House, "Other")};
  }
  // Changes the selection as a click in the world would leave it, then gives the display one frame
  // to react.
  void select(std::optional<Tile> tile) {
    h.res<SelectedHouse>().tile = tile;
    h.frame();
  }
  // Returns the entity's own text, or else the texts of its children joined in order, so a button
  // reads as its label. A node with neither gives an empty string.
  std::string text_of(engine::Entity e) {
    if (const auto* t = h.world().get<engine::Text>(e)) return t->text;
    std::string out;
    if (const auto* children = h.world().get<engine::Children>(e))
      for (engine::Entity c : *children) out += text_of(c);
    return out;
  }
  // One string for each direct child of the dialog, in child order. The dialog must exist, since
  // its children are read without a check.
  std::vector<std::string> dialog_texts() {
    std::vector<std::string> out;
    for (engine::Entity c : *h.world().get<engine::Children>(h.first_with<DemolishConfirmRoot>()))
      out.push_back(text_of(c));
    return out;
  }
  // Finds the button by the action it carries, not by its label or position.
  engine::Entity dialog_button(DemolishAction want) {
    for (auto [e, a] : h.world().query<engine::Entity, const DemolishAction&>())
      if (a == want) return e;
    ADD_FAILURE() << "no dialog button";
    return engine::Entity{};
  }
  void press(engine::Entity e) { h.press(e); }
};

TEST_F(HousePanelFlow, PanelFollowsTheSelectionOfOwnHousesOnly) {
  select(Tile{10, 20});
  ASSERT_EQ(h.count<HousePanel>(), 1u);
  EXPECT_EQ(text_of(h.first_with<HousePanel>()), "Demolish Chapel");
  EXPECT_TRUE(h.world().has<BlocksClicks>(h.first_with<DemolishButton>()));

  // Straight from one own house to another: the label follows.
  select(Tile{30, 40});
  ASSERT_EQ(h.count<HousePanel>(), 1u);
  // The label is read one frame later, so it need not change in the same frame as the selection.
  h.frame();
  EXPECT_EQ(text_of(h.first_with<HousePanel>()), "Demolish Tavern");

  select(Tile{50, 60});
  EXPECT_EQ(h.count<HousePanel>(), 0u) << "another account's house";
  // A foreign house stays selected; only the panel is withheld.
  EXPECT_EQ(h.res<SelectedHouse>().tile, (Tile{50, 60}));

  select(std::nullopt);
  EXPECT_EQ(h.count<HousePanel>(), 0u);
}

TEST_F(HousePanelFlow, ASelectionWhoseHouseLeftTheSnapshotClearsItself) {
  select(Tile{10, 20});
  ASSERT_EQ(h.count<HousePanel>(), 1u);
  // The first house in the list is the chapel at (10, 20), the one selected above.
  h.res<WorldState>().snapshot.houses.erase(h.res<WorldState>().snapshot.houses.begin());
  h.frame(2);
  EXPECT_FALSE(h.res<SelectedHouse>().tile);
  EXPECT_EQ(h.count<HousePanel>(), 0u);
  // No house was ever on this tile, so the selection is dropped within the one frame that select
  // runs.
  select(Tile{99, 99});
  EXPECT_FALSE(h.res<SelectedHouse>().tile);
}

TEST_F(HousePanelFlow, ConfirmSendsOneDemolitionAndClearsTheSelection) {
  recorder.attach(h.res<NetClient>());
  select(Tile{30, 40});
  press(h.first_with<DemolishButton>());
  ASSERT_TRUE(h.res<HudFlags>().demolish_confirm_open);
  ASSERT_EQ(h.count<DemolishConfirmRoot>(), 1u);
  EXPECT_EQ(dialog_texts(),
            (std::vector<std::string>{"Demolish this tavern?", std::string(DEMOLISH_REFUND_TEXT),
                                      "Demolish", "Cancel"}));
  // The backdrop takes the clicks that would otherwise select another house behind it.
  EXPECT_TRUE(h.world().has<BlocksClicks>(h.first_with<DemolishConfirmRoot>()));

  press(dialog_button(DemolishAction::Confirm));
  // Comparing the whole list checks the tile and also that the press, which spans two frames,
  // sends a single request.
  EXPECT_EQ(recorder.sent(), (std::vector<ClientMessage>{ClientMessage::DemolishHouse{30, 40}}));
  EXPECT_FALSE(h.res<HudFlags>().demolish_confirm_open);
  EXPECT_FALSE(h.res<SelectedHouse>().tile);
  // Flag and selection are already cleared here; the nodes get one more frame to disappear.
  h.frame();
  EXPECT_EQ(h.count<DemolishConfirmRoot>(), 0u);
  EXPECT_EQ(h.count<HousePanel>(), 0u);
}

// Cancel closes the dialog alone: the house stays selected, its panel stays up and nothing is
// sent.
TEST_F(HousePanelFlow, CancelKeepsThePanelAndTheSelection) {
  recorder.attach(h.res<NetClient>());
  select(Tile{10, 20});
  press(h.first_with<DemolishButton>());
  EXPECT_EQ(dialog_texts().front(), "Demolish this chapel?");
  press(dialog_button(DemolishAction::Cancel));
  h.frame();
  EXPECT_FALSE(h.res<HudFlags>().demolish_confirm_open);
  EXPECT_EQ(h.count<DemolishConfirmRoot>(), 0u);
  EXPECT_EQ(h.count<HousePanel>(), 1u);
  EXPECT_EQ(h.res<SelectedHouse>().tile, (Tile{10, 20}));
  EXPECT_TRUE(recorder.sent().empty());
}

TEST_F(HousePanelFlow, ConfirmWithoutConnectionOrSelectionStillCloses) {
  select(Tile{10, 20});
  press(h.first_with<DemolishButton>());
  // The selection goes away while the dialog is open, and no recorder is attached, so Confirm has
  // no house to name. The dialog must still close instead of trapping the player.
  h.res<SelectedHouse>().tile.reset();
  press(dialog_button(DemolishAction::Confirm));
  EXPECT_FALSE(h.res<HudFlags>().demolish_confirm_open);
  // A dialog opened without a known house still asks in general terms.
  h.res<HudFlags>().demolish_confirm_open = true;
  // The flag is set directly, with no selection behind it, so the question cannot name a kind of
  // house.
  h.frame();
  EXPECT_EQ(dialog_texts().front(), "Demolish this house?");
}

TEST_F(HousePanelFlow, ButtonOpensNothingOnceTheHouseIsNoLongerOwn) {
  select(Tile{10, 20});
  const engine::Entity button = h.first_with<DemolishButton>();
  // The owner changes and the button is pressed before the same frame, so the button from the
  // earlier frame still exists when the press arrives. Ownership has to hold at the press, not
  // only when the panel was built.
  h.res<WorldState>().snapshot.houses[0].owner = "someone";
  h.set_interaction(button, Interaction::Pressed);
  h.frame();
  EXPECT_FALSE(h.res<HudFlags>().demolish_confirm_open);
}

}  // namespace
}  // namespace client
