#pragma once
// The model viewer: a program of its own that shows models of the asset folder in a small studio,
// plays and steps their clips, dresses them with equipment, lists their clips or takes strips of
// screenshots unattended. No server, no game scene.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/anim/graph.hpp"
#include "engine/asset/handle.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/gltf/gltf.hpp"
#include "quorvel/records.hpp"

namespace client::viewer {

inline constexpr const char* DEFAULT_TITLE = "QuorvelGame model viewer";
inline constexpr std::uint32_t WINDOW_WIDTH = 1400;
inline constexpr std::uint32_t WINDOW_HEIGHT = 900;
inline constexpr float DEFAULT_YAW_DEG = 0.6f;
inline constexpr float DEFAULT_PITCH_DEG = 25.0f;
inline constexpr float DEFAULT_DIST = 4.0f;
inline constexpr glm::vec3 DEFAULT_FOCUS{0.0f, 0.8f, 0.0f};
inline constexpr std::uint32_t WIRE_TRIES = 240;

// One model to show.
struct Subject {
  std::string path;               // below the asset folder, as model_path forms it
  std::vector<std::string> wear;  // skinned part stems, given as its WearSet
  std::optional<std::string> label;
  quorvel::EquipmentMap equip;  // slot key to item name, given as its PreviewEquipment
  glm::vec3 pos{0.0f};
  float scale = 1.0f;
  bool operator==(const Subject&) const = default;
};

// A strip of screenshots: per yaw, poses of the subjects' current clips.
struct StripCfg {
  std::vector<float> yaws;    // degrees; empty: the camera's yaw, once
  std::filesystem::path dir;  // created with its parents when missing
  std::optional<float> time;  // one pose per yaw at this clip time; `frames` is then ignored
  std::uint32_t frames = 0;   // poses per yaw spread over the longest clip
  bool operator==(const StripCfg&) const = default;
};

struct ViewerCfg {
  std::string title = DEFAULT_TITLE;
  std::vector<Subject> subjects;
  std::optional<std::string> clip;  // the clip every subject starts with; none: the first
  std::optional<StripCfg> strip;
  std::optional<std::string> anim;  // an extra glTF file whose named clips every subject gets
  std::optional<float> yaw;         // degrees
  std::optional<float> pitch;       // degrees
  std::optional<float> dist;
  std::optional<glm::vec3> focus;
  float quit_after = 0.0f;  // seconds; 0 or less: never
  bool paused = false;      // every first clip is paused at once
  bool list = false;        // print each subject's clip names and exit
  bool labels = false;      // show each subject's label as floating text
  bool operator==(const ViewerCfg&) const = default;
};

// ---- finding models ----

// The asset folder, searched as the game searches it.
std::filesystem::path asset_dir();

// Every ".glb" file (the extension exactly so) below root/models, as "models/..." paths with "/"
// between folder names, byte-sorted, keeping only names that contain `filter` when both are lower
// cased. Links to folders are never entered and links that lead out of `root` are left out, so the
// walk neither loops nor lists what the asset server would refuse.
std::vector<std::string> list_models(const std::filesystem::path& root,
                                     const std::optional<std::string>& filter = std::nullopt);

// "skeleton", "skeleton.glb" and "models/skeleton.glb" all give "models/skeleton.glb".
std::string model_path(std::string_view name);

// Entries "Slot=Item" or a bare item name (its own slot, else MainHand) into slot key to item.
// A key that names no slot is reported on standard error and becomes MainHand.
quorvel::EquipmentMap parse_equip(const std::vector<std::string>& entries);

// ---- the run-time state ----

struct ViewerRt {
  ViewerCfg cfg;
  std::uint64_t wired = 0;  // subjects whose clip wiring finished or gave up
  float elapsed = 0.0f;
  bool framed = false;
  bool listed = false;  // list mode printed, or a strip began shooting
  bool settled() const { return wired >= cfg.subjects.size(); }
};

struct Orbit {
  glm::vec3 focus = DEFAULT_FOCUS;
  float yaw = 0.0f;    // radians
  float pitch = 0.0f;  // radians
  float dist = DEFAULT_DIST;
  bool pinned = false;  // the view was chosen: automatic framing leaves focus and distance alone
  static Orbit from(const ViewerCfg& cfg);
};

// Markers.
struct SubjectTag {};
struct ViewerCam {};
struct ViewerLabel {};
struct ViewerStatusText {};

// A subject still waiting for its scene and clips.
struct SubjectWire {
  engine::Handle<engine::Gltf> gltf;
  std::optional<engine::Handle<engine::Gltf>> anim;
  std::uint32_t tries = WIRE_TRIES;
};

struct SubjectClip {
  std::string name;
  engine::Handle<engine::AnimationClip> clip;
  engine::AnimationNodeIndex node = 0;
};

// A wired subject with at least one clip.
struct SubjectAnim {
  std::vector<SubjectClip> clips;
  engine::Entity player;
  std::size_t cur = 0;
};

// ---- strips ----

struct ShotSpec {
  std::filesystem::path path;
  std::optional<float> yaw;  // degrees; none: the camera's yaw stays
  float time = 0.0f;
  bool operator==(const ShotSpec&) const = default;
};

struct StripState {
  std::vector<ShotSpec> shots;
  std::optional<StripCfg> cfg;
  std::size_t next = 0;
  std::uint32_t settle = 0;
  std::uint32_t phase = 0;
  std::uint32_t waited = 0;
  bool planned = false;
  bool pending = false;
};

// Builds and runs the viewer; returns when its window is closed. The timed exit, list mode and the
// end of a strip end the process instead.
void run(ViewerCfg cfg);

}  // namespace client::viewer
