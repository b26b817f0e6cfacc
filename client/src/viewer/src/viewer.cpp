/*
 * Builds the viewer's engine app from its configuration and runs it until the loop ends. The run
 * function sets up the window and plugins first, then the resources, then the startup and
 * per-frame systems, which share state through those resources. The configuration is read for the
 * orbit and strip before it is moved into ViewerRt, where the systems find it. The other functions
 * locate the assets and turn user text into model paths and equipment.
 */
#include "client/viewer/viewer.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <glm/trigonometric.hpp>

#include "client/core/crashlog.hpp"
#include "client/core/engine_setup.hpp"
#include "client/core/env.hpp"
#include "client/core/file_walk.hpp"
#include "client/core/frame_limiter.hpp"
#include "client/core/paths.hpp"
#include "client/core/state.hpp"
#include "client/core/text.hpp"
#include "client/dev/dev.hpp"
#include "client/viewer/systems.hpp"
#include "client/world/armor_tweak.hpp"
#include "client/world/grip_tables.hpp"
#include "client/world/movement.hpp"
#include "client/world/rig_debug.hpp"
#include "client/world/skinned.hpp"
#include "client/world/toon.hpp"
#include "engine/ui/world_text.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/items.hpp"

namespace client::viewer {

namespace fs = std::filesystem;

namespace {

// Whether `path`, with its links resolved, lies inside `root`.
bool inside(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  // Links and ".." are resolved in both paths before they are compared. A path that can't be
  // resolved counts as outside.
  const fs::path target = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return false;
  // Compares whole path components, so "/a/models2" is not inside "/a/models". The root itself
  // counts as inside.
  const auto [b, t] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  return b == base.end();
}

// The result points into the caller's text, which must outlive it. Text of blanks alone gives an
// empty view.
std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The viewer's one group of per-frame systems; none is ordered against another but the freeze.
enum class ViewerSet { Frame };

// Leaves the Intro state that run starts in, so the viewer goes straight to Game.
void enter_game(engine::ResMut<engine::NextState<AppState>> next) {
  next->set(AppState::Game);
}

}  // namespace

// Neither lookup can stop the start: an unknown working directory becomes "." and an unknown
// program directory an empty path.
fs::path asset_dir() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) cwd = ".";
  return find_asset_root(program_dir().value_or(fs::path()), cwd);
}

std::vector<std::string> list_models(const fs::path& root,
                                     const std::optional<std::string>& filter) {
  std::vector<std::string> out;
  // Lowered once here and compared with each lowered name, so the filter ignores case and may
  // match anywhere in the relative path.
  const std::optional<std::string> want =
      filter ? std::optional(unicode_lower(*filter)) : std::nullopt;
  walk_files(root / "models", [&](const fs::directory_entry& entry, const fs::file_status& st) {
    if (entry.path().extension() != ".glb") return;
    // A linked model is listed only when its target lies under the asset root.
    if (fs::is_symlink(st) && !inside(entry.path(), root)) return;
    std::string name = relative_path_text(entry.path(), root);
    if (want && unicode_lower(name).find(*want) == std::string::npos) return;
    out.push_back(std::move(name));
  });
  // Directory walks promise no order, so sorting keeps the listing the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// Prefix and suffix are both optional: "a/b", "models/a/b" and "a/b.glb" all give
// "models/a/b.glb".
std::string model_path(std::string_view name) {
  if (name.starts_with("models/")) name.remove_prefix(7);
  if (name.ends_with(".glb")) name.remove_suffix(4);
  return "models/" + std::string(name) + ".glb";
}

// Takes "slot=item" or a bare item name. A later entry for the same slot replaces the earlier one.
quorvel::EquipmentMap parse_equip(const std::vector<std::string>& entries) {
  quorvel::EquipmentMap out;
  for (const std::string& entry : entries) {
    // Only the first '=' splits, so "MainHand=a=b" names the item "a=b".
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      const std::string_view raw = std::string_view(entry).substr(0, eq);
      const std::string_view item = trimmed(std::string_view(entry).substr(eq + 1));
      std::string_view key = trimmed(raw);
      // An unknown slot doesn't drop the item: it goes to MainHand and replaces anything put there
      // before.
      if (!quorvel::slot_from_key(key)) {
        std::fprintf(stderr, "[viewer] unknown slot '%.*s' — using MainHand\n",
                     static_cast<int>(raw.size()), raw.data());
        key = "MainHand";
      }
      out.insert_or_assign(std::string(key), std::string(item));
      continue;
    }
    const std::string_view item = trimmed(entry);
    std::string key = "MainHand";
    // A bare item takes the first slot valid for it. An unknown name, or one without slots, stays
    // in MainHand.
    if (quorvel::item_by_name(item) != nullptr) {
      const auto slots = quorvel::valid_equipment_slots(item);
      if (slots && !slots->empty()) key = std::string(quorvel::slot_key(slots->front()));
    }
    out.insert_or_assign(std::move(key), std::string(item));
  }
  return out;
}

// Configured angles are in degrees and the orbit keeps radians. A given distance or focus pins the
// orbit, but a yaw or pitch alone does not.
Orbit Orbit::from(const ViewerCfg& cfg) {
  Orbit o;
  o.focus = cfg.focus.value_or(DEFAULT_FOCUS);
  o.yaw = glm::radians(cfg.yaw.value_or(DEFAULT_YAW_DEG));
  o.pitch = glm::radians(cfg.pitch.value_or(DEFAULT_PITCH_DEG));
  o.dist = cfg.dist.value_or(DEFAULT_DIST);
  o.pinned = cfg.dist.has_value() || cfg.focus.has_value();
  return o;
}

void run(ViewerCfg cfg) {
  // The viewer's own lines stay on the console; the run log only takes a panic's report.
  crashlog::init();
  const fs::path root = asset_dir();

  engine::App app;
  engine::WindowSettings window;
  window.title = cfg.title;
  window.width = WINDOW_WIDTH;
  window.height = WINDOW_HEIGHT;
  if (auto error = add_engine_plugins(app, EngineSetup{window, root, nullptr})) {
    std::fprintf(stderr, "[viewer] cannot start: %s\n", error->c_str());
    viewer_exit(1);
  }
  app.add_plugin(engine::WorldTextPlugin{});
  if (env_var("QUORVEL_TOON")) app.add_plugin(ToonPlugin{});

  app.init_state<AppState>(AppState::Intro);
  app.add_systems(engine::Startup, engine::system(enter_game));
  app.init_resource<WorldState>().init_resource<KeyboardCaptured>();
  init_dressing_resources(app);
  app.insert_resource(rig_debug_from_env());
  app.insert_resource(Orbit::from(cfg));
  StripState strip;
  strip.cfg = cfg.strip;
  app.insert_resource(std::move(strip));
  // Moves the configuration away, so everything that reads `cfg` has to come before this line.
  app.insert_resource(ViewerRt{std::move(cfg)});

  app.add_systems(engine::Startup, engine::chain(setup_studio, spawn_subjects));
  app.add_systems(
      engine::Update,
      engine::systems(orbit_input, subject_wire, clip_keys, autoframe, billboard_labels,
                      weapon_attach_system, worn_prune_system, wear_spawn_system,
                      skinned_attach_system, strip_driver, list_and_quit, viewer_quit, gear_dbg)
          .in_set(ViewerSet::Frame));
  add_rig_debug_systems(app, ViewerSet::Frame);
  // Registered outside ViewerSet::Frame, so an ordering against that set does not cover them.
  app.add_systems(engine::Update, engine::systems(armor_tweak_system, armor_tweak_env));
  // The game's frame cap: without one a window without vertical sync spins thousands of frames a
  // second that the renderer mostly skips.
  app.insert_resource(Options{});
  // Runs in Last so that the wait comes after the frame's updates.
  app.add_systems(engine::Last, engine::system(frame_limiter));

  app.run();
  close_engine(app);
}

}  // namespace client::viewer
