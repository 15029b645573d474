#pragma once

// What clearing a recent span of history would remove, and the two choices the view model
// waits for afterwards: the chat's confirmation of a clear, and keep-or-stop for the rows a
// clear left without any stored source.

#include <string>
#include <vector>

#include "foundation/date.hpp"
#include "foundation/uuid.hpp"
#include "memory/history_clear_range.hpp"

namespace tarvik {

struct HistoryClearPreview {
    HistoryClearRange range = HistoryClearRange::lastTenMinutes;
    // When the preview was taken; the span ends here.
    Date through{};
    // Cited captures the clear removes, taken out of the rows, tracks and candidates citing them.
    std::vector<std::string> citedObservationIDsToRemove{};
    // The rows the clear would leave with no stored source, and their titles in the same order.
    std::vector<Uuid> sourcelessThreadIDs{};
    std::vector<std::string> sourcelessThreadTitles{};

    bool operator==(const HistoryClearPreview&) const = default;
};

// A clear the chat asked the person to confirm.
struct PendingHistoryClearConfirmation {
    HistoryClearPreview preview{};
    bool operator==(const PendingHistoryClearConfirmation&) const = default;
};

// Rows a performed clear left without stored sources, waiting for keep or stop; titles in the
// order of the ids.
struct PendingSourcelessThreadChoice {
    std::vector<Uuid> threadIDs{};
    std::vector<std::string> threadTitles{};
    bool operator==(const PendingSourcelessThreadChoice&) const = default;
};

}  // namespace tarvik
