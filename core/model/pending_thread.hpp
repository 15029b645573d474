#pragma once

// One row of the person's task list, the person's own part of it, and the row enumerations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/shared_rows.hpp"
#include "model/account.hpp"
#include "model/timing_estimate_basis.hpp"
#include "model/work_anchor.hpp"
#include "model/work_destination.hpp"
#include "model/work_interpretation.hpp"
#include "model/work_presentation.hpp"

namespace tarvik {

// `pending` and `postponed` rows are open (the task list); `resolved` and `expired` are closed.
enum class ThreadStatus { pending, postponed, resolved, expired };
TARVIK_ENUM_NAMES(ThreadStatus,
                  {ThreadStatus::pending, "pending"},
                  {ThreadStatus::postponed, "postponed"},
                  {ThreadStatus::resolved, "resolved"},
                  {ThreadStatus::expired, "expired"});

// Who closed a row.
enum class RowCloseSource { userMarkDone, userStopTracking, userDoNotAskAgain, tarvik };
TARVIK_ENUM_NAMES(RowCloseSource,
                  {RowCloseSource::userMarkDone, "userMarkDone"},
                  {RowCloseSource::userStopTracking, "userStopTracking"},
                  {RowCloseSource::userDoNotAskAgain, "userDoNotAskAgain"},
                  {RowCloseSource::tarvik, "tarvik"});

enum class ThreadImportance { low, normal, high };
TARVIK_ENUM_NAMES(ThreadImportance,
                  {ThreadImportance::low, "low"},
                  {ThreadImportance::normal, "normal"},
                  {ThreadImportance::high, "high"});

// "Low importance", "Normal importance", "Important".
std::string_view label(ThreadImportance importance);

// What the detection of a row rested on; the same texts are allowed in model answers.
enum class WorkEvidenceBasis { workObserved, producedDescription, descriptionOnly };
TARVIK_ENUM_NAMES(WorkEvidenceBasis,
                  {WorkEvidenceBasis::workObserved, "work_observed"},
                  {WorkEvidenceBasis::producedDescription, "produced_description"},
                  {WorkEvidenceBasis::descriptionOnly, "description_only"});

// The outcome a row feedback entry records.
enum class RowActionOutcome { shown, done, dismissed, suppressed, expired };
TARVIK_ENUM_NAMES(RowActionOutcome,
                  {RowActionOutcome::shown, "shown"},
                  {RowActionOutcome::done, "done"},
                  {RowActionOutcome::dismissed, "dismissed"},
                  {RowActionOutcome::suppressed, "suppressed"},
                  {RowActionOutcome::expired, "expired"});

// The fields of a person entry as given; a PersonTaskEntry is made from them.
struct PersonTaskEntryFields {
    std::optional<Date> addedAt{};
    // The earliest moment whose evidence may count for the row.
    Date evidenceFloor{};
    std::optional<Date> lastSeenAt{};
    std::optional<std::string> description{};
};

// The person's own part of a row: on typed tasks (with `addedAt`) and on rows the person put
// back (without it).
struct PersonTaskEntry : PersonTaskEntryFields {
    static constexpr size_t maximumDescriptionCharacters = 500;

    PersonTaskEntry() = default;
    // Stores the dates as given; the description is trimmed, kept only on a typed task (one
    // with `addedAt`) when not empty, and cut to its first 500 characters. Later assignments
    // are stored as given.
    explicit PersonTaskEntry(PersonTaskEntryFields fields);

    // Whether a work-log account may count as evidence for the row: its window starts at or
    // after the floor and ends strictly after it.
    bool admits(const Account& account) const;

    // "evidenceFloor" is required; the other keys are plain optional. The description is
    // normalised as by the constructor.
    static PersonTaskEntry decode(const JsonReader& reader);
    // Writes the floor rounded up to the next whole second, so a floor read back is never
    // earlier than the one saved.
    Json encode(const JsonEncoder& encoder) const;

    // The description compares by canonical equivalence.
    bool operator==(const PersonTaskEntry& other) const;
};

// The fields of a row as given; a PendingThread is made from them.
struct PendingThreadFields {
    Uuid id{};
    // Free label of the kind of work; every typed task has "task".
    std::string kind{};
    std::string title{};
    // The row's display text when it has no presentation.
    std::string context{};
    std::optional<std::string> sourceApp{};
    std::optional<std::string> sourceBundleIdentifier{};
    ThreadStatus status = ThreadStatus::pending;
    std::optional<RowCloseSource> closedBy{};
    Date detectedAt{};
    Date checkBackAt{};
    Date lastObservedAt{};
    std::optional<Date> lastJudgedAt{};
    std::optional<Date> postponedUntil{};
    int64_t dismissalCount = 0;
    ThreadImportance importance = ThreadImportance::normal;
    TimingEstimateBasis timingBasis = TimingEstimateBasis::conservativeFallback;
    std::optional<std::string> timingRationale{};
    std::vector<std::string> timingSourceURLs{};
    std::optional<WorkPresentation> workPresentation{};
    // In a row: always in the bounded form of ObservationProvenance.
    std::vector<std::string> sourceObservationIDs{};
    // In a row: never negative.
    int64_t unavailableSourceObservationCount = 0;
    // In a row: always in the bounded form of WorkAnchors.
    std::vector<WorkAnchor> anchors{};
    std::optional<WorkInterpretation> interpretation{};
    WorkEvidenceBasis evidenceBasis = WorkEvidenceBasis::workObserved;
    std::optional<WorkDestination> destination{};
    std::optional<std::string> areaID{};
    // Stored under "effortID".
    std::optional<std::string> workstreamID{};
    std::optional<PersonTaskEntry> personEntry{};
};

// One row of the task list: a thread of work the person is in the middle of, or a typed task.
struct PendingThread : PendingThreadFields {
    PendingThread() = default;
    // Stores the fields as given except three: the cited ids are bounded
    // (ObservationProvenance::bounded), a negative unavailable count becomes 0 and the anchors
    // are bounded (WorkAnchors::bounded). Texts, status and closedBy are not checked. Later
    // assignments are stored as given; writers that add ids or anchors use `accumulating`.
    explicit PendingThread(PendingThreadFields fields);

    bool isOpen() const { return status == ThreadStatus::pending || status == ThreadStatus::postponed; }
    // True exactly when the person entry has an added time.
    bool isTypedTask() const;

    // The row's one-line display text: its context without a presentation; a never-seen typed
    // task's summary as written; otherwise the rendered summary against the entry's last
    // sighting (or the row's).
    std::string summaryText(Date now) const;

    // Notes that the work was seen at `at`; an earlier time than the stored one changes nothing.
    // `fromAccount` says the date came from cited work-log accounts; a typed task is seen only
    // through accounts.
    void recordSighting(Date at, bool fromAccount);

    // Closes the row as `resolved` or `expired`; any other status is a programming error and
    // throws std::logic_error without changing the row.
    void close(ThreadStatus as, RowCloseSource by);

    // An unreadable required or plain optional value drops the row; unreadable lenient values
    // fall back to their defaults and are reported. The result is bounded as by the constructor.
    static PendingThread decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // Texts, the nested records' included, compare by canonical equivalence.
    bool operator==(const PendingThread& other) const;
};

// A state's rows: copies of a state share the rows neither has changed since.
using RowList = SharedRows<PendingThread>;

}  // namespace tarvik
