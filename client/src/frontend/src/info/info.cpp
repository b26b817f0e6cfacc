/*
 * Runs the game info screen, where tabs list entries and the picked one is shown as a 3D model
 * with its details. Setup spawns the fixed frame and an empty content node; the update function
 * then applies presses, settles on a valid pick and fills that node. A page is rebuilt only when
 * its key of tab, pick, image presence and filter text differs from the last one shown. InfoState
 * holds the tab and pick, ModelBrowser the file list and view settings, and InfoStage the rendered
 * model and its image. Cleanup clears the key, without which a reopened screen would stay empty.
 */
#include "client/frontend/info/info.hpp"

#include <numbers>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "client/core/text.hpp"
#include "client/frontend/info/info_stage.hpp"
#include "client/frontend/widgets/compact_field.hpp"
#include "client/frontend/widgets/theme.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {
namespace {

using engine::ChildBuilder;
using engine::Node;
using engine::Val;

constexpr float SCREEN_TITLE_SIZE = 48.0f;
constexpr theme::Srgb NORMAL = theme::BUTTON;
constexpr theme::Srgb SELECTED = theme::BUTTON_PRESSED;
// Marks the paths that is_suggested accepts, both in the list and in the heading of the picked
// model.
constexpr theme::Srgb SUGGESTED{0.95f, 0.8f, 0.25f};
// One rotate press turns the view by 45 degrees, so eight presses make a full turn.
constexpr float QUARTER_PI = std::numbers::pi_v<float> / 4.0f;
// In radians: a full turn takes 2π / 0.5, or about 12.6 seconds.
constexpr float SPIN_PER_SECOND = 0.5f;
constexpr std::size_t FILTER_MAX_LEN = 40;

// A name's position becomes its tab number in InfoTabButton, so the order has to agree with the
// INFO_TAB constants.
constexpr std::array<std::string_view, 4> TAB_NAMES = {"Mobs", "Classes", "Buildings", "Models"};

engine::Color colour(const theme::Srgb& c) {
  return ui_colour(c);
}
engine::Color text_alpha(float a) {
  return ui_colour(theme::TEXT.with_alpha(a));
}

void spawn_text(ChildBuilder& b, Node n, std::string text, float size, engine::Color c) {
  b.spawn(std::move(n), engine::Text{std::move(text), size, c});
}
void spawn_text(ChildBuilder& b, std::string text, float size, engine::Color c) {
  spawn_text(b, Node{}, std::move(text), size, c);
}

Node margin_top(float px) {
  Node n;
  n.margin.top = Val::px(px);
  return n;
}

Node column(float gap) {
  Node n;
  n.flex_direction = engine::FlexDirection::Column;
  n.row_gap = Val::px(gap);
  return n;
}

// Before the stage has an image this gives a default image node. The page key records whether an
// image exists, so the page is built again when one arrives.
engine::ImageNode stage_image(const InfoStage& stage) {
  engine::ImageNode img;
  if (stage.image) img.image = *stage.image;
  return img;
}

// The screen's column is centred, so pages of different heights would move the title and the tab
// row up and down: the page area is as tall as the tallest page, less the filter row's room (its
// height and one gap) on the Models tab, where that row is shown.
float content_min_height(std::uint8_t tab) {
  constexpr float kTallestPage = 600.0f;
  constexpr float kFilterRowRoom = 30.0f + 14.0f;
  // The Models tab gets 600 - (30 + 14) = 556 px. On the other tabs the filter row is set to
  // Display::None, which takes it out of the layout, so they need the full 600.
  return tab == INFO_TAB_MODELS ? kTallestPage - kFilterRowRoom : kTallestPage;
}

Node image_box() {
  Node n;
  n.width = Val::px(240);
  n.height = Val::px(240);
  return n;
}

// A line with an empty value serves as a section heading: it gets space above and no second
// column.
void spawn_detail_line(ChildBuilder& b, const DetailLine& line) {
  if (line.value.empty()) {
    spawn_text(b, margin_top(8), std::string(line.label), 13.0f, text_alpha(0.55f));
    return;
  }
  Node row;
  row.width = Val::px(300);
  row.justify_content = engine::JustifyContent::SpaceBetween;
  // A value too long for the row wraps beside its label instead of running into it.
  row.column_gap = Val::px(12);
  Node label;
  // The label keeps its full width, so when both texts exceed the 300 px row it is the value that
  // gives way.
  label.flex_shrink = 0.0f;
  b.spawn(std::move(row)).with_children([&](ChildBuilder& r) {
    spawn_text(r, std::move(label), std::string(line.label), 13.0f, text_alpha(0.65f));
    spawn_text(r, line.value, 13.0f, colour(theme::TEXT));
  });
}

// Adds the entry list and the detail column to the content node. Each entry button holds its own
// InfoPick, which the update function copies into the state on a press, so no lookup by label is
// needed.
void build_pick_page(engine::Commands& commands, engine::Entity content, const InfoState& state,
                     const InfoStage& stage) {
  commands.entity(content).with_children([&](ChildBuilder& b) {
    Node list = column(6);
    list.margin.right = Val::px(20);
    b.spawn(std::move(list)).with_children([&](ChildBuilder& l) {
      for (const InfoPick& pick : picks_for_tab(state.tab)) {
        Node entry;
        entry.width = Val::px(170);
        entry.height = Val::px(34);
        entry.justify_content = engine::JustifyContent::Center;
        entry.align_items = engine::AlignItems::Center;
        // With no pick at all, no entry is highlighted.
        const bool selected = state.pick && *state.pick == pick;
        l.spawn(std::move(entry), engine::Interaction::None, InfoEntryButton{pick},
                engine::BorderRadius::all(5),
                engine::BackgroundColor{colour(selected ? SELECTED : NORMAL)})
            .with_children(
                [&](ChildBuilder& t) { spawn_text(t, pick.label(), 14.0f, colour(theme::TEXT)); });
      }
    });

    Node right = column(8);
    right.width = Val::px(320);
    right.align_items = engine::AlignItems::Center;
    b.spawn(std::move(right)).with_children([&](ChildBuilder& r) {
      // Only the column's contents are skipped; the column keeps its fixed 320 px, so the list
      // stays where it is.
      if (!state.pick) return;
      const InfoPick& pick = *state.pick;
      Node stage_row;
      stage_row.column_gap = Val::px(8);
      stage_row.align_items = engine::AlignItems::Center;
      r.spawn(std::move(stage_row)).with_children([&](ChildBuilder& s) {
        // The signs are opposite because the step is simply added to the yaw when the button is
        // pressed.
        rotate_button(s, QUARTER_PI, "<");
        s.spawn(image_box(), stage_image(stage));
        rotate_button(s, -QUARTER_PI, ">");
      });
      spawn_text(r, pick.label(), 20.0f, colour(theme::TEXT));
      for (const DetailLine& line : detail_lines(pick)) spawn_detail_line(r, line);
      if (const auto note = info_footnote(pick))
        spawn_text(r, margin_top(6), std::string(*note), 12.0f, text_alpha(0.5f));
    });
  });
}

// Returns null when there is no pick, when it belongs to another tab, or when its index is past
// the end of the list. The pointer refers into browser.models, so it must not be kept across a
// rescan.
const ModelEntry* selected_model(const InfoState& state, const ModelBrowser& browser) {
  if (!state.pick) return nullptr;
  const auto* m = state.pick->as<InfoPick::Models>();
  if (!m || m->index >= browser.models.size()) return nullptr;
  return &browser.models[m->index];
}

// The marker goes on the button, which receives the press, while the extra components go on the
// text child, so a label can be found and rewritten on its own.
void spawn_small_button(ChildBuilder& b, std::string_view label, auto marker, auto... extra) {
  Node n;
  n.padding = engine::UiRect::px(10, 10, 4, 4);
  b.spawn(std::move(n), engine::Interaction::None, marker, engine::BorderRadius::all(4),
          engine::BackgroundColor{colour(NORMAL)})
      .with_children([&](ChildBuilder& t) {
        t.spawn(Node{}, engine::Text{std::string(label), 12.0f, colour(theme::TEXT)}, extra...);
      });
}

// Builds the file list on the left and the view with its controls on the right. Both columns are
// spawned through commands and then attached to the content node, list first, which puts it on the
// left. The filter is expected in lower case, as first_filter delivers it.
void build_models_page(engine::Commands& commands, engine::Entity content, const InfoState& state,
                       const InfoStage& stage, const ModelBrowser& browser,
                       const std::string& filter) {
  const ModelEntry* selected = selected_model(state, browser);

  Node list = column(4);
  list.width = Val::px(230);
  list.max_height = Val::px(560);
  list.margin.right = Val::px(16);
  list.padding = engine::UiRect::all(Val::px(4));
  // Entries beyond the 560 px maximum height are reached by scrolling.
  list.overflow = engine::Overflow::scroll_y();
  const engine::Entity list_node =
      commands
          .spawn(std::move(list), ModelListScroll{}, engine::ScrollPosition{},
                 engine::RelativeCursorPosition{}, engine::BorderRadius::all(4),
                 engine::BackgroundColor{colour(theme::FIELD_BG)})
          .id();
  commands.entity(list_node).with_children([&](ChildBuilder& l) {
    Node padded;
    padded.padding = engine::UiRect::all(Val::px(8));
    if (browser.dir_missing) {
      spawn_text(l, padded,
                 "models dir not found\n(looked in assets/models,\nclient/assets/models,\nexe-dir "
                 "variants)",
                 12.0f, ui_colour(theme::NOTICE.with_alpha(0.8f)));
      // Leaves only this lambda; the right column is still built.
      return;
    }
    bool any = false;
    // The index counts through the whole list, not just the matches, so a pick stays correct when
    // the filter changes. If the filter hides models 0 and 1, the first visible entry still
    // carries index 2.
    for (std::size_t i = 0; i < browser.models.size(); ++i) {
      // Has to be a reference: the highlight below compares its address with the selected pointer,
      // and a copy would never match.
      const ModelEntry& m = browser.models[i];
      if (!model_matches(m.path, filter)) continue;
      any = true;
      Node entry;
      entry.width = Val::px(214);
      entry.height = Val::px(26);
      entry.padding.left = Val::px(8);
      // Without this the column would squeeze a long list into its height instead of overflowing
      // and scrolling.
      entry.flex_shrink = 0.0f;
      entry.align_items = engine::AlignItems::Center;
      entry.justify_content = engine::JustifyContent::Start;
      const bool suggested = is_suggested(m.path);
      l.spawn(std::move(entry), engine::Interaction::None, InfoEntryButton{InfoPick::models(i)},
              engine::BorderRadius::all(4),
              engine::BackgroundColor{colour(selected == &m ? SELECTED : NORMAL)})
          .with_children([&](ChildBuilder& t) {
            spawn_text(t, suggested ? "★ " + m.path : m.path, 12.0f,
                       colour(suggested ? SUGGESTED : theme::TEXT));
          });
    }
    // Tells an empty folder apart from a filter that matches nothing.
    if (!any)
      spawn_text(l, padded, browser.models.empty() ? "(no .glb files)" : "(no matches)", 12.0f,
                 text_alpha(0.5f));
  });
  commands.entity(content).add_child(list_node);

  Node right = column(6);
  right.width = Val::px(340);
  right.align_items = engine::AlignItems::Center;
  const engine::Entity right_node = commands.spawn(std::move(right)).id();
  commands.entity(content).add_child(right_node);
  commands.entity(right_node).with_children([&](ChildBuilder& r) {
    Node view_row;
    view_row.column_gap = Val::px(8);
    view_row.align_items = engine::AlignItems::Center;
    r.spawn(std::move(view_row)).with_children([&](ChildBuilder& v) {
      rotate_button(v, QUARTER_PI, "<");
      v.spawn(image_box(), ModelViewImage{}, engine::Interaction::None,
              engine::RelativeCursorPosition{}, stage_image(stage));
      rotate_button(v, -QUARTER_PI, ">");
    });
    if (selected) {
      spawn_text(r, selected->path, 16.0f,
                 colour(is_suggested(selected->path) ? SUGGESTED : theme::TEXT));
      spawn_text(r, model_size_text(*selected), 11.0f, text_alpha(0.5f));
    } else {
      spawn_text(r, "(none)", 16.0f, colour(theme::TEXT));
    }
    spawn_text(r, "drag = orbit · wheel = zoom · right-drag = pan", 11.0f, text_alpha(0.45f));
    // The transform controls need a model, so the page ends here without one. The prompt is left
    // out when the folder is missing, since the list already says so and offers nothing to pick.
    if (!selected) {
      if (!browser.dir_missing) spawn_text(r, "Pick a model on the left.", 13.0f, text_alpha(0.5f));
      return;
    }
    spawn_text(r, margin_top(8), "Display transform", 13.0f, text_alpha(0.55f));
    // The same index selects the label, nudge step and value, and goes into the buttons and the
    // value tag, so they all refer to one component of the grip.
    for (std::uint8_t i = 0; i < GRIP_VALUE_COUNT; ++i) {
      Node row;
      row.width = Val::percent(100);
      row.column_gap = Val::px(6);
      row.align_items = engine::AlignItems::Center;
      r.spawn(std::move(row)).with_children([&](ChildBuilder& g) {
        Node label;
        label.width = Val::px(56);
        spawn_text(g, label, std::string(grip_value_label(i)), 13.0f, text_alpha(0.65f));
        model_nudge_button(g, i, -grip_nudge_step(i), "-");
        Node value;
        value.width = Val::px(52);
        value.justify_content = engine::JustifyContent::Center;
        g.spawn(std::move(value)).with_children([&](ChildBuilder& vb) {
          // The page key does not include the grip, so a nudge does not rebuild the page. The tag
          // makes it possible to rewrite this number in place, and the readout below is tagged for
          // the same reason.
          vb.spawn(
              Node{}, ModelValueLabel{i},
              engine::Text{signed_value(grip_value(browser.grip, i)), 13.0f, colour(theme::TEXT)});
        });
        model_nudge_button(g, i, grip_nudge_step(i), "+");
      });
    }
    r.spawn(Node{}, ModelReadout{},
            engine::Text{readout_text(browser.grip), 12.0f, colour(SELECTED)});
    Node buttons = margin_top(4);
    buttons.column_gap = Val::px(6);
    r.spawn(std::move(buttons)).with_children([&](ChildBuilder& bb) {
      spawn_small_button(bb, "Reset", ModelReset{});
      spawn_small_button(bb, "Reset view", ModelViewReset{});
      // The second marker lands on the text, because toggling the spin is not part of the page key
      // either and the label has to change without a rebuild.
      spawn_small_button(bb, spin_label(browser.spin), ModelSpinToggle{}, ModelSpinLabel{});
    });
    Node copies;
    copies.column_gap = Val::px(6);
    r.spawn(std::move(copies)).with_children([&](ChildBuilder& cb) {
      model_copy_button(cb, COPY_GRIP, "Copy Grip");
      model_copy_button(cb, COPY_TS, "Copy t/s");
    });
  });
}

// Lower-casing here means that typing "Sw" after "sw" yields the same key and causes no rebuild.
// No field gives an empty filter.
template <class Q>
std::string first_filter(const Q& fields) {
  auto it = fields.begin();
  return it == fields.end() ? std::string() : unicode_lower((*it).value);
}

}  // namespace

// Drops a model pick that the list no longer covers, then fills a missing pick. With models(7) and
// 5 files the pick is cleared and becomes models(0); with no files it stays empty. It has to run
// before the page key is made, or the key would record the stale pick.
void settle_info_pick(InfoState& state, std::size_t model_count) {
  if (state.pick) {
    if (const auto* m = state.pick->as<InfoPick::Models>(); m && m->index >= model_count)
      state.pick.reset();
  }
  if (state.pick) return;
  if (state.tab == INFO_TAB_MODELS) {
    if (model_count > 0) state.pick = InfoPick::models(0);
    return;
  }
  // The other tabs take their default from default_pick rather than from the file list.
  state.pick = default_pick(state.tab);
}

// Only adds children, so the caller must clear the content node first or the old page would remain
// beside the new one.
void build_info_content(engine::Commands& commands, engine::Entity content, const InfoState& state,
                        const InfoStage& stage, const ModelBrowser& browser,
                        const std::string& filter) {
  if (state.tab == INFO_TAB_MODELS)
    build_models_page(commands, content, state, stage, browser, filter);
  else
    build_pick_page(commands, content, state, stage);
}

// Scans the model files before spawning anything, so the first page built by update_info already
// sees the current list. The content node is left empty on purpose: with no shown key stored, the
// first update fills it.
void setup_info(engine::Commands commands, engine::ResMut<ModelBrowser> browser) {
  rescan_models(*browser);
  const engine::Entity root = spawn_screen_root(commands);
  commands.entity(root).with_children([](ChildBuilder& b) {
    spawn_title(b, "Game Info", SCREEN_TITLE_SIZE);

    Node tabs;
    tabs.column_gap = Val::px(8);
    b.spawn(std::move(tabs)).with_children([](ChildBuilder& t) {
      for (std::uint8_t i = 0; i < TAB_NAMES.size(); ++i) {
        Node n;
        n.padding = engine::UiRect::px(16, 16, 7, 7);
        t.spawn(std::move(n), engine::Interaction::None, InfoTabButton{i},
                engine::BorderRadius::all(6), engine::BackgroundColor{colour(NORMAL)})
            .with_children([i](ChildBuilder& c) {
              spawn_text(c, std::string(TAB_NAMES[i]), 16.0f, colour(theme::TEXT));
            });
      }
    });

    Node filter_row;
    // Hidden at first; update_info switches it on when the Models tab is active, which may already
    // be so on the first frame because the tab outlives a visit.
    filter_row.display = engine::Display::None;
    filter_row.column_gap = Val::px(8);
    filter_row.align_items = engine::AlignItems::Center;
    b.spawn(std::move(filter_row), ModelFilterRow{}).with_children([](ChildBuilder& f) {
      const CompactFieldLook look{220.0f, 30.0f, 8.0f, 13.0f};
      const engine::Entity field =
          spawn_compact_field(f, look, "filter models...", FILTER_MAX_LEN, TextFieldKind::Plain);
      f.commands().entity(field).insert(ModelFilter{});
      spawn_small_button(f, "Rescan", ModelRescan{});
    });

    Node content;
    content.align_items = engine::AlignItems::Start;
    content.min_height = Val::px(content_min_height(INFO_TAB_MOBS));
    b.spawn(std::move(content), InfoContent{});

    spawn_action_button(b, "Back", MenuAction::Back);
  });
}

// The order of the steps matters. Presses change the tab and pick, settling then makes the pick
// valid, and only after that is the key compared, so a click shows its page in the same frame and
// no half-changed state is built.
void update_info(engine::Commands commands, MenuActionQuery buttons, InfoPresses presses,
                 engine::Query<const InfoTabButton&, engine::BackgroundColor&> tab_colours,
                 engine::Query<engine::Entity, engine::Node&, engine::With<InfoContent>> contents,
                 engine::ResMut<InfoState> state_res, engine::ResMut<InfoStage> stage, InfoEnv env,
                 engine::ResMut<engine::NextState<AppState>> next,
                 std::optional<engine::Res<engine::Time>> time,
                 StageTransformQuery stage_transforms, StageCameraQuery stage_cameras) {
  // 1. Back ends the frame's work.
  for (const MenuAction a : actions(buttons)) {
    if (a == MenuAction::Back) {
      next->set(AppState::Intro);
      // Skips the rest so that no page or stage work is started for a screen that is being left.
      return;
    }
  }

  InfoState& state = *state_res;
  ModelBrowser& browser = *env.browser;
  const auto pressed = [](engine::Interaction i) { return i == engine::Interaction::Pressed; };

  // 2-4. Tab, entry and rotate presses.
  for (auto [interaction, tab] : presses.tabs) {
    // Pressing the open tab does nothing, which keeps its current pick.
    if (!pressed(interaction) || tab.tab == state.tab) continue;
    state.tab = tab.tab;
    // A pick belongs to its tab; clearing it lets settle_info_pick choose the new tab's default
    // later in this frame.
    state.pick.reset();
  }
  for (auto [interaction, entry] : presses.entries)
    if (pressed(interaction)) state.pick = entry.pick;
  for (auto [interaction, rotate] : presses.rotates) {
    if (!pressed(interaction)) continue;
    // There are two separate angles: on the Models tab the yaw moves the camera around the model,
    // and on the other tabs it turns the model itself.
    if (state.tab == INFO_TAB_MODELS)
      browser.yaw += rotate.step;
    else
      state.yaw += rotate.step;
  }

  // 5. Tab colours, checked every frame, written on a change.
  for (auto [tab, background] : tab_colours)
    background.set_if_neq(
        engine::BackgroundColor{colour(tab.tab == state.tab ? SELECTED : NORMAL)});

  // 6. The filter row only on the Models tab; written only on a change so that layout stays put.
  const bool models_tab = state.tab == INFO_TAB_MODELS;
  const engine::Display row_display = models_tab ? engine::Display::Flex : engine::Display::None;
  for (auto node : env.filter_rows)
    if (node.read().display != row_display) node->display = row_display;
  for (auto [content, node] : contents) {
    const Val height = Val::px(content_min_height(state.tab));
    if (node.read().min_height != height) node->min_height = height;
  }

  // 7-8. Filter text and default pick.
  const std::string filter = first_filter(env.filter_fields);
  settle_info_pick(state, browser.models.size());

  // 9. Spin.
  const float dt = time ? (*time)->delta_secs() : 0.0f;
  // Spinning can be switched off on the Models tab only; the other tabs keep turning. At 60 frames
  // per second one frame adds about 0.008 radians.
  if (models_tab) {
    if (browser.spin) browser.yaw += SPIN_PER_SECOND * dt;
  } else {
    state.yaw += SPIN_PER_SECOND * dt;
  }

  // 10-11. The stage model and, on the Models tab, the orbit camera.
  if (stage.read().model) {
    // The lookup can come back empty, in which case this frame leaves the model alone.
    if (auto t = stage_transforms.get(*stage.read().model)) {
      // The Models tab replaces the whole transform with the one derived from the grip, whereas
      // the other tabs replace only the rotation and so keep the position and scale the model was
      // given.
      if (models_tab)
        t->get_mut() = stage_model_transform(browser.grip);
      else
        t->get_mut().rotation = glm::angleAxis(state.yaw, glm::vec3(0, 1, 0));
    }
  }
  // Takes the first camera found, if there is one; it is also passed on to refresh_stage at the
  // end.
  std::optional<engine::Entity> camera;
  for (const engine::Entity e : stage_cameras) {
    camera = e;
    break;
  }
  if (models_tab && camera)
    commands.entity(*camera).insert(orbit_transform(browser.yaw, browser.distance, browser.pan));

  // 12. Rebuild the page when its key changed.
  InfoPageKey key{state.tab, state.pick, stage.read().image.has_value(), filter};
  // An unchanged key ends the work here, so neither the page nor the stage is refreshed on
  // ordinary frames.
  if (state.shown_for && *state.shown_for == key) return;
  state.shown_for = std::move(key);
  for (auto [content, node] : contents) {
    // The old page has to go first because the builders only append.
    commands.entity(content).despawn_descendants();
    build_info_content(commands, content, state, stage.read(), browser, filter);
  }

  // 13. The stage shows the new pick once the world's catalogue exists.
  if (env.assets && env.server)
    refresh_stage(commands, *stage, **env.assets, **env.server, browser, state.pick, camera);
}

// Removes the stage entities and resets the view, but leaves the tab, the pick and the scanned
// file list alone, so the screen reopens on the same tab. The stage resource is replaced as well,
// so that it does not hold on to entities despawned just before.
void cleanup_info(engine::Commands commands,
                  engine::Query<engine::Entity, engine::With<InfoStageEntity>> stage_entities,
                  engine::ResMut<InfoStage> stage, engine::ResMut<InfoState> state,
                  engine::ResMut<ModelBrowser> browser) {
  for (const engine::Entity e : stage_entities) commands.entity(e).despawn();
  *stage = InfoStage{};
  // Setup makes a new, empty content node. Were the old key kept, it could equal the next one and
  // that node would never be filled.
  state->shown_for.reset();
  ModelBrowser& b = *browser;
  // Forgets unfinished drags, so the next visit does not continue from an old pointer position.
  b.drag_last.reset();
  b.pan_last.reset();
  b.grip = Grip{};
  b.yaw = 0.0f;
  b.distance = VIEW_DISTANCE_DEFAULT;
  b.pan = glm::vec2(0.0f);
  b.spin = true;
}

}  // namespace client
