#pragma once
// Actors are drawn only once they are ready: the model instanced, the first pose sampled from a
// loaded clip and, for a dressed character, every held item and armour piece instanced and cut to
// its mount, every skinned part bound to the skeleton and the looks tinted. Until then they stay
// hidden, at most REVEAL_WAIT_SECS, after which they are shown as they are. So entering the world
// shows no figure in its rest pose, no armour hanging at the skeleton's rest place and no
// half-dressed character.

#include <cstdint>
#include <string_view>
#include <vector>

#include "client/world/actor.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/equipment.hpp"
#include "client/world/looks.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/time/time.hpp"

namespace client {

inline constexpr float REVEAL_WAIT_SECS = 3.0f;

// What a hidden actor still waits for, in the order it is checked.
enum class RevealWait : std::uint8_t { Nothing, Model, Pose, Skeleton, Gear, Parts, Tint };

std::string_view reveal_wait_name(RevealWait w);

using RevealActorQuery =
    engine::Query<engine::Entity, Unrevealed&, engine::Opt<const engine::SceneInstance&>,
                  engine::Opt<const AnimCtl&>, engine::Opt<const GearAttach&>, engine::Has<Look>,
                  engine::Has<WearSet>, engine::Has<LookCosmeticsApplied>,
                  engine::Has<LookTintApplied>, engine::Has<LocalPlayer>>;
using RevealNodeQuery =
    engine::Query<engine::Opt<const engine::SceneInstance&>, engine::Opt<const WornPiece&>,
                  engine::Has<WeaponModel>, engine::Has<OffhandModel>, engine::Has<SkinnedPart>,
                  engine::Has<WornOutfit>, engine::Has<LookPartTintApplied>>;
using RevealPlayerQuery =
    engine::Query<const engine::AnimationPlayer&, const engine::AnimationGraphHandle&>;

// Per frame wherever actors are spawned: shows every hidden actor that is ready or has waited long
// enough.
void reveal_ready_actors(engine::Commands commands, engine::Res<engine::Time> time,
                         std::optional<engine::Res<CharView>> view, RevealActorQuery actors,
                         engine::Query<const engine::Children&> children, RevealNodeQuery nodes,
                         RevealPlayerQuery players,
                         std::optional<engine::Res<engine::Assets<engine::AnimationGraph>>> graphs,
                         std::optional<engine::Res<engine::Assets<engine::AnimationClip>>> clips,
                         engine::Local<std::vector<engine::Entity>> stack);

}  // namespace client
