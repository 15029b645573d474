#pragma once

// Address parsing is shared ground, kept in the foundation.
#include "foundation/url_components.hpp"
