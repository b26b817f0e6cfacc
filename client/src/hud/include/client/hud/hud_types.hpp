#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/display_state.hpp"
#include "client/core/state.hpp"
#include "quorvel/records.hpp"

namespace client {

enum class VendorTab : std::uint8_t { Buy = 0, Sell = 1 };

// The small state of the vendor window.
struct VendorUi {
  static constexpr std::uint8_t NONE_BUILT = 2;
  VendorTab tab = VendorTab::Buy;
  std::uint8_t built_tab = NONE_BUILT;
  std::optional<std::string> built_vendor;
  std::uint64_t built_shop_rev = 0;
  std::uint64_t built_corpse_rev = 0;
  std::uint64_t built_house_chest_rev = 0;
};

// The chat view follows the newest line.
struct ChatPinned {
  bool pinned = true;
};

}  // namespace client
