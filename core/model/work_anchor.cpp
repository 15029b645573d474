#include "model/work_anchor.hpp"

#include <unordered_set>

#include <unicode/uchar.h>

#include "foundation/list_limits.hpp"
#include "foundation/text.hpp"

namespace tarvik {

WorkAnchor WorkAnchor::decode(const JsonReader& reader) {
    return WorkAnchor{
        .value = reader.decode<std::string>("value"),
        .note = reader.decode<std::string>("note"),
        .sourceObservationID = reader.decode<std::string>("sourceObservationID"),
    };
}

bool WorkAnchor::operator==(const WorkAnchor& other) const {
    return text::canonicallyEqual(value, other.value) && text::canonicallyEqual(note, other.note) &&
           text::canonicallyEqual(sourceObservationID, other.sourceObservationID);
}

Json WorkAnchor::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "value", value);
    encoder.put(object, "note", note);
    encoder.put(object, "sourceObservationID", sourceObservationID);
    return object;
}

namespace WorkAnchors {
namespace {

bool isNumberCharacter(std::string_view character) {
    const std::u32string scalars = text::scalars(character);
    return !scalars.empty() &&
           u_getIntPropertyValue(static_cast<UChar32>(scalars.front()), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool containsWhiteSpace(std::string_view value) {
    for (const char32_t scalar : text::scalars(value)) {
        if (text::isWhiteSpace(scalar)) return true;
    }
    return false;
}

std::vector<WorkAnchor> unique(const std::vector<WorkAnchor>& anchors) {
    std::vector<WorkAnchor> kept;
    std::unordered_set<std::string> seen;
    for (const WorkAnchor& anchor : anchors) {
        if (anchor.value.empty() || !seen.insert(text::nfc(anchor.value)).second) continue;
        kept.push_back(anchor);
    }
    return kept;
}

std::vector<WorkAnchor> lastBounded(std::vector<WorkAnchor> anchors) {
    keepLast(anchors, maximumPerThread);
    return anchors;
}

}  // namespace

std::optional<IdentifierKind> identifierKind(std::string_view value) {
    const std::string_view digits = value.starts_with('#') ? value.substr(1) : value;
    if (!digits.empty()) {
        bool allNumbers = true;
        for (const std::string& character : text::graphemes(digits)) {
            if (!isNumberCharacter(character)) {
                allNumbers = false;
                break;
            }
        }
        if (allNumbers) return IdentifierKind::number;
    }
    if (value.find('/') != std::string_view::npos && !containsWhiteSpace(value)) return IdentifierKind::path;
    return std::nullopt;
}

bool appearsInText(std::string_view value, std::string_view text) {
    const std::string flatValue = text::collapsingWhiteSpace(value);
    if (flatValue.empty()) return false;
    return text::collapsingWhiteSpace(text).find(flatValue) != std::string::npos;
}

bool appears(std::string_view value, const Account& account) {
    std::string searched = account.title;
    searched += ' ';
    searched += account.markdown;
    return appearsInText(value, searched);
}

std::vector<WorkAnchor> bounded(const std::vector<WorkAnchor>& anchors) { return lastBounded(unique(anchors)); }

std::vector<WorkAnchor> accumulating(const std::vector<WorkAnchor>& newAnchors, const std::vector<WorkAnchor>& existing) {
    std::vector<WorkAnchor> asserted = unique(newAnchors);
    std::unordered_set<std::string> assertedValues;
    for (const WorkAnchor& anchor : asserted) assertedValues.insert(text::nfc(anchor.value));
    std::vector<WorkAnchor> result;
    result.reserve(existing.size() + asserted.size());
    for (const WorkAnchor& anchor : existing) {
        if (!assertedValues.contains(text::nfc(anchor.value))) result.push_back(anchor);
    }
    for (WorkAnchor& anchor : asserted) result.push_back(std::move(anchor));
    return lastBounded(std::move(result));
}

}  // namespace WorkAnchors

}  // namespace tarvik
