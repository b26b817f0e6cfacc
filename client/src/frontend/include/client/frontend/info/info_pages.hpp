#pragma once
// The game info screen's data: what a page shows (a pick), the lists of picks by tab, and the
// detail lines of monsters, classes and buildings, drawn from the shared rules.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvel/types.hpp"

namespace client {

// Tabs of the info screen.
inline constexpr std::uint8_t INFO_TAB_MOBS = 0;
inline constexpr std::uint8_t INFO_TAB_CLASSES = 1;
inline constexpr std::uint8_t INFO_TAB_BUILDINGS = 2;
inline constexpr std::uint8_t INFO_TAB_MODELS = 3;

struct InfoPick {
  struct Mob {
    quorvel::MobKind kind;
    bool operator==(const Mob&) const = default;
  };
  struct Class {
    std::string_view name;  // one of the static class texts; compared byte for byte
    bool operator==(const Class&) const = default;
  };
  struct House {
    quorvel::HouseKind kind;
    bool operator==(const House&) const = default;
  };
  struct Models {
    std::size_t index;  // into ModelBrowser::models
    bool operator==(const Models&) const = default;
  };

  std::variant<Mob, Class, House, Models> value;

  static InfoPick mob(quorvel::MobKind k) { return {Mob{k}}; }
  static InfoPick cls(std::string_view c) { return {Class{c}}; }
  static InfoPick house(quorvel::HouseKind k) { return {House{k}}; }
  static InfoPick models(std::size_t i) { return {Models{i}}; }

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  // "Skeleton", "Warrior", "Chapel", "model".
  std::string label() const;

  bool operator==(const InfoPick&) const = default;
};

// One text line of a page: a heading when the value is empty; the value alone when the label is.
struct DetailLine {
  std::string_view label;
  std::string value;
  bool operator==(const DetailLine&) const = default;
};

std::string_view mob_display_name(quorvel::MobKind kind);
std::string_view house_display_name(quorvel::HouseKind kind);

// The picks a tab lists, in order; the Models tab lists none here.
std::vector<InfoPick> picks_for_tab(std::uint8_t tab);

// The first pick of a tab (the default), none for the Models tab.
std::optional<InfoPick> default_pick(std::uint8_t tab);

// The page text of a monster, class or building pick; empty for a model pick.
std::vector<DetailLine> detail_lines(const InfoPick& pick);

// The footnote under a page, if the pick has one.
std::optional<std::string_view> info_footnote(const InfoPick& pick);

}  // namespace client
