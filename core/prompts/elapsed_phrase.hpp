#pragma once

// Kept in the model, whose row texts use it; the model stands on the foundation alone.
#include "model/elapsed_phrase.hpp"
