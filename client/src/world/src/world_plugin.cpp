/*
 * Wires the world into the app: resources first, then system sets, then the systems themselves.
 * The sets carry the state conditions, so a system placed in one runs only while its screen is up.
 * Mouse handling follows a fixed chain from hover to placement inside the game set. Dressing and
 * walking animation are registered for the character screens as well, so previews and actors go
 * through the same code.
 */
#include "client/world/world_plugin.hpp"

#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/animation.hpp"
#include "client/world/armor_tweak.hpp"
#include "client/world/camera.hpp"
#include "client/world/campfire.hpp"
#include "client/world/chest.hpp"
#include "client/world/equipment.hpp"
#include "client/world/grip_tables.hpp"
#include "client/world/looks.hpp"
#include "client/world/movement.hpp"
#include "client/world/paved_tiles.hpp"
#include "client/world/paving.hpp"
#include "client/world/picking.hpp"
#include "client/world/placement.hpp"
#include "client/world/placing_deed.hpp"
#include "client/world/props.hpp"
#include "client/world/reveal.hpp"
#include "client/world/rig_debug.hpp"
#include "client/world/scene.hpp"
#include "client/world/skinned.hpp"
#include "client/world/skybox.hpp"
#include "client/world/smoothing.hpp"
#include "client/world/target_ring.hpp"
#include "client/world/world_assets.hpp"

namespace client {

void WorldPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::system;
  using engine::systems;
  using engine::Update;

  app.add_plugin(CampfirePlugin{});
  app.add_plugin(TargetRingPlugin{});

  // Created only where absent, so a value put there by an earlier plug-in survives.
  app.init_resource<CameraZoom>()
      .init_resource<CharView>()
      .init_resource<MoveInput>()
      .init_resource<KeyboardCaptured>()
      .init_resource<PlacingDeed>()
      .init_resource<PavedTiles>()
      .init_resource<PickResult>()
      .init_resource<PropBake>();
  init_dressing_resources(app);
  // Unlike the calls above, this overwrites any value that is already there.
  app.insert_resource(rig_debug_from_env());
  // The sky's faces start loading now, before the first frame.
  if (app.world().resource<SkyboxFaces>() == nullptr)
    app.insert_resource(SkyboxFaces::from_world(app.world()));

  // The condition sits on the set, so a system added to it later needs no state check of its own.
  app.configure_sets(Update, engine::sets(WorldSet::Game).run_if(in_state(AppState::Game)));
  app.configure_sets(Update,
                     engine::sets(WorldSet::Characters).run_if(in_state(AppState::Characters)));
  app.configure_sets(
      Update, engine::sets(WorldSet::CreateCharacter).run_if(in_state(AppState::CreateCharacter)));
  // Chained, so each stage sees what the one before it decided in the same frame: a click on the
  // interface can be told apart before the world is picked or something is placed. Nesting the
  // chain in the game set passes the state condition on to all four stages.
  app.configure_sets(Update, engine::sets(ClickFlow::Hover, ClickFlow::Pick, ClickFlow::HudInput,
                                          ClickFlow::Placement)
                                 .chain()
                                 .in_set(WorldSet::Game));

  // These run once per program run, while the setup and teardown below repeat with every entry to
  // and exit from the game. The handles from init_world_assets are therefore there before the
  // first entry.
  app.add_systems(engine::Startup, systems(init_world_assets, setup_camera));
  app.add_systems(engine::OnEnter(AppState::Game), systems(setup_game, spawn_chest));
  app.add_systems(engine::OnExit(AppState::Game), system(teardown_game));
  // Left outside the sets, so the sky can be put together on whichever screen its faces finish
  // loading.
  app.add_systems(Update, system(assemble_skybox));

  app.add_systems(Update, systems(camera_follow, movement_input).in_set(WorldSet::Game));
  // The wheel and drags go to the display when the hover test finds the pointer on it.
  app.add_systems(Update, systems(system(camera_zoom).after(ClickFlow::Hover),
                                  system(charview_orbit).after(ClickFlow::Hover))
                              .in_set(WorldSet::Game));
  // The list is not chained, so its order here promises nothing about the order of running.
  app.add_systems(Update, systems(sync_entities, lerp_to_target, corpse_tumble_system,
                                  corpse_ground_system, reveal_ready_actors)
                              .in_set(WorldSet::Game));
  // Needs no mention of the game set, because its stage already belongs to it.
  app.add_systems(Update, system(pick_system).in_set(ClickFlow::Pick));
  app.add_systems(Update, system(placement_system).in_set(ClickFlow::Placement));
  // The previews of the character screens animate too.
  for (const WorldSet set : {WorldSet::Game, WorldSet::Characters, WorldSet::CreateCharacter})
    app.add_systems(Update, system(animate_walks).in_set(set).in_set(AnimSystems::Animate));
  // Previews are dressed like the actors in the world.
  for (const WorldSet set : {WorldSet::Game, WorldSet::Characters, WorldSet::CreateCharacter})
    app.add_systems(Update, systems(weapon_attach_system, worn_prune_system).in_set(set));
  // Registered once per set. The app is in one state at a time, so at most one of the three
  // registrations runs in a frame and no actor is dressed twice.
  for (const WorldSet set : {WorldSet::Game, WorldSet::Characters, WorldSet::CreateCharacter})
    app.add_systems(Update, systems(wear_spawn_system, skinned_attach_system, look_cosmetics_system,
                                    look_tint_system, look_part_tint_system, armor_tweak_system)
                                .in_set(set));
  // Attacks belong to the game alone; the previews only walk or stand.
  app.add_systems(Update, system(trigger_attack_anims).in_set(WorldSet::Game));
  // The preview characters of the character list can be checked too.
  for (const WorldSet set : {WorldSet::Game, WorldSet::Characters}) add_rig_debug_systems(app, set);
  app.add_systems(Update, systems(merge_props, rebake_house_paths).in_set(WorldSet::Game));
}

}  // namespace client
