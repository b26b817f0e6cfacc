/*
 * Builds the sample values that tests feed through the codec. The small builders nest: look and
 * inventory go into character and world, and these into the two message lists. The values are
 * picked apart from the defaults and from each other where possible, so a skipped or swapped field
 * changes the result. The lists follow the order of the message variants, which the round-trip
 * test checks.
 */
#pragma once

// One filled-in value of every request and reply, for round trips and damaged-payload tests.

#include <vector>

#include "quorvel/messages.hpp"

namespace samples {

using namespace quorvel;

// The six factors all differ, so a swap between the two colours or within one is noticed. The last
// text is empty to cover a zero length among filled ones.
inline CharLook look() {
  return {"f", "hair_02", "brows_01", "", {1.2f, 0.9f, 0.8f}, {0.1f, 0.2f, 0.3f}};
}

// Empty slots stand between and after filled ones, so slot positions must survive the trip. The
// count 250 is signed and doubles to 500, which no longer fits one byte and goes out as FB F4 01.
inline Inventory inventory() {
  return {{ItemStack{"Bread", 5, 20, "Food"}, std::nullopt,
           ItemStack{"GoldCoin", 250, 100, "Currency"}, std::nullopt},
          42};
}

// key is stored in the record as well as being used by world() as the map key. buff chooses
// between a present and an absent food_buff_end.
inline CharacterSnapshot character(const std::string& key, bool buff) {
  CharacterSnapshot c;
  c.key = key;
  c.account = "acc";
  // The accented letter is two bytes in UTF-8, so the text's length is 7 bytes for 6 characters.
  c.name = "Hero \xC3\xA9";
  c.class_name = "Warrior";
  // 300 is above 250 and needs the two-byte form, FB 2C 01.
  c.level = 300;
  // A negative number folds to an odd one: -12345 becomes 24689, or 6071 hex, sent as FB 71 60.
  c.xp = -12345;
  c.position = {160.5f, 288.25f};
  c.direction = {0.6f, -0.8f};
  c.facing = 3.1f;
  c.health = 70;
  c.max_health = 100;
  // Without buff the field is left as constructed, which gives world() one character of either
  // sort.
  if (buff) c.food_buff_end = 1700000123.5;
  c.seated = true;
  c.near_campfire = true;
  c.equipment = {{"MainHand", "Iron_Sword"}, {"Head", "Leather_Cap"}};
  c.look = look();
  c.running = true;
  return c;
}

// Fills the maps, the lists and the optional chest, so each part of the snapshot carries data. The
// map keys repeat the id or key held in the record, although decoding does not compare them.
inline WorldSnapshot world() {
  WorldSnapshot s;
  s.characters["acc:hero"] = character("acc:hero", true);
  s.characters["b:c"] = character("b:c", false);
  // As key and as id, 70000 is too big for two bytes and takes the four-byte form, FC 70 11 01 00.
  s.mobs[70000] = {70000, "Orc Brute", MobKind::Orc, {1, 2}, 0.5f, 30, 40, -1};
  s.mobs[1] = {1, "Lich", MobKind::Lich, {3, 4}, 0.0f, 300, 300, 20};
  s.npcs["vendor_1"] = {"vendor_1", "Trader", 10, {5, 6}, 1.5f, true};
  s.chat_log = {{"acc", "hello", 1700000000}, {"[SERVER]", "welcome", 0}};
  s.depleted_nodes = {{12, 7, 30.0f}, {-1, 3, 0.5f}};
  s.houses = {{100, 200, HouseKind::Tavern, HouseFacing::East, "acc", "Hero"}};
  // 5000000000 does not fit in 32 bits, so a value cut to that width on the way would come back
  // different.
  s.chest = ChestSnapshot{{9, 9}, inventory(), 5000000000ll};
  s.corpses[5] = {5, MobKind::Goblin, "Goblin", {7, 8}, "Hero", {{"Log_01", 3, 100, "Material"}},
                  77};
  s.full = true;
  s.houses_rev = 3;
  s.chest_rev = 70000;
  s.move_run_speed = 6.5f;
  s.move_walk_speed = 3.25f;
  return s;
}

// Every request, in tag order.
inline std::vector<ClientMessage> client_messages() {
  using M = ClientMessage;
  // A new request belongs at the position of its tag, since the round-trip test compares the list
  // index with the variant index. The -2 in InventoryMove and the -5000000000 in CheatAddCoins
  // exercise signed fields, the latter in eight bytes, and the Chat text ends in a three-byte
  // UTF-8 character.
  return {
      M::Login{"acc", "secret"},
      M::CreateAccount{"acc", "pw"},
      M::ChangePassword{"old", "new"},
      M::AdminListAccounts{},
      M::AdminCreateAccount{"other", "pw2"},
      M::AdminSetAdmin{"other", true},
      M::ListCharacters{},
      M::CreateCharacter{"Hero", "Warrior", look()},
      M::SelectCharacter{"Hero"},
      M::LeaveWorld{},
      M::DeleteCharacter{"Old"},
      M::Move{{0.6f, -0.8f}},
      M::Chat{"hello \xE2\x82\xAC"},
      M::SetTarget{TargetType::Node, "12,7", false},
      M::AttackTarget{},
      M::BuyItem{"vendor_1", "Bread", 3},
      M::SellItem{"vendor_1", 17},
      M::VendorBuyback{"vendor_1", 0},
      M::InventoryMove{3, 40, -2},
      M::UseItem{5},
      M::CheatAddCoins{-5000000000ll},
      M::EquipItem{2, "Head"},
      M::UnequipItem{"MainHand"},
      M::MoveEquipment{"Finger1", "Finger2"},
      M::PlaceHouse{10, -3, HouseKind::Chapel, HouseFacing::East},
      M::DemolishHouse{10, -3},
      M::ChestDeposit{1, 1},
      M::ChestWithdraw{2, 0},
      M::ChestDepositCoins{100000},
      M::ChestWithdrawCoins{250},
      M::OpenVendor{"vendor_1"},
      M::LootCorpse{70000},
      M::LootCorpseItem{5, 1},
      M::OpenHouseChest{100, 200},
      M::HouseChestDeposit{100, 200, 3, 1},
      M::HouseChestWithdraw{100, 200, 4, 0},
      M::HouseChestDepositCoins{100, 200, 999},
      M::HouseChestWithdrawCoins{100, 200, 1},
      M::SetRunning{true},
      M::CheatSetMoveSpeed{7.5f, 2.5f},
      M::Logout{},
  };
}

// Every reply, in tag order.
inline std::vector<ServerMessage> server_messages() {
  using M = ServerMessage;
  // Shared by LoginOk, CreateAccountOk and CharacterList, which carry the same kind of summary.
  const CharacterSummary hero{"Hero", "Warrior", 3, {{"Chest", "Plate_Armor"}}, look()};
  // The position rule is the same as for requests. LoginOk's 4294967295 is the largest 32-bit
  // value, and the second AdminAccounts number, 5000000000, goes beyond it. The stock entries
  // include one without extra costs and one with, so both an empty and a filled inner list are
  // covered.
  return {
      M::ConnectOk{"0.19.0", true},
      M::ConnectFail{"full"},
      M::LoginOk{{hero}, true, 4294967295u},
      M::LoginFail{"wrong password"},
      M::CreateAccountOk{{hero, hero}, false, 3},
      M::CreateAccountFail{"taken"},
      M::AdminStatus{true},
      M::PasswordChangeOk{},
      M::PasswordChangeFail{"too short"},
      M::AdminAccounts{{{"acc", true, 2}, {"b", false, 5000000000ull}}},
      M::AdminActionFail{"no"},
      M::CharacterList{{hero}, 5, {"Warrior", "Mage"}},
      M::CreateCharacterOk{},
      M::CreateCharacterFail{"name taken"},
      M::SelectCharacterOk{},
      M::SelectCharacterFail{"gone"},
      M::DeleteCharacterOk{},
      M::DeleteCharacterFail{"no such"},
      M::WorldState{world()},
      M::Chat{"acc", "hi there", 1700000000, true},
      M::Attack{TargetType::Player,
                "acc:hero",
                TargetType::Mob,
                "70000",
                12,
                "Iron_Sword",
                {1, 2},
                {3, 4}},
      M::Heal{TargetType::Player, "acc:hero", 8, {1, 2}},
      M::Xp{150, {3, 4}},
      M::PlayerData{inventory(),
                    {{"MainHand", "Iron_Sword"}},
                    {10, 5, 3, 12, {{1, 6}, {1, 4}}, 50, 2.5f},
                    123456},
      M::BuyItemFail{"not enough coins"},
      M::GatherStart{12, 7, 3.0f},
      M::PlaceHouseFail{"blocked"},
      M::DemolishHouseFail{"not yours"},
      M::GatherEnd{"Log_01", 2},
      M::VendorStock{"vendor_1",
                     {{"Bread", 10, true, {}}, {"Axe", 500, false, {{"Log_01", 5}}}},
                     {{"Stone_01", 3, 4}}},
      M::CorpseLoot{5, {{"Log_01", 3, 100, "Material"}}, 77},
      M::CorpseLootFail{"too far"},
      M::HouseChest{100, 200, inventory(), -1},
      M::HouseChestFail{"locked"},
  };
}

}  // namespace samples
