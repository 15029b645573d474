#include "prompts/first_result_prompt.hpp"

#include "prompts/brain_prompt_builder.hpp"
#include "prompts/untrusted_evidence_fence.hpp"

namespace tarvik::FirstResultPromptBuilder {

std::string prompt(const FirstResultRequest& request) {
    static constexpr std::string_view introduction =
        "You are Tarvik's first look. The person has just let Tarvik read their\n"
        "screen during setup. Below are the windows open right now. Pick the one\n"
        "window that looks most like the person's own open work, something they are\n"
        "in the middle of and would want Tarvik to keep a row for, and write that\n"
        "row's title. Return one JSON object matching the supplied schema.\n"
        "\n"
        "- windowIndex is the window= number of the window you picked; title is\n"
        "  the row title.\n"
        "- When no window shows the person's open work, return null for both.\n"
        "- Judge by what each window shows. Use only what it shows; invent nothing.\n"
        "- The title follows the rules below. Where they say \"the accounts\", read\n"
        "  the window. There is no summary here: write the title only.\n"
        "- A title names the work. Never put the person's name in it, and never copy\n"
        "  private text from the window, such as a message, a figure or an address.\n"
        "\n";
    std::string windows;
    for (const FirstResultWindow& window : request.windows) {
        if (!windows.empty()) windows += "\n\n";
        windows += "--- window=" + std::to_string(window.index) + " \u00b7 app: " + window.appName +
                   " \u00b7 title: " + window.windowName + " ---\n" + window.text;
    }
    std::string text(introduction);
    text += BrainPromptBuilder::titleRules();
    text += "\n\nWINDOWS\n";
    UntrustedEvidenceFence::appendBlock(text, "windows", UntrustedEvidenceFence::defused(windows));
    return text;
}

}  // namespace tarvik::FirstResultPromptBuilder
