#include "gear.hpp"

namespace quorvel::standin {

// Each class gets pieces its rules let it wear: held items, rigid armour (mounted on bones) and
// leather (skinned parts), so every way the client dresses a character is seen. A Warrior's main
// hand stays free for the sword in its starting bag.
EquipmentMap starting_gear(std::string_view class_name) {
  if (class_name == "Warrior")
    return {{"OffHand", "Shield_04"}, {"Chest", "Chain_Chest_04"}, {"Feet", "Leather_Feet_04"}};
  if (class_name == "Rogue")
    return {{"MainHand", "Dagger_04"},
            {"OffHand", "Dagger_04"},
            {"Chest", "Leather_Chest_04"},
            {"Legs", "Studded_Legs_04"}};
  if (class_name == "Priest") return {{"MainHand", "Staff_04"}, {"Chest", "Cloth_Chest_04"}};
  return {};
}

}  // namespace quorvel::standin
