/*
 * Checks the gear a new character starts with, first as a plain table and then through a running
 * Game. The first test holds each class's gear against the equipment rules and the item catalogue.
 * The second creates and enters with a Warrior, then compares the gear in the resulting messages
 * with what starting_gear returns.
 */
#include "gear.hpp"

#include <gtest/gtest.h>

#include <string>

#include "game.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/items.hpp"

namespace quorvel::standin {
namespace {

TEST(StandinGear, EveryClassWearsOnlyWhatItsRulesAllow) {
  for (const char* cls : {"Warrior", "Rogue", "Priest"}) {
    const EquipmentMap gear = starting_gear(cls);
    EXPECT_FALSE(gear.empty()) << cls;
    for (const auto& [key, item] : gear) {
      const auto slot = slot_from_key(key);
      // Fatal, because the slot is dereferenced below.
      ASSERT_TRUE(slot) << cls << ": slot " << key;
      EXPECT_NE(item_by_name(item), nullptr) << cls << ": " << item << " is not in the catalogue";
      EXPECT_TRUE(can_equip_in_slot(item, cls, *slot)) << cls << " may not wear " << item;
    }
    // Either half alone is fine: a two-handed weapon, or an off-hand item beside a one-handed one.
    EXPECT_FALSE(offhand_blocked(gear) && gear.contains("OffHand"))
        << cls << ": an off-hand item beside a two-handed weapon";
  }
  // A class name without gear gives an empty map instead of an error.
  EXPECT_TRUE(starting_gear("Bard").empty());
}

// The new character shows its gear in the character list, its player data and the snapshot.
TEST(StandinGear, ANewCharacterCarriesItsGearEverywhere) {
  Game g;
  g.connect(1);
  g.handle(1, ClientMessage::CreateAccount{"Alice", "pw"});
  g.handle(1, ClientMessage::CreateCharacter{"Hero", "Warrior",
                                             CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
  g.handle(1, ClientMessage::ListCharacters{});
  g.handle(1, ClientMessage::SelectCharacter{"Hero"});
  const EquipmentMap want = starting_gear("Warrior");
  // The checks sit inside branches that run only when their message arrives. These flags make the
  // test fail if one of the three never comes.
  bool listed = false, data = false, seen = false;
  for (const Outgoing& o : g.take_outgoing()) {
    if (const auto* l = std::get_if<ServerMessage::CharacterList>(&o.msg.value)) {
      ASSERT_EQ(l->characters.size(), 1u);
      EXPECT_EQ(l->characters[0].equipment, want);
      listed = true;
    } else if (const auto* p = std::get_if<ServerMessage::PlayerData>(&o.msg.value)) {
      EXPECT_EQ(p->equipment, want);
      EXPECT_EQ(p->stats.armor, total_armor(want));
      data = true;
    } else if (const auto* s = std::get_if<ServerMessage::WorldState>(&o.msg.value)) {
      // Characters are keyed by account and character name in lower case, joined by a colon:
      // "Alice" and "Hero" give "alice:hero".
      ASSERT_TRUE(s->data.characters.contains("alice:hero"));
      EXPECT_EQ(s->data.characters.at("alice:hero").equipment, want);
      seen = true;
    }
  }
  EXPECT_TRUE(listed && data && seen);
}

}  // namespace
}  // namespace quorvel::standin
