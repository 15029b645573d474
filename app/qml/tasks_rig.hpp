#pragma once

// A task list over a real view model of a known state, for the view tests and the pictures:
// the welcome sample (with one area and its workstream track added, so area pages and renaming
// have something to show), or the same with a running pause, with a conversation in an open chat
// column, or at the start of a first run. It stands where the window's controller stands for the
// window's content, with the chat column and the home guidance over the same view model. Not
// part of the application.

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "chat_column_state.hpp"
#include "presentation/tasks/clipboard.hpp"

namespace tarvik {

namespace testing {
class ViewModelRig;
}
class AppViewModel;
class ChatColumnAdapter;
class HomeGuidanceModel;
class TasksViewAdapter;
class ViewModelAdapter;

class RecordingClipboard final : public Clipboard {
public:
    bool writeText(const std::string& text) override {
        last = text;
        return true;
    }
    std::string last;
};

class TasksRig final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* tasks READ tasks CONSTANT)
    Q_PROPERTY(QObject* chatColumn READ chatColumn CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY titleChanged)
    Q_PROPERTY(bool homeShown READ homeShown NOTIFY titleChanged)
    Q_PROPERTY(qreal chatColumnWidth READ chatColumnWidth CONSTANT)
    Q_PROPERTY(bool animatingColumn READ animatingColumn CONSTANT)
    Q_PROPERTY(QString chatToggleTooltip READ chatToggleTooltip CONSTANT)
    Q_PROPERTY(QString copied READ copied)
    Q_PROPERTY(int settingsOpened READ settingsOpened)
    Q_PROPERTY(QObject* chat READ chat CONSTANT)
    Q_PROPERTY(QString petMood READ petMood CONSTANT)
    Q_PROPERTY(QObject* guidance READ guidance CONSTANT)

public:
    // `state`: "welcome", "paused", "samples" (the five-row example list), "chat" (the welcome
    // sample talked about in an open chat column), "firstRun" (set up, no row yet) or "notices"
    // (the welcome sample with a refused key and the open-at-login card), the last three combined
    // with "+"; `page` as the views pass pages.
    TasksRig(const QString& state, const QString& page, QObject* parent = nullptr);
    ~TasksRig() override;

    QObject* tasks() const;
    QObject* chatColumn() { return &chatColumn_; }
    QString title() const;
    QString subtitle() const { return subtitle_; }
    bool homeShown() const { return homeShown_; }
    qreal chatColumnWidth() const { return 340; }
    bool animatingColumn() const { return false; }
    QString chatToggleTooltip() const { return QStringLiteral("Talk to Tarvik"); }
    QString copied() const { return QString::fromStdString(clipboard_.last); }
    int settingsOpened() const { return settingsOpened_; }
    QObject* chat() const;
    QString petMood() const { return QStringLiteral("content"); }
    QObject* guidance() const;

    // The To-do list as the view model holds it, by title.
    Q_INVOKABLE QStringList todoTitles() const;
    Q_INVOKABLE QString rowId(const QString& title) const;
    // The person's description of the row with that title; empty for none.
    Q_INVOKABLE QString rowDescription(const QString& title) const;
    // The names the sidebar takes from the view model's map.
    Q_INVOKABLE QString areaName(const QString& id) const;
    Q_INVOKABLE QString workstreamName(const QString& id) const;
    Q_INVOKABLE QString trackPage(const QString& title) const;
    // A connected application named `app` marks the To-do row with that title done, as the
    // agent bridge saves such a change. False when there is no such row or the save failed.
    Q_INVOKABLE bool closeElsewhere(const QString& title, const QString& app);
    // The row with that title is listed under the stored track of `trackTitle` as well.
    Q_INVOKABLE bool listUnder(const QString& title, const QString& trackTitle);
    // Runs the work the view model queued on its main thread.
    Q_INVOKABLE void drain();

    Q_INVOKABLE void openSettings() { ++settingsOpened_; }
    Q_INVOKABLE void toggleChat() {}
    Q_INVOKABLE void chatColumnResized(qreal) {}

Q_SIGNALS:
    void titleChanged();

private:
    std::unique_ptr<testing::ViewModelRig> rig_;
    RecordingClipboard clipboard_;
    ChatColumnState chatColumn_;
    std::unique_ptr<TasksViewAdapter> tasks_;
    std::unique_ptr<ViewModelAdapter> adapter_;
    std::unique_ptr<HomeGuidanceModel> guidance_;
    std::unique_ptr<ChatColumnAdapter> chat_;
    QString subtitle_;
    bool homeShown_ = true;
    int settingsOpened_ = 0;
    QTimer drainer_;
};

// Makes rigs from QML: `rigs.make(state, page)`.
class TasksRigs final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QObject* make(const QString& state, const QString& page);
};

}  // namespace tarvik
