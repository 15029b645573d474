#pragma once

// The map record is kept with the other records of the state, which stand on the foundation
// alone; seeding and revising it from the map answers stay here.
#include "model/workstream_map.hpp"
#include "workstreams/workstream_map_answers.hpp"
