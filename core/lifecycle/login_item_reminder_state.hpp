#pragma once

// The record is kept with the other records of the state, which stand on the foundation alone.
#include "model/login_item_reminder_state.hpp"
