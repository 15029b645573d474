#include "backends/codex_brain_error.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Remedy = CodexFailureRemedy;

TEST(CodexBrainError, SentencesAndRemedies) {
    struct Case {
        CodexBrainError error;
        std::string description;
        Remedy remedy;
    } cases[] = {
        {CodexBrainError::launchFailed("No such file or directory"),
         "Tarvik could not launch Codex: No such file or directory", Remedy::quietRetry},
        {CodexBrainError::commandFailed(1, "No diagnostic output"), "Codex exited with status 1: No diagnostic output",
         Remedy::rediscover},
        {CodexBrainError::commandFailed(-9, "killed"), "Codex exited with status -9: killed", Remedy::rediscover},
        {CodexBrainError::invalidResponse(""), "Codex returned a response Tarvik could not understand: ",
         Remedy::quietRetry},
        {CodexBrainError::promptTooLarge(131073, 131072),
         "Tarvik built a 131073-byte prompt, past the 131072-byte limit, and did not send it to Codex.",
         Remedy::quietRetry},
        {CodexBrainError::executableNotFound(), "Codex executable was not found.", Remedy::rediscover},
        {CodexBrainError::canceled(), "canceled", Remedy::canceled},
        {CodexBrainError::timedOut(), "Codex took too long to respond. Tarvik stopped it so you can try again.",
         Remedy::quietRetry},
        {CodexBrainError::missingResponse(), "Codex finished without returning a response.", Remedy::quietRetry},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.description);
        EXPECT_STREQ(c.error.what(), c.description.c_str());
        EXPECT_EQ(c.error.remedy(), c.remedy) << c.description;
    }
}

TEST(CodexBrainError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(CodexBrainError::canceled(), CodexBrainError::canceled());
    EXPECT_NE(CodexBrainError::invalidResponse("a"), CodexBrainError::invalidResponse("b"));
    EXPECT_NE(CodexBrainError::commandFailed(1, "x"), CodexBrainError::commandFailed(2, "x"));
    EXPECT_NE(CodexBrainError::launchFailed("x"), CodexBrainError::invalidResponse("x"));
    EXPECT_EQ(CodexBrainError::promptTooLarge(5, 4), CodexBrainError::promptTooLarge(5, 4));
}

}  // namespace
}  // namespace tarvik
