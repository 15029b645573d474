#include "capture/observation.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

CaptureContext decoded(const std::string& text) {
    const Json json = parseJson(text);
    return JsonReader(json).read<CaptureContext>();
}

TEST(CaptureContext, JsonForm) {
    const CaptureContext context{.spans = {{.start = 0, .length = 12, .kind = CaptureContext::Kind::content}},
                                 .limitations = {CaptureContext::Limitation::nodeLimit}};
    const std::string json = dumpJson(JsonEncoder().encode(context));
    EXPECT_EQ(json, R"({"limitations":["nodeLimit"],"spans":[{"kind":"content","length":12,"start":0}]})");
    EXPECT_EQ(decoded(json), context);
    EXPECT_EQ(decoded(R"({"spans":[],"limitations":[],"extra":1})"), CaptureContext{});
}

TEST(CaptureContext, RejectsUnknownValuesAndMissingKeys) {
    for (const char* text : {R"({"spans":[{"start":0,"length":1,"kind":"sidebar"}],"limitations":[]})",
                             R"({"spans":[]})", R"({"spans":[],"limitations":["tooBig"]})",
                             R"({"spans":[{"start":"0","length":1,"kind":"content"}],"limitations":[]})"}) {
        EXPECT_THROW(decoded(text), DecodingError) << text;
    }
}

TEST(CaptureContext, PreservingRanges) {
    const CaptureContext context{.spans = {{.start = 0, .length = 3, .kind = CaptureContext::Kind::surroundingUI}},
                                 .limitations = {CaptureContext::Limitation::depthLimit}};
    EXPECT_EQ(context.preservingRanges("caf\xC3\xA9", "cafe\xCC\x81"), context);

    const CaptureContext once = context.preservingRanges("secret", "[REDACTED:x]");
    EXPECT_TRUE(once.spans.empty());
    EXPECT_EQ(once.limitations, (std::vector{CaptureContext::Limitation::depthLimit,
                                             CaptureContext::Limitation::textTransformed}));
    EXPECT_EQ(once.preservingRanges("a", "b").limitations.size(), 3u);
}

TEST(WorkAnchors, AppearInTheWindowNameAndTextJoinedByOneSpace) {
    Observation observation;
    observation.windowName = "Inbox";
    observation.text = "Re: invoice 2231";
    EXPECT_TRUE(WorkAnchors::appears("Inbox Re:", observation));
    EXPECT_FALSE(WorkAnchors::appears("InboxRe:", observation));
}

}  // namespace
}  // namespace tarvik
