#pragma once
// The entity-component-system runtime: include this one header.

#include "engine/ecs/change.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/hierarchy_query.hpp"
#include "engine/ecs/message.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/schedule.hpp"
#include "engine/ecs/state.hpp"
#include "engine/ecs/storage.hpp"
#include "engine/ecs/system.hpp"
#include "engine/ecs/world.hpp"
