// Actors entering the view stay hidden until their model, first pose and everything they wear are
// ready, or until the wait runs out.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/world/actor.hpp"
#include "client/world/equipment.hpp"
#include "client/world/looks.hpp"
#include "client/world/reveal.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/time/time.hpp"
#include "support/log_capture.hpp"

namespace client {
namespace {

using engine::Entity;
using testing::LogCapture;

class RevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& w = app.world();
    w.insert_resource(engine::Time{});
    w.insert_resource(engine::Assets<engine::AnimationGraph>{});
    w.insert_resource(engine::Assets<engine::AnimationClip>{});
    app.add_plugin(engine::VisibilityPlugin{});
    app.add_systems(engine::Update, engine::system(reveal_ready_actors));
  }
  engine::World& world() { return app.world(); }
  void frame(float dt = 0.1f) {
    world().resource_mut<engine::Time>()->advance_by(engine::Duration(dt));
    app.update();
  }

  Entity child(Entity parent) {
    const Entity e = world().spawn(engine::Transform{}, engine::Visibility::Inherited);
    world().set_parent(e, parent);
    return e;
  }

  // A dressed character as the world spawns it, with everything it waits for in place: the
  // body's mesh, an armature playing a loaded clip, the skeleton walked, a sword in the hand, a
  // pruned shoulder piece, hair bound to the bones and tinted.
  struct Actor {
    Entity root, body, armature, hand, sword, shoulder, hair;
  };
  Actor ready_actor() {
    auto& w = world();
    Actor a;
    a.root =
        w.spawn(Unrevealed{}, engine::Visibility::Hidden, engine::Transform{},
                GearAttach{{}, {}, 1, true}, Look{}, LookCosmeticsApplied{}, LookTintApplied{});
    a.body = child(a.root);
    w.insert(a.body, engine::Mesh3d{});
    a.armature = child(a.root);
    a.hand = child(a.armature);
    w.insert(a.root, engine::SceneInstance{{a.body, a.armature, a.hand}});

    engine::AnimationClip clip;
    clip.set_duration(1.0f);
    engine::AnimationGraph graph;
    const auto idle = graph.add_clip(
        w.resource_mut<engine::Assets<engine::AnimationClip>>()->add(clip), 1.0f, graph.root());
    engine::AnimationPlayer player;
    player.play(idle);
    w.insert(a.armature, std::move(player),
             engine::AnimationGraphHandle{
                 w.resource_mut<engine::Assets<engine::AnimationGraph>>()->add(graph)});
    AnimCtl ctl;
    ctl.player = a.armature;
    w.insert(a.root, ctl);

    a.sword = child(a.hand);
    w.insert(a.sword, WeaponModel{"Iron Sword"}, engine::SceneInstance{});
    a.shoulder = child(a.hand);
    w.insert(a.shoulder, WornPiece{"Iron Pauldrons", 0, true}, engine::SceneInstance{});
    a.hair = child(a.root);
    w.insert(a.hair, WornOutfit{"hair/hair_long"}, LookPartTintApplied{});
    return a;
  }

  bool drawn(Entity e) { return world().get<engine::InheritedVisibility>(e)->get(); }

  engine::App app;
};

TEST_F(RevealTest, AReadyActorShowsOnceItsSkeletonWalkHasLanded) {
  const Actor a = ready_actor();
  frame();
  EXPECT_FALSE(drawn(a.body)) << "the walk's attachments land at the end of its frame";
  frame();
  EXPECT_TRUE(drawn(a.body));
  EXPECT_TRUE(drawn(a.sword));
  EXPECT_TRUE(drawn(a.hair));
  EXPECT_FALSE(world().has<Unrevealed>(a.root));
}

// The character view's T-pose stops every clip of the local player on purpose: that is its pose.
TEST_F(RevealTest, TheLocalPlayerInTheTPoseViewNeedsNoClip) {
  CharView view;
  view.active = view.tpose = true;
  world().insert_resource(view);
  const Actor me = ready_actor(), other = ready_actor();
  world().insert(me.root, LocalPlayer{});
  for (const Actor& a : {me, other}) *world().get_mut<engine::AnimationPlayer>(a.armature) = {};
  frame();
  frame();
  EXPECT_TRUE(drawn(me.body));
  EXPECT_FALSE(drawn(other.body));
}

// Each case leaves one thing unready: the actor stays hidden, whole, until it is ready, and after
// the longest wait it is shown as it is, saying what it still lacked.
TEST_F(RevealTest, HiddenWhileAnythingIsMissingThenShownAfterTheWait) {
  struct Case {
    const char* name;
    std::function<void(engine::World&, const Actor&)> spoil;
    RevealWait wait;
  };
  using W = engine::World;
  const Case cases[] = {
      {"no model yet", [](W& w, const Actor& a) { w.remove<engine::SceneInstance>(a.root); },
       RevealWait::Model},
      {"no animation player yet",
       [](W& w, const Actor& a) { w.get_mut<AnimCtl>(a.root)->player.reset(); }, RevealWait::Pose},
      {"clip not loaded",
       [](W& w, const Actor& a) {
         engine::AnimationGraph graph;
         graph.add_clip(w.resource_mut<engine::Assets<engine::AnimationClip>>()->reserve_handle(),
                        1.0f, graph.root());
         w.get_mut<engine::AnimationGraphHandle>(a.armature)->graph =
             w.resource_mut<engine::Assets<engine::AnimationGraph>>()->add(graph);
       },
       RevealWait::Pose},
      {"nothing playing",
       [](W& w, const Actor& a) { *w.get_mut<engine::AnimationPlayer>(a.armature) = {}; },
       RevealWait::Pose},
      {"skeleton not walked",
       [](W& w, const Actor& a) { w.get_mut<GearAttach>(a.root)->walked = false; },
       RevealWait::Skeleton},
      {"sword not instanced",
       [](W& w, const Actor& a) { w.remove<engine::SceneInstance>(a.sword); }, RevealWait::Gear},
      {"shoulder piece not cut to its mount",
       [](W& w, const Actor& a) { w.get_mut<WornPiece>(a.shoulder)->pruned = false; },
       RevealWait::Gear},
      {"stems still to spawn",
       [](W& w, const Actor& a) { w.insert(a.root, WearSet{{"armor/leather_chest_m"}}); },
       RevealWait::Parts},
      {"looks not handed over",
       [](W& w, const Actor& a) { w.remove<LookCosmeticsApplied>(a.root); }, RevealWait::Parts},
      {"part not bound to the bones",
       [](W& w, const Actor& a) {
         const Entity e = w.spawn(SkinnedPart{"armor/leather_chest_m", 0}, engine::Transform{},
                                  engine::Visibility::Hidden);
         w.set_parent(e, a.root);
       },
       RevealWait::Parts},
      {"body not tinted", [](W& w, const Actor& a) { w.remove<LookTintApplied>(a.root); },
       RevealWait::Tint},
      {"hair not tinted", [](W& w, const Actor& a) { w.remove<LookPartTintApplied>(a.hair); },
       RevealWait::Tint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Actor a = ready_actor();
    c.spoil(world(), a);
    LogCapture log(engine::log::Level::Debug);
    float waited = 0.0f;
    for (; waited + 0.25f < REVEAL_WAIT_SECS; waited += 0.25f) {
      frame(0.25f);
      ASSERT_FALSE(drawn(a.root)) << "after " << waited << " s";
      ASSERT_FALSE(drawn(a.sword));
      ASSERT_FALSE(drawn(a.hair));
    }
    frame(0.5f);
    EXPECT_TRUE(drawn(a.root));
    EXPECT_TRUE(drawn(a.hair));
    const auto lines = log.with("reveal:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find(reveal_wait_name(c.wait)), std::string::npos) << lines[0].text;
    world().despawn(a.root);
  }
}

// An actor without clips, equipment or looks (a house, a corpse) is never held back, and a
// revealed actor stays shown whatever changes on it later.
TEST_F(RevealTest, ShownActorsAreLeftAlone) {
  const Entity plain = world().spawn(Unrevealed{}, engine::Visibility::Hidden, engine::Transform{},
                                     engine::SceneInstance{});
  const Actor a = ready_actor();
  frame();
  EXPECT_TRUE(drawn(plain));
  frame();
  ASSERT_TRUE(drawn(a.root));
  world().get_mut<WornPiece>(a.shoulder)->pruned = false;
  world().remove<engine::SceneInstance>(a.root);
  frame();
  EXPECT_TRUE(drawn(a.root));
}

}  // namespace
}  // namespace client
