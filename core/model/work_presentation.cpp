#include "model/work_presentation.hpp"

#include <unicode/uchar.h>

#include "foundation/text.hpp"
#include "model/elapsed_phrase.hpp"

namespace tarvik {
namespace {

constexpr std::string_view lastSeenPrefix = "Last seen ";
constexpr std::string_view unchangedSince = "Unchanged since.";

// Unicode space separators and the tab; line breaks are not spaces here.
bool isSpaceOrTab(char32_t scalar) {
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

std::string trimmingSpacesAndTabs(std::string_view text) {
    const std::u32string scalars = text::scalars(text);
    size_t begin = 0;
    size_t end = scalars.size();
    while (begin < end && isSpaceOrTab(scalars[begin])) ++begin;
    while (end > begin && isSpaceOrTab(scalars[end - 1])) --end;
    return text::fromScalars(std::u32string_view(scalars).substr(begin, end - begin));
}

// The text with its first user-perceived character mapped by `map`.
template <class Map>
std::string mappingFirstCharacter(const std::string& text, Map map) {
    if (text.empty()) return text;
    const std::string first = text::prefixGraphemes(text, 1);
    return map(first) + text.substr(first.size());
}

}  // namespace

std::optional<Date> WorkBlocker::untilDate() const {
    if (!until) return std::nullopt;
    if (auto date = parseIso8601(*until, true)) return date;
    return parseIsoDay(*until);
}

WorkBlocker WorkBlocker::decode(const JsonReader& reader) {
    return WorkBlocker{
        .kind = reader.decode<WorkBlockerKind>("kind"),
        .subject = reader.decode<std::string>("subject"),
        .until = reader.decodeIfPresent<std::string>("until"),
    };
}

Json WorkBlocker::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "kind", kind);
    encoder.put(object, "subject", subject);
    encoder.putIfPresent(object, "until", until);
    return object;
}

WorkPlacement defaultPlacement(WorkState state) {
    return state == WorkState::later ? WorkPlacement::later : WorkPlacement::current;
}

bool WorkBlocker::operator==(const WorkBlocker& other) const {
    return kind == other.kind && text::canonicallyEqual(subject, other.subject) &&
           text::canonicallyEqual(until, other.until);
}

WorkPresentation::WorkPresentation(WorkPresentationFields fields)
    : summary(std::move(fields.summary)),
      detail(std::move(fields.detail)),
      background(std::move(fields.background)),
      state(fields.state),
      placement(fields.placement.value_or(defaultPlacement(fields.state))),
      basis(fields.basis),
      whoseMove(fields.whoseMove),
      blocker(std::move(fields.blocker)) {}

bool WorkPresentation::operator==(const WorkPresentation& other) const {
    return text::canonicallyEqual(summary, other.summary) && text::canonicallyEqual(detail, other.detail) &&
           text::canonicallyEqual(background, other.background) && state == other.state &&
           placement == other.placement && basis == other.basis && whoseMove == other.whoseMove &&
           blocker == other.blocker;
}

WorkPresentation WorkPresentation::decode(const JsonReader& reader) {
    WorkPresentationFields presentation;
    presentation.summary = reader.decode<std::string>("summary");
    // Older files kept the detail under one of three earlier names; the first one present wins.
    for (const char* key : {"detail", "whyOpen", "goal", "understanding"}) {
        if (reader.has(key)) {
            presentation.detail = reader.decode<std::string>(key);
            break;
        }
    }
    presentation.background = reader.decodeIfPresent<std::string>("background");
    presentation.state = reader.decode<WorkState>("state");
    presentation.placement = reader.decodeIfReadable<WorkPlacement>("placement");
    presentation.whoseMove = reader.decodeIfReadable<WhoseMove>("whoseMove");
    presentation.blocker = reader.decodeIfReadable<WorkBlocker>("blocker");
    const WorkSummaryBasis basis = reader.decodeIfReadable<WorkSummaryBasis>("basis").value_or(WorkSummaryBasis::evidence);
    std::tie(presentation.summary, presentation.basis) = withoutFrozenElapsedTime(presentation.summary, basis);
    if (presentation.basis == WorkSummaryBasis::lastSeenOnly) presentation.detail.reset();
    return WorkPresentation(std::move(presentation));
}

Json WorkPresentation::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "summary", summary);
    encoder.putIfPresent(object, "detail", detail);
    encoder.putIfPresent(object, "background", background);
    encoder.put(object, "state", state);
    encoder.put(object, "placement", placement);
    encoder.put(object, "basis", basis);
    encoder.putIfPresent(object, "whoseMove", whoseMove);
    encoder.putIfPresent(object, "blocker", blocker);
    return object;
}

std::string WorkPresentation::renderedSummary(Date lastObservedAt, Date now) const {
    if (basis == WorkSummaryBasis::evidence) return summary;
    std::string text = "Last seen " + ElapsedPhrase::describing(lastObservedAt, now);
    if (summary.empty()) return text + ".";
    return text + ", " + mappingFirstCharacter(summary, [](const std::string& c) { return text::lowercased(c); });
}

WorkPresentation WorkPresentation::resolvingSummary(Date, Date, bool hasCitedEvidence) const {
    if (basis == WorkSummaryBasis::evidence && hasCitedEvidence) return *this;
    WorkPresentation resolved = *this;
    resolved.summary = unchangedSince;
    resolved.basis = WorkSummaryBasis::lastSeenOnly;
    return resolved;
}

std::pair<std::string, WorkSummaryBasis> WorkPresentation::withoutFrozenElapsedTime(const std::string& summary,
                                                                                     WorkSummaryBasis basis) {
    if (!summary.starts_with(lastSeenPrefix)) return {summary, basis};
    const std::string rest = summary.substr(lastSeenPrefix.size());
    // Searched by user-perceived character, so a comma carrying a combining mark is no separator.
    size_t offset = 0;
    std::optional<size_t> after;
    for (const std::string& character : text::graphemes(rest)) {
        offset += character.size();
        if (character == "," || character == ";") {
            after = offset;
            break;
        }
    }
    if (!after) return {std::string(unchangedSince), WorkSummaryBasis::lastSeenOnly};
    const std::string remainder = trimmingSpacesAndTabs(std::string_view(rest).substr(*after));
    if (remainder.empty()) return {std::string(unchangedSince), WorkSummaryBasis::lastSeenOnly};
    return {mappingFirstCharacter(remainder, [](const std::string& c) { return text::uppercased(c); }),
            WorkSummaryBasis::lastSeenOnly};
}

}  // namespace tarvik
