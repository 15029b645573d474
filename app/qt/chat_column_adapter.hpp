#pragma once

// The chat column over the view model: its published chat fields as Qt properties, the
// conversation as a keyed list model, and the column's actions as calls of view-model
// operations. Main thread only.

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <string>
#include <vector>

#include "chat_transcript_model.hpp"
#include "model/chat_message.hpp"

namespace tarvik {

class AppViewModel;
class Clipboard;
enum class ViewModelField;

class ChatColumnAdapter final : public QObject {
    Q_OBJECT
    Q_PROPERTY(ChatTranscriptModel* transcript READ transcript CONSTANT)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY changed)
    Q_PROPERTY(bool isChatAvailable READ isChatAvailable NOTIFY changed)
    Q_PROPERTY(bool needsKey READ needsKey NOTIFY changed)
    // The chosen assistant source's stored name ("chatgpt", "key", "anthropic").
    Q_PROPERTY(QString assistantSource READ assistantSource NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(QString statusActionTitle READ statusActionTitle NOTIFY changed)
    Q_PROPERTY(bool canLoadEarlier READ canLoadEarlier NOTIFY changed)
    Q_PROPERTY(bool isLoadingEarlier READ isLoadingEarlier NOTIFY changed)
    Q_PROPERTY(QString earlierAnchorId READ earlierAnchorId NOTIFY changed)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY changed)
    Q_PROPERTY(QVariantList searchResults READ searchResults NOTIFY changed)
    Q_PROPERTY(bool isChatVisible READ isChatVisible NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
public:
    // `openAccessibilitySettings` runs the status alert's settings action.
    ChatColumnAdapter(std::shared_ptr<AppViewModel> model, std::shared_ptr<Clipboard> clipboard,
                      std::function<void()> openAccessibilitySettings, QObject* parent = nullptr);
    ~ChatColumnAdapter() override;

    ChatTranscriptModel* transcript() { return &transcript_; }
    bool isThinking() const;
    bool isChatAvailable() const;
    bool needsKey() const;
    QString assistantSource() const;
    QString statusMessage() const;
    QString statusActionTitle() const;
    bool canLoadEarlier() const;
    bool isLoadingEarlier() const;
    QString earlierAnchorId() const;
    bool isSearching() const;
    QVariantList searchResults() const;
    bool isChatVisible() const;
    QString draft() const;
    void setDraft(const QString& draft);

    Q_INVOKABLE void send(const QString& text);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void loadEarlier();
    Q_INVOKABLE void search(const QString& query);
    Q_INVOKABLE void runStatusAction();
    Q_INVOKABLE void copy(const QString& text);

Q_SIGNALS:
    void changed();
    void draftChanged();

private:
    void relay(ViewModelField field);
    void refreshTranscript();

    std::shared_ptr<AppViewModel> model_;
    std::shared_ptr<Clipboard> clipboard_;
    std::function<void()> openAccessibilitySettings_;
    uint64_t subscription_ = 0;
    ChatTranscriptModel transcript_;
};

}  // namespace tarvik
