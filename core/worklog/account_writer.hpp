#pragma once

// Turns one span of the person's time into one stored work-log account: assembles the input
// (the window's captures, or the shorter accounts inside a roll-up span), asks the brain in one
// call, validates the answer into the account text and records it. Holds no state; calls for
// different spans may run at once. It never moves a cursor, acknowledges evidence or retries:
// its callers decide those.

#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "brain/brain_serving.hpp"
#include "capture/observation.hpp"
#include "foundation/date_range.hpp"
#include "memory/memory_storing.hpp"
#include "model/account.hpp"

namespace tarvik::AccountWriter {

// For every screen among the window's captures, the latest capture of that screen before
// `before` (the window's start). Throws the store's error.
std::vector<Observation> earlierObservations(const std::vector<Observation>& observations, Date before,
                                             ObservationMemoryStoring& store);

// The account of the ten-minute window from its captures and their earlier captures, leaving
// out the always-blocked applications and those the state's preferences block. Nothing, with
// no brain call and nothing stored, when no capture of the window remains. Throws the brain's
// error, AccountValidationError for a refused answer and the store's error; nothing is stored
// unless every step succeeds.
std::optional<Account> write(const ClosedDateRange& window, const std::vector<Observation>& observations,
                             const std::vector<Observation>& earlier, BrainServing& brain, AccountStoring& store,
                             BrainStateSnapshot state, Date now, std::string_view timeZone, std::stop_token stop);

// The roll-up account of a four-hour, day or week span from the child tier's accounts in it.
// Nothing, with no brain call, for the window tier or when no child account lies in the span.
// Throws like the window's write.
std::optional<Account> write(AccountTier tier, const ClosedDateRange& span, const std::vector<Account>& children,
                             BrainServing& brain, AccountStoring& store, BrainStateSnapshot state, Date now,
                             std::string_view timeZone, std::stop_token stop);

}  // namespace tarvik::AccountWriter
