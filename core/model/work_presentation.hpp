#pragma once

// How a row or held candidate reads in the task list, and what a waiting row waits on. The
// same reader serves the state file and model answers.

#include <optional>
#include <string>
#include <utility>

#include "foundation/json.hpp"

namespace tarvik {

enum class WorkState { active, waiting, ready, later };
TARVIK_ENUM_NAMES(WorkState,
                  {WorkState::active, "active"},
                  {WorkState::waiting, "waiting"},
                  {WorkState::ready, "ready"},
                  {WorkState::later, "later"});

// Shown with current work or among the rows kept for later.
enum class WorkPlacement { current, later };
TARVIK_ENUM_NAMES(WorkPlacement, {WorkPlacement::current, "current"}, {WorkPlacement::later, "later"});

// Whether the summary rests on cited evidence or only on the row's last sighting.
enum class WorkSummaryBasis { evidence, lastSeenOnly };
TARVIK_ENUM_NAMES(WorkSummaryBasis,
                  {WorkSummaryBasis::evidence, "evidence"},
                  {WorkSummaryBasis::lastSeenOnly, "lastSeenOnly"});

enum class WhoseMove { me, someoneElse };
TARVIK_ENUM_NAMES(WhoseMove, {WhoseMove::me, "me"}, {WhoseMove::someoneElse, "someoneElse"});

enum class WorkBlockerKind { person, external, time };
TARVIK_ENUM_NAMES(WorkBlockerKind,
                  {WorkBlockerKind::person, "person"},
                  {WorkBlockerKind::external, "external"},
                  {WorkBlockerKind::time, "time"});

// What a waiting row waits on. Read strictly.
struct WorkBlocker {
    WorkBlockerKind kind = WorkBlockerKind::person;
    std::string subject{};
    // For a time blocker, the day or moment the wait ends, as the brain wrote it.
    std::optional<std::string> until{};

    // `until` as a point in time: an ISO 8601 date-time (with or without fractional seconds,
    // with "Z" or a numeric offset) or a bare "YYYY-MM-DD" read as midnight UTC; absent for
    // anything else.
    std::optional<Date> untilDate() const;

    static WorkBlocker decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // Texts compare by canonical equivalence.
    bool operator==(const WorkBlocker& other) const;
};

// The placement a presentation takes when none is given: `later` for later work, else `current`.
WorkPlacement defaultPlacement(WorkState state);

// The fields of a presentation as given; a WorkPresentation is made from them.
struct WorkPresentationFields {
    std::string summary{};
    std::optional<std::string> detail{};
    std::optional<std::string> background{};
    WorkState state = WorkState::active;
    // Absent: `defaultPlacement(state)`.
    std::optional<WorkPlacement> placement{};
    WorkSummaryBasis basis = WorkSummaryBasis::evidence;
    std::optional<WhoseMove> whoseMove{};
    std::optional<WorkBlocker> blocker{};
};

struct WorkPresentation {
    std::string summary{};
    std::optional<std::string> detail{};
    std::optional<std::string> background{};
    WorkState state = WorkState::active;
    WorkPlacement placement = WorkPlacement::current;
    WorkSummaryBasis basis = WorkSummaryBasis::evidence;
    std::optional<WhoseMove> whoseMove{};
    std::optional<WorkBlocker> blocker{};

    WorkPresentation() = default;
    // Stores the fields as given; an absent placement becomes `defaultPlacement(state)`.
    explicit WorkPresentation(WorkPresentationFields fields);

    // Summary, state and "detail" (or, for older files, "whyOpen", "goal" or "understanding")
    // are read strictly; placement, basis, move and blocker leniently. A summary frozen with a
    // "Last seen …" phrase is rewritten (withoutFrozenElapsedTime), and such a presentation
    // loses its detail.
    static WorkPresentation decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // The summary the task list shows: unchanged for `evidence`; for `lastSeenOnly`
    // "Last seen <elapsed phrase>, <summary with a lower-case first character>" (or
    // "Last seen <phrase>." for an empty summary).
    std::string renderedSummary(Date lastObservedAt, Date now) const;

    // This presentation when it rests on cited evidence; otherwise a copy reading
    // "Unchanged since." with basis `lastSeenOnly`, every other field kept.
    WorkPresentation resolvingSummary(Date lastObservedAt, Date now, bool hasCitedEvidence) const;

    // Strips a leading "Last seen <phrase>, " that was true only when written; such a summary
    // always leaves with `lastSeenOnly`.
    static std::pair<std::string, WorkSummaryBasis> withoutFrozenElapsedTime(const std::string& summary,
                                                                             WorkSummaryBasis basis);

    // Texts compare by canonical equivalence.
    bool operator==(const WorkPresentation& other) const;
};

}  // namespace tarvik
