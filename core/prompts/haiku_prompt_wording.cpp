#include "prompts/brain_prompt_builder.hpp"

namespace tarvik::HaikuPromptWording {
namespace {

// Claude Haiku follows the long prompts less closely in these three places; each block restates
// the checks that matter most, just before the anchor it belongs to.

constexpr std::string_view chatAnchor = "CURRENT TIME";
constexpr std::string_view chatBlock =
    "\nCHAT REPLY CHECK\n"
    "- Keep the reply under 100 words unless the user explicitly asks for a long answer, and under 35 words for a "
    "simple question or a one-step action: keep the answer and its essential caveat, cut optional detail.\n"
    "- When saving a memory the user stated, keep the user's own verb for a preference or routine instead of an "
    "inferred label.\n"
    "- Read the message in its conversation: honour an answer to a pending confirmation; on a history follow-up, "
    "answer the question first asked at once; when the asked period has no result, say so instead of substituting "
    "another period; claim to have told the user something earlier only when an earlier companion message shows it "
    "(a stored account does not prove it); and neither narrate the search nor offer another lookup.\n"
    "\n";

constexpr std::string_view taskPassAnchor = "\nCURRENT TIME\n";
constexpr std::string_view taskPassBlock =
    "\n"
    "For every existing row that an account touches, compare the account with the row's current summary, "
    "background, state and ownership. Revise the row when a consequential new fact changes where the work stands, "
    "even when the work stays unfinished and its state label stays the same; cite the fact, and do not revise for "
    "repetition alone.\n";

constexpr std::string_view accountAnchor = "THIS ACCOUNT'S SPAN\n";
constexpr std::string_view accountBlock =
    "FINAL CHECK\n"
    "- Choose at most 60 distinct sourceKeys that support meaningful events. For each event, tell the person's "
    "visible typed request or choice apart from a tool's response, and new activity apart from old text or passive "
    "screen state; imply no result that is not shown.\n"
    "- Before returning, scan the visible browser addresses of each page actually visited in the window and keep "
    "every complete displayed address, non-work browsing included, as its own exactThings bullet (an address need "
    "not start with a scheme). Copy only what is displayed; never turn a background tab, a suggestion or a partial "
    "address into a visit.\n"
    "- Before each openAtEnd line, check the latest visible state and require a distinct act still owed by the "
    "person, or a tool explicitly awaiting their input; a running tool, an earlier transcript, an unchanged item, a "
    "visible control, a proposed later step or an answered choice does not establish one. State only the remaining "
    "personal work as a fact and combine duplicates; otherwise write \"Nothing visibly open.\"\n"
    "\n";

std::string inserted(std::string prompt, std::string_view anchor, std::string_view block) {
    const size_t at = prompt.find(anchor);
    if (at == std::string::npos) return prompt;
    prompt.insert(at, block);
    return prompt;
}

}  // namespace

std::string applied(std::string prompt, const BrainRequest& request) {
    switch (request.purpose) {
        case BrainPurpose::chat: return inserted(std::move(prompt), chatAnchor, chatBlock);
        case BrainPurpose::threadDiscovery: return inserted(std::move(prompt), taskPassAnchor, taskPassBlock);
        case BrainPurpose::accountWriting:
            if (request.accountWriting && request.accountWriting->tier == AccountTier::window) {
                return inserted(std::move(prompt), accountAnchor, accountBlock);
            }
            return prompt;
        default: return prompt;
    }
}

}  // namespace tarvik::HaikuPromptWording
