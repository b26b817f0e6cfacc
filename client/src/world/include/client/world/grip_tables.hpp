#pragma once
// The mount table of rigid armour, the rig bone aliases and the grip tables of held and worn
// models, with the lookups that choose one model's grip. The tables are live-editable resources.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/grip.hpp"
#include "quorvel/equipment.hpp"

namespace client {

// Which meshes of a mounted model belong to the mount.
enum class MountSide : std::uint8_t { Whole, Left, Right, Unmarked };

std::string_view to_string(MountSide side) noexcept;

struct Mount {
  std::string_view bone;
  std::vector<std::string_view> keywords;
  Grip grip;
  quorvel::EquipSlot slot;
  MountSide side;
};

// Row numbers are recorded by mounted pieces, so the order is fixed.
extern const std::array<Mount, 16> MOUNTS;

// The program's own bone names.
inline constexpr std::array<std::string_view, 15> CANONICAL_BONES{
    "hips",   "neck",        "spine_pivot", "arm_l",  "arm_r",  "fore_l", "fore_r", "hand_l",
    "hand_r", "leg_l_pivot", "leg_r_pivot", "shin_l", "shin_r", "foot_l", "foot_r"};

// The canonical name when `name` is one, else none.
std::optional<std::string_view> canonical_bone(std::string_view name) noexcept;

// The own bone name of an outside rig's bone name (exact match), or none.
std::optional<std::string_view> bone_alias(std::string_view name) noexcept;

// Grips keyed "model@bone", "HandKind@bone" or a bare model name.
using GripMap = std::map<std::string, Grip, std::less<>>;

struct HeldGrips {
  GripMap grips = defaults();
  static GripMap defaults();
};

struct WornGrips {
  GripMap grips;
};

struct WeaponGrip {
  Grip grip{{0.18f, -0.01f, 0.477f}, {1.56f, -0.018f, -0.401f}, 1.25f};
};
struct ShieldGrip {
  Grip grip{{0.0f, -0.1f, -0.02f}, {0.0f, -0.785f, 1.571f}, 0.9f};
};
struct DaggerGrip {
  Grip grip{{0.059f, -0.01f, 0.013f}, {1.56f, 0.018f, 1.001f}, 0.9f};
};

// The grip of the slot's first mount row, or none for a slot without mounts.
std::optional<Grip> mount_default_grip(quorvel::EquipSlot slot) noexcept;

// `bone` is the hand's own name; `alt` the actual name of the carrying node when known.
Grip held_grip_on(const GripMap& grips, std::string_view model, std::string_view bone,
                  std::optional<std::string_view> alt, const Grip& fallback);
Grip held_grip(const GripMap& grips, std::string_view model, std::string_view bone,
               const Grip& fallback);

Grip worn_grip_on(const GripMap& grips, std::string_view model, const Mount& mount,
                  std::optional<std::string_view> alt);

}  // namespace client
