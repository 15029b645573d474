#include "memory/history_retention.hpp"

#include "model/tarvik_preferences.hpp"

namespace tarvik {

int64_t HistoryRetentionPolicy::normalizedDays(int64_t days) const { return HistoryRetention::normalizedDays(days); }

Date HistoryRetentionPolicy::cutoff(int64_t retentionDays, Date now) const {
    return HistoryRetention::cutoff(retentionDays, now);
}

Date HistoryRetentionPolicy::rawScreenCutoff(int64_t retentionDays, Date now,
                                             std::optional<Date> accountBackfillCompletedAt) const {
    if (!accountBackfillCompletedAt) return cutoff(retentionDays, now);
    return now.addingSeconds(-rawScreenRetention);
}

bool HistoryRetentionPolicy::shouldPrune(std::optional<Date> lastPrunedAt, Date now) const {
    if (!lastPrunedAt) return true;
    return now.secondsSince(*lastPrunedAt) >= 86'400;
}

}  // namespace tarvik
