#include "chat_rules.hpp"

#include <chrono>

#include "foundation/text.hpp"
#include "presentation/chat/chat_column.hpp"

namespace tarvik {

bool ChatRules::canSubmit(bool isChatAvailable, bool isThinking, const QString& draft) const {
    return ChatColumn::canSubmit(isChatAvailable, isThinking, draft.toStdString());
}

QString ChatRules::submission(bool isChatAvailable, bool isThinking, const QString& draft) const {
    return QString::fromStdString(ChatColumn::submission(isChatAvailable, isThinking, draft.toStdString()).value_or(""));
}

QString ChatRules::placeholder(bool isChatAvailable, bool needsKey, const QString& source) const {
    const AssistantSource chosen = enumFromRaw<AssistantSource>(source.toStdString()).value_or(AssistantSource::chatGPT);
    return QString::fromStdString(ChatColumn::placeholder(isChatAvailable, needsKey, chosen));
}

QVariantMap ChatRules::lastMessageChanged(bool isUser, bool awaitsReply, bool isNearBottom) const {
    ChatColumn::AutoScrollPolicy policy{awaitsReply};
    const bool scroll = policy.lastMessageChanged(isUser ? MessageRole::user : MessageRole::companion, isNearBottom);
    return {{QStringLiteral("scroll"), scroll}, {QStringLiteral("awaitsReply"), policy.awaitsReply}};
}

bool ChatRules::isNearBottom(double contentY, double visibleHeight, double contentHeight) const {
    return ChatColumn::isNearBottom(contentY, visibleHeight, contentHeight);
}

int ChatRules::litDot() const {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ChatColumn::typingIndicatorLitDot(Date{now});
}

bool ChatRules::isBlank(const QString& text) const { return text::trimmingWhiteSpaceAndNewlines(text.toStdString()).empty(); }

}  // namespace tarvik
