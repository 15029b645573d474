#include "model/pending_thread.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "foundation/text.hpp"
#include "model/observation_provenance.hpp"

namespace tarvik {

std::string_view label(ThreadImportance importance) {
    switch (importance) {
        case ThreadImportance::low:
            return "Low importance";
        case ThreadImportance::normal:
            return "Normal importance";
        case ThreadImportance::high:
            return "Important";
    }
    return "Normal importance";
}

PersonTaskEntry::PersonTaskEntry(PersonTaskEntryFields fields) : PersonTaskEntryFields(std::move(fields)) {
    std::optional<std::string> given = std::move(description);
    description.reset();
    if (addedAt && given) {
        const std::string trimmed = text::trimmingWhiteSpaceAndNewlines(*given);
        if (!trimmed.empty()) description = text::prefixGraphemes(trimmed, maximumDescriptionCharacters);
    }
}

bool PersonTaskEntry::admits(const Account& account) const {
    return account.windowStart >= evidenceFloor && account.windowEnd > evidenceFloor;
}

PersonTaskEntry PersonTaskEntry::decode(const JsonReader& reader) {
    return PersonTaskEntry({
        .addedAt = reader.decodeIfPresent<Date>("addedAt"),
        .evidenceFloor = reader.decode<Date>("evidenceFloor"),
        .lastSeenAt = reader.decodeIfPresent<Date>("lastSeenAt"),
        .description = reader.decodeIfPresent<std::string>("description"),
    });
}

Json PersonTaskEntry::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.putIfPresent(object, "addedAt", addedAt);
    encoder.put(object, "evidenceFloor", Date{std::ceil(evidenceFloor.secondsSince1970)});
    encoder.putIfPresent(object, "lastSeenAt", lastSeenAt);
    encoder.putIfPresent(object, "description", description);
    return object;
}

bool PersonTaskEntry::operator==(const PersonTaskEntry& other) const {
    return addedAt == other.addedAt && evidenceFloor == other.evidenceFloor && lastSeenAt == other.lastSeenAt &&
           text::canonicallyEqual(description, other.description);
}

PendingThread::PendingThread(PendingThreadFields fields) : PendingThreadFields(std::move(fields)) {
    sourceObservationIDs = ObservationProvenance::bounded(sourceObservationIDs);
    unavailableSourceObservationCount = std::max<int64_t>(0, unavailableSourceObservationCount);
    anchors = WorkAnchors::bounded(anchors);
}

bool PendingThread::isTypedTask() const { return personEntry && personEntry->addedAt; }

std::string PendingThread::summaryText(Date now) const {
    if (!workPresentation) return context;
    if (isTypedTask() && !personEntry->lastSeenAt) return workPresentation->summary;
    const Date seen = personEntry && personEntry->lastSeenAt ? *personEntry->lastSeenAt : lastObservedAt;
    return workPresentation->renderedSummary(seen, now);
}

void PendingThread::recordSighting(Date at, bool fromAccount) {
    if (isTypedTask() && !fromAccount) return;
    // Evidence from an older account never makes work look staler than it was seen.
    lastObservedAt = std::max(lastObservedAt, at);
    if (personEntry) personEntry->lastSeenAt = std::max(personEntry->lastSeenAt.value_or(at), at);
}

void PendingThread::close(ThreadStatus as, RowCloseSource by) {
    if (as != ThreadStatus::resolved && as != ThreadStatus::expired) {
        throw std::logic_error("a row closes only as resolved or expired");
    }
    status = as;
    closedBy = by;
    postponedUntil.reset();
}

PendingThread PendingThread::decode(const JsonReader& reader) {
    PendingThreadFields row;
    row.id = reader.decode<Uuid>("id");
    row.kind = reader.decode<std::string>("kind");
    row.title = reader.decode<std::string>("title");
    row.context = reader.decode<std::string>("context");
    row.sourceApp = reader.decodeIfPresent<std::string>("sourceApp");
    row.sourceBundleIdentifier = reader.decodeIfPresent<std::string>("sourceBundleIdentifier");
    row.status = reader.decode<ThreadStatus>("status");
    row.closedBy = reader.decodeIfReadable<RowCloseSource>("closedBy");
    row.detectedAt = reader.decode<Date>("detectedAt");
    row.checkBackAt = reader.decode<Date>("checkBackAt");
    row.lastObservedAt = reader.decode<Date>("lastObservedAt");
    row.lastJudgedAt = reader.decodeIfPresent<Date>("lastJudgedAt");
    row.postponedUntil = reader.decodeIfPresent<Date>("postponedUntil");
    row.dismissalCount = reader.decode<int64_t>("dismissalCount");
    row.importance = reader.decodeIfReadable<ThreadImportance>("importance").value_or(ThreadImportance::normal);
    row.timingBasis =
        reader.decodeIfReadable<TimingEstimateBasis>("timingBasis").value_or(TimingEstimateBasis::conservativeFallback);
    row.timingRationale = reader.decodeIfPresent<std::string>("timingRationale");
    row.timingSourceURLs = reader.decodeOr<std::vector<std::string>>("timingSourceURLs", {});
    row.workPresentation = reader.decodeIfReadable<WorkPresentation>("workPresentation");
    row.sourceObservationIDs = reader.decodeOr<std::vector<std::string>>("sourceObservationIDs", {});
    row.unavailableSourceObservationCount = reader.decodeOr<int64_t>("unavailableSourceObservationCount", 0);
    if (reader.has("anchors")) row.anchors = reader.decodeLossyArray<WorkAnchor>("anchors");
    row.interpretation = reader.decodeIfReadable<WorkInterpretation>("interpretation");
    row.evidenceBasis =
        reader.decodeIfReadable<WorkEvidenceBasis>("evidenceBasis").value_or(WorkEvidenceBasis::workObserved);
    row.destination = reader.decodeIfReadable<WorkDestination>("destination");
    row.areaID = reader.decodeIfPresent<std::string>("areaID");
    row.workstreamID = reader.decodeIfPresent<std::string>("effortID");
    row.personEntry = reader.decodeIfReadable<PersonTaskEntry>("personEntry");
    return PendingThread(std::move(row));
}

Json PendingThread::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "kind", kind);
    encoder.put(object, "title", title);
    encoder.put(object, "context", context);
    encoder.putIfPresent(object, "sourceApp", sourceApp);
    encoder.putIfPresent(object, "sourceBundleIdentifier", sourceBundleIdentifier);
    encoder.put(object, "status", status);
    encoder.putIfPresent(object, "closedBy", closedBy);
    encoder.put(object, "detectedAt", detectedAt);
    encoder.put(object, "checkBackAt", checkBackAt);
    encoder.put(object, "lastObservedAt", lastObservedAt);
    encoder.putIfPresent(object, "lastJudgedAt", lastJudgedAt);
    encoder.putIfPresent(object, "postponedUntil", postponedUntil);
    encoder.put(object, "dismissalCount", dismissalCount);
    encoder.put(object, "importance", importance);
    encoder.put(object, "timingBasis", timingBasis);
    encoder.putIfPresent(object, "timingRationale", timingRationale);
    encoder.put(object, "timingSourceURLs", timingSourceURLs);
    encoder.putIfPresent(object, "workPresentation", workPresentation);
    encoder.put(object, "sourceObservationIDs", sourceObservationIDs);
    encoder.put(object, "unavailableSourceObservationCount", unavailableSourceObservationCount);
    encoder.put(object, "anchors", anchors);
    encoder.putIfPresent(object, "interpretation", interpretation);
    encoder.put(object, "evidenceBasis", evidenceBasis);
    encoder.putIfPresent(object, "destination", destination);
    encoder.putIfPresent(object, "areaID", areaID);
    encoder.putIfPresent(object, "effortID", workstreamID);
    encoder.putIfPresent(object, "personEntry", personEntry);
    return object;
}

bool PendingThread::operator==(const PendingThread& other) const {
    using text::canonicallyEqual;
    return id == other.id && canonicallyEqual(kind, other.kind) && canonicallyEqual(title, other.title) &&
           canonicallyEqual(context, other.context) && canonicallyEqual(sourceApp, other.sourceApp) &&
           canonicallyEqual(sourceBundleIdentifier, other.sourceBundleIdentifier) && status == other.status &&
           closedBy == other.closedBy && detectedAt == other.detectedAt && checkBackAt == other.checkBackAt &&
           lastObservedAt == other.lastObservedAt && lastJudgedAt == other.lastJudgedAt &&
           postponedUntil == other.postponedUntil && dismissalCount == other.dismissalCount &&
           importance == other.importance && timingBasis == other.timingBasis &&
           canonicallyEqual(timingRationale, other.timingRationale) &&
           canonicallyEqual(timingSourceURLs, other.timingSourceURLs) && workPresentation == other.workPresentation &&
           canonicallyEqual(sourceObservationIDs, other.sourceObservationIDs) &&
           unavailableSourceObservationCount == other.unavailableSourceObservationCount &&
           anchors == other.anchors && interpretation == other.interpretation &&
           evidenceBasis == other.evidenceBasis && destination == other.destination &&
           canonicallyEqual(areaID, other.areaID) && canonicallyEqual(workstreamID, other.workstreamID) &&
           personEntry == other.personEntry;
}

}  // namespace tarvik
