#pragma once

// Kept with the state it works on, which stands on the foundation alone.
#include "model/track_lifecycle_manager.hpp"
