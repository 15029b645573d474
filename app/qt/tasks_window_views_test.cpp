// What the task window hosts beside its list, in the real window over a real view model: the
// chat column with its tool bar items, and the home guidance (first-run page, notice, card,
// contact sheet).

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "presentation/tasks/task_list_fixture.hpp"
#include "support/chat_rig.hpp"
#include "support/gui_application.hpp"
#include "support/state_samples.hpp"
#include "tasks_window_controller.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace tarvik {
namespace {

using namespace testing;

QGuiApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // A home of its own: the window's settings file must not be shared with another test
    // program running at the same time.
    static QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    return tarvik::testing::guiApplication();
}

const auto* const applicationEnd = ::testing::AddGlobalTestEnvironment(new testing::ApplicationEnd);

// A window over a chat-capable view model; the rig's queued work runs with the event loop.
struct ViewsFixture {
    ChatRig rig;
    std::shared_ptr<AppViewModel> model;
    std::unique_ptr<ViewModelAdapter> adapter;
    int fixes = 0;

    explicit ViewsFixture(const std::function<void(AppViewModel::Collaborators&)>& adjust = {}) {
        application();
        QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).clear();
        rig.initialState.preferences.screenAwarenessConsented = true;
        rig.initialState.preferences.onboardingCompletedVersion = 4;
        rig.clock->set(Date{base});
        AppViewModel::Collaborators c = rig.collaborators();
        if (adjust) adjust(c);
        model = std::make_shared<AppViewModel>(std::move(c));
        adapter = std::make_unique<ViewModelAdapter>(model);
    }
    ~ViewsFixture() { QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).clear(); }

    std::unique_ptr<TasksWindowController> controller() {
        auto made = std::make_unique<TasksWindowController>(
            *adapter, TasksSelection::home(), [] {}, [] {}, [this] { ++fixes; });
        settle();
        return made;
    }

    // Runs the event loop and the rig's queue until `done` holds or `limit` milliseconds have
    // passed.
    bool waitUntil(const std::function<bool()>& done, int limit = 3000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limit) {
            rig.executor.drain();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return done();
    }
    void settle() {
        waitUntil([] { return false; }, 300);
    }
};

QQuickItem* item(TasksWindowController& controller, const char* name) {
    return controller.window() ? controller.window()->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
}

// A list's rows are its visual children only.
QQuickItem* visualItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = visualItem(child, name)) return found;
    }
    return nullptr;
}

bool shown(QQuickItem* found) { return found != nullptr && found->isVisible(); }

TEST(TasksWindowViews, TheChatColumnOpensInItsSlotWithItsToolBarItemsAndTalksToTheViewModel) {
    ViewsFixture f;
    f.rig.brain->answerWith(replying("Your afternoon is free.", PetMood::playful));
    auto controller = f.controller();
    controller->show();
    f.settle();
    // Closed: no column is built and the column's tool bar items are absent.
    EXPECT_EQ(controller->chat(), nullptr);
    EXPECT_FALSE(shown(item(*controller, "chatColumnSlot")));
    EXPECT_FALSE(shown(item(*controller, "chatPetMark")));
    EXPECT_FALSE(shown(item(*controller, "searchConversation")));

    controller->setChatColumnOpen(true);
    ASSERT_TRUE(f.waitUntil([&] { return !controller->animatingColumn() && shown(item(*controller, "chatColumn")); }));
    f.settle();
    QQuickItem* slot = item(*controller, "chatColumnSlot");
    ASSERT_TRUE(shown(slot));
    EXPECT_EQ(slot->width(), 340);
    EXPECT_EQ(item(*controller, "chatColumn")->width(), 340);
    EXPECT_TRUE(shown(item(*controller, "chatPetMark")));
    EXPECT_TRUE(shown(item(*controller, "searchConversation")));
    EXPECT_EQ(controller->petMood().toStdString(), "content");

    // Typed into the composer and sent with Enter, the message reaches the view model, and the
    // reply and the pet's mood come back.
    QQuickItem* field = item(*controller, "composerField");
    ASSERT_NE(field, nullptr);
    controller->window()->requestActivate();
    field->forceActiveFocus();
    for (const char key : std::string("What is left today?")) QTest::keyClick(controller->window(), key);
    QTest::keyClick(controller->window(), Qt::Key_Return);
    ASSERT_TRUE(f.waitUntil([&] { return f.model->state().conversation.size() == 2; }));
    EXPECT_EQ(f.model->state().conversation[0].text, "What is left today?");
    EXPECT_EQ(f.model->state().conversation[1].text, "Your afternoon is free.");
    EXPECT_TRUE(f.waitUntil([&] { return controller->chat()->transcript()->messageCount() == 2; }));
    EXPECT_EQ(controller->petMood().toStdString(), "playful");
    EXPECT_TRUE(field->property("text").toString().isEmpty());

    // The tool bar's search field is the column's search: results take the conversation's place.
    controller->chatColumn()->setSearchQuery(QStringLiteral("afternoon"));
    EXPECT_TRUE(f.waitUntil([&] { return shown(item(*controller, "searchResults")); }));
    EXPECT_FALSE(shown(item(*controller, "conversation")));

    // Closing clears the search and takes the tool bar items away; the column's draft stays with
    // the view model.
    f.model->setChatDraft("half a thought");
    controller->setChatColumnOpen(false);
    ASSERT_TRUE(f.waitUntil([&] { return !controller->animatingColumn(); }));
    f.settle();
    EXPECT_FALSE(shown(item(*controller, "chatColumnSlot")));
    EXPECT_FALSE(shown(item(*controller, "chatPetMark")));
    EXPECT_FALSE(shown(item(*controller, "searchConversation")));
    EXPECT_TRUE(controller->chatColumn()->searchQuery().isEmpty());
    controller->setChatColumnOpen(true);
    ASSERT_TRUE(f.waitUntil([&] { return !controller->animatingColumn(); }));
    f.settle();
    EXPECT_EQ(item(*controller, "composerField")->property("text").toString().toStdString(), "half a thought");
    EXPECT_TRUE(shown(item(*controller, "conversation")));
}

TEST(TasksWindowViews, AColumnRememberedOpenIsBuiltAtItsRememberedWidth) {
    ViewsFixture f;
    QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).setValue("TarvikTasksChatColumnOpen", true);
    QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).setValue("TarvikTasksChatColumnWidth", 420);
    auto controller = f.controller();
    ASSERT_NE(controller->chat(), nullptr);
    controller->show();
    f.settle();
    EXPECT_EQ(controller->window()->width(), 996 + 420);
    EXPECT_EQ(item(*controller, "chatColumnSlot")->width(), 420);
    EXPECT_TRUE(f.model->isChatVisible());
}

// Closing the window while an editor is open keeps what was typed: the add field adds the
// task, the title and description editors save.
TEST(TasksWindowViews, ClosingTheWindowCommitsTheOpenEditor) {
    for (const std::string editor : {"add", "title", "description"}) {
        SCOPED_TRACE(editor);
        ViewsFixture f;
        auto controller = f.controller();
        ASSERT_TRUE(controller->tasks()->addTask(QStringLiteral("Call the bank")));
        controller->show();
        f.settle();
        const Uuid id = f.model->state().pendingThreads.back().id;
        QQuickItem* line = visualItem(controller->window()->contentItem(), QStringLiteral("row:") + QString::fromStdString(id.text()));
        ASSERT_NE(line, nullptr);
        auto* row = line->property("row").value<QQuickItem*>();
        ASSERT_NE(row, nullptr);
        QQuickItem* field = nullptr;
        if (editor == "add") {
            field = item(*controller, "addTaskField");
        } else if (editor == "title") {
            row->setProperty("editingTitle", true);
            ASSERT_TRUE(f.waitUntil([&] { return (field = visualItem(row, QStringLiteral("titleField"))) != nullptr; }));
        } else {
            QMetaObject::invokeMethod(row, "toggle");
            ASSERT_TRUE(f.waitUntil([&] { return row->property("revealed").toDouble() == 1; }));
            row->setProperty("editingDescription", true);
            ASSERT_TRUE(f.waitUntil([&] { return (field = visualItem(row, QStringLiteral("descriptionArea"))) != nullptr; }));
        }
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        field->setProperty("text", editor == "add" ? QStringLiteral("Buy stamps") : QStringLiteral("Call the banker"));

        controller->window()->close();
        f.settle();
        const RowList& rows = f.model->state().pendingThreads;
        if (editor == "add") {
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const PendingThread& row) { return row.title == "Buy stamps"; }));
            continue;
        }
        const auto saved = std::find_if(rows.begin(), rows.end(), [&id](const PendingThread& row) { return row.id == id; });
        ASSERT_NE(saved, rows.end());
        if (editor == "title") {
            EXPECT_EQ(saved->title, "Call the banker");
        } else {
            ASSERT_TRUE(saved->personEntry && saved->personEntry->description);
            EXPECT_EQ(*saved->personEntry->description, "Call the banker");
        }
    }
}

TEST(TasksWindowViews, TheFirstRunHomePageShowsUntilTheFirstRealRow) {
    ViewsFixture f([](AppViewModel::Collaborators&) {});
    // A fresh setup: the guide started, no row yet.
    TarvikState state = f.model->state();
    state.preferences.firstRunGuideStartedAt = Date{base};
    f.model->setState(std::move(state));
    auto controller = f.controller();
    controller->show();
    f.settle();
    ASSERT_EQ(controller->tasks()->pageKind().toStdString(), "firstRunHome");
    EXPECT_TRUE(shown(item(*controller, "firstRunHome")));
    EXPECT_TRUE(shown(item(*controller, "stepBar")));
    EXPECT_TRUE(shown(item(*controller, "todoExample")));

    // "Hide examples" keeps the guide and swaps the example for the empty line.
    controller->guidance()->toggleExamples();
    f.settle();
    EXPECT_EQ(f.model->state().preferences.firstRunExampleRowsHidden, true);
    EXPECT_TRUE(shown(item(*controller, "todoEmptyLine")));
    EXPECT_FALSE(shown(item(*controller, "todoExample")));

    // A task typed into the page's field is the first real row: the ordinary home page follows.
    EXPECT_TRUE(controller->tasks()->addTask(QStringLiteral("Call the landlord")));
    ASSERT_TRUE(f.waitUntil([&] { return controller->tasks()->pageKind() == QStringLiteral("home"); }));
    f.settle();
    EXPECT_FALSE(shown(item(*controller, "firstRunHome")));
    EXPECT_FALSE(shown(item(*controller, "stepBar")));
}

// A window with no contact ask due makes no contact sheet: made with every window, it loaded the
// sheet's views for nothing.
TEST(TasksWindowViews, TheContactSheetIsMadeOnlyWhenItIsDue) {
    ViewsFixture f;
    auto controller = f.controller();
    controller->show();
    f.settle();
    ASSERT_TRUE(controller->guidance()->contactVariant().isEmpty());
    for (QObject* child : controller->window()->findChildren<QObject*>()) {
        EXPECT_NE(child->objectName(), QStringLiteral("contactAsk"));
    }
}

TEST(TasksWindowViews, TheNoticeTheCardAndTheContactSheetShowAndAnswer) {
    ViewsFixture f([](AppViewModel::Collaborators& c) {
        c.appVersion = "1.4";
        c.initialCodexHealth = CodexHealthState::KeyRejected{};
    });
    // A key that stopped working, and a list full enough for the reminder card.
    TarvikState state = f.model->state();
    state.preferences.assistantSourceRawValue = "key";
    state.preferences.assistantHasWorked = true;
    for (int i = 0; i < 5; ++i) state.pendingThreads.push_back(sampleTypedTask("row " + std::to_string(i)));
    f.model->setState(std::move(state));
    f.model->refreshLoginItemStatus();
    auto controller = f.controller();
    controller->show();
    f.settle();

    // The contact ask due for this version sits over the window until it is answered.
    QObject* contact = nullptr;
    for (QObject* child : controller->window()->findChildren<QObject*>()) {
        if (child->objectName() == QStringLiteral("contactAsk")) contact = child;
    }
    ASSERT_NE(contact, nullptr);
    EXPECT_TRUE(contact->property("visible").toBool());
    EXPECT_EQ(contact->property("variant").toString().toStdString(), "update");
    QMetaObject::invokeMethod(contact, "notNow");
    f.settle();
    EXPECT_FALSE(contact->property("visible").toBool());
    EXPECT_TRUE(controller->guidance()->contactVariant().isEmpty());

    // The notice over the page, its button the window's fix.
    QQuickItem* notice = item(*controller, "assistantNotice");
    ASSERT_TRUE(shown(notice));
    EXPECT_EQ(notice->property("sentence").toString().toStdString(), "Tarvik has stopped thinking. The key does not work.");
    QMetaObject::invokeMethod(notice, "fix");
    EXPECT_EQ(f.fixes, 1);

    // The reminder card under it, 6 points apart on the ordinary home page; "Not Now" takes it away.
    QQuickItem* card = item(*controller, "loginReminderCard");
    ASSERT_TRUE(shown(card));
    EXPECT_EQ(card->height(), card->implicitHeight() + 6);
    EXPECT_EQ(card->property("moment").toString().toStdString(), "listFilled");
    QMetaObject::invokeMethod(card, "closed");
    f.settle();
    EXPECT_FALSE(shown(item(*controller, "loginReminderCard")));

    // The key working again takes the notice away.
    f.model->setCodexHealth(CodexHealthState::Ready{});
    f.settle();
    EXPECT_FALSE(shown(item(*controller, "assistantNotice")));
}

}  // namespace
}  // namespace tarvik
