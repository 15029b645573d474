#include "tasks_rig.hpp"

#include <algorithm>

#include "foundation/calendar.hpp"
#include "presentation/tasks/sample_tasks.hpp"
#include "presentation/tasks/task_sidebar.hpp"
#include "presentation/tasks/tasks_window.hpp"
#include "chat_column_adapter.hpp"
#include "home_guidance_model.hpp"
#include "support/fake_brain.hpp"
#include "support/fake_login_item_manager.hpp"
#include "support/view_model_rig.hpp"
#include "tasks_view_adapter.hpp"
#include "view_model_adapter.hpp"

namespace tarvik {
namespace {

// Tuesday 9 December 2025, 10:00 in UTC: the pictures' dates stay put.
constexpr double rigNow = 1'765'274'400;

// A short talk about the welcome sample: a question, a reply with a list and code, a follow-up.
std::vector<ChatMessage> sampleConversation(Date now) {
    const auto message = [now](int minutesAgo, MessageRole role, std::string text) {
        return ChatMessage{.id = Uuid::random(), .role = role, .text = std::move(text), .createdAt = now.addingSeconds(-60.0 * minutesAgo)};
    };
    return {message(42, MessageRole::companion, "Good morning. Your list is ready."),
            message(12, MessageRole::user, "What is left for the launch?"),
            message(11, MessageRole::companion,
                    "Two things stand between you and **Ship Tarvik 0.4**:\n\n"
                    "1. Send the release notes to Priya.\n"
                    "2. Tag the build:\n\n```\ngit tag v0.4.0\n```\n\nThe rest can wait until Friday."),
            message(2, MessageRole::user, "Thanks, I'll do the notes first.")};
}

}  // namespace

TasksRig::TasksRig(const QString& state, const QString& page, QObject* parent)
    : QObject(parent), rig_(std::make_unique<testing::ViewModelRig>()) {
    const Date now{rigNow};
    rig_->clock->set(now);
    TarvikState initial = TasksSample::state(now, "UTC");
    initial.preferences.screenAwarenessConsented = true;
    initial.preferences.assistantHasWorked = true;
    initial.preferences.onboardingCompletedVersion = 4;
    // One area holding the first track, so there are area pages and an area to rename.
    if (!initial.tracks.empty() && !initial.tracks.front().memberThreadIDs.empty()) {
        initial.workstreamMap.areas = {{.id = "a1", .name = "Product"}};
        initial.workstreamMap.workstreams = {{.id = "e1", .title = initial.tracks.front().title, .areaID = "a1"}};
        initial.tracks.front().workstreamID = "e1";
        const Uuid member = initial.tracks.front().memberThreadIDs.front();
        for (PendingThread& row : initial.pendingThreads) {
            if (row.id == member) row.areaID = "a1";
        }
        // A row of the area outside its track: the area's "Other in" page lists it.
        for (PendingThread& row : initial.pendingThreads) {
            if (row.title == "Review PR #312: capture retry backoff") row.areaID = "a1";
        }
    }
    // The sample's tracks keep the dates they were written with while its rows move to now: the
    // pictures move the tracks along, so a completed track stands among its days in the logbook.
    const double shift = now.secondsSince(calendar::date({.year = 2026, .month = 9, .day = 10, .hour = 11}, "UTC"));
    for (Track& track : initial.tracks) {
        track.createdAt = track.createdAt.addingSeconds(shift);
        track.updatedAt = track.updatedAt.addingSeconds(shift);
        if (track.completedAt) track.completedAt = track.completedAt->addingSeconds(shift);
    }
    if (state == QLatin1String("paused")) initial.preferences.observationPausedUntil = now.addingSeconds(2 * 3600);
    if (state == QLatin1String("samples")) {
        initial.preferences.assistantHasWorked = false;
        initial.preferences.assistantSourceRawValue = "key";
    }
    if (state.contains(QLatin1String("firstRun"))) {
        initial.pendingThreads.clear();
        initial.todoEntries.clear();
        initial.tracks.clear();
        initial.workstreamMap = {};
        initial.preferences.firstRunGuideStartedAt = now.addingSeconds(-600);
    }
    if (state.contains(QLatin1String("notices"))) initial.preferences.assistantSourceRawValue = "key";
    rig_->initialState = initial;
    AppViewModel::Collaborators collaborators = rig_->collaborators();
    if (state == QLatin1String("samples")) collaborators.initialCodexHealth = CodexHealthState::KeyMissing{};
    if (state.contains(QLatin1String("notices"))) collaborators.initialCodexHealth = CodexHealthState::KeyRejected{};
    if (state.contains(QLatin1String("chat"))) {
        collaborators.brain = std::make_shared<testing::FakeBrain>();
        // The conversation comes from the memory store at start, not from the state file.
        collaborators.initialMessages = sampleConversation(now);
    }
    if (state.contains(QLatin1String("notices"))) collaborators.loginItemManager = std::make_shared<testing::FakeLoginItemManager>();
    AppViewModel& model = rig_->make(std::move(collaborators));
    // The rig owns the view model; the adapters only borrow it.
    const std::shared_ptr<AppViewModel> shared(&model, [](AppViewModel*) {});
    adapter_ = std::make_unique<ViewModelAdapter>(shared);
    guidance_ = std::make_unique<HomeGuidanceModel>(adapter_.get(), [] {});
    if (state.contains(QLatin1String("notices"))) {
        model.refreshLoginItemStatus();
        guidance_->windowShown();
    }
    if (state.contains(QLatin1String("chat"))) {
        chat_ = std::make_unique<ChatColumnAdapter>(shared, nullptr, nullptr);
        chatColumn_.setOpen(true);
        model.setChatVisible(true);
    }
    const TasksSelection selection = TaskSidebar::selectionFromKey(page.toStdString()).value_or(TasksSelection::home());
    tasks_ = std::make_unique<TasksViewAdapter>(model, clipboard_, selection, std::nullopt);
    tasks_->setOnSubtitleChange([this](const std::string& subtitle) {
        subtitle_ = QString::fromStdString(subtitle);
        Q_EMIT titleChanged();
    });
    tasks_->setOnSelectionChange([this](const TasksSelection& shown) {
        homeShown_ = shown.isHome();
        Q_EMIT titleChanged();
    });
    drainer_.setInterval(10);
    connect(&drainer_, &QTimer::timeout, this, &TasksRig::drain);
    drainer_.start();
}

TasksRig::~TasksRig() {
    drainer_.stop();
    chat_.reset();
    guidance_.reset();
    adapter_.reset();
    tasks_.reset();
}

QObject* TasksRig::chat() const { return chat_.get(); }
QObject* TasksRig::guidance() const { return guidance_.get(); }

QObject* TasksRig::tasks() const { return tasks_.get(); }

QString TasksRig::title() const { return QString::fromStdString(TasksWindow::title(subtitle_.toStdString())); }

void TasksRig::drain() { rig_->executor.drain(); }

QStringList TasksRig::todoTitles() const {
    QStringList titles;
    const TarvikState& state = rig_->model->state();
    for (const TodoEntry& entry : state.todoEntries) {
        for (const PendingThread& row : state.pendingThreads) {
            if (row.id == entry.threadID) titles << QString::fromStdString(row.title);
        }
    }
    return titles;
}

QString TasksRig::rowId(const QString& title) const {
    for (const PendingThread& row : rig_->model->state().pendingThreads) {
        if (row.title == title.toStdString()) return QString::fromStdString(row.id.text());
    }
    return {};
}

QString TasksRig::rowDescription(const QString& title) const {
    for (const PendingThread& row : rig_->model->state().pendingThreads) {
        if (row.title == title.toStdString() && row.personEntry && row.personEntry->description) {
            return QString::fromStdString(*row.personEntry->description);
        }
    }
    return {};
}

bool TasksRig::closeElsewhere(const QString& title, const QString& app) {
    TarvikState changed = rig_->model->state();
    const auto row = std::find_if(changed.pendingThreads.begin(), changed.pendingThreads.end(),
                                  [&title](const PendingThread& row) { return row.title == title.toStdString(); });
    if (row == changed.pendingThreads.end()) return false;
    const Uuid id = row->id;
    const Date now = rig_->clock->now();
    row->close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
    std::erase_if(changed.todoEntries, [&id](const TodoEntry& entry) { return entry.threadID == id; });
    changed.closedTodoEntries.insert(changed.closedTodoEntries.begin(),
                                     ClosedTodoEntry{.threadID = id, .closedAt = now, .closedByApp = app.toStdString()});
    return rig_->model->saveAgentChange(std::move(changed), std::nullopt);
}

bool TasksRig::listUnder(const QString& title, const QString& trackTitle) {
    TarvikState changed = rig_->model->state();
    const auto row = std::find_if(changed.pendingThreads.begin(), changed.pendingThreads.end(),
                                  [&title](const PendingThread& row) { return row.title == title.toStdString(); });
    const auto track = std::find_if(changed.tracks.begin(), changed.tracks.end(),
                                    [&trackTitle](const Track& track) { return track.title == trackTitle.toStdString(); });
    if (row == changed.pendingThreads.end() || track == changed.tracks.end()) return false;
    track->memberThreadIDs.push_back(row->id);
    return rig_->model->saveAgentChange(std::move(changed), std::nullopt);
}

QString TasksRig::areaName(const QString& id) const {
    for (const auto& area : rig_->model->state().workstreamMap.areas) {
        if (area.id == id.toStdString()) return QString::fromStdString(area.name);
    }
    return {};
}

QString TasksRig::workstreamName(const QString& id) const {
    for (const auto& stream : rig_->model->state().workstreamMap.workstreams) {
        if (stream.id == id.toStdString()) return QString::fromStdString(stream.userName.value_or(stream.title));
    }
    return {};
}

QString TasksRig::trackPage(const QString& title) const {
    for (const Track& track : rig_->model->state().tracks) {
        if (track.title == title.toStdString()) return QStringLiteral("track:track-") + QString::fromStdString(track.id.text());
    }
    return {};
}

QObject* TasksRigs::make(const QString& state, const QString& page) { return new TasksRig(state, page, this); }

}  // namespace tarvik
