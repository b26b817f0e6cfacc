// The display: plug-in resources, display tree set-up and tear-down, button feedback, game
// windows (triggers, reach, drag, positions, body rebuilds), the chest signature, and input.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <map>

#include "client/hud/fx.hpp"
#include "client/hud/input.hpp"
#include "client/hud/setup.hpp"
#include "client/hud/windows.hpp"
#include "client/world/ui_hovered.hpp"
#include "hud_fixture.hpp"

namespace client {
namespace {

using engine::Color;
using engine::Interaction;
using testing::HudApp;

// Red, green and blue may differ by rounding, up to 1e-4; alpha has to be equal, since the
// feedback colours leave it alone.
bool near(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f &&
         std::abs(a.b - b.b) < 1e-4f && a.a == b.a;
}

template <class T>
bool hidden(HudApp& h) {
  // Looks at the first entity carrying T and its own display value only, not at its parents.
  // Without a node the answer is false.
  const auto* n = h.world().get<engine::Node>(h.first_with<T>());
  return n && n->display == engine::Display::None;
}

// ----------------------------------------------------------------------------- plug-in and tree

TEST(HudPlugin, KeepsResourcesThatAlreadyExist) {
  HudApp h;
  h.res<engine::UiScale>();
  HudFlags flags;
  flags.inventory_open = true;
  // The resources go in before the plug-in with values that differ from the defaults, so a plug-in
  // that overwrote them would be noticed.
  h.app.insert_resource(flags);
  WindowPositions pos;
  pos.positions[WindowKind::Player] = {5, 6};
  h.app.insert_resource(pos);
  h.app.insert_resource(ChatPinned{false});
  h.add_hud();
  EXPECT_TRUE(h.res<HudFlags>().inventory_open);
  EXPECT_EQ(h.res<WindowPositions>().positions.at(WindowKind::Player), glm::vec2(5, 6));
  EXPECT_FALSE(h.res<ChatPinned>().pinned);
  EXPECT_TRUE(h.world().contains_resource<UiHovered>());
  EXPECT_TRUE(h.world().contains_resource<HeldItem>());
}

// Nothing of the tree exists before the world is entered, and the display scale is 1. Entering
// builds the tree and raises the scale to 1.3, which the pointer calculations further down rely
// on.
TEST(HudTree, EnteringTheWorldBuildsEveryNodeOnceWithTheHiddenOnesHidden) {
  HudApp h;
  h.add_hud();
  h.frame();
  EXPECT_EQ(h.res<engine::UiScale>().value, 1.0f);
  EXPECT_EQ(h.count<HudRoot>(), 0u);
  h.go(AppState::Game);
  EXPECT_FLOAT_EQ(h.res<engine::UiScale>().value, 1.3f);

  EXPECT_EQ(h.count<HudRoot>(), 1u);
  EXPECT_EQ(h.count<WorldLabelLayer>(), 1u);
  EXPECT_EQ(h.count<GameEntity>(), 2u);  // the two top-level nodes
  EXPECT_EQ(h.count<CircleButton>(), 2u);
  EXPECT_EQ(h.count<ActionbarAttack>(), 1u);
  EXPECT_EQ(h.count<IconPath>(), 4u);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((h.count<ChatBar, TextField>()), 1u);

  EXPECT_TRUE(hidden<TargetPlate>(h));
  EXPECT_TRUE(hidden<GatherBar>(h));
  EXPECT_TRUE(hidden<ChatBar>(h));
  EXPECT_TRUE(hidden<ChatScrollTrack>(h));
  EXPECT_TRUE(hidden<CharViewTposeWrap>(h));
  EXPECT_TRUE(hidden<TooltipRoot>(h));
  EXPECT_TRUE(hidden<HeldItemVisual>(h));
  EXPECT_TRUE(hidden<BuffIconBread>(h));
  EXPECT_TRUE(hidden<BuffIconCampfire>(h));
  EXPECT_FALSE(hidden<ChatBox>(h));
  EXPECT_FALSE(hidden<FpsText>(h));

  // Click swallowing: plates, chat, round, Tune, Admin, T-pose and the attack slot; never the
  // frame-rate text or the label layer.
  EXPECT_EQ(h.count<BlocksClicks>(), 10u);
  // The same number as above means that each click-swallowing node also has an interaction state.
  // Hover detection depends on that state, so a node without it would let clicks through to the
  // world.
  EXPECT_EQ((h.count<BlocksClicks, engine::Interaction>()), 10u);
  EXPECT_FALSE(h.world().has<BlocksClicks>(h.first_with<FpsText>()));
  // Labels and the tooltip lie over other things, so they must not take the pointer from what is
  // beneath them.
  EXPECT_TRUE(h.world().has<engine::PointerIgnore>(h.first_with<WorldLabelLayer>()));
  EXPECT_TRUE(h.world().has<engine::PointerIgnore>(h.first_with<TooltipRoot>()));
  EXPECT_EQ(h.world().get<engine::GlobalZIndex>(h.first_with<WorldLabelLayer>())->value, -10);
  EXPECT_EQ(h.world().get<engine::Text>(h.first_with<ChatInputText>())->text, "Say something...");
}

// Gives each resource a value other than its default while in the game, so that the checks after
// leaving can tell a reset from a value that was never touched.
TEST(HudTree, LeavingTheWorldResetsWhatTheGameSet) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  auto& flags = h.res<HudFlags>();
  flags.inventory_open = flags.chat_open = flags.pause_open = true;
  flags.vendor = "v1";
  h.res<HeldItem>().source = HeldSource::Inventory;
  h.res<ChatLog>().entries.push_back({"a", "b", 1});
  h.res<ChatExtras>().entries.push_back({"a", "b", 1});
  h.res<CurrentTarget>() = {quorvel::TargetType::Mob, "7"};
  h.res<KeyboardCaptured>().captured = true;
  // The chat bar is part of the tree that goes away, so a focus left on it would name an entity
  // that no longer exists.
  h.res<TextFocus>().entity = h.first_with<ChatBar>();
  h.res<AdminState>().tab = 1;
  h.res<CharView>().active = true;
  h.res<WindowPositions>().positions[WindowKind::Inventory] = {1, 2};

  h.go(AppState::Characters);
  EXPECT_EQ(h.res<engine::UiScale>().value, 1.0f);
  EXPECT_EQ(h.res<HudFlags>(), HudFlags{});
  EXPECT_EQ(h.res<HeldItem>().source, HeldSource::None);
  EXPECT_TRUE(h.res<ChatLog>().entries.empty());
  EXPECT_TRUE(h.res<ChatExtras>().entries.empty());
  EXPECT_EQ(h.res<CurrentTarget>().target_type, quorvel::TargetType::None);
  EXPECT_FALSE(h.res<KeyboardCaptured>().captured);
  EXPECT_FALSE(h.res<TextFocus>().entity.has_value());
  // Compared with a default-built state, so the test does not depend on which tab comes first.
  EXPECT_EQ(h.res<AdminState>().tab, AdminState{}.tab);
  EXPECT_FALSE(h.res<CharView>().active);
  // Dragged positions outlive the visit.
  EXPECT_EQ(h.res<WindowPositions>().positions.at(WindowKind::Inventory), glm::vec2(1, 2));
}

TEST(HudTree, PerFrameSystemsRunOnlyInTheWorld) {
  HudApp h;
  h.add_hud();
  h.res<Session>().is_admin = false;
  // Outside the world there is no tree, so the button is spawned by hand. In the game the same
  // session without the admin right would hide it; here it must keep the node's default display.
  h.world().spawn(engine::Node{}, AdminOpenButton{});
  h.frame(2);
  EXPECT_EQ(h.world().get<engine::Node>(h.first_with<AdminOpenButton>())->display,
            engine::Display::Flex);
}

// ----------------------------------------------------------------------------- button feedback

TEST(HudFx, HoverAndPressColoursFollowTheBaseAndAdoptForeignColours) {
  const Color base = Color::srgb(0.25f, 0.28f, 0.30f, 1.0f);
  // Hovering moves each channel 22 % of the way to white: 0.25 + 0.75 * 0.22 = 0.415.
  EXPECT_TRUE(near(fx_hover_colour(base), Color::srgb(0.415f, 0.4384f, 0.454f, 1.0f)));
  // Pressing multiplies each channel by 0.7, so 0.25 becomes 0.175.
  EXPECT_TRUE(near(fx_pressed_colour(base), Color::srgb(0.175f, 0.196f, 0.21f, 1.0f)));

  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  const engine::Entity b =
      h.world().spawn(engine::Node{}, Interaction::Hovered, engine::BackgroundColor{base});
  // Differs from the button above only by NoFx and stays hovered throughout, so any change of its
  // colour would come from the feedback.
  const engine::Entity panel =
      h.world().spawn(engine::Node{}, Interaction::Hovered, engine::BackgroundColor{base}, NoFx{});
  auto bg = [&](engine::Entity e) { return h.world().get<engine::BackgroundColor>(e)->color; };

  h.frame();  // first sight: only remembers the base
  EXPECT_EQ(bg(b), base);
  // BtnFx holds the remembered base. The steps below need it, because a colour that differs from
  // the expected one is recognised only by comparison.
  ASSERT_TRUE(h.world().has<BtnFx>(b));

  struct Step {
    const char* what;
    Interaction state;
    std::optional<Color> foreign;  // set by "another system" before the frame
    Color expect;
  };
  const Color red = Color::srgb(0.8f, 0.1f, 0.1f, 1.0f);
  const Color blue = Color::srgb(0.1f, 0.1f, 0.8f, 0.5f);
  const std::vector<Step> steps = {
      {"hovered", Interaction::Hovered, {}, fx_hover_colour(base)},
      {"pressed", Interaction::Pressed, {}, fx_pressed_colour(base)},
      {"left: exactly the base again", Interaction::None, {}, base},
      {"foreign colour while idle becomes the base", Interaction::None, red, red},
      {"hover over the adopted base", Interaction::Hovered, {}, fx_hover_colour(red)},
      {"foreign colour while hovered is adopted and lightened", Interaction::Hovered, blue,
       fx_hover_colour(blue)},
      {"back to the adopted base", Interaction::None, {}, blue},
  };
  // The steps share one button and must run in this order: each starts from the base the step
  // before has left, such as the red that is adopted while idle and then lightened on hover.
  for (const Step& s : steps) {
    h.set_interaction(b, s.state);
    // Written before the frame, so the feedback finds a colour it did not set itself and takes it
    // as the new base.
    if (s.foreign) h.world().get_mut<engine::BackgroundColor>(b)->color = *s.foreign;
    h.frame();
    // Exact equality, without the tolerance of near: going idle has to restore the stored base,
    // not calculate it back from the lightened colour, or rounding errors would build up.
    EXPECT_EQ(bg(b), s.expect) << s.what;
  }
  EXPECT_EQ(bg(panel), base);
  EXPECT_FALSE(h.world().has<BtnFx>(panel));
}

// The row is visible only while the character view is active, and the admin button only for a
// session with the admin right. Both follow their resource from frame to frame.
TEST(HudFx, TposeRowFollowsTheCharacterViewAndAdminButtonTheRight) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  h.frame();
  EXPECT_TRUE(hidden<CharViewTposeWrap>(h));
  EXPECT_TRUE(hidden<AdminOpenButton>(h));

  h.res<CharView>().active = true;
  h.res<Session>().is_admin = true;
  h.frame();
  EXPECT_FALSE(hidden<CharViewTposeWrap>(h));
  EXPECT_FALSE(hidden<AdminOpenButton>(h));

  const engine::Entity button = h.first_with<CharViewTpose>();
  // The state stays Pressed through both frames below and the T-pose is still on afterwards, so a
  // held press switches it only once.
  h.set_interaction(button, Interaction::Pressed);
  h.frame();
  h.frame();  // the label is written by a system without order against the click
  EXPECT_TRUE(h.res<CharView>().tpose);
  EXPECT_EQ(h.world().get<engine::Text>(h.first_with<CharViewTposeText>())->text, "T-Pose: ON");

  h.res<CharView>().active = false;  // leaving the view ends the T-pose
  h.frame();
  EXPECT_FALSE(h.res<CharView>().tpose);
  EXPECT_TRUE(hidden<CharViewTposeWrap>(h));
  EXPECT_EQ(h.world().get<engine::Text>(h.first_with<CharViewTposeText>())->text, "T-Pose");
}

// ----------------------------------------------------------------------------- windows

quorvel::WorldSnapshot snapshot_with_objects() {
  quorvel::WorldSnapshot s;
  quorvel::NpcSnapshot npc;
  npc.id = "smith";
  npc.name = "Smith";
  npc.position = {110.0f, 100.0f};
  s.npcs["smith"] = npc;
  quorvel::CorpseSnapshot corpse;
  corpse.id = 4;
  corpse.name = "Goblin";
  corpse.position = {100.0f, 106.0f};
  // The map key repeats the corpse's id, since windows and clicks look the corpse up by it.
  s.corpses[4u] = corpse;
  quorvel::HouseSnapshot house;
  house.tx = 100;
  house.ty = 90;
  house.owner = "Acc";
  s.houses.push_back(house);
  return s;
}

// The limits are inclusive: 10 for a vendor or a house chest, 6 for a corpse or the trade chest.
// Without a local player the vendor and the corpse stay open while both chests close. A vendor
// missing from the snapshot stays open too, whereas a missing corpse or house closes its window.
TEST(HudWindows, ReachClosesWhatIsGoneOrTooFar) {
  const quorvel::WorldSnapshot snap = snapshot_with_objects();
  struct Case {
    const char* what;
    HudFlags open;
    std::optional<glm::vec2> player;
    bool kept;
  };
  // Each value has a single window open, so any difference after the call means that this window
  // was closed.
  HudFlags vendor, other_vendor, chest, corpse, gone_corpse, house, gone_house;
  vendor.vendor = "smith";
  other_vendor.vendor = "nobody";
  chest.trade_chest_open = true;
  corpse.corpse = 4u;
  gone_corpse.corpse = 5u;
  house.house_chest = Tile{100, 90};
  gone_house.house_chest = Tile{1, 1};
  const std::vector<Case> cases = {
      {"vendor at exactly 10", vendor, glm::vec2(100, 100), true},
      {"vendor at 10.01", vendor, glm::vec2(99.99f, 100), false},
      {"vendor, no local player", vendor, std::nullopt, true},
      {"vendor missing from the snapshot", other_vendor, glm::vec2(0, 0), true},
      {"trade chest at 6", chest, glm::vec2(162.5f, 496.5f), true},
      {"trade chest at 6.5", chest, glm::vec2(162.5f, 496.0f), false},
      {"trade chest, no local player", chest, std::nullopt, false},
      {"corpse at 6", corpse, glm::vec2(100, 100), true},
      {"corpse at 6.01", corpse, glm::vec2(100, 99.99f), false},
      {"corpse, no local player", corpse, std::nullopt, true},
      {"corpse gone", gone_corpse, std::nullopt, false},
      {"house chest at 10", house, glm::vec2(100, 100), true},
      {"house chest at 10.01", house, glm::vec2(100, 100.01f), false},
      {"house chest, no local player", house, std::nullopt, false},
      {"house gone", gone_house, glm::vec2(1, 1), false},
  };
  for (const Case& c : cases) {
    // Works on a copy, so the flags of the case remain as the reference for the comparison.
    HudFlags f = c.open;
    close_out_of_reach(f, snap, c.player);
    EXPECT_EQ(f == c.open, c.kept) << c.what;
  }
}

TEST(HudWindows, FlagsOpenAndCloseTheirWindowsWhereTheyWereLeft) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  h.res<WorldState>().snapshot = snapshot_with_objects();
  // From here the vendor and the corpse are just within reach; farther away the reach check would
  // clear their flags again.
  h.place_player(100, 100);
  auto kinds = [&] {
    std::vector<WindowKind> out;
    for (const GameWindow& w : h.world().query<const GameWindow&>()) out.push_back(w.kind);
    // The query gives no order to rely on, so the kinds are sorted and the expected lists below
    // follow the order of the enum.
    std::sort(out.begin(), out.end());
    return out;
  };
  auto& flags = h.res<HudFlags>();
  flags.inventory_open = true;
  flags.vendor = "smith";
  flags.corpse = 4u;
  h.frame();
  EXPECT_EQ(kinds(), (std::vector{WindowKind::Inventory, WindowKind::Vendor, WindowKind::Corpse}));
  for (auto [w, children] : h.world().query<const GameWindow&, const engine::Children&>()) {
    // Stops here if the window has no body, since the body is what later frames fill and rebuild.
    ASSERT_TRUE(w.body);
    EXPECT_EQ(children.list.size(), 2u);  // title bar and body
  }
  // Titles come from the snapshot where it names the thing.
  std::vector<std::string> titles;
  // The title is the first child of the title bar, ahead of anything else in it.
  for (auto [bar, children] : h.world().query<const DragHandle&, const engine::Children&>())
    titles.push_back(h.world().get<engine::Text>(children.list[0])->text);
  std::sort(titles.begin(), titles.end());
  // "Goblin" and "Smith" are the names in the snapshot; the inventory has no object there and
  // keeps a fixed title.
  EXPECT_EQ(titles, (std::vector<std::string>{"Goblin", "Inventory", "Smith"}));

  h.res<HudFlags>().vendor.reset();
  h.res<HudFlags>().inventory_open = false;
  // Two frames, so closing may take one frame to notice the flags and another to remove the nodes.
  h.frame(2);
  EXPECT_EQ(kinds(), (std::vector{WindowKind::Corpse}));

  // Admin and Tune are neither opened nor closed here (the Admin window's own system keeps it
  // while its flag is set).
  h.res<HudFlags>().admin_open = true;
  h.world().spawn(engine::Node{}, GameWindow{std::nullopt, WindowKind::Admin});
  h.frame(2);
  EXPECT_EQ(kinds(), (std::vector{WindowKind::Admin, WindowKind::Corpse}));
}

// With no window open the mark stays set, so data that arrives early is not lost to a window
// opened later. Once a window exists, the mark is cleared.
TEST(HudWindows, NewPlayerDataIsConsumedOnlyWhileAWindowExists) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  h.res<PlayerData>().received = true;
  h.frame(2);
  EXPECT_TRUE(h.res<PlayerData>().received);
  h.res<HudFlags>().inventory_open = true;
  h.frame(2);
  EXPECT_FALSE(h.res<PlayerData>().received);
}

TEST(HudWindows, NewPlayerDataRebuildsOnlyTheWindowsDrawnFromIt) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  h.res<WorldState>().snapshot = snapshot_with_objects();
  h.place_player(100, 100);
  auto& flags = h.res<HudFlags>();
  flags.inventory_open = true;
  flags.vendor = "smith";
  flags.corpse = 4u;
  // The loot belongs to the same corpse as the open window; with another id it would not be this
  // window's content.
  h.res<CorpseLootState>().corpse = 4u;
  h.res<CorpseLootState>().coins = 250;
  // Lets the windows and their bodies settle first, so that a late first build is not mistaken for
  // a rebuild.
  h.frame(3);
  // Takes the child entities of each body as its fingerprint: a rebuild replaces the children, so
  // their ids change, while an untouched body keeps them. Windows whose body has no children are
  // left out.
  auto bodies = [&] {
    std::map<WindowKind, std::vector<engine::Entity>> out;
    for (const GameWindow& w : h.world().query<const GameWindow&>())
      if (const auto* kids = h.world().get<engine::Children>(*w.body)) out[w.kind] = kids->list;
    return out;
  };
  const auto before = bodies();
  // All three windows must be in the map, because at() below throws for a missing kind.
  ASSERT_EQ(before.size(), 3u);
  h.res<PlayerData>().received = true;
  h.frame(2);
  const auto after = bodies();
  // The inventory is drawn from the player's data and gets new children. The vendor and corpse
  // windows depend on other data and must keep theirs.
  EXPECT_NE(after.at(WindowKind::Inventory), before.at(WindowKind::Inventory));
  EXPECT_EQ(after.at(WindowKind::Vendor), before.at(WindowKind::Vendor));
  EXPECT_EQ(after.at(WindowKind::Corpse), before.at(WindowKind::Corpse));
}

TEST(HudWindows, DraggedByTheTitleBarInDisplayUnitsAndReopenedThere) {
  // Pointer positions are divided by the display scale: 130 / 1.3 = 100 and 260 / 1.3 = 200.
  // Window positions are in these smaller units.
  EXPECT_EQ(display_pointer({130.0f, 260.0f}), glm::vec2(100.0f, 200.0f));

  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  h.res<HudFlags>().inventory_open = true;
  h.frame(2);
  // Reads the place from the node itself, not from WindowPositions. Without an inventory window it
  // returns (-1, -1), which matches none of the expected places.
  auto window_at = [&] {
    for (auto [node, w] : h.world().query<const engine::Node&, const GameWindow&>())
      if (w.kind == WindowKind::Inventory) return glm::vec2(node.left.value, node.top.value);
    return glm::vec2(-1.0f);
  };
  EXPECT_EQ(window_at(), glm::vec2(60, 60));  // never dragged: the default place

  const engine::Entity bar = h.first_with<DragHandle>();
  h.cursor(130.0f, 130.0f);  // (100, 100) in display units: grab offset (40, 40)
  h.mouse(engine::ButtonState::Pressed);
  // A drag starts from three things in one frame: the pointer's place, the button going down and
  // the pressed title bar.
  h.set_interaction(bar, Interaction::Pressed);
  h.frame();
  ASSERT_TRUE(h.res<Dragging>().window.has_value());
  // The grab offset is the pointer less the window's corner, (100, 100) - (60, 60). It stays fixed
  // during the drag, so the window does not jump to the pointer.
  EXPECT_EQ(h.res<Dragging>().grab, glm::vec2(40, 40));

  h.cursor(260.0f, 390.0f);  // (200, 300)
  h.frame();
  // (200, 300) less the grab offset of (40, 40). The same place is stored in WindowPositions, from
  // which a reopened window takes it.
  EXPECT_EQ(window_at(), glm::vec2(160, 260));
  EXPECT_EQ(h.res<WindowPositions>().positions.at(WindowKind::Inventory), glm::vec2(160, 260));

  h.mouse(engine::ButtonState::Released);
  h.set_interaction(bar, Interaction::Hovered);
  h.frame();
  EXPECT_FALSE(h.res<Dragging>().window.has_value());
  // The pointer moves after the release, and the window must stay where it was dropped.
  h.cursor(0.0f, 0.0f);
  h.frame();
  EXPECT_EQ(window_at(), glm::vec2(160, 260));

  // Closed by its close button, reopened where it was left, also after leaving the world.
  for (auto [e, close] : h.world().query<engine::Entity, const WindowCloseButton&>())
    h.set_interaction(e, Interaction::Pressed);
  h.frame(2);
  EXPECT_FALSE(h.res<HudFlags>().inventory_open);
  // Leaving resets the flags, so the inventory has to be opened again by hand; only the stored
  // position carries over.
  h.go(AppState::Characters);
  h.go(AppState::Game);
  h.res<HudFlags>().inventory_open = true;
  h.frame(2);
  bool found = false;
  for (auto [node, w] : h.world().query<const engine::Node&, const GameWindow&>())
    if (w.kind == WindowKind::Inventory && node.left.value == 160 && node.top.value == 260)
      found = true;
  EXPECT_TRUE(found);
}

// ----------------------------------------------------------------------------- chest signature

std::vector<std::uint8_t> bytes(std::string_view s) {
  // Copies the characters as they are, with no terminating zero, so the length hashed is the
  // length of the text.
  return {s.begin(), s.end()};
}

// SipHash reads its input in words of eight bytes and puts the rest into a last block together
// with the length. The inputs cover that split: nothing at all, short rests of 1 and 3 bytes, 15
// bytes as one word and a rest of 7, and 64 bytes as eight words with no rest.
TEST(HudWindows, SipHash13MatchesReferenceVectors) {
  std::vector<std::uint8_t> seq15(15), seq64(64);
  for (std::size_t i = 0; i < seq64.size(); ++i) seq64[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < seq15.size(); ++i) seq15[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>> cases = {
      {{}, 0xd1fba762150c532cULL},           {bytes("a"), 0x407448d2b89b1813ULL},
      {bytes("abc"), 0xc03bc3a0042630f2ULL}, {{0}, 0x68a914128e01e473ULL},
      {seq15, 0xf30eb725bb91c9eaULL},        {seq64, 0x75e05fd5bbc870c6ULL},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(siphash13(input), expected) << input.size();
  // Without a chest nothing is fed to the hash, so the signature equals that of the empty input.
  EXPECT_EQ(chest_signature(std::nullopt), 0xd1fba762150c532cULL);
}

TEST(HudWindows, ChestSignatureChangesWithAnySlotOrTheCoins) {
  quorvel::ChestSnapshot chest;
  // One filled and one empty slot, so that both changing a stack and filling a gap can be tried.
  chest.items.slots = {quorvel::ItemStack{"Bread", 3, 20, "Food"}, std::nullopt};
  chest.coins = 50;
  const std::uint64_t base = chest_signature(chest);
  // Equal contents have to give an equal signature, or an unchanged chest would look changed each
  // time it is compared.
  EXPECT_EQ(chest_signature(chest), base);
  auto changed = chest;
  changed.position = {1, 2};  // not part of the contents
  EXPECT_EQ(chest_signature(changed), base);

  // Four copies that each differ from the base in one thing: an item's name, its count, the coins,
  // and an item in the slot that was empty.
  std::vector<quorvel::ChestSnapshot> variants(4, chest);
  variants[0].items.slots[0]->name = "Cheese";
  variants[1].items.slots[0]->count = 4;
  variants[2].coins = 51;
  variants[3].items.slots[1] = quorvel::ItemStack{"Log_01", 1, 50, "Material"};
  for (const auto& v : variants) EXPECT_NE(chest_signature(v), base);
}

// ----------------------------------------------------------------------------- input

TEST(HudInput, WorldClicksOpenWithinReach) {
  const quorvel::WorldSnapshot base = snapshot_with_objects();
  Session session;
  // Spelled unlike the owner "Acc" in the snapshot, so the own-house cases also depend on ignoring
  // letter case.
  session.account = "aCC";
  struct Case {
    const char* what;
    EntityId id;
    glm::vec2 at;
    std::optional<glm::vec2> player;
    HudFlags before;
    std::optional<std::uint32_t> sends_tag;  // wire tag of the request, if any
    bool flags_change;
  };
  HudFlags none, smith_open, house_open;
  // A window that is already open for the clicked thing makes the click do nothing, so repeated
  // clicks send no further requests.
  smith_open.vendor = "smith";
  house_open.house_chest = Tile{100, 90};
  const glm::vec2 me(100, 100);
  const std::vector<Case> cases = {
      {"vendor at 10", EntityId::Npc{"smith"}, {110, 100}, me, none, 30, true},
      {"vendor at 10.01", EntityId::Npc{"smith"}, {110.01f, 100}, me, none, {}, false},
      {"the same vendor again", EntityId::Npc{"smith"}, {110, 100}, me, smith_open, {}, false},
      {"another vendor", EntityId::Npc{"baker"}, {105, 100}, me, smith_open, 30, true},
      {"corpse at 6", EntityId::Corpse{4}, {100, 106}, me, none, 31, false},
      {"corpse at 6.01", EntityId::Corpse{4}, {100, 106.01f}, me, none, {}, false},
      {"own house, owner in other letter case",
       EntityId::House{100, 90},
       {0, 0},
       glm::vec2(100, 98),
       none,
       33,
       false},
      {"own house at 8.01",
       EntityId::House{100, 90},
       {0, 0},
       glm::vec2(100, 98.01f),
       none,
       {},
       false},
      {"own house already open",
       EntityId::House{100, 90},
       {0, 0},
       glm::vec2(100, 98),
       house_open,
       {},
       false},
      {"unknown house", EntityId::House{1, 1}, {0, 0}, glm::vec2(1, 1), none, {}, false},
      {"trade chest at 6", EntityId::Chest{}, {100, 94}, me, none, {}, true},
      {"trade chest at 6.01", EntityId::Chest{}, {100, 93.99f}, me, none, {}, false},
      {"monster", EntityId::Mob{3}, {100, 100}, me, none, {}, false},
      {"no local player", EntityId::Npc{"smith"}, {100, 100}, std::nullopt, none, {}, false},
  };
  for (const Case& c : cases) {
    HudFlags flags = c.before;
    VendorUi ui;
    // Starts on the Sell tab, so the switch back to Buy on opening a vendor can be seen.
    ui.tab = VendorTab::Sell;
    const auto msg =
        world_click(PickResult{c.id, {c.at.x, c.at.y}}, c.player, session, base, flags, ui);
    // Must stop on a mismatch, as the wanted tag is read only when a message is there.
    ASSERT_EQ(msg.has_value(), c.sends_tag.has_value()) << c.what;
    if (msg) {
      // The position of the alternative in the variant is the wire tag, so moving message types
      // around would show up here.
      EXPECT_EQ(msg->value.index(), *c.sends_tag) << c.what;
    }
    EXPECT_EQ(!(flags == c.before), c.flags_change) << c.what;
    if (msg && msg->value.index() == 30) {
      EXPECT_EQ(ui.tab, VendorTab::Buy) << c.what;
    }
  }

  // Only the kind "House" has a chest; a chapel of one's own does nothing.
  quorvel::WorldSnapshot chapel = base;
  chapel.houses[0].kind = quorvel::HouseKind::Chapel;
  HudFlags flags;
  VendorUi ui;
  // The player stands 5 from the tile, well within 8, so distance cannot be the reason for the
  // refusal.
  EXPECT_FALSE(world_click(PickResult{EntityId::House{100, 90}, {}}, glm::vec2(100, 95), session,
                           chapel, flags, ui));
  // The kind is put back, which leaves the foreign owner as the only thing that stops the click.
  chapel.houses[0].kind = quorvel::HouseKind::House;
  chapel.houses[0].owner = "Other";
  EXPECT_FALSE(world_click(PickResult{EntityId::House{100, 90}, {}}, glm::vec2(100, 95), session,
                           chapel, flags, ui));
}

TEST(HudInput, EscapeClosesOneThingAtATimeInItsOrder) {
  // Everything Escape can close is open at once, so the order of the presses alone decides what
  // goes next.
  HudFlags all;
  all.demolish_confirm_open = all.pw_change_open = all.trade_chest_open = all.inventory_open = true;
  all.player_open = all.admin_open = all.tune_open = true;
  all.vendor = "v";
  all.corpse = 1u;
  all.house_chest = Tile{1, 2};
  CharView view;
  view.active = true;
  CurrentTarget target{quorvel::TargetType::Mob, "9"};

  // Fourteen presses: twelve clear one thing each, and the last two, with nothing left to clear,
  // switch the pause menu on and off again.
  const std::vector<std::string> order = {"charview", "demolish", "pw",        "vendor",   "corpse",
                                          "house",    "chest",    "inventory", "player",   "admin",
                                          "tune",     "target",   "pause on",  "pause off"};
  HudFlags f = all;
  for (const std::string& step : order) {
    // Keeps the state before the press, since the step is recognised by what has changed.
    const HudFlags before = f;
    const bool view_before = view.active;
    const auto msg = escape_press(f, view, target);
    std::string what;
    // Names the first change it finds. A press that closed two things would still be caught: had
    // the vendor and the corpse gone together, the next press would report "house" where "corpse"
    // is expected.
    if (view_before && !view.active)
      what = "charview";
    else if (before.demolish_confirm_open != f.demolish_confirm_open)
      what = "demolish";
    else if (before.pw_change_open != f.pw_change_open)
      what = "pw";
    else if (before.vendor != f.vendor)
      what = "vendor";
    else if (before.corpse != f.corpse)
      what = "corpse";
    else if (before.house_chest != f.house_chest)
      what = "house";
    else if (before.trade_chest_open != f.trade_chest_open)
      what = "chest";
    else if (before.inventory_open != f.inventory_open)
      what = "inventory";
    else if (before.player_open != f.player_open)
      what = "player";
    else if (before.admin_open != f.admin_open)
      what = "admin";
    else if (before.tune_open != f.tune_open)
      what = "tune";
    else if (msg)
      what = "target";
    else if (f.pause_open != before.pause_open)
      what = f.pause_open ? "pause on" : "pause off";
    EXPECT_EQ(what, step);
    if (what == "target") {
      // Clearing the target has to happen on both sides: the local target is emptied and the
      // message carries the same empty target, without an attack.
      EXPECT_EQ(target.target_type, quorvel::TargetType::None);
      EXPECT_EQ(target.target_id, "");
      ASSERT_TRUE(std::holds_alternative<quorvel::client_messages::SetTarget>(msg->value));
      const auto& set = std::get<quorvel::client_messages::SetTarget>(msg->value);
      EXPECT_EQ(set.target_type, quorvel::TargetType::None);
      EXPECT_FALSE(set.attack);
    }
  }
}

TEST(HudInput, KeysActOnlyWhileTheKeyboardIsFreeButRoundButtonsAlways) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  // A tap is a press in one frame and a release in the next, so each one acts as a separate key
  // press.
  h.tap(engine::KeyCode::KeyI);
  EXPECT_TRUE(h.res<HudFlags>().inventory_open);
  h.tap(engine::KeyCode::KeyE);
  EXPECT_TRUE(h.res<HudFlags>().player_open);
  h.tap(engine::KeyCode::KeyQ);
  EXPECT_TRUE(h.res<CharView>().active);
  h.tap(engine::KeyCode::Escape);  // the character view goes first
  EXPECT_FALSE(h.res<CharView>().active);
  h.tap(engine::KeyCode::Escape);
  // The inventory comes before the player window in the Escape order, so one press leaves the
  // player window open.
  EXPECT_FALSE(h.res<HudFlags>().inventory_open);
  EXPECT_TRUE(h.res<HudFlags>().player_open);

  // While a deed is being placed, Escape does not close windows, so the player window has to
  // survive the tap.
  h.res<PlacingDeed>().active = true;
  h.tap(engine::KeyCode::Escape);
  EXPECT_TRUE(h.res<HudFlags>().player_open);
  h.res<PlacingDeed>().active = false;

  h.res<HudFlags>().pw_change_open = true;  // the overlay's field owns the keyboard
  // Any focused entity with a TextField is enough to capture the keyboard, so the overlay itself
  // need not be built.
  const engine::Entity field = h.world().spawn(TextField{});
  h.res<TextFocus>().entity = field;
  // Gives the capture one frame to follow the new focus before the first key arrives.
  h.frame();
  for (auto k : {engine::KeyCode::KeyI, engine::KeyCode::KeyE, engine::KeyCode::KeyQ,
                 engine::KeyCode::Escape})
    h.tap(k);
  EXPECT_TRUE(h.res<HudFlags>().pw_change_open);
  EXPECT_FALSE(h.res<HudFlags>().inventory_open);
  EXPECT_FALSE(h.res<CharView>().active);

  // Presses both round buttons while the field still has the focus. They toggle, so the closed
  // inventory opens and the open player window closes.
  for (auto [e, b] : h.world().query<engine::Entity, const CircleButton&>())
    h.set_interaction(e, Interaction::Pressed);
  h.frame();
  EXPECT_TRUE(h.res<HudFlags>().inventory_open);
  EXPECT_FALSE(h.res<HudFlags>().player_open);
}

TEST(HudInput, HoverSaysWhetherAClickSwallowingNodeIsUnderThePointer) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  h.frame();
  EXPECT_FALSE(h.res<UiHovered>().hovered);
  // Hover is taken from the interaction state alone, so setting it by hand is enough, without a
  // real pointer or layout.
  h.set_interaction(h.first_with<TargetPlate>(), Interaction::Hovered);
  h.frame();
  EXPECT_TRUE(h.res<UiHovered>().hovered);
  // The plate is released first, so the frame-rate text is the only hovered node in the last
  // check.
  h.set_interaction(h.first_with<TargetPlate>(), Interaction::None);
  const engine::Entity fps = h.first_with<FpsText>();
  h.world().insert(fps, Interaction::Hovered);  // not a click-swallowing node
  h.frame();
  EXPECT_FALSE(h.res<UiHovered>().hovered);
}

// An open chat captures the keyboard even without a focus, and so does any focused text field. The
// chat bar is the exception: a focus left on it counts only while the chat is open, or the game
// keys would stay dead after closing it.
TEST(HudInput, KeyboardCaptureFollowsFocusAndChat) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  const engine::Entity chat = h.first_with<ChatBar>();
  const engine::Entity field = h.world().spawn(TextField{});
  // An entity without a TextField, to show that a focus alone does not capture the keyboard.
  const engine::Entity plain = h.world().spawn(engine::Node{});
  struct Case {
    const char* what;
    std::optional<engine::Entity> focus;
    bool chat_open;
    bool captured;
  };
  const std::vector<Case> cases = {
      {"nothing", std::nullopt, false, false},
      {"chat open, no focus", std::nullopt, true, true},
      {"another text field", field, false, true},
      {"the chat bar, chat closed", chat, false, false},
      {"the chat bar, chat open", chat, true, true},
      {"a node that is no field", plain, false, false},
  };
  for (const Case& c : cases) {
    // All cases share one app, so both inputs are set again each time and nothing carries over
    // from the case before.
    h.res<TextFocus>().entity = c.focus;
    h.res<HudFlags>().chat_open = c.chat_open;
    h.frame();
    EXPECT_EQ(h.res<KeyboardCaptured>().captured, c.captured) << c.what;
  }
}

}  // namespace
}  // namespace client
