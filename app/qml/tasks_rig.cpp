#include "tasks_rig.hpp"

#include "presentation/tasks/sample_tasks.hpp"
#include "presentation/tasks/task_sidebar.hpp"
#include "presentation/tasks/tasks_window.hpp"
#include "support/view_model_rig.hpp"
#include "tasks_view_adapter.hpp"

namespace tarvik {
namespace {

// Tuesday 9 December 2025, 10:00 in UTC: the pictures' dates stay put.
constexpr double rigNow = 1'765'274'400;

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
    }
    if (state == QLatin1String("paused")) initial.preferences.observationPausedUntil = now.addingSeconds(2 * 3600);
    if (state == QLatin1String("samples")) {
        initial.preferences.assistantHasWorked = false;
        initial.preferences.assistantSourceRawValue = "key";
    }
    rig_->initialState = initial;
    AppViewModel::Collaborators collaborators = rig_->collaborators();
    if (state == QLatin1String("samples")) collaborators.initialCodexHealth = CodexHealthState::KeyMissing{};
    AppViewModel& model = rig_->make(std::move(collaborators));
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
    tasks_.reset();
}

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
