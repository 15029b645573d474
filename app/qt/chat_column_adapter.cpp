#include "chat_column_adapter.hpp"

#include "presentation/chat/chat_column.hpp"
#include "presentation/tasks/clipboard.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ChatColumnAdapter::ChatColumnAdapter(std::shared_ptr<AppViewModel> model, std::shared_ptr<Clipboard> clipboard,
                                     std::function<void()> openAccessibilitySettings, QObject* parent)
    : QObject(parent),
      model_(std::move(model)),
      clipboard_(std::move(clipboard)),
      openAccessibilitySettings_(std::move(openAccessibilitySettings)) {
    subscription_ = model_->changed().connect([this](ViewModelField field) { relay(field); });
    refreshTranscript();
}

ChatColumnAdapter::~ChatColumnAdapter() { model_->changed().disconnect(subscription_); }

void ChatColumnAdapter::relay(ViewModelField field) {
    switch (field) {
        case ViewModelField::state:
        case ViewModelField::appliedChangesByMessageID:
        case ViewModelField::activeUndo:
        case ViewModelField::failedChatRequest:
        case ViewModelField::unreadDividerAnchorID: refreshTranscript(); break;
        case ViewModelField::chatDraft: Q_EMIT draftChanged(); return;
        default: break;
    }
    Q_EMIT changed();
}

void ChatColumnAdapter::refreshTranscript() { transcript_.apply(transcript_.builder().update(*model_)); }

bool ChatColumnAdapter::isThinking() const { return model_->isThinking(); }
bool ChatColumnAdapter::isChatAvailable() const { return model_->isChatAvailable(); }
bool ChatColumnAdapter::needsKey() const { return SampleTasks::isShown(model_->screenReadingHold(), model_->state().preferences); }

QString ChatColumnAdapter::assistantSource() const { return qt(std::string(rawValue(model_->savedSource()))); }

QString ChatColumnAdapter::statusMessage() const {
    const std::optional<ChatStatus> status = ChatColumn::status(*model_);
    return status ? qt(status->message) : QString();
}

QString ChatColumnAdapter::statusActionTitle() const {
    const std::optional<ChatStatus> status = ChatColumn::status(*model_);
    return status && status->action ? qt(ChatColumn::actionTitle(*status->action)) : QString();
}

bool ChatColumnAdapter::canLoadEarlier() const { return model_->canLoadEarlierMessages(); }
bool ChatColumnAdapter::isLoadingEarlier() const { return model_->isLoadingEarlierMessages(); }
QString ChatColumnAdapter::earlierAnchorId() const {
    return model_->earlierMessagesAnchorID() ? qt(model_->earlierMessagesAnchorID()->text()) : QString();
}
bool ChatColumnAdapter::isSearching() const { return model_->isSearchingMessages(); }

QVariantList ChatColumnAdapter::searchResults() const {
    QVariantList results;
    const std::string zone = model_->timeZone();
    for (const ChatMessage& message : model_->messageSearchResults()) {
        results << QVariantMap{{QStringLiteral("id"), qt(message.id.text())},
                               {QStringLiteral("time"), qt(ChatColumn::searchResultTime(message.createdAt, zone))},
                               {QStringLiteral("text"), qt(message.text)}};
    }
    return results;
}

bool ChatColumnAdapter::isChatVisible() const { return model_->isChatVisible(); }
QString ChatColumnAdapter::draft() const { return qt(model_->chatDraft()); }
void ChatColumnAdapter::setDraft(const QString& draft) { model_->setChatDraft(draft.toStdString()); }

void ChatColumnAdapter::send(const QString& text) { model_->send(text.toStdString()); }
void ChatColumnAdapter::cancel() { model_->cancelThinking(); }
void ChatColumnAdapter::retry() { model_->retryFailedChatRequest(); }
void ChatColumnAdapter::undo() { model_->undoLastChange(); }
void ChatColumnAdapter::loadEarlier() { model_->loadEarlierMessages(); }
void ChatColumnAdapter::search(const QString& query) { model_->searchMessages(query.toStdString()); }

void ChatColumnAdapter::runStatusAction() {
    const std::optional<ChatStatus> status = ChatColumn::status(*model_);
    if (!status || !status->action) return;
    switch (*status->action) {
        case ChatStatusAction::trySavingAgain:
            // Only while the failure is still shown; the save sets it again if it fails.
            if (model_->persistenceErrorMessage()) model_->trySavingAgain();
            break;
        case ChatStatusAction::openAccessibilitySettings:
            if (openAccessibilitySettings_) openAccessibilitySettings_();
            break;
    }
}

void ChatColumnAdapter::copy(const QString& text) {
    if (clipboard_) clipboard_->writeText(text.toStdString());
}

}  // namespace tarvik
