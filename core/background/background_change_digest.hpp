#pragma once

// The background windows whose text changed since a task pass last took them: the latest change
// of each window, at most 12 in all, so a window that keeps changing takes one line and a busy
// screen cannot flood the task pass. A plain value kept in memory only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "background/background_change_digest_entry.hpp"
#include "capture/background_observation_batch.hpp"

namespace tarvik {

class BackgroundChangeDigestBuffer {
public:
    static constexpr size_t maximumEntries = 12;
    // The most characters of prompt lines one digest hands out.
    static constexpr size_t maximumTotalCharacterCount = 2400;
    static constexpr size_t maximumAppNameCharacters = 80;
    static constexpr size_t maximumWindowNameCharacters = 120;

    // Records the change a stored window carries, replacing that window's earlier entry; then
    // keeps the 12 newest. Nothing is recorded for a window without a new observation, nor when
    // the text holds the same lines as `previousText` (whatever its spacing, blank or repeated
    // lines) and the observation carries no source metadata at all.
    void record(const BackgroundWindowSnapshot& window, const std::optional<std::string>& previousText);
    // The entries for the next task pass, newest first, at most 12, whose prompt lines together
    // hold at most 2,400 characters (a line that does not fit is skipped, a later shorter one
    // may still go). Changes nothing.
    std::vector<BackgroundChangeDigestEntry> digest() const;
    // Removes the entries with these ids; a window's newer change has a new id and stays.
    void consume(const std::set<std::string>& entryIDs);

    const std::map<std::string, BackgroundChangeDigestEntry>& latestEntryByWindowID() const {
        return latestEntryByWindowID_;
    }

    // The distinct non-empty lines of a text, each with its white space collapsed, first
    // occurrence kept, in order.
    static std::vector<std::string> normalizedLines(std::string_view text);

    bool operator==(const BackgroundChangeDigestBuffer&) const = default;

private:
    std::vector<BackgroundChangeDigestEntry> orderedEntries() const;
    void trimStoredEntries();

    std::map<std::string, BackgroundChangeDigestEntry> latestEntryByWindowID_;
};

}  // namespace tarvik
