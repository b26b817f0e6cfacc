#pragma once

// What a new stand-in character wears: a little gear of its class, so the client has held items,
// rigid armour and leather parts to draw from the first snapshot on.

#include <string_view>

#include "quorvel/records.hpp"

namespace quorvel::standin {

// Slot key to item name; empty for a class the stand-in does not know.
EquipmentMap starting_gear(std::string_view class_name);

}  // namespace quorvel::standin
