#pragma once
// The developers' model browser of the info screen: the scan of the models folder, the browser's
// state, the stage that renders the chosen model into an image, and the view, button and label
// systems of the Models tab.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "client/world/grip.hpp"
#include "client/world/grip_edit.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/stacking.hpp"
#include "engine/window/window.hpp"

namespace client {

struct InfoState;

// One model file found under the models folder.
struct ModelEntry {
  std::string path;  // relative to the models folder, "/" between folder names
  std::uint64_t size = 0;
  bool operator==(const ModelEntry&) const = default;
};

inline constexpr float VIEW_DISTANCE_DEFAULT = 3.6f;

struct ModelBrowser {
  std::vector<ModelEntry> models;
  std::optional<glm::vec2> drag_last;  // cursor of the previous frame during a left-button orbit
  std::optional<glm::vec2> pan_last;   // the same during a right-button pan
  Grip grip;
  float yaw = 0.0f;  // orbit angle about +Y, radians, not wrapped
  float distance = VIEW_DISTANCE_DEFAULT;
  glm::vec2 pan{0.0f};  // x along world x, y upward
  bool spin = true;
  bool dir_missing = false;
};

struct InfoStage {
  std::optional<engine::Handle<engine::Image>> image;
  std::optional<engine::Entity> model;
};

// Marker of the stage's light, camera and model.
struct InfoStageEntity {};
struct ModelNudge {
  std::uint8_t index = 0;  // value index: 0..2 move, 3..5 rotation, 6 scale
  float step = 0.0f;
};
struct ModelValueLabel {
  std::uint8_t index = 0;
};
inline constexpr std::uint8_t COPY_GRIP = 0;
inline constexpr std::uint8_t COPY_TS = 1;
struct ModelCopy {
  std::uint8_t kind = COPY_GRIP;
};
struct InfoRotateButton {
  float step = 0.0f;
};
struct ModelReadout {};
struct ModelReset {};
struct ModelViewReset {};
struct ModelSpinToggle {};
struct ModelSpinLabel {};
struct ModelRescan {};
struct ModelFilterRow {};
struct ModelFilter {};
struct ModelListScroll {};
struct ModelViewImage {};

// ---- the folder scan ----

// Where the models folder is looked for, in order: the program's folder joined with
// "assets/models" and with "../../client/assets/models", then "client/assets/models" and
// "assets/models" under the working folder. Without a program folder the first two are taken
// relative to the working folder.
std::vector<std::filesystem::path> models_dir_candidates(
    const std::optional<std::filesystem::path>& program_dir, const std::filesystem::path& cwd);
// The first candidate that is an existing folder.
std::optional<std::filesystem::path> find_models_dir(
    std::span<const std::filesystem::path> candidates);

// Every ".glb" file (any letter case) below `dir`, sorted by path byte by byte. Folders and entries
// that cannot be read are left out; symbolic links are never followed: a link named like a model
// is listed with its own size, a link to a folder is not entered.
std::vector<ModelEntry> scan_models(const std::filesystem::path& dir);

// Rebuilds the list from the given folder, or marks the folder missing.
void rescan_models_in(ModelBrowser& browser, const std::optional<std::filesystem::path>& dir);
// Rebuilds the list from the folder that the program's asset search would use.
void rescan_models(ModelBrowser& browser);

// Whether an entry's path matches a lower-cased filter (empty matches everything).
bool model_matches(std::string_view path, std::string_view lowered_filter);
// A path under "suggested/" is shown with a star and its own colour.
bool is_suggested(std::string_view path);

// ---- the view ----

inline constexpr glm::vec3 STAGE_CENTRE{600.0f, 0.0f, 600.0f};
inline constexpr float ORBIT_TARGET_HEIGHT = 0.9f;
inline constexpr float PAN_X_MIN = -8.0f, PAN_X_MAX = 8.0f;
inline constexpr float PAN_UP_MIN = -4.0f, PAN_UP_MAX = 8.0f;
inline constexpr float DISTANCE_MIN = 0.6f, DISTANCE_MAX = 30.0f;
inline constexpr float LIST_SCROLL_PER_NOTCH = 36.0f;

// The orbit camera's placement from yaw, distance and pan.
engine::Transform orbit_transform(float yaw, float distance, glm::vec2 pan);
// The shown model's transform: the grip's, moved onto the stage centre.
engine::Transform stage_model_transform(const Grip& grip);

// The orbit view's part of the browser, edited on its own so that the browser is marked changed
// only when the view really moved.
struct OrbitView {
  float yaw = 0.0f;
  float distance = VIEW_DISTANCE_DEFAULT;
  glm::vec2 pan{0.0f};
  std::optional<glm::vec2> drag_last;
  std::optional<glm::vec2> pan_last;
  bool operator==(const OrbitView&) const = default;
};
OrbitView orbit_view_of(const ModelBrowser& browser);
void set_orbit_view(ModelBrowser& browser, const OrbitView& view);

// What the pointer did this frame, for the view step.
struct ViewPointer {
  std::optional<glm::vec2> cursor;  // logical pixels of the main window
  bool left_held = false;
  bool right_held = false;
  bool view_pressed = false;
  bool over_view = false;
};
// One frame of orbit (left drag started on the view) and pan (right drag started over it).
void view_drag_step(OrbitView& view, const ViewPointer& pointer);
float zoomed_distance(float distance, float wheel);
float scrolled_offset(float offset, float wheel, float content_height, float visible_height);

// ---- texts ----

std::string_view spin_label(bool spin);
std::string model_size_text(const ModelEntry& entry);  // "models/a.glb — 1.5 KB"
// The clipboard snippets for the grip tables, with a comment naming "models/" + name.
std::string grip_snippet(const Grip& grip, std::string_view model_name);
std::string ts_snippet(const Grip& grip, std::string_view model_name);
std::string copy_text(std::uint8_t kind, const Grip& grip, std::string_view model_name);

// The selected model's path, or "?".
std::string selected_model_name(const ModelBrowser& browser, const InfoState& state);

// ---- button bundles ----

// Each spawns one button with its text child under `parent` and returns it.
engine::Entity model_nudge_button(engine::ChildBuilder& parent, std::uint8_t index, float step,
                                  std::string_view label);
engine::Entity model_copy_button(engine::ChildBuilder& parent, std::uint8_t kind,
                                 std::string_view label);
engine::Entity rotate_button(engine::ChildBuilder& parent, float step, std::string_view label);

// ---- systems ----

using ViewImageQuery =
    engine::Query<const engine::Interaction&, const engine::RelativeCursorPosition&,
                  engine::With<ModelViewImage>>;
using ListScrollQuery =
    engine::Query<engine::ScrollPosition&, const engine::ComputedNode&,
                  const engine::RelativeCursorPosition&, engine::With<ModelListScroll>>;

void info_model_view(engine::Res<InfoState> state, engine::ResMut<ModelBrowser> browser,
                     ViewImageQuery views, ListScrollQuery lists,
                     std::optional<engine::Res<engine::CursorPosition>> cursor,
                     engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
                     engine::MessageReader<engine::MouseWheel> wheel);

template <class C>
using PressedQuery =
    engine::Query<const engine::Interaction&, const C&, engine::Changed<engine::Interaction>>;
template <class M>
using PressedMarkerQuery = engine::Query<const engine::Interaction&, engine::With<M>,
                                         engine::Changed<engine::Interaction>>;

struct ModelButtons {
  using SystemParams =
      engine::ParamList<PressedQuery<ModelNudge>, PressedMarkerQuery<ModelReset>,
                        PressedMarkerQuery<ModelViewReset>, PressedMarkerQuery<ModelSpinToggle>,
                        PressedQuery<ModelCopy>, PressedMarkerQuery<ModelRescan>>;
  PressedQuery<ModelNudge> nudges;
  PressedMarkerQuery<ModelReset> resets;
  PressedMarkerQuery<ModelViewReset> view_resets;
  PressedMarkerQuery<ModelSpinToggle> spin_toggles;
  PressedQuery<ModelCopy> copies;
  PressedMarkerQuery<ModelRescan> rescans;
};

void info_model_buttons(ModelButtons buttons, engine::ResMut<ModelBrowser> browser,
                        engine::ResMut<InfoState> state,
                        std::optional<engine::Res<engine::PrimaryWindow>> window);

void info_model_labels(engine::Res<ModelBrowser> browser,
                       engine::Query<engine::Text&, const ModelValueLabel&> values,
                       engine::Query<engine::Text&, engine::With<ModelReadout>> readouts,
                       engine::Query<engine::Text&, engine::With<ModelSpinLabel>> spin_labels);

}  // namespace client
