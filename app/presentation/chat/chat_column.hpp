#pragma once

// What the chat column decides besides its transcript: the status alert and its action, the
// composer's send rule and placeholder, when the conversation follows a new message, the typing
// indicator's lit dot, the times under messages and search results, and the column's width and
// the window frames of opening and closing it.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/date.hpp"
#include "model/assistant_source.hpp"
#include "model/chat_message.hpp"

namespace tarvik {

class AppViewModel;

enum class ChatStatusAction { trySavingAgain, openAccessibilitySettings };

struct ChatStatus {
    std::string message{};
    std::optional<ChatStatusAction> action{};
    bool operator==(const ChatStatus&) const = default;
};

namespace ChatColumn {

// The alert over the conversation, or none. The persistence error comes with "Try saving
// again", a missing screen-reading permission with the desktop's accessibility settings.
std::optional<ChatStatus> status(const AppViewModel& model);
std::string actionTitle(ChatStatusAction action);

// Whether the composer may send: the chat is available, no reply is being worked on and the
// draft holds more than white space.
bool canSubmit(bool isChatAvailable, bool isThinking, std::string_view draft);
// The text to send for `draft` (trimmed), or none when nothing may be sent.
std::optional<std::string> submission(bool isChatAvailable, bool isThinking, std::string_view draft);
// "Talk to Tarvik…" once the chat is available or a key is needed; until then "Connecting to"
// and the chosen assistant.
std::string placeholder(bool isChatAvailable, bool needsKey, AssistantSource source);

// Whether the conversation scrolls to its new last message. A message of the person's own
// starts waiting for a reply; the next message from anyone else ends the wait and is followed
// when it was awaited or the view was near its end.
struct AutoScrollPolicy {
    bool awaitsReply = false;
    bool lastMessageChanged(MessageRole role, bool isNearBottom);
};
// Within 40 points of the end.
bool isNearBottom(double contentY, double visibleHeight, double contentHeight);

// The lit dot (0, 1 or 2) of the typing indicator at `now`: one step every 0.3 seconds,
// counted from 1 January 2001, so every indicator is lit in step.
int typingIndicatorLitDot(Date now);

// Hour and minute under the last message of a run ("9:41 AM" in English).
std::string messageTime(Date date, std::string_view timeZone, std::string_view locale = {});
// Abbreviated date and short time over a search result ("Dec 14, 2026, 9:41 AM" in English).
std::string searchResultTime(Date date, std::string_view timeZone, std::string_view locale = {});

// The column's remembered width: missing, zero or negative gives 340; otherwise held to 300-480.
inline constexpr double minimumWidth = 300;
inline constexpr double maximumWidth = 480;
inline constexpr double defaultWidth = 340;
inline constexpr double minimumTaskListWidth = 760;
double storedWidth(std::optional<double> stored);

struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Frame&) const = default;
};
// The window's frame once the column of `columnWidth` has opened: wider by the column, no
// wider than the visible screen, moved left so its right edge stays on the screen.
Frame openingFrame(Frame window, std::optional<Frame> visibleScreen, double columnWidth);
// Narrower by the column, but never below the task list's minimum.
Frame closingFrame(Frame window, double columnWidth);

}  // namespace ChatColumn
}  // namespace tarvik
