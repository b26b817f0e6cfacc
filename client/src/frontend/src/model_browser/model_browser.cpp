/*
 * Lets the user look through the glTF model files on disk, view one from all sides and copy its
 * placement as text. A rescan finds the models folder and fills ModelBrowser with a sorted list,
 * into which the current pick is an index. The button system changes the grip, the view and the
 * list, the view system turns mouse input into orbit values, and the label system writes the grip
 * back as text. The arithmetic sits in small functions that take plain values, apart from the
 * systems that read the input.
 */
#include "client/frontend/model_browser/model_browser.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>

#include "client/core/clipboard.hpp"
#include "client/core/file_walk.hpp"
#include "client/core/paths.hpp"
#include "client/core/text.hpp"
#include "client/frontend/info/info.hpp"
#include "client/frontend/widgets/theme.hpp"
#include "client/frontend/widgets/widgets.hpp"
#include "engine/log/log.hpp"

namespace client {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view SUGGESTED_PREFIX = "suggested/";

constexpr float ORBIT_YAW_PER_PIXEL = 0.02f;
constexpr float DRAG_PER_PIXEL = 0.005f;
constexpr float ZOOM_PER_NOTCH = 0.3f;
constexpr float EYE_HEIGHT_PER_DISTANCE = 0.25f;

// Accepts any mix of upper and lower case, such as ".GLB". Only ASCII letters are folded, so the
// result does not depend on the locale.
bool has_glb_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  // After this check the text is a dot and three characters, which keeps ext[k + 1] in range
  // below.
  if (ext.size() != 4 || ext[0] != '.') return false;
  static constexpr std::string_view want = "glb";
  for (std::size_t k = 0; k < 3; ++k) {
    const char c = ext[k + 1];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != want[k]) return false;
  }
  return true;
}

engine::Node centred(float w, float h) {
  engine::Node n;
  n.width = engine::Val::px(w);
  n.height = engine::Val::px(h);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  return n;
}

}  // namespace

// The order is the priority, since find_models_dir takes the first folder that exists: places near
// the program come before those under the working directory. Without a program directory the
// working directory stands in, and the first and last entries are then the same.
std::vector<fs::path> models_dir_candidates(const std::optional<fs::path>& program_dir,
                                            const fs::path& cwd) {
  const fs::path exe = program_dir ? *program_dir : cwd;
  return {exe / "assets/models", exe / "../../client/assets/models", cwd / "client/assets/models",
          cwd / "assets/models"};
}

std::optional<fs::path> find_models_dir(std::span<const fs::path> candidates) {
  for (const fs::path& c : candidates) {
    // With an error code a folder that cannot be examined is passed over; the overload without one
    // would throw.
    std::error_code ec;
    if (fs::is_directory(c, ec) && !ec) return c;
  }
  return std::nullopt;
}

// Files whose size cannot be read are left out of the result rather than ending the scan.
std::vector<ModelEntry> scan_models(const fs::path& dir) {
  std::vector<ModelEntry> out;
  // A link is never entered (no loops, nothing outside the folder); one named like a model is
  // listed as the entry it is, with its own size, and the asset server decides whether it loads.
  walk_files(dir, [&](const fs::directory_entry& entry, const fs::file_status& st) {
    if (!has_glb_extension(entry.path())) return;
    std::uint64_t size = 0;
    if (fs::is_symlink(st)) {
      // file_size() would follow the link and report its target, so lstat is used to get the size
      // of the link itself.
      struct stat link {};
      if (::lstat(entry.path().c_str(), &link) != 0) return;
      size = static_cast<std::uint64_t>(link.st_size);
    } else {
      std::error_code zec;
      size = entry.file_size(zec);
      if (zec) return;
    }
    out.push_back({relative_path_text(entry.path(), dir), size});
  });
  // Picks refer to models by position, so the list needs an order that does not depend on how the
  // folder is walked. The comparison is by character value, which puts "Z.glb" before "a.glb".
  std::stable_sort(out.begin(), out.end(),
                   [](const ModelEntry& a, const ModelEntry& b) { return a.path < b.path; });
  return out;
}

// The old list is cleared first, so a missing folder cannot leave stale entries behind.
// dir_missing tells that case apart from a folder that exists but holds no models.
void rescan_models_in(ModelBrowser& browser, const std::optional<fs::path>& dir) {
  browser.models.clear();
  if (!dir) {
    browser.dir_missing = true;
    return;
  }
  browser.dir_missing = false;
  browser.models = scan_models(*dir);
}

void rescan_models(ModelBrowser& browser) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // If the working directory cannot be read, relative paths still give the search something to
  // try.
  if (ec) cwd = ".";
  const auto candidates = models_dir_candidates(program_dir(), cwd);
  rescan_models_in(browser, find_models_dir(candidates));
}

// The filter must already be in lower case, because only the path is lowered here: "barrel" finds
// "Props/Barrel.glb", while "Barrel" would not. An empty filter matches everything.
bool model_matches(std::string_view path, std::string_view lowered_filter) {
  if (lowered_filter.empty()) return true;
  return unicode_lower(path).find(lowered_filter) != std::string::npos;
}

bool is_suggested(std::string_view path) {
  return path.starts_with(SUGGESTED_PREFIX);
}

// At yaw 0 the eye is straight in front along z; with distance 4 it stands 4 units away and 4 *
// 0.25 = 1 unit above the target. The eye is computed from the target, so a pan shifts both and
// the viewing angle stays the same.
engine::Transform orbit_transform(float yaw, float distance, glm::vec2 pan) {
  const glm::vec3 target{STAGE_CENTRE.x + pan.x, ORBIT_TARGET_HEIGHT + pan.y, STAGE_CENTRE.z};
  // The eye's z stays on the stage's axis: the pan only moves the target along x and up.
  const glm::vec3 eye{target.x + distance * std::sin(yaw),
                      target.y + EYE_HEIGHT_PER_DISTANCE * distance,
                      STAGE_CENTRE.z + distance * std::cos(yaw)};
  return engine::Transform::from_translation(eye).looking_at(target, {0, 1, 0});
}

// Only x and z are moved to the stage; the height stays as the grip gives it.
engine::Transform stage_model_transform(const Grip& grip) {
  engine::Transform t = grip.transform();
  t.translation.x += STAGE_CENTRE.x;
  t.translation.z += STAGE_CENTRE.z;
  return t;
}

// Together with set_orbit_view this copies the view fields out and back, so a frame's input can be
// worked out on a copy and compared. A field added to OrbitView has to be added in both.
OrbitView orbit_view_of(const ModelBrowser& b) {
  return {b.yaw, b.distance, b.pan, b.drag_last, b.pan_last};
}

void set_orbit_view(ModelBrowser& b, const OrbitView& v) {
  b.yaw = v.yaw;
  b.distance = v.distance;
  b.pan = v.pan;
  b.drag_last = v.drag_last;
  b.pan_last = v.pan_last;
}

// Advances both drags by one frame. drag_last and pan_last hold the previous cursor position and
// also mark a drag as running. The first frame of a drag only stores the position, since there is
// nothing to measure from yet.
void view_drag_step(OrbitView& view, const ViewPointer& p) {
  // A left drag has to start with a press on the view, but then goes on while the button is held,
  // even outside it.
  if (p.left_held && (p.view_pressed || view.drag_last)) {
    if (p.cursor && view.drag_last) {
      const glm::vec2 d = *p.cursor - *view.drag_last;
      view.yaw += d.x * ORBIT_YAW_PER_PIXEL;
      // Moving 10 pixels right adds 10 * 0.02 = 0.2 to the yaw, and 10 pixels down lowers the pan
      // by 10 * 0.005 = 0.05, within its limits.
      view.pan.y = std::clamp(view.pan.y - d.y * DRAG_PER_PIXEL, PAN_UP_MIN, PAN_UP_MAX);
    }
    // If the cursor is unknown this clears the mark, so the drag ends and needs a new press on the
    // view.
    view.drag_last = p.cursor;
  } else {
    view.drag_last.reset();
  }

  // Starts as soon as the button is held over the view, wherever it was first pressed.
  if (p.right_held && (p.over_view || view.pan_last)) {
    if (p.cursor && view.pan_last) {
      const glm::vec2 d = (*p.cursor - *view.pan_last) * DRAG_PER_PIXEL;
      // The camera moves against the mouse sideways, so the model appears to follow the cursor: 10
      // pixels right take 0.05 off pan.x.
      view.pan.x = std::clamp(view.pan.x - d.x, PAN_X_MIN, PAN_X_MAX);
      view.pan.y = std::clamp(view.pan.y + d.y, PAN_UP_MIN, PAN_UP_MAX);
    }
    view.pan_last = p.cursor;
  } else {
    view.pan_last.reset();
  }
}

// A positive wheel value moves closer: one notch takes a distance of 4.0 to 3.7, unless a limit
// stops it.
float zoomed_distance(float distance, float wheel) {
  return std::clamp(distance - ZOOM_PER_NOTCH * wheel, DISTANCE_MIN, DISTANCE_MAX);
}

float scrolled_offset(float offset, float wheel, float content_height, float visible_height) {
  // With 500 of content and 200 visible the offset may reach 300. A list that fits entirely gives
  // 0, and without the max the upper bound could fall below the lower one, which std::clamp does
  // not allow.
  const float top = std::max(0.0f, content_height - visible_height);
  return std::clamp(offset - LIST_SCROLL_PER_NOTCH * wheel, 0.0f, top);
}

std::string_view spin_label(bool spin) {
  return spin ? "Pause spin" : "Resume spin";
}

// One KB is 1024 bytes here, so a file of 1536 bytes reads "1.5 KB".
std::string model_size_text(const ModelEntry& entry) {
  return fmt::format("models/{} — {:.1f} KB", entry.path, static_cast<float>(entry.size) / 1024.0f);
}

std::string grip_snippet(const Grip& g, std::string_view model_name) {
  return grip_literal(g) + ",  // models/" + std::string(model_name);
}

// Numbers are rounded to three decimals, so 0.12345 is copied as 0.123.
std::string ts_snippet(const Grip& g, std::string_view model_name) {
  return fmt::format("t: [{:.3f}, {:.3f}, {:.3f}], s: {:.3f}  // models/{}", g.translation.x,
                     g.translation.y, g.translation.z, g.scale, model_name);
}

// Every kind other than COPY_TS gives the grip literal.
std::string copy_text(std::uint8_t kind, const Grip& grip, std::string_view model_name) {
  return kind == COPY_TS ? ts_snippet(grip, model_name) : grip_snippet(grip, model_name);
}

// Gives "?" if there is no pick, if it is not a model, or if its index lies past the end of the
// list.
std::string selected_model_name(const ModelBrowser& browser, const InfoState& state) {
  if (state.pick) {
    if (const auto* m = state.pick->as<InfoPick::Models>(); m && m->index < browser.models.size())
      return browser.models[m->index].path;
  }
  return "?";
}

// The index and step travel with the button as a component, and info_model_buttons passes them to
// nudge_grip when it is pressed.
engine::Entity model_nudge_button(engine::ChildBuilder& parent, std::uint8_t index, float step,
                                  std::string_view label) {
  auto b =
      parent.spawn(centred(26, 24), engine::Interaction::None, ModelNudge{index, step},
                   engine::BackgroundColor{ui_colour(theme::BUTTON)}, engine::BorderRadius::all(4));
  b.with_children([&](engine::ChildBuilder& c) {
    c.spawn(engine::Node{}, engine::Text{std::string(label), 15.0f, ui_colour(theme::TEXT)});
  });
  return b.id();
}

engine::Entity rotate_button(engine::ChildBuilder& parent, float step, std::string_view label) {
  auto b = parent.spawn(centred(30, 30), engine::Interaction::None, InfoRotateButton{step},
                        engine::BackgroundColor{ui_colour(theme::BUTTON)},
                        engine::BorderRadius::all(15));
  b.with_children([&](engine::ChildBuilder& c) {
    c.spawn(engine::Node{}, engine::Text{std::string(label), 16.0f, ui_colour(theme::TEXT)});
  });
  return b.id();
}

engine::Entity model_copy_button(engine::ChildBuilder& parent, std::uint8_t kind,
                                 std::string_view label) {
  engine::Node row;
  row.align_items = engine::AlignItems::Center;
  row.justify_content = engine::JustifyContent::Center;
  row.column_gap = engine::Val::px(5);
  row.padding = engine::UiRect::px(10, 10, 4, 4);
  auto b =
      parent.spawn(std::move(row), engine::Interaction::None, ModelCopy{kind},
                   engine::BackgroundColor{ui_colour(theme::BUTTON)}, engine::BorderRadius::all(4));
  b.with_children([&](engine::ChildBuilder& c) {
    engine::Node icon;
    icon.width = engine::Val::px(14);
    icon.height = engine::Val::px(14);
    c.spawn(std::move(icon)).with_children([](engine::ChildBuilder& ic) {
      // Two outlined squares of 9 pixels, the second shifted by 4, form the copy symbol. They end
      // at 4 + 9 = 13 and so fit the 14 pixel icon.
      for (const float at : {0.0f, 4.0f}) {
        engine::Node sq;
        sq.position_type = engine::PositionType::Absolute;
        sq.left = engine::Val::px(at);
        sq.top = engine::Val::px(at);
        sq.width = engine::Val::px(9);
        sq.height = engine::Val::px(9);
        sq.border = engine::UiRect::all(engine::Val::px(1));
        ic.spawn(std::move(sq), engine::NodeBorderColor{ui_colour(theme::TEXT)});
      }
    });
    c.spawn(engine::Node{}, engine::Text{std::string(label), 12.0f, ui_colour(theme::TEXT)});
  });
  return b.id();
}

// Collects the mouse state into a ViewPointer, lets view_drag_step do the dragging and then
// applies the wheel to whatever lies under the cursor.
void info_model_view(engine::Res<InfoState> state, engine::ResMut<ModelBrowser> browser,
                     ViewImageQuery views, ListScrollQuery lists,
                     std::optional<engine::Res<engine::CursorPosition>> cursor,
                     engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
                     engine::MessageReader<engine::MouseWheel> wheel) {
  if (state->tab != INFO_TAB_MODELS) return;

  ViewPointer p;
  if (cursor) p.cursor = (*cursor)->position;
  p.left_held = mouse->pressed(engine::MouseButton::Left);
  p.right_held = mouse->pressed(engine::MouseButton::Right);
  bool over_list = false;
  for (auto [interaction, rel] : views) {
    if (interaction == engine::Interaction::Pressed) p.view_pressed = true;
    if (rel.mouse_over()) p.over_view = true;
  }
  for (auto [scroll, node, rel] : lists)
    if (rel.mouse_over()) over_list = true;

  // Works on a copy, so the resource stays untouched until the final comparison.
  OrbitView view = orbit_view_of(browser.read());
  view_drag_step(view, p);

  for (const engine::MouseWheel& w : wheel.read()) {
    // The view comes first, so one wheel turn never both zooms and scrolls.
    if (p.over_view) {
      view.distance = zoomed_distance(view.distance, w.y);
    } else if (over_list) {
      for (auto [scroll, node, rel] : lists) {
        // Each list is limited by its own content and visible height.
        const float y = scrolled_offset(scroll.read().y, w.y, node.content_size.y, node.size.y);
        if (y != scroll.read().y) scroll->y = y;
      }
    }
  }

  // Writes back only a real difference, because info_model_labels does its work whenever the
  // browser counts as changed.
  if (view != orbit_view_of(browser.read())) set_orbit_view(*browser, view);
}

// Handles each group of buttons in turn. The browser is written only on a press, for the same
// reason as in info_model_view.
void info_model_buttons(ModelButtons buttons, engine::ResMut<ModelBrowser> browser,
                        engine::ResMut<InfoState> state,
                        std::optional<engine::Res<engine::PrimaryWindow>> window) {
  const auto pressed = [](engine::Interaction i) { return i == engine::Interaction::Pressed; };

  for (auto [interaction, nudge] : buttons.nudges)
    if (pressed(interaction)) nudge_grip(browser->grip, nudge.index, nudge.step);
  for (const engine::Interaction& interaction : buttons.resets)
    if (pressed(interaction)) browser->grip = Grip{};
  // Resets the camera but leaves the grip alone, while the loop above does the opposite.
  for (const engine::Interaction& interaction : buttons.view_resets) {
    if (!pressed(interaction)) continue;
    browser->yaw = 0.0f;
    browser->distance = VIEW_DISTANCE_DEFAULT;
    browser->pan = glm::vec2(0.0f);
  }
  for (const engine::Interaction& interaction : buttons.spin_toggles)
    if (pressed(interaction)) browser->spin = !browser.read().spin;
  for (auto [interaction, copy] : buttons.copies) {
    if (!pressed(interaction)) continue;
    const std::string name = selected_model_name(browser.read(), state.read());
    const std::string text = copy_text(copy.kind, browser.read().grip, name);
    // The message is logged only if the clipboard took the text.
    if (copy_to_clipboard(window, text))
      engine::log::info("model transform copied (models/{})", name);
  }
  for (const engine::Interaction& interaction : buttons.rescans) {
    if (!pressed(interaction)) continue;
    rescan_models(*browser);
    // The new list may have another order or length, so an old index could point at a different
    // model. Picks on other tabs do not depend on the list and are kept.
    if (state.read().tab == INFO_TAB_MODELS) state->pick.reset();
    state->shown_for.reset();
  }
}

// Updates the numbers, the readout and the spin label from the browser, and returns at once in
// frames where it did not change.
void info_model_labels(engine::Res<ModelBrowser> browser,
                       engine::Query<engine::Text&, const ModelValueLabel&> values,
                       engine::Query<engine::Text&, engine::With<ModelReadout>> readouts,
                       engine::Query<engine::Text&, engine::With<ModelSpinLabel>> spin_labels) {
  if (!browser.is_changed()) return;
  // Assigns a text only if it differs, so labels whose value stayed the same are not touched.
  const auto set = [](auto& text, std::string value) {
    if (text.read().text != value) text->text = std::move(value);
  };
  for (auto [text, label] : values) set(text, signed_value(grip_value(browser->grip, label.index)));
  for (auto text : readouts) set(text, readout_text(browser->grip));
  for (auto text : spin_labels) set(text, std::string(spin_label(browser->spin)));
}

}  // namespace client
