// The settings window over a real view model: the tab it opens on, what closing does, and the
// operations its controls call.

#include "settings_window_controller.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "lifecycle/screen_reading_pause.hpp"
#include "support/gui_application.hpp"
#include "support/view_model_rig.hpp"
#include "views_engine.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace tarvik {
namespace {

void application() {
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        QStandardPaths::setTestModeEnabled(true);
    }
    tarvik::testing::guiApplication();
}

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

bool within(double seconds, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
}

// Keeps every warning Qt and QML print while it lives (and still prints them).
class WarningRecorder {
public:
    WarningRecorder() : previous_(qInstallMessageHandler(&WarningRecorder::record)) { current_ = this; }
    ~WarningRecorder() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    // Those a QML document printed (a binding loop, a bad read), by its file and line.
    QStringList fromQml() const {
        static const QRegularExpression located(QStringLiteral(R"(\.qml:\d+)"));
        return warnings.filter(located);
    }

    QStringList warnings;

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!current_) return;
        if (type != QtDebugMsg && type != QtInfoMsg) current_->warnings << message;
        if (current_->previous_) current_->previous_(type, context, message);
    }
    static inline WarningRecorder* current_ = nullptr;
    QtMessageHandler previous_;
};

// Made before the fixture's members, which need the application object.
struct WithApplication {
    WithApplication() { application(); }
};

struct SettingsWindowFixture : WithApplication, ::testing::Test {
    SettingsWindowFixture() {
        prepareViewsEngine(engine);
        rig.initialState.preferences.onboardingCompletedVersion = 4;
        model = std::make_shared<AppViewModel>(rig.collaborators());
    }

    // No window of these tests makes QML warn.
    void TearDown() override {
        EXPECT_TRUE(recorder.fromQml().isEmpty()) << recorder.fromQml().join(QLatin1Char('\n')).toStdString();
    }

    // A desktop that records what the window asks of it and finds the given applications.
    SettingsDesktop desktop() {
        SettingsDesktop desktop;
        desktop.openURL = [this](const std::string& url) { opened.push_back(url); };
        desktop.startProgram = [this](const std::vector<std::string>& command) { started.push_back(command); };
        desktop.installedApplications = [this] { return installed; };
        desktop.runningApplications = [this](const std::vector<InstalledApplications::Entry>&) { return running; };
        desktop.runAway = [](std::function<void()> job) { job(); };
        desktop.version = "1.4";
        desktop.connections = connectionsDesktop;
        return desktop;
    }

    std::unique_ptr<SettingsWindowController> open() {
        auto controller = std::make_unique<SettingsWindowController>(model, nullptr, [this] { ++closes; }, desktop(), &engine);
        EXPECT_NE(controller->window(), nullptr);
        return controller;
    }

    // The item called `name` among the window's items (those a repeater made included).
    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }
    QQuickItem* find(SettingsWindowController& controller, const char* name) {
        return find(controller.window()->contentItem(), QString::fromLatin1(name));
    }

    WarningRecorder recorder;
    testing::ViewModelRig rig;
    QQmlEngine engine;
    std::shared_ptr<AppViewModel> model;
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> started;
    std::vector<InstalledApplications::Entry> installed;
    std::vector<BlockedApplication> running;
    ConnectionsSettingsController::Desktop connectionsDesktop;
    int closes = 0;
};

TEST_F(SettingsWindowFixture, OpensOnTheSelectedTabAndBuildsOnlyThatTab) {
    model->setSelectedSettingsTab(TarvikSettingsTab::privacy);
    auto controller = open();
    QQuickWindow* window = controller->window();
    EXPECT_EQ(window->title(), QStringLiteral("Tarvik Settings"));
    EXPECT_EQ(window->size(), QSize(620, 520));
    EXPECT_EQ(window->minimumSize(), QSize(560, 420));
    controller->show();
    settle();

    QStringList titles;
    for (const QVariant& tab : controller->model().tabs()) titles << tab.toMap().value("title").toString();
    EXPECT_EQ(titles, (QStringList{"General", "Assistant", "Health", "Privacy", "Connections"}));
    auto* privacy = find(*controller, "content_privacy");
    auto* general = find(*controller, "content_general");
    ASSERT_TRUE(privacy && general);
    EXPECT_TRUE(privacy->property("active").toBool());
    EXPECT_FALSE(general->property("active").toBool());

    // Writing the selection from anywhere switches the tab; the help button follows it.
    model->setSelectedSettingsTab(TarvikSettingsTab::health);
    settle();
    EXPECT_FALSE(privacy->property("active").toBool());
    EXPECT_TRUE(find(*controller, "content_health")->property("active").toBool());
    controller->model().openHelp();
    EXPECT_EQ(opened, std::vector<std::string>{"https://tarvik.app/help/settings/health/"});
}

TEST_F(SettingsWindowFixture, TheAssistantAndConnectionsTabsAreBuiltOverTheirControllersWhenShown) {
    testing::TempDataFolder folder;
    const std::filesystem::path helper = folder / "tarvik-mcp";
    { std::ofstream(helper) << "#!/bin/sh\n"; }
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    connectionsDesktop.helperPath = helper;
    connectionsDesktop.home = folder.path();
    auto controller = open();
    controller->show();
    settle();
    EXPECT_EQ(find(*controller, "assistantTab"), nullptr);
    EXPECT_EQ(find(*controller, "connectionsTab"), nullptr);

    model->setSelectedSettingsTab(TarvikSettingsTab::assistant);
    settle();
    QQuickItem* assistant = find(*controller, "assistantTab");
    ASSERT_NE(assistant, nullptr);
    EXPECT_EQ(assistant->property("presentation").toMap(), controller->model().assistantController().presentation());
    EXPECT_EQ(assistant->property("presentation").toMap().value("source").toString(), QStringLiteral("chatGPT"));
    // A refusal the view model answers comes back into the tab's entry.
    QMetaObject::invokeMethod(assistant, "beginEditing", Q_ARG(QVariant, QStringLiteral("key")));
    assistant->setProperty("keyDraft", QStringLiteral("not a key"));
    QMetaObject::invokeMethod(assistant, "saveKey");
    EXPECT_TRUE(within(5, [&] {
        rig.executor.drainWaiting(0.1);
        settle();
        return !assistant->property("isCheckingKey").toBool() && !assistant->property("entryErrorText").toString().isEmpty();
    }));
    EXPECT_EQ(assistant->property("entryError").toString(), QStringLiteral("notAKey"));

    model->setSelectedSettingsTab(TarvikSettingsTab::connections);
    settle();
    EXPECT_EQ(find(*controller, "assistantTab"), nullptr);
    QQuickItem* connections = find(*controller, "connectionsTab");
    ASSERT_NE(connections, nullptr);
    // The tab connects through the helper the desktop names.
    EXPECT_TRUE(connections->property("canConnect").toBool());
    EXPECT_FALSE(connections->property("menu").toList().isEmpty());
}

TEST_F(SettingsWindowFixture, ClickingThroughTheTabsShowsEachAloneWithoutAWarning) {
    testing::TempDataFolder folder;
    connectionsDesktop.home = folder.path();
    auto controller = open();
    controller->show();
    settle();
    QQuickWindow* window = controller->window();
    const qsizetype before = recorder.warnings.size();
    const QStringList tabs{"general", "assistant", "health", "privacy", "connections"};
    // Every tab after every other: some ask the view model for fresh values as they are built,
    // which it publishes while the tab's loader is still being switched on.
    const QStringList clicks{"privacy", "general", "assistant", "privacy", "connections", "health", "general", "connections",
                             "assistant", "health", "privacy"};
    for (const QString& tab : clicks) {
        SCOPED_TRACE(tab.toStdString());
        QQuickItem* button = find(window->contentItem(), "tab_" + tab);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        rig.executor.drain();
        settle();
        EXPECT_EQ(controller->model().selectedTab(), tab);
        for (const QString& other : tabs) {
            QQuickItem* content = find(window->contentItem(), "content_" + other);
            ASSERT_NE(content, nullptr);
            const bool selected = other == tab;
            EXPECT_EQ(content->property("active").toBool(), selected) << other.toStdString();
            EXPECT_EQ(content->isVisible(), selected) << other.toStdString();
            EXPECT_EQ(content->property("item").value<QObject*>() != nullptr, selected) << other.toStdString();
        }
    }
    const QStringList warned = recorder.warnings.mid(before);
    EXPECT_TRUE(warned.isEmpty()) << warned.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SettingsWindowFixture, ClosingResetsTheWebsiteEditorAndTellsTheOwnerOnce) {
    auto controller = open();
    controller->show();
    controller->model().setSelectedList(QStringLiteral("Websites"));
    controller->model().setHelpPresented(true);
    controller->model().setDraft(QStringLiteral("bank.c"));
    controller->window()->close();
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(controller->model().selectedList(), QStringLiteral("Apps"));
    EXPECT_EQ(controller->model().draft(), QString());
    EXPECT_FALSE(controller->model().isHelpPresented());
    controller.reset();

    // The owner builds a fresh window next time, at the frame the person left.
    auto next = open();
    EXPECT_EQ(next->model().selectedList(), QStringLiteral("Apps"));
}

TEST_F(SettingsWindowFixture, TheCustomPauseSheetProposesAnHourAheadOnThePrivacyTab) {
    auto controller = open();
    SettingsWindowModel& settings = controller->model();
    const Date now = rig.clock->now();
    model->setSelectedSettingsTab(TarvikSettingsTab::general);
    settings.choosePause(static_cast<int>(ScreenReadingPause::Choice::untilChosenTime));
    EXPECT_TRUE(settings.presentsCustomPauseSheet());
    EXPECT_EQ(model->selectedSettingsTab(), TarvikSettingsTab::privacy);
    EXPECT_EQ(settings.customPauseEnd().toSecsSinceEpoch(), static_cast<qint64>(now.secondsSince1970) + 3600);

    // A time in the past is refused and the sheet stays.
    settings.setCustomPauseEnd(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now.secondsSince1970) - 60));
    EXPECT_FALSE(settings.confirmCustomPause());
    EXPECT_EQ(settings.customPauseError(), QStringLiteral("Choose a time in the future."));
    EXPECT_TRUE(settings.presentsCustomPauseSheet());
    EXPECT_EQ(model->state().preferences.observationPausedUntil, std::nullopt);

    // The next opening starts over from the moment it opens.
    settings.cancelCustomPause();
    rig.clock->advance(600);
    model->setPresentsCustomPauseSheet(true);
    EXPECT_EQ(settings.customPauseError(), QString());
    EXPECT_EQ(settings.customPauseEnd().toSecsSinceEpoch(), static_cast<qint64>(now.secondsSince1970) + 4200);

    settings.setCustomPauseEnd(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now.secondsSince1970) + 7200));
    EXPECT_TRUE(settings.confirmCustomPause());
    EXPECT_FALSE(settings.presentsCustomPauseSheet());
    EXPECT_EQ(rig.saved().preferences.observationPausedUntil, Date{now.secondsSince1970 + 7200});
    EXPECT_EQ(settings.privacy().value("pausedLine").toString(), QStringLiteral("Paused until 7:46 AM"));
}

// The picker's menu words its entries for the moment it opens: a day that turned since the pause
// last changed no longer shows as "tomorrow".
TEST_F(SettingsWindowFixture, ThePausePickerRewordsItsMenuEachTimeItOpens) {
    // 11:50 PM (the rig's zone is UTC): paused until 9:00 AM tomorrow.
    rig.clock->advance(65'000);
    model->pauseObservationUntilTomorrowMorning(rig.clock->now(), model->timeZone());
    model->setSelectedSettingsTab(TarvikSettingsTab::privacy);
    auto controller = open();
    controller->show();
    settle();
    QQuickItem* picker = find(*controller, "pausePicker");
    ASSERT_NE(picker, nullptr);
    QObject* menu = picker->findChild<QObject*>(QStringLiteral("pauseMenu"));
    ASSERT_NE(menu, nullptr);
    // The subtitle of "1 More Hour" in the open menu.
    const auto moreHour = [&]() -> QString {
        QTest::mouseClick(controller->window(), Qt::LeftButton, {},
                          picker->mapToScene(QPointF(picker->width() / 2, picker->height() / 2)).toPoint());
        settle();
        EXPECT_TRUE(menu->property("opened").toBool() || menu->property("visible").toBool());
        QString subtitle;
        const int count = menu->property("count").toInt();
        for (int index = 0; index < count; ++index) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
            if (entry && entry->property("text").toString() == QStringLiteral("1 More Hour"))
                subtitle = entry->property("subtitle").toString();
        }
        QMetaObject::invokeMethod(menu, "close");
        settle();
        return subtitle;
    };
    EXPECT_EQ(moreHour(), QStringLiteral("until tomorrow at 10:00 AM"));
    // Twenty minutes on, past midnight, with nothing published in between.
    rig.clock->advance(1200);
    EXPECT_EQ(moreHour(), QStringLiteral("until 10:00 AM"));
}

TEST_F(SettingsWindowFixture, TheAddMenuBlocksSuggestionsRunningApplicationsAndChosenEntries) {
    installed = {{.application = {"org.signal.Signal", "Signal"}}};
    running = {{"org.gnome.gedit", "Text Editor"}};
    auto controller = open();
    SettingsWindowModel& settings = controller->model();
    settings.privacyTabShown();
    settle();
    QVariantList menu = settings.privacy().value("addMenu").toList();
    ASSERT_EQ(menu.size(), 6);
    EXPECT_EQ(menu.at(0).toMap().value("title").toString(), QStringLiteral("Block All Suggested (1)"));
    EXPECT_EQ(menu.at(3).toMap().value("title").toString(), QStringLiteral("Text Editor"));

    EXPECT_FALSE(settings.chooseAddMenuItem(3));
    EXPECT_FALSE(settings.chooseAddMenuItem(0));
    EXPECT_EQ(rig.saved().preferences.blockedApplications,
              (std::vector<BlockedApplication>{{"org.gnome.gedit", "Text Editor"}, {"org.signal.Signal", "Signal"}}));
    // The capture loop reads under the new list from its next read on.
    FrontmostApplicationContext editor;
    editor.appName = "gedit";
    editor.bundleIdentifier = "org.gnome.gedit";
    EXPECT_TRUE(model->capturePolicySnapshot()->policy(rig.clock->now()).blocks(editor));
    menu = settings.privacy().value("addMenu").toList();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_TRUE(settings.chooseAddMenuItem(1));

    testing::TempDataFolder folder;
    const auto entry = folder / "org.keepassxc.Notes.desktop";
    writeFileAtomically(entry, "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
    settings.blockApplicationFile(QUrl::fromLocalFile(QString::fromStdString(entry.string())));
    EXPECT_EQ(model->state().preferences.blockedApplications.back(),
              (BlockedApplication{"org.keepassxc.Notes", "Notes"}));

    settings.removeBlockedApplication(0);
    EXPECT_EQ(rig.saved().preferences.blockedApplications.size(), 2u);
    EXPECT_EQ(settings.privacy().value("applications").toList().at(0).toMap().value("displayName").toString(),
              QStringLiteral("Signal"));
}

TEST_F(SettingsWindowFixture, WebsitesAreAddedThroughTheEditor) {
    auto controller = open();
    SettingsWindowModel& settings = controller->model();
    settings.setDraft(QStringLiteral("https://Bank.com/login"));
    EXPECT_EQ(settings.privacy().value("previewHost").toString(), QStringLiteral("bank.com"));
    EXPECT_TRUE(settings.addWebsite());
    EXPECT_EQ(rig.saved().preferences.blockedDomains, std::vector<std::string>{"bank.com"});
    EXPECT_EQ(settings.draft(), QString());
    settings.setDraft(QStringLiteral("bank.com"));
    EXPECT_FALSE(settings.addWebsite());
    EXPECT_EQ(settings.privacy().value("websiteError").toString(), QStringLiteral("bank.com is already blocked."));
    settings.removeWebsite(QStringLiteral("bank.com"));
    EXPECT_TRUE(rig.saved().preferences.blockedDomains.empty());
}

TEST_F(SettingsWindowFixture, HealthButtonsCarryOutTheirFixes) {
    model->updateObservationPermissionStatus(false, rig.clock->now());
    SettingsDesktop withSettings = desktop();
    withSettings.health.accessibilitySettingsCommand = std::vector<std::string>{"gnome-control-center", "universal-access"};
    SettingsWindowController controller(model, nullptr, [] {}, withSettings, &engine);
    SettingsWindowModel& settings = controller.model();
    const QVariantList rows = settings.healthRows();
    ASSERT_EQ(rows.size(), 4);
    const QVariantMap screen = rows.at(1).toMap();
    ASSERT_EQ(screen.value("state").toString(), QStringLiteral("needsAttention"));
    ASSERT_EQ(screen.value("buttons").toList().size(), 2);
    settings.pressHealthButton(1, 1);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"gnome-control-center", "universal-access"}}));
    settings.openLink(screen.value("helpLink").toString());
    EXPECT_EQ(opened.back(), "https://tarvik.app/help/troubleshooting/shortcut-and-permissions/#tarvik-cannot-read-the-screen");

    // A paused row shows the pause with its controls, and Resume ends it.
    const Date now = rig.clock->now();
    model->updateObservationPermissionStatus(true, now);
    ASSERT_TRUE(model->pauseObservation(Date{now.secondsSince1970 + 3600}, now));
    const QVariantMap paused = settings.healthRows().at(1).toMap();
    ASSERT_EQ(paused.value("buttons").toList().size(), 1);
    EXPECT_TRUE(paused.value("usesPausedLayout").toBool());
    EXPECT_EQ(paused.value("pausedLine").toString(), QStringLiteral("Paused until 6:46 AM"));
    settings.pressHealthButton(1, 0);
    EXPECT_EQ(model->state().preferences.observationPausedUntil, std::nullopt);
}

// A shortcut no session of this kind can have is told as what works instead, in the Startup notes
// as on the Health tab; an X11 failure is told as it is.
TEST_F(SettingsWindowFixture, TheStartupNotesTellWhatWorksUnderWayland) {
    model->setHotKeyErrorMessage("Super+Shift+P is not available in this session.");
    for (const bool wayland : {true, false}) {
        SettingsDesktop session = desktop();
        session.health.isWaylandSession = wayland;
        SettingsWindowController controller(model, nullptr, [] {}, session, &engine);
        const QStringList notes = controller.model().general().value("loginNotes").toStringList();
        const QString waylandNote = QString::fromUtf8(SettingsHealthRows::waylandShortcutSentence.data(),
                                                  static_cast<qsizetype>(SettingsHealthRows::waylandShortcutSentence.size()));
        const QString error = QStringLiteral("Super+Shift+P is not available in this session.");
        EXPECT_EQ(notes.contains(waylandNote), wayland) << notes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(notes.contains(error), !wayland) << notes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(controller.model().healthRows().at(2).toMap().value("state").toString(),
                  wayland ? QStringLiteral("waiting") : QStringLiteral("needsAttention"));
    }
}

// The package manager updates this copy: the General tab says which copy it is and that it does
// not check for updates itself.
TEST_F(SettingsWindowFixture, TheGeneralTabShowsTheVersionLineOfACopyWithoutAnUpdater) {
    struct Case {
        std::optional<std::string> build;
        const char* line;
    };
    for (const Case& c : {Case{"212", "Version 1.4 (212)"}, Case{std::nullopt, "Development build"}}) {
        SettingsDesktop session = desktop();
        session.build = c.build;
        SettingsWindowController controller(model, nullptr, [] {}, session, &engine);
        model->setSelectedSettingsTab(TarvikSettingsTab::general);
        controller.show();
        settle();
        QQuickItem* line = find(controller, "versionLine");
        QQuickItem* footnote = find(controller, "updatesFootnote");
        ASSERT_TRUE(line && footnote);
        EXPECT_TRUE(line->isVisible() && footnote->isVisible());
        EXPECT_EQ(line->property("text").toString().toStdString(), c.line);
        EXPECT_EQ(footnote->property("text").toString(), QStringLiteral("This copy of Tarvik does not check for updates."));
    }
}

TEST_F(SettingsWindowFixture, HistoryRetentionResetAndTheRestoreConfirmation) {
    auto controller = open();
    SettingsWindowModel& settings = controller->model();
    rig.executor.drain();
    settings.setRetentionDays(45);
    EXPECT_EQ(rig.saved().preferences.historyRetentionDays, 90);
    settings.setRetentionDays(60);
    EXPECT_EQ(rig.saved().preferences.historyRetentionDays, 60);
    EXPECT_EQ(settings.general().value("retentionDays").toInt(), 60);

    settings.requestReset();
    EXPECT_TRUE(settings.confirmsDataReset());
    settings.cancelReset();
    EXPECT_FALSE(settings.confirmsDataReset());
    EXPECT_FALSE(model->isResettingData());

    // A damaged archive is refused with its sentence, and the application keeps its data.
    testing::TempDataFolder folder;
    const auto archive = folder / "broken.tarvikbackup";
    writeFileAtomically(archive, "not an archive");
    settings.chooseRestoreBackup(QUrl::fromLocalFile(QString::fromStdString(archive.string())));
    EXPECT_EQ(settings.selectedRestoreBackup(), QString::fromStdString(archive.string()));
    settings.confirmRestore();
    EXPECT_EQ(settings.selectedRestoreBackup(), QString());
    rig.executor.drainWaiting(10);
    for (int i = 0; i < 50 && !model->dataBackupStatus(); ++i) rig.executor.drainWaiting(0.2);
    EXPECT_EQ(settings.general().value("backupStatus").toString(),
              QStringLiteral("This backup is damaged or incomplete. Choose another backup."));
    EXPECT_FALSE(model->isResettingData());
}

}  // namespace
}  // namespace tarvik
