#pragma once

// Kept with the state it works on, which stands on the foundation alone.
#include "model/first_run_guide.hpp"
