/*
 * Tests the animation logic at three levels: clip slots become a graph of numbered nodes, a state
 * machine per actor picks a node from its inputs and starts it on a driver, and two chained
 * systems do the same for entities in a world. The state machine tests hand it a recording driver,
 * so what they compare is the exact order of stop and start calls. In the world tests the player
 * sits on a child of the actor, and an actor is animated only once that player is found.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/animation.hpp"
#include "engine/anim/plugin.hpp"
#include "support/actor_fixture.hpp"

namespace client {
namespace {

using quorvel::TargetType;
using testing::fake_handle;

// Writes what the state machine asks of a player as "stop", "once N" and "loop N".
class Recorder final : public AnimDriver {
 public:
  void stop_all() override { calls.push_back("stop"); }
  void start(engine::AnimationNodeIndex node, bool repeat) override {
    calls.push_back((repeat ? "loop " : "once ") + std::to_string(node));
  }
  // Returns the calls so far and leaves the list empty, so each expectation sees only what
  // happened since the last take(). Calling it without using the result throws away the set-up
  // steps.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
  std::vector<std::string> calls;
};

AnimClips hero_clips() {
  AnimClips c;
  for (auto& h : c.clips) h = fake_handle<engine::AnimationClip>();
  return c;
}

// A monster's slots: walk, walk, attack, idle, idle, then three empty ones.
AnimClips mob_clips() {
  const auto walk = fake_handle<engine::AnimationClip>();
  const auto attack = fake_handle<engine::AnimationClip>();
  const auto idle = fake_handle<engine::AnimationClip>();
  AnimClips c;
  c.clips = {walk, walk, attack, idle, idle, ClipHandle{}, ClipHandle{}, ClipHandle{}};
  return c;
}

AnimCtl built(const AnimClips& clips) {
  AnimCtl ctl = build_anim_graph(clips).nodes;
  // An unset player marks an actor still waiting for its model, so a null entity fills the field
  // here; the tests drive the Recorder in its place.
  ctl.player = engine::Entity::null();
  return ctl;
}

// Graph nodes in the order they are added under the root (node 0).
constexpr engine::AnimationNodeIndex WALK = 1, ATTACK = 2, IDLE = 3, SIT = 4, ATTACK_2H = 5,
                                     IDLE_2H = 6, GATHER = 7, RUN = 8;

TEST(AnimGraphTest, EightClipNodesWithFallbacksForEmptySlots) {
  const AnimClips hero = hero_clips();
  const AnimNodes h = build_anim_graph(hero);
  ASSERT_EQ(h.graph.size(), 9u);
  const std::vector<ClipHandle> order = {hero.walk(),   hero.attack(),    hero.idle(),
                                         hero.sit(),    hero.attack_2h(), hero.idle_2h(),
                                         hero.gather(), hero.run()};
  for (engine::AnimationNodeIndex i = 1; i <= 8; ++i) {
    EXPECT_EQ(h.graph.node(i)->clip, order[i - 1]) << i;
    EXPECT_EQ(h.graph.node(i)->weight, 1.0f);
  }
  EXPECT_EQ(h.nodes.gather, GATHER);
  EXPECT_EQ(h.nodes.run, RUN);

  const AnimClips mob = mob_clips();
  const AnimNodes m = build_anim_graph(mob);
  // The empty slots still get nodes 5 to 7, filled with the attack or idle clip, which keeps the
  // numbering the same for heroes and monsters. The index table does not use them, though: gather
  // resolves to node 2, not 7.
  EXPECT_EQ(m.graph.node(ATTACK_2H)->clip, mob.attack());
  EXPECT_EQ(m.graph.node(IDLE_2H)->clip, mob.idle());
  EXPECT_EQ(m.graph.node(GATHER)->clip, mob.attack());
  EXPECT_EQ(m.nodes.attack_2h, ATTACK);
  EXPECT_EQ(m.nodes.idle_2h, IDLE);
  EXPECT_EQ(m.nodes.gather, ATTACK);
  EXPECT_EQ(m.nodes.run, RUN) << "a monster runs with the walk clip in its own node";
}

TEST(AnimStateTest, WantedStatePriority) {
  struct Case {
    const char* name;
    AnimInputs in;
    float gather_until;
    AnimState want;
  };
  // The rows fix the order of precedence: gathering, then the seat, then movement, then the
  // two-handed idle. The running flag chooses Run over Walk.
  const Case cases[] = {
      {"idle", {}, 0.0f, AnimState::Idle},
      {"two-handed idle", {.two_handed = true}, 0.0f, AnimState::IdleTwoHanded},
      {"walk", {.moving = true}, 0.0f, AnimState::Walk},
      {"run", {.moving = true, .running = true}, 0.0f, AnimState::Run},
      {"moving beats two-handed", {.two_handed = true, .moving = true}, 0.0f, AnimState::Walk},
      {"seated beats moving", {.seated = true, .moving = true}, 0.0f, AnimState::Sit},
      {"local gathering beats seat and run",
       {.local = true, .seated = true, .moving = true, .running = true, .local_gathering = true},
       0.0f,
       AnimState::Gather},
      {"another actor ignores the local gathering",
       {.moving = true, .local_gathering = true},
       0.0f,
       AnimState::Walk},
      {"remote gather window", {.seated = true}, 11.0f, AnimState::Gather},
      {"remote gather window over", {}, 10.0f, AnimState::Idle},
  };
  for (const Case& c : cases) {
    AnimCtl ctl;
    ctl.gather_until = c.gather_until;
    // Now is 10: a window until 11 is still open, while one until 10 has just closed, so the end
    // moment is excluded.
    EXPECT_EQ(wanted_state(ctl, c.in, 10.0f), c.want) << c.name;
  }
}

TEST(AnimStateTest, MonsterFallsBackToItsThreeClips) {
  const AnimCtl ctl = built(mob_clips());
  struct Case {
    AnimState state;
    engine::AnimationNodeIndex node;
  };
  // Sit keeps node 4 because the monster's slot for it is filled with the idle clip; the states
  // whose slots are empty go back to nodes 2 and 3.
  for (const Case c : {Case{AnimState::Run, RUN}, Case{AnimState::Walk, WALK},
                       Case{AnimState::IdleTwoHanded, IDLE}, Case{AnimState::Gather, ATTACK},
                       Case{AnimState::Sit, SIT}, Case{AnimState::Idle, IDLE}}) {
    EXPECT_EQ(node_for(ctl, c.state), c.node) << int(c.state);
  }
  // With nodes unset, the listed fallbacks apply.
  AnimCtl bare;
  bare.walk = WALK;
  bare.attack = ATTACK;
  EXPECT_EQ(node_for(bare, AnimState::Idle), WALK);
  EXPECT_EQ(node_for(bare, AnimState::Run), WALK);
  EXPECT_EQ(node_for(bare, AnimState::Gather), ATTACK);
  // Sit has nothing to fall back on, so a caller of node_for has to cope with an empty result.
  EXPECT_EQ(node_for(bare, AnimState::Sit), std::nullopt);
}

// One actor stepped through frames at given times.
class StepTest : public ::testing::Test {
 protected:
  // The time passed in is absolute, not a step length, and ctl carries over between calls, so each
  // step continues from the state the last one left.
  void step(float now) { tposed = step_animation(ctl, in, now, rec); }
  AnimCtl ctl = built(hero_clips());
  AnimInputs in;
  Recorder rec;
  bool tposed = false;
};

TEST_F(StepTest, LoopsTheWantedClipAndSwitchesOnlyOnChange) {
  in.moving = in.running = true;
  step(0.0f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "loop 8"}));
  EXPECT_EQ(ctl.state, AnimState::Run);
  step(0.1f);
  EXPECT_TRUE(rec.take().empty()) << "the clip keeps looping";
  in.moving = false;
  step(0.2f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "loop 3"}));
  EXPECT_EQ(ctl.state, AnimState::Idle);
}

TEST_F(StepTest, AttackPlaysOnceAndARepeatRestartsIt) {
  step(0.0f);
  rec.take();
  ctl.attack_pending = true;
  step(1.0f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "once 2"}));
  EXPECT_EQ(ctl.state, AnimState::Attack);
  EXPECT_FALSE(ctl.attack_pending);
  ctl.attack_pending = true;
  step(1.2f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "once 2"})) << "a second attack restarts";
  // The first attack would have ended at 1.0 + 0.45 = 1.45 s. The restart moves the end to 1.65 s,
  // so 1.6 is still quiet and 1.66 is past it.
  step(1.6f);
  EXPECT_TRUE(rec.take().empty()) << "0.45 s counts from the second attack";
  step(1.66f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "stop", "loop 3"}))
      << "the end and the next clip fall in one frame";
  EXPECT_EQ(ctl.state, AnimState::Idle);
}

TEST_F(StepTest, SeatedAttackSitsAgainAndTwoHandedUsesItsOwnClip) {
  in.seated = true;
  in.two_handed = true;
  step(0.0f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "loop 4"}));
  // The two-handed clip is used even from the seat. The attack ends at 0.55 s, and at 0.6 the seat
  // outranks the two-handed idle, so node 4 loops and not node 6.
  ctl.attack_pending = true;
  step(0.1f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "once 5"}));
  step(0.6f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "stop", "loop 4"}));
  EXPECT_EQ(ctl.state, AnimState::Sit);
}

TEST_F(StepTest, TPoseStopsTheLocalPlayerUntilCleared) {
  in.local = true;
  in.moving = true;
  step(0.0f);
  rec.take();
  in.tpose = true;
  ctl.attack_pending = true;
  step(0.1f);
  EXPECT_TRUE(tposed);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop"}));
  // None equals no wanted state, which is what makes the walk clip start again after the T-pose
  // although moving never changed.
  EXPECT_EQ(ctl.state, AnimState::None);
  EXPECT_TRUE(ctl.attack_pending) << "a pending attack waits for the T-pose to end";
  step(0.2f);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop"})) << "held every frame";
  in.tpose = false;
  // Dropped by hand, since a pending attack would play in the next step and hide the return to the
  // walk clip.
  ctl.attack_pending = false;
  step(0.3f);
  EXPECT_FALSE(tposed);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{"stop", "loop 1"}))
      << "the wanted clip starts again";

  in.local = false;
  in.tpose = true;
  step(0.4f);
  EXPECT_FALSE(tposed) << "only the local player takes the T-pose";
  EXPECT_TRUE(rec.take().empty());
}

TEST(AttackerIdTest, ReadsCharacterKeysAndMonsterNumbers) {
  struct Case {
    TargetType type;
    const char* text;
    std::optional<EntityId> id;
  };
  // A monster id must fill the whole text and fit 32 unsigned bits: 4294967295 is the largest, and
  // one more gives no id instead of wrapping round to 0. The Npc and Node rows yield none either.
  const Case cases[] = {
      {TargetType::Mob, "12", EntityId{EntityId::Mob{12}}},
      {TargetType::Mob, "+12", EntityId{EntityId::Mob{12}}},
      {TargetType::Mob, "4294967295", EntityId{EntityId::Mob{4294967295u}}},
      {TargetType::Mob, "4294967296", std::nullopt},
      {TargetType::Mob, "12a", std::nullopt},
      {TargetType::Mob, "", std::nullopt},
      {TargetType::Mob, "-1", std::nullopt},
      {TargetType::Mob, "+", std::nullopt},
      {TargetType::Player, "ann:hero", EntityId{EntityId::Player{"ann:hero"}}},
      {TargetType::Npc, "smith", std::nullopt},
      {TargetType::Node, "3,4", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(attacker_id(c.type, c.text), c.id) << c.text;
}

// A world with the two systems and hand-built actors whose model is a small tree of entities.
class AnimWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& w = app.world();
    w.insert_resource(engine::Time{});
    w.insert_resource(engine::Assets<engine::AnimationGraph>{});
    w.insert_resource(CharView{});
    w.insert_resource(GatherProgress{});
    app.add_message<FxEvent>();
    // The chain lets an attack event reach the controller before animate_walks reads it in the
    // same update, so one frame() is enough to see the attack begin.
    app.add_systems(engine::Update, engine::systems(trigger_attack_anims, animate_walks).chain());
  }
  engine::World& world() { return app.world(); }
  void frame(float dt = 0.1f) {
    // Time moves on before the update, so the systems see the new moment: the first default frame
    // runs at 0.1 s and the second at 0.2 s.
    world().resource_mut<engine::Time>()->advance_by(engine::Duration(dt));
    app.update();
  }
  void send(FxEvent e) { world().resource_mut<engine::Messages<FxEvent>>()->write(std::move(e)); }
  static FxEvent attack(TargetType attacker, std::string id, TargetType target) {
    return FxEvent{FxEvent::Attack{attacker, std::move(id), target, {}, {}, 5}};
  }

  engine::Entity actor(EntityId id) {
    return world().spawn(std::move(id), hero_clips(), AnimCtl{}, Moving{}, engine::Transform{});
  }
  // Model below the actor: an armature with two bones; the armature gets the player later.
  struct Model {
    engine::Entity armature, hips, hand;
  };
  Model model(engine::Entity actor) {
    auto& w = world();
    Model m;
    m.armature = w.spawn(engine::Transform{});
    m.hips = w.spawn(engine::Transform::from_xyz(0.0f, 1.0f, 0.0f));
    m.hand = w.spawn(engine::Transform::from_xyz(0.5f, 0.0f, 0.0f));
    w.set_parent(m.armature, actor);
    w.set_parent(m.hips, m.armature);
    w.set_parent(m.hand, m.hips);
    // Each bone names the armature as the entity that plays it. The armature itself gets no such
    // target, and the bind pose later counts two bones.
    for (auto b : {m.hips, m.hand}) w.insert(b, engine::AnimationTarget{{}, m.armature});
    return m;
  }
  const engine::AnimationPlayer& player(engine::Entity e) {
    return *world().get<engine::AnimationPlayer>(e);
  }
  const AnimCtl& ctl(engine::Entity e) { return *world().get<AnimCtl>(e); }

  engine::App app;
};

TEST_F(AnimWorldTest, WaitsForThePlayerThenBuildsGraphAndBindPose) {
  const auto a = actor(EntityId{EntityId::Mob{3}});
  const Model m = model(a);
  frame();
  EXPECT_FALSE(ctl(a).player) << "no player yet: the actor waits";
  world().insert(m.armature, engine::AnimationPlayer{});
  frame();
  ASSERT_EQ(ctl(a).player, m.armature);
  EXPECT_EQ(ctl(a).state, AnimState::Idle);
  const auto* gh = world().get<engine::AnimationGraphHandle>(m.armature);
  ASSERT_NE(gh, nullptr);
  EXPECT_EQ(world().resource<engine::Assets<engine::AnimationGraph>>()->get(gh->graph)->size(), 9u);
  const auto* pose = world().get<BindPose>(a);
  ASSERT_NE(pose, nullptr);
  ASSERT_EQ(pose->bones.size(), 2u);
  EXPECT_TRUE(player(m.armature).is_playing_animation(IDLE));
  EXPECT_EQ(player(m.armature).animation(IDLE)->repeat_mode(), engine::RepeatAnimation::forever());

  // Built once: a second frame adds no graph.
  frame();
  EXPECT_EQ(world().resource<engine::Assets<engine::AnimationGraph>>()->size(), 1u);
}

TEST_F(AnimWorldTest, TPoseRestoresTheLocalPlayersBindPose) {
  const auto me = actor(EntityId{EntityId::Player{"ann:hero"}});
  world().insert(me, LocalPlayer{});
  const Model m = model(me);
  world().insert(m.armature, engine::AnimationPlayer{});
  const auto other = actor(EntityId{EntityId::Mob{1}});
  const Model om = model(other);
  world().insert(om.armature, engine::AnimationPlayer{});
  frame();
  // The bind pose was stored in the frame before, so this stray value must give way to the (0.5,
  // 0, 0) that model() set.
  world().get_mut<engine::Transform>(m.hand)->translation = {9.0f, 9.0f, 9.0f};  // a clip moved it
  CharView& view = *world().resource_mut<CharView>();
  view.active = view.tpose = true;
  frame();
  EXPECT_EQ(world().get<engine::Transform>(m.hand)->translation, glm::vec3(0.5f, 0.0f, 0.0f));
  EXPECT_TRUE(player(m.armature).playing_animations().empty());
  EXPECT_TRUE(player(om.armature).is_playing_animation(IDLE)) << "other actors keep animating";
  world().resource_mut<CharView>()->tpose = false;
  frame();
  EXPECT_TRUE(player(m.armature).is_playing_animation(IDLE));
}

TEST_F(AnimWorldTest, AttackEventsReachTheAttackerOnly) {
  const auto me = actor(EntityId{EntityId::Player{"ann:hero"}});
  world().insert(me, LocalPlayer{});
  world().insert(model(me).armature, engine::AnimationPlayer{});
  const auto bob = actor(EntityId{EntityId::Player{"bob:hero"}});
  const auto bob_arm = model(bob).armature;
  world().insert(bob_arm, engine::AnimationPlayer{});
  const auto mob = actor(EntityId{EntityId::Mob{12}});
  const auto mob_arm = model(mob).armature;
  world().insert(mob_arm, engine::AnimationPlayer{});
  frame();

  send(attack(TargetType::Mob, "+12", TargetType::Player));
  // Hitting a node is gathering, not fighting: a remote player gets a timed window in gather_until
  // instead of a pending attack.
  send(attack(TargetType::Player, "bob:hero", TargetType::Node));
  send(attack(TargetType::Player, "ann:hero", TargetType::Node));
  // The text matches mob 12, but an Npc attacker yields no id, so this event must not reach the
  // mob.
  send(attack(TargetType::Npc, "12", TargetType::Player));
  frame();  // now = 0.2
  EXPECT_EQ(ctl(mob).state, AnimState::Attack);
  EXPECT_TRUE(player(mob_arm).is_playing_animation(ATTACK));
  EXPECT_EQ(ctl(bob).state, AnimState::Gather);
  EXPECT_FLOAT_EQ(ctl(bob).gather_until, 0.2f + REMOTE_GATHER_SECS);
  EXPECT_EQ(ctl(me).gather_until, 0.0f) << "the local character gathers by GatherProgress";
  EXPECT_EQ(ctl(me).state, AnimState::Idle);

  // The window opened at 0.2 s; being open at 2.6 and closed at 2.8 pins REMOTE_GATHER_SECS
  // between about 2.4 and 2.6.
  frame(2.4f);  // 2.6: still inside the remote gather
  EXPECT_EQ(ctl(bob).state, AnimState::Gather);
  frame(0.2f);  // 2.8: over
  EXPECT_EQ(ctl(bob).state, AnimState::Idle);

  // This start comes from the steady clock rather than the engine Time that frame() advances, so
  // the large steps above do not age it.
  world().resource_mut<GatherProgress>()->started = std::chrono::steady_clock::now();
  frame();
  EXPECT_EQ(ctl(me).state, AnimState::Gather);
  EXPECT_EQ(ctl(bob).state, AnimState::Idle);
}

}  // namespace
}  // namespace client
