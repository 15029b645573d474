#pragma once

// Kept with the preferences that store its hosts, which stand on the foundation alone.
#include "model/blocked_domain.hpp"
