#include "model/memory_record.hpp"

#include <utility>

#include "foundation/list_limits.hpp"
#include "foundation/text.hpp"

namespace tarvik {
namespace {

double clampedToUnit(double value) {
    if (value <= 0) return 0;
    if (value > 1) return 1;
    return value;
}

}  // namespace

MemoryEvidence::MemoryEvidence(MemoryEvidenceFields fields) : MemoryEvidenceFields(std::move(fields)) {
    excerpt = text::prefixGraphemes(excerpt, maximumExcerptCharacters);
}

MemoryEvidence MemoryEvidence::decode(const JsonReader& reader) {
    return MemoryEvidence({
        .basis = reader.decode<MemoryClaimBasis>("basis"),
        .source = reader.decode<RecallSourceKind>("source"),
        .sourceID = reader.decode<std::string>("sourceID"),
        .sourceTimestamp = reader.decode<Date>("sourceTimestamp"),
        .excerpt = reader.decode<std::string>("excerpt"),
        .isSourceAvailable = reader.decodeOr<bool>("isSourceAvailable", true),
    });
}

Json MemoryEvidence::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "basis", basis);
    encoder.put(object, "source", source);
    encoder.put(object, "sourceID", sourceID);
    encoder.put(object, "sourceTimestamp", sourceTimestamp);
    encoder.put(object, "excerpt", excerpt);
    encoder.put(object, "isSourceAvailable", isSourceAvailable);
    return object;
}

bool MemoryEvidence::operator==(const MemoryEvidence& other) const {
    return basis == other.basis && source == other.source && text::canonicallyEqual(sourceID, other.sourceID) &&
           sourceTimestamp == other.sourceTimestamp && text::canonicallyEqual(excerpt, other.excerpt) &&
           isSourceAvailable == other.isSourceAvailable;
}

MemoryRecord::MemoryRecord(MemoryRecordFields fields) : MemoryRecordFields(std::move(fields)) {
    confidence = clampedToUnit(confidence);
    importance = clampedToUnit(importance);
    keepLast(evidence, maximumEvidence);
}

MemoryRecord MemoryRecord::decode(const JsonReader& reader) {
    MemoryRecordFields record;
    record.id = reader.decode<Uuid>("id");
    record.kind = reader.decode<MemoryKind>("kind");
    record.text = reader.decode<std::string>("text");
    record.confidence = reader.decode<double>("confidence");
    record.importance = reader.decode<double>("importance");
    record.source = reader.decode<std::string>("source");
    record.createdAt = reader.decode<Date>("createdAt");
    record.updatedAt = reader.decode<Date>("updatedAt");
    record.lastAccessedAt = reader.decodeIfPresent<Date>("lastAccessedAt");
    if (reader.has("evidence")) record.evidence = reader.decodeLossyArray<MemoryEvidence>("evidence");
    record.isPinned = reader.decodeOr<bool>("isPinned", false);
    record.isUserEdited = reader.decodeOr<bool>("isUserEdited", false);
    return MemoryRecord(std::move(record));
}

Json MemoryRecord::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "kind", kind);
    encoder.put(object, "text", text);
    encoder.put(object, "confidence", confidence);
    encoder.put(object, "importance", importance);
    encoder.put(object, "source", source);
    encoder.put(object, "createdAt", createdAt);
    encoder.put(object, "updatedAt", updatedAt);
    encoder.putIfPresent(object, "lastAccessedAt", lastAccessedAt);
    encoder.put(object, "evidence", evidence);
    encoder.put(object, "isPinned", isPinned);
    encoder.put(object, "isUserEdited", isUserEdited);
    return object;
}

bool MemoryRecord::operator==(const MemoryRecord& other) const {
    return id == other.id && kind == other.kind && text::canonicallyEqual(text, other.text) &&
           confidence == other.confidence && importance == other.importance &&
           text::canonicallyEqual(source, other.source) && createdAt == other.createdAt &&
           updatedAt == other.updatedAt && lastAccessedAt == other.lastAccessedAt && evidence == other.evidence &&
           isPinned == other.isPinned && isUserEdited == other.isUserEdited;
}

}  // namespace tarvik
