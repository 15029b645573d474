#include "capture/observation.hpp"

#include "foundation/text.hpp"
#include "model/work_anchor.hpp"

namespace tarvik {

CaptureContext::Span CaptureContext::Span::decode(const JsonReader& reader) {
    reader.expectObject();
    return Span{
        .start = reader.decode<int64_t>("start"),
        .length = reader.decode<int64_t>("length"),
        .kind = reader.decode<Kind>("kind"),
    };
}

Json CaptureContext::Span::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "start", start);
    encoder.put(object, "length", length);
    encoder.put(object, "kind", kind);
    return object;
}

CaptureContext CaptureContext::preservingRanges(std::string_view readText, std::string_view storedText) const {
    if (readText == storedText || text::canonicallyEqual(readText, storedText)) return *this;
    CaptureContext transformed{.spans = {}, .limitations = limitations};
    transformed.limitations.push_back(Limitation::textTransformed);
    return transformed;
}

CaptureContext CaptureContext::decode(const JsonReader& reader) {
    reader.expectObject();
    return CaptureContext{
        .spans = reader.decode<std::vector<Span>>("spans"),
        .limitations = reader.decode<std::vector<Limitation>>("limitations"),
    };
}

Json CaptureContext::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "spans", spans);
    encoder.put(object, "limitations", limitations);
    return object;
}

bool WorkAnchors::appears(std::string_view value, const Observation& observation) {
    std::string searched = observation.windowName;
    searched += ' ';
    searched += observation.text;
    return appearsInText(value, searched);
}

}  // namespace tarvik
