#include "model/work_interpretation.hpp"

#include "foundation/text.hpp"

namespace tarvik {
namespace {

bool isFilledWithin(const std::string& value, size_t limit) {
    return !text::trimmingWhiteSpaceAndNewlines(value).empty() && text::graphemeCount(value) <= limit;
}

}  // namespace

bool WorkInterpretation::isValid(const std::set<std::string>& admittedObservationIDs) const {
    if (!isFilledWithin(subject, 200)) return false;
    if (!isFilledWithin(involvement, 300)) return false;
    if (!isFilledWithin(unresolvedState, 300)) return false;
    if (unknowns.size() > 4) return false;
    for (const std::string& unknown : unknowns) {
        if (!isFilledWithin(unknown, 160)) return false;
    }
    if (supportingObservationIDs.empty() || supportingObservationIDs.size() > 12) return false;
    std::set<std::string> seen;
    for (const std::string& id : supportingObservationIDs) {
        if (!seen.insert(id).second || !admittedObservationIDs.contains(id)) return false;
    }
    return true;
}

WorkInterpretation WorkInterpretation::decode(const JsonReader& reader) {
    return WorkInterpretation{
        .subject = reader.decode<std::string>("subject"),
        .involvement = reader.decode<std::string>("involvement"),
        .unresolvedState = reader.decode<std::string>("unresolvedState"),
        .unknowns = reader.decode<std::vector<std::string>>("unknowns"),
        .supportingObservationIDs = reader.decode<std::vector<std::string>>("supportingObservationIDs"),
    };
}

Json WorkInterpretation::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "subject", subject);
    encoder.put(object, "involvement", involvement);
    encoder.put(object, "unresolvedState", unresolvedState);
    encoder.put(object, "unknowns", unknowns);
    encoder.put(object, "supportingObservationIDs", supportingObservationIDs);
    return object;
}

bool WorkInterpretation::operator==(const WorkInterpretation& other) const {
    return text::canonicallyEqual(subject, other.subject) && text::canonicallyEqual(involvement, other.involvement) &&
           text::canonicallyEqual(unresolvedState, other.unresolvedState) &&
           text::canonicallyEqual(unknowns, other.unknowns) &&
           text::canonicallyEqual(supportingObservationIDs, other.supportingObservationIDs);
}

}  // namespace tarvik
