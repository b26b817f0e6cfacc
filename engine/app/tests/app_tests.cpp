/*
 * Drives whole App frames and checks what they leave behind: schedule order, state transitions,
 * plugins, exit codes, messages, transform and visibility propagation, and log layers. Most of the
 * scheduling tests register small systems that append strings to a shared Trace resource, then
 * compare the trace of a frame with the expected list. The tree tests instead change components
 * between updates and read back the propagated ones, so an update must come between a change and
 * its check.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"

namespace app_test {

using namespace engine;

using Trace = std::vector<std::string>;

enum class Screen { Intro, Login, Game };

// Traces entering, leaving and updating the Login screen. It creates the Trace itself, so a test
// that adds it can call frame() without a separate init_resource. Built twice, it would write
// every line twice, which the duplicate plugin test relies on.
struct LoginPlugin final : Plugin {
  void build(App& app) override {
    app.init_resource<Trace>();
    app.add_systems(OnEnter(Screen::Login), [](ResMut<Trace> t) { t->push_back("enter login"); });
    app.add_systems(OnExit(Screen::Login), [](ResMut<Trace> t) { t->push_back("exit login"); });
    app.add_systems(Update, system([](ResMut<Trace> t) {
                              t->push_back("update login");
                            }).run_if(in_state(Screen::Login)));
  }
};

}  // namespace app_test

namespace {

using namespace engine;
using namespace app_test;

struct AppFixture : ::testing::Test {
  App app;
  // Clears the trace before the update, so the result holds that frame's lines alone. The Trace
  // resource must exist by then.
  Trace frame() {
    app.world().resource_mut<Trace>()->clear();
    app.update();
    return *app.world().resource<Trace>();
  }
  // Only files the request; the state itself switches during the next update.
  void go(Screen s) { app.world().resource_mut<NextState<Screen>>()->set(s); }
};

TEST_F(AppFixture, ScheduleOrderOfAFrame) {
  app.init_resource<Trace>();
  // Listed in exactly the reverse of the running order, so the expected trace can only come from
  // the schedule and not from the order of registration.
  const std::pair<ScheduleLabel, const char*> labels[] = {
      {Last, "Last"},           {PostUpdate, "PostUpdate"},
      {Update, "Update"},       {StateTransition, "StateTransition"},
      {PreUpdate, "PreUpdate"}, {First, "First"},
      {Startup, "Startup"},
  };
  for (auto [label, name] : labels)
    app.add_systems(label, [n = std::string(name)](ResMut<Trace> t) { t->push_back(n); });
  EXPECT_EQ(frame(), (Trace{"Startup", "First", "PreUpdate", "StateTransition", "Update",
                            "PostUpdate", "Last"}));
  // Startup is gone from the second frame: it runs once per app.
  EXPECT_EQ(frame(),
            (Trace{"First", "PreUpdate", "StateTransition", "Update", "PostUpdate", "Last"}));
}

TEST_F(AppFixture, StateTransitionsRunExitThenEnter) {
  app.init_state(Screen::Intro).add_plugin(LoginPlugin{});
  app.add_systems(OnEnter(Screen::Intro), [](ResMut<Trace> t) { t->push_back("enter intro"); });
  app.add_systems(OnExit(Screen::Intro), [](ResMut<Trace> t) { t->push_back("exit intro"); });
  // Reads the state from inside the enter system, to pin down that the switch is made before
  // OnEnter runs.
  app.add_systems(OnEnter(Screen::Game), [](ResMut<Trace> t, Res<State<Screen>> s) {
    t->push_back(s->get() == Screen::Game ? "enter game (state already switched)"
                                          : "enter game (stale)");
  });
  struct Step {
    std::optional<Screen> request;
    Trace want;
  };
  // The steps share one app, so each starts in the state the step before left. The first has an
  // enter without an exit, since nothing was active earlier. "update login" shows up in the very
  // frame of the switch because StateTransition runs before Update.
  const Step steps[] = {
      {std::nullopt, {"enter intro"}},
      {Screen::Login, {"exit intro", "enter login", "update login"}},
      {std::nullopt, {"update login"}},
      {Screen::Login, {"update login"}},  // the current value again: no transition
      {Screen::Game, {"exit login", "enter game (state already switched)"}},
      {std::nullopt, {}},
  };
  int i = 0;
  for (auto& s : steps) {
    if (s.request) go(*s.request);
    EXPECT_EQ(frame(), s.want) << "step " << i;
    ++i;
  }
}

TEST_F(AppFixture, LaterRequestInAFrameWinsAndStateScopedEntitiesGo) {
  app.init_state(Screen::Intro).init_resource<Trace>();
  // This frame enters Intro, so the requests below cause a real transition out of it.
  app.update();
  Entity scoped = app.world().spawn(StateScoped<Screen>{Screen::Intro});
  // Carries no StateScoped of its own: it must go because its parent is despawned. The entity
  // scoped to Game, the state being entered, must stay.
  Entity child = app.world().spawn();
  app.world().set_parent(child, scoped);
  Entity other = app.world().spawn(StateScoped<Screen>{Screen::Game});
  go(Screen::Login);
  go(Screen::Game);
  app.update();
  EXPECT_EQ(app.world().resource<State<Screen>>()->get(), Screen::Game);
  EXPECT_FALSE(app.world().alive(scoped));
  EXPECT_FALSE(app.world().alive(child));
  EXPECT_TRUE(app.world().alive(other));
}

TEST_F(AppFixture, DuplicatePluginIsBuiltOnce) {
  app.init_state(Screen::Login).add_plugin(LoginPlugin{}).add_plugin(LoginPlugin{});
  EXPECT_TRUE(app.is_plugin_added<LoginPlugin>());
  EXPECT_EQ(frame(), (Trace{"enter login", "update login"}));
}

// Publishes its number as the int resource, so a test can tell which instance was built.
struct CountPlugin final : Plugin {
  int n = 1;
  explicit CountPlugin(int v) : n(v) {}
  void build(App& app) override { app.insert_resource(n); }
};

TEST_F(AppFixture, PluginGroupMembersCanBeReplacedOrDisabled) {
  PluginGroup g;
  g.add(CountPlugin{1}).add(LoginPlugin{});
  // set replaces the member of the same type, so the resource ends up 5 and not 1; the disabled
  // member is never built. Both must happen before the group is moved into the app.
  g.set(CountPlugin{5}).disable<LoginPlugin>();
  app.add_plugins(std::move(g));
  EXPECT_EQ(*app.world().resource<int>(), 5);
  EXPECT_FALSE(app.is_plugin_added<LoginPlugin>());
}

TEST_F(AppFixture, AppExitEndsRunWithItsCode) {
  app.init_resource<int>();
  // The counter goes 1, 2, 3 and the exit is written at 3. Finding it still at 3 after run() shows
  // that no further frame was started.
  app.add_systems(Update, [](ResMut<int> n, MessageWriter<AppExit> exit) {
    if (++*n == 3) exit.write(AppExit::error(7));
  });
  EXPECT_EQ(app.run(), 7);
  EXPECT_EQ(*app.world().resource<int>(), 3);
}

TEST(AppExitCodes, AnErrorWinsOverSuccessAndTheExitIsRemembered) {
  struct Case {
    std::vector<int> codes;
    std::optional<int> want;
  };
  // The first nonzero code wins wherever it stands: 0 then 3 gives 3, and 4, 0, 5 gives 4. Zero
  // counts only when there is no error, and no message means no exit.
  const Case cases[] = {{{}, std::nullopt}, {{0}, 0}, {{0, 3}, 3}, {{4, 0, 5}, 4}};
  for (auto& c : cases) {
    App app;
    for (int code : c.codes) app.write_message(AppExit{code});
    app.update();
    auto e = app.should_exit();
    EXPECT_EQ(e ? std::optional<int>(e->code) : std::nullopt, c.want);
    // A second frame without new messages must not lose the answer.
    app.update();
    auto again = app.should_exit();
    EXPECT_EQ(again ? std::optional<int>(again->code) : std::nullopt, c.want) << "asked twice";
  }
}

TEST_F(AppFixture, MessagesWrittenOutsideSystemsReachReaders) {
  app.add_message<int>().init_resource<Trace>();
  app.add_systems(Update, [](MessageReader<int> r, ResMut<Trace> t) {
    for (int m : r.read()) t->push_back(std::to_string(m));
  });
  app.write_message(4);
  EXPECT_EQ(frame(), (Trace{"4"}));
  // The message was read in the frame before, so a reader must not see it again.
  EXPECT_EQ(frame(), (Trace{}));
}

// Transform and visibility propagation over a small tree.
struct TreeFixture : ::testing::Test {
  App app;
  // root holds mid and mid holds leaf. mid is scaled by 2 and hidden, so its effect on leaf shows
  // in both position and visibility. loose has no parent and is spawned without a Visibility.
  Entity root, mid, leaf, loose;
  void SetUp() override {
    app.add_plugin(TransformPlugin{}).add_plugin(VisibilityPlugin{});
    World& w = app.world();
    root = w.spawn(Transform::from_xyz(1, 0, 0), Visibility::Inherited);
    mid = w.spawn(Transform::from_xyz(0, 2, 0).with_scale({2, 2, 2}), Visibility::Hidden);
    leaf = w.spawn(Transform::from_xyz(0, 0, 3), Visibility::Inherited);
    loose = w.spawn(Transform::from_xyz(5, 5, 5));
    w.set_parent(mid, root);
    w.set_parent(leaf, mid);
  }
  glm::vec3 pos(Entity e) { return app.world().get<GlobalTransform>(e)->translation(); }
  bool visible(Entity e) { return app.world().get<InheritedVisibility>(e)->visible; }
};

TEST_F(TreeFixture, GlobalsFollowParentsAfterPostUpdate) {
  EXPECT_TRUE(app.world().has<GlobalTransform>(leaf))
      << "required component inserted with Transform";
  EXPECT_EQ(pos(leaf), glm::vec3(0)) << "not propagated before the frame";
  app.update();
  struct Row {
    Entity e;
    glm::vec3 want;
  };
  // leaf ends at (1, 2, 6): its local z of 3 is doubled by mid's scale, then mid's y of 2 and
  // root's x of 1 are added.
  const Row rows[] = {{root, {1, 0, 0}}, {mid, {1, 2, 0}}, {leaf, {1, 2, 6}}, {loose, {5, 5, 5}}};
  for (auto& r : rows) EXPECT_EQ(pos(r.e), r.want);

  // Update reads last frame's globals; the move shows after this frame's PostUpdate.
  app.world().get_mut<Transform>(root)->translation = {0, 0, 0};
  // The system below writes here by reference, so the app must not update after this test body
  // ends.
  glm::vec3 seen_in_update{};
  app.add_systems(Update, [&, l = leaf](Query<const GlobalTransform&> q) {
    seen_in_update = q.get(l)->translation();
  });
  app.update();
  EXPECT_EQ(seen_in_update, glm::vec3(1, 2, 6));
  EXPECT_EQ(pos(leaf), glm::vec3(0, 2, 6));
}

TEST_F(TreeFixture, VisibilityInheritance) {
  struct Row {
    Visibility root_v, mid_v, leaf_v;
    bool root, mid, leaf;
  };
  // The nearest value that is not Inherited decides, starting at the entity itself: a Visible leaf
  // shows under a Hidden mid, while an Inherited one does not.
  const Row rows[] = {
      {Visibility::Inherited, Visibility::Hidden, Visibility::Inherited, true, false, false},
      {Visibility::Inherited, Visibility::Hidden, Visibility::Visible, true, false, true},
      {Visibility::Hidden, Visibility::Inherited, Visibility::Inherited, false, false, false},
      {Visibility::Visible, Visibility::Inherited, Visibility::Inherited, true, true, true},
  };
  for (auto& r : rows) {
    World& w = app.world();
    *w.get_mut<Visibility>(root) = r.root_v;
    *w.get_mut<Visibility>(mid) = r.mid_v;
    *w.get_mut<Visibility>(leaf) = r.leaf_v;
    app.update();
    EXPECT_EQ(visible(root), r.root);
    EXPECT_EQ(visible(mid), r.mid);
    EXPECT_EQ(visible(leaf), r.leaf);
  }
}

TEST_F(TreeFixture, UnchangedGlobalsAreNotMarkedChanged) {
  // Lets the first propagation happen before counting begins, as it changes the globals.
  app.update();
  app.init_resource<int>();
  app.add_systems(
      Last, [](Query<Entity, Changed<GlobalTransform>> q, ResMut<int> n) { *n = int(q.count()); });
  // The count is overwritten each frame, so the second update replaces whatever the newly added
  // system saw on its first run.
  app.update();
  app.update();
  EXPECT_EQ(*app.world().resource<int>(), 0);
  app.world().get_mut<Transform>(mid)->translation.y = 3;
  app.update();
  EXPECT_EQ(*app.world().resource<int>(), 2) << "mid and leaf moved";
}

TEST(TransformMaths, MatrixRoundTripAndLookAt) {
  Transform t = Transform::from_xyz(1, 2, 3)
                    .with_rotation(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))))
                    .with_scale({2, 3, 4});
  Transform back = Transform::from_matrix(t.compute_matrix());
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(back.translation[i], t.translation[i], 1e-5);
    EXPECT_NEAR(back.scale[i], t.scale[i], 1e-5);
  }
  // A quaternion and its negation are the same rotation, so the dot product may be 1 or -1.
  EXPECT_NEAR(std::abs(glm::dot(back.rotation, t.rotation)), 1.0f, 1e-5);

  Transform cam = Transform::from_xyz(0, 10, 10).looking_at({0, 0, 0});
  glm::vec3 f = cam.forward();
  glm::vec3 want = glm::normalize(glm::vec3(0, -10, -10));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(f[i], want[i], 1e-5);
  // The forward check alone would accept a camera rolled upside down.
  EXPECT_GT(cam.up().y, 0.0f);
  Transform down = Transform::from_xyz(0, 5, 0).looking_at({0, 0, 0});
  // With the view parallel to up, a plain cross product gives a zero vector and normalizing it
  // gives NaN, which would fail this comparison.
  EXPECT_NEAR(down.forward().y, -1.0f, 1e-5) << "looking straight along up still works";
}

}  // namespace

#include "engine/app/log_plugin.hpp"

namespace {

class CountingLayer : public engine::log::Layer {
 public:
  int events = 0;
  int spans = 0;
  void on_event(const engine::log::Event&) override { ++events; }
  void on_new_span(engine::log::SpanId, std::string_view,
                   std::span<const engine::log::Field>) override {
    ++spans;
  }
};

TEST(LogPluginTest, LayerSeesEventsAndSystemSpansWhileTheAppLives) {
  // Shared with the plugin so that the counts can still be read once the app is destroyed at the
  // end of the inner block.
  auto layer = std::make_shared<CountingLayer>();
  {
    engine::App app;
    engine::LogPlugin lp;
    lp.console = false;
    lp.layers.push_back(layer);
    app.add_plugin(lp);
    app.add_systems(engine::Update, [] { engine::log::info("hello"); });
    app.update();
    EXPECT_EQ(layer->events, 1);
    // A lower bound, as the number of systems that open spans is not what is tested.
    EXPECT_GE(layer->spans, 1) << "the executor's system spans reach the layer";
  }
  int before = layer->events;
  engine::log::warn("after the app");
  EXPECT_EQ(layer->events, before) << "the layer leaves with its app";
  // Console output was turned off through the plugin; this turns it on for whatever runs next in
  // the process.
  engine::log::set_console(true);
}

}  // namespace
