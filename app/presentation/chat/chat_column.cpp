#include "presentation/chat/chat_column.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/calendar.hpp"
#include "foundation/text.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik::ChatColumn {
namespace {

constexpr double nearBottomDistance = 40;

}  // namespace

std::optional<ChatStatus> status(const AppViewModel& model) {
    std::optional<std::string> message = model.chatStatusMessage();
    if (!message) return std::nullopt;
    ChatStatus status{.message = std::move(*message)};
    if (model.persistenceErrorMessage()) {
        status.action = ChatStatusAction::trySavingAgain;
    } else if (!model.statusMessage() && model.observationStatus().is<ObservationStatus::PermissionRequired>()) {
        status.action = ChatStatusAction::openAccessibilitySettings;
    }
    return status;
}

std::string actionTitle(ChatStatusAction action) {
    switch (action) {
        case ChatStatusAction::trySavingAgain: return "Try saving again";
        // "Settings", not "System Settings": the action opens the desktop's own settings
        // program at its accessibility page (GNOME Settings, KDE's System Settings, XFCE's
        // Settings Manager), whose name differs from desktop to desktop.
        case ChatStatusAction::openAccessibilitySettings: return "Open Settings";
    }
    return {};
}

bool canSubmit(bool isChatAvailable, bool isThinking, std::string_view draft) {
    return isChatAvailable && !isThinking && !text::trimmingWhiteSpaceAndNewlines(draft).empty();
}

std::optional<std::string> submission(bool isChatAvailable, bool isThinking, std::string_view draft) {
    if (!canSubmit(isChatAvailable, isThinking, draft)) return std::nullopt;
    return text::trimmingWhiteSpaceAndNewlines(draft);
}

std::string placeholder(bool isChatAvailable, bool needsKey, AssistantSource source) {
    if (isChatAvailable || needsKey) return "Talk to Tarvik\u2026";
    switch (source) {
        case AssistantSource::chatGPT: break;
        case AssistantSource::key: return "Connecting to OpenRouter\u2026";
        case AssistantSource::anthropic: return "Connecting to Claude\u2026";
    }
    return "Connecting to Codex\u2026";
}

bool AutoScrollPolicy::lastMessageChanged(MessageRole role, bool nearBottom) {
    if (role == MessageRole::user) {
        awaitsReply = true;
        return true;
    }
    const bool awaited = awaitsReply;
    awaitsReply = false;
    return awaited || nearBottom;
}

bool isNearBottom(double contentY, double visibleHeight, double contentHeight) {
    return contentY + visibleHeight >= contentHeight - nearBottomDistance;
}

int typingIndicatorLitDot(Date now) {
    // Whole milliseconds first, so a step boundary is not lost to the division's rounding.
    const long long milliseconds = std::llround(now.secondsSince2001() * 1000);
    const long long index = (milliseconds / 300) % 3;
    return static_cast<int>(index < 0 ? index + 3 : index);
}

std::string messageTime(Date date, std::string_view timeZone, std::string_view locale) {
    return calendar::formatSkeleton(date, u"jmm", timeZone, locale);
}

std::string searchResultTime(Date date, std::string_view timeZone, std::string_view locale) {
    return calendar::formatSkeleton(date, u"yMMMdjmm", timeZone, locale);
}

double storedWidth(std::optional<double> stored) {
    if (!stored || !(*stored > 0)) return defaultWidth;
    return std::clamp(*stored, minimumWidth, maximumWidth);
}

Frame openingFrame(Frame window, std::optional<Frame> visibleScreen, double columnWidth) {
    const Frame bounds = visibleScreen.value_or(window);
    Frame target = window;
    target.width = std::min(bounds.width, window.width + columnWidth);
    const double right = bounds.x + bounds.width;
    if (target.x + target.width > right) target.x = right - target.width;
    return target;
}

Frame closingFrame(Frame window, double columnWidth) {
    Frame target = window;
    target.width = std::max(minimumTaskListWidth, window.width - columnWidth);
    return target;
}

}  // namespace tarvik::ChatColumn
