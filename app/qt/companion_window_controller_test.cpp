// The window routing over stand-in windows: which window each request makes, keeps or brings
// forward, the hand-off to setup, the health-aware settings, the relaunch list, and the shortcut's
// failure sentence.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include "companion_window_controller.hpp"
#include "presentation/settings/settings_health_rows.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

using testing::ViewModelRig;

// What the routing asked of the windows it made.
struct Journal {
    int tasksMade = 0;
    std::optional<TasksSelection> firstPage;
    std::vector<std::optional<TasksSelection>> shows;
    std::optional<bool> chatColumnOpen;
    int settingsMade = 0;
    int addKeyMade = 0;
    TasksWindowActions tasksActions;
    std::function<void()> closeSettings;
};

class StandInTasksWindow final : public TasksWindowRoute {
public:
    StandInTasksWindow(Journal& journal, TasksSelection page) : journal_(journal), page_(std::move(page)) {}
    QWindow* window() const override { return &window_; }
    void show(std::optional<TasksSelection> page, std::optional<Uuid>, uint32_t) override {
        journal_.shows.push_back(page);
        if (page) page_ = *page;
        window_.show();
    }
    void setChatColumnOpen(bool open) override { journal_.chatColumnOpen = open; }
    TasksSelection shownPage() const override { return page_; }

private:
    Journal& journal_;
    TasksSelection page_;
    mutable QWindow window_;
};

class StandInWindow final : public WindowRoute {
public:
    QWindow* window() const override { return &window_; }

private:
    mutable QWindow window_;
};

class CompanionWindowControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    WindowMakers makers() {
        WindowMakers windows;
        windows.tasks = [this](TasksSelection page, TasksWindowActions actions) {
            ++journal.tasksMade;
            journal.firstPage = page;
            journal.tasksActions = std::move(actions);
            return std::make_unique<StandInTasksWindow>(journal, page);
        };
        windows.settings = [this](std::function<void()> onClose) {
            ++journal.settingsMade;
            journal.closeSettings = std::move(onClose);
            return std::make_unique<StandInWindow>();
        };
        windows.addKey = [this](std::function<void()>) {
            ++journal.addKeyMade;
            return std::make_unique<StandInWindow>();
        };
        return windows;
    }

    // A controller over a view model whose setup was completed, or not; the shortcut's X server
    // is `display`.
    void make(std::optional<int64_t> completedVersion = 4, WindowMakers windows = {}, std::string display = ":9999") {
        rig.initialState.preferences.onboardingCompletedVersion = completedVersion;
        AppViewModel::Collaborators collaborators = rig.collaborators();
        collaborators.initialCodexHealth = health;
        model = std::make_shared<AppViewModel>(std::move(collaborators));
        adapter = std::make_unique<ViewModelAdapter>(model);
        controller = std::make_unique<CompanionWindowController>(CompanionWindowController::Dependencies{
            .model = adapter.get(), .windows = std::move(windows), .quit = {}, .shortcutSession = {.display = std::move(display)}});
    }

    std::vector<std::string> menuTitles() const {
        std::vector<std::string> titles;
        const QMenu* menu = controller->tray().findChild<QSystemTrayIcon*>()->contextMenu();
        for (const QAction* action : menu->actions()) titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return titles;
    }

    int argc = 1;
    char name[10] = "app_tests";
    char* argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    ViewModelRig rig;
    CodexHealthState health = CodexHealthState::Ready{};
    Journal journal;
    std::shared_ptr<AppViewModel> model;
    std::unique_ptr<ViewModelAdapter> adapter;
    std::unique_ptr<CompanionWindowController> controller;
};

TEST_F(CompanionWindowControllerTest, TheTrayMenuCarriesAnEntryOnlyForAWindowThatIsThere) {
    make(4, {});
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"Pause Screen Reading", "Screen Reading: checking\u2026", "-", "Quit Tarvik"}));
    controller.reset();
    make(4, makers());
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"Talk to Tarvik", "-", "Pause Screen Reading",
                                                      "Screen Reading: checking\u2026", "Tasks\u2026", "Settings\u2026", "-",
                                                      "Quit Tarvik"}));
    const QMenu* menu = controller->tray().findChild<QSystemTrayIcon*>()->contextMenu();
    EXPECT_EQ(menu->actions()[5]->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    // Without the settings window's sheet to pick the date there is no "Until a Date and Time…".
    for (const QAction* choice : menu->actions()[2]->menu()->actions())
        EXPECT_NE(choice->text(), QStringLiteral("Until a Date and Time\u2026"));
}

TEST_F(CompanionWindowControllerTest, TheShortcutKeepsOneTaskWindowAndTakesItHome) {
    make(4, makers());
    controller->openTasksFromShortcut();
    journal.shows.clear();
    controller->reopen({RelaunchWindow::tasks(TasksSelection::logbook())});
    controller->openTasksFromShortcut();
    EXPECT_EQ(journal.tasksMade, 1);
    EXPECT_EQ(journal.shows, (std::vector<std::optional<TasksSelection>>{TasksSelection::logbook(), TasksSelection::home()}));

    // A second launch keeps the page.
    controller->showTasksKeepingPage();
    EXPECT_EQ(journal.shows.back(), std::nullopt);

    // Closed, then "Talk to Tarvik": a new window on the home page with its chat column open.
    journal.tasksActions.onClose();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->hasTasksWindow());
    controller->openChat();
    EXPECT_EQ(journal.tasksMade, 2);
    EXPECT_EQ(journal.firstPage, TasksSelection::home());
    EXPECT_EQ(journal.chatColumnOpen, true);
}

TEST_F(CompanionWindowControllerTest, BeforeSetupWasEverCompletedTaskRequestsGoToSetupWhenItCanOpen) {
    make(std::nullopt, makers());
    std::vector<OnboardingReason> requested;
    // No setup window yet: the task window opens.
    controller->openTasksFromShortcut();
    EXPECT_EQ(journal.tasksMade, 1);

    model->onOnboardingRequested = [&](OnboardingReason reason) { requested.push_back(reason); };
    journal.tasksActions.onClose();
    QCoreApplication::processEvents();
    controller->openTasksFromShortcut();
    controller->openChat();
    EXPECT_EQ(requested, (std::vector<OnboardingReason>{OnboardingReason::firstRun, OnboardingReason::firstRun}));
    EXPECT_EQ(journal.tasksMade, 1);
}

TEST_F(CompanionWindowControllerTest, SetupCompletedInAnOlderVersionDoesNotHandOff) {
    make(3, makers());
    bool requested = false;
    model->onOnboardingRequested = [&](OnboardingReason) { requested = true; };
    controller->openTasksFromShortcut();
    EXPECT_FALSE(requested);
    EXPECT_EQ(journal.tasksMade, 1);
}

TEST_F(CompanionWindowControllerTest, SettingsOpenOnHealthWhileARowNeedsAttentionElseOnTheLastTab) {
    rig.initialState.preferences.screenAwarenessConsented = true;
    rig.initialState.preferences.assistantHasWorked = true;
    make(4, makers());
    model->setSelectedSettingsTab(TarvikSettingsTab::privacy);
    // No X server here: the shortcut's failure is the one row that needs attention; clear it.
    model->setHotKeyErrorMessage(std::nullopt);
    ASSERT_FALSE(SettingsHealthRows::needsAttention(SettingsHealthRows::rows(*model)));
    controller->openSettingsHealthAware();
    EXPECT_EQ(model->selectedSettingsTab(), TarvikSettingsTab::privacy);

    model->setHotKeyErrorMessage(std::string(GlobalHotKeyManager::registrationFailedSentence));
    journal.tasksActions = {};
    controller->openTasksFromShortcut();
    journal.tasksActions.onOpenSettings();
    EXPECT_EQ(model->selectedSettingsTab(), TarvikSettingsTab::health);
    EXPECT_EQ(journal.settingsMade, 1) << "one settings window";

    journal.closeSettings();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->hasSettingsWindow());
}

TEST_F(CompanionWindowControllerTest, FixingTheAssistantOpensTheKeyWindowOnlyWhileTheSampleTasksShow) {
    // A key source whose key is missing: the assistant has never worked.
    rig.initialState.preferences.assistantSourceRawValue = "key";
    rig.initialState.preferences.screenAwarenessConsented = true;
    health = CodexHealthState::KeyMissing{};
    make(4, makers());
    controller->fixAssistant();
    EXPECT_EQ(journal.addKeyMade, 1);
    EXPECT_EQ(journal.settingsMade, 0);
    controller->fixAssistant();
    EXPECT_EQ(journal.addKeyMade, 1) << "the open key window is brought forward";

    controller.reset();
    rig.initialState.preferences.assistantHasWorked = true;
    make(4, makers());
    controller->fixAssistant();
    EXPECT_EQ(journal.settingsMade, 1);
    EXPECT_EQ(model->selectedSettingsTab(), TarvikSettingsTab::assistant);
}

TEST_F(CompanionWindowControllerTest, ReopeningRestoresEachWindowOnItsPageAndListsItForTheNextRelaunch) {
    make(4, makers());
    EXPECT_TRUE(controller->windowsForRelaunch().empty());
    controller->reopen({RelaunchWindow::settings(TarvikSettingsTab::privacy), RelaunchWindow::tasks(TasksSelection::track("area-2"))});
    EXPECT_EQ(model->selectedSettingsTab(), TarvikSettingsTab::privacy);
    EXPECT_EQ(journal.firstPage, TasksSelection::track("area-2"));
    EXPECT_EQ(journal.shows.back(), TasksSelection::track("area-2"));
    std::vector<RelaunchWindow> listed = controller->windowsForRelaunch();
    std::sort(listed.begin(), listed.end(), [](const RelaunchWindow& a, const RelaunchWindow& b) {
        return a.value.index() < b.value.index();
    });
    EXPECT_EQ(listed, (std::vector<RelaunchWindow>{RelaunchWindow::tasks(TasksSelection::track("area-2")),
                                                   RelaunchWindow::settings(TarvikSettingsTab::privacy)}));
    // The key window is never listed.
    controller->showAddKey();
    EXPECT_EQ(controller->windowsForRelaunch().size(), 2u);
}

TEST_F(CompanionWindowControllerTest, AShortcutThatCannotBeSetUpIsPublishedAndRetriedAtMostFiveTimes) {
    const std::string noServer(GlobalHotKeyManager::handlerFailedSentence);
    make(4, {}, ":9999");
    EXPECT_EQ(model->hotKeyErrorMessage(), noServer);
    for (int activation = 0; activation < 6; ++activation) controller->retryHotKeyRegistrationIfNeeded();
    EXPECT_EQ(model->hotKeyErrorMessage(), noServer) << "the last error stays published";
}

}  // namespace
}  // namespace tarvik
