#include "presentation/pet/launch_greeting.hpp"

namespace tarvik::TarvikCopy {

std::optional<std::string> launchGreeting(const CodexHealthState& codexHealth, bool needsOnboarding) {
    if (needsOnboarding) return std::nullopt;
    using H = CodexHealthState;
    if (codexHealth.is<H::Ready>()) return "hey! i'm Tarvik. what should i help you remember today?";
    if (codexHealth.is<H::UsageLimited>())
        return "hey! i'm Tarvik. your ChatGPT usage is used up, so i'm resting until it resets";
    // The assistant on Linux is the Codex command-line tool, which the person installs, signs in
    // to and updates themselves.
    if (codexHealth.is<H::NotInstalled>()) return "hey! i'm Tarvik. install Codex to use chat with me";
    if (codexHealth.is<H::SignedOut>()) return "hey! i'm Tarvik. run codex login and sign in so i can finish waking up";
    if (codexHealth.is<H::CodexOutdated>()) return "hey! i'm Tarvik. update Codex so i can wake up";
    return "hey! i'm Tarvik. i'm still getting chat ready";
}

}  // namespace tarvik::TarvikCopy
