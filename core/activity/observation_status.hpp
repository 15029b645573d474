#pragma once

// What screen reading is doing, as the capture loop publishes it through the view model: the
// menu shows its short label, the settings its pause sentence, the chat its problem description.

#include <optional>
#include <string>
#include <variant>

#include "brain/runtime_snapshot.hpp"
#include "foundation/date.hpp"

namespace tarvik {

struct ObservationStatus {
    // Reading works; the time of the latest capture.
    struct Connected {
        std::optional<Date> lastObservationAt;
        bool operator==(const Connected&) const = default;
    };
    // Reading runs but nothing readable is in front.
    struct WaitingForReadableContent {
        std::optional<Date> lastObservationAt;
        bool operator==(const WaitingForReadableContent&) const = default;
    };
    // The application's own window is in front.
    struct OwnWindow {
        std::optional<CompanionOtherAppRead> lastOtherAppRead;
        bool operator==(const OwnWindow&) const = default;
    };
    // Capture is not allowed: a pause (until its end) or a hold such as missing consent.
    struct Paused {
        std::optional<Date> until;
        bool operator==(const Paused&) const = default;
    };
    // A read is pending: capture is starting or resuming, or cannot start yet.
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Locked {
        bool operator==(const Locked&) const = default;
    };
    // The accessibility permission is missing.
    struct PermissionRequired {
        bool operator==(const PermissionRequired&) const = default;
    };

    std::variant<Connected, WaitingForReadableContent, OwnWindow, Paused, Checking, Locked, PermissionRequired> value =
        Checking{};

    static ObservationStatus connected(std::optional<Date> lastObservationAt) { return {Connected{lastObservationAt}}; }
    static ObservationStatus waitingForReadableContent(std::optional<Date> lastObservationAt) {
        return {WaitingForReadableContent{lastObservationAt}};
    }
    static ObservationStatus ownWindow(std::optional<CompanionOtherAppRead> lastOtherAppRead) {
        return {OwnWindow{lastOtherAppRead}};
    }
    static ObservationStatus paused(std::optional<Date> until) { return {Paused{until}}; }
    static ObservationStatus checking() { return {Checking{}}; }
    static ObservationStatus locked() { return {Locked{}}; }
    static ObservationStatus permissionRequired() { return {PermissionRequired{}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    // The capture time carried by `connected` and `waitingForReadableContent`; none otherwise.
    std::optional<Date> lastObservationAt() const;

    // The one-line label; a pause is worded for `now` in `timeZone`.
    std::string shortLabel(Date now, std::string_view timeZone) const;
    // "Paused until …" for a pause ending after `now`, "Pause ended." for one that has ended,
    // otherwise "Screen Reading is paused.".
    std::string pauseSentence(Date now, std::string_view timeZone) const;
    // The sentence that tells the person how to grant the missing permission; none otherwise.
    std::optional<std::string> problemDescription() const;

    bool operator==(const ObservationStatus&) const = default;
};

}  // namespace tarvik
