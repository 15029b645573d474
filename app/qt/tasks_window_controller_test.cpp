#include "tasks_window_controller.hpp"

#include <malloc.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QThread>
#include <QPointer>
#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <map>

#include "presentation/tasks/task_list_fixture.hpp"
#include "support/gui_application.hpp"
#include "support/recording_analytics_sink.hpp"
#include "support/view_model_rig.hpp"
#include "views_engine.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace tarvik {
namespace {

// A clipboard for lists whose rows are never copied.
struct NoClipboard final : Clipboard {
    bool writeText(const std::string&) override { return true; }
};

using namespace testing;

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "tasks_window_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // A home of its own: each test runs as its own program, and they must not share (and clear)
    // one settings file while they run side by side.
    static QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    // Each test runs as a process of its own, several at once: each keeps its window settings
    // in a folder of its own, or one test's saved frame is another's.
    static QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    static auto* instance = new QGuiApplication(argc, argv);
    return *instance;
}

const auto* const applicationEnd = ::testing::AddGlobalTestEnvironment(new testing::ApplicationEnd);

// Runs the event loop until `done` holds or a second has passed.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

void settle() {
    waitUntil([] { return false; });
}

// A view model over rows 1 (on the To-do list) and 2 of one track, with the window's settings
// cleared.
struct WindowFixture {
    ViewModelRig rig;
    std::shared_ptr<RecordingAnalyticsSink> analytics = std::make_shared<RecordingAnalyticsSink>();
    std::shared_ptr<AppViewModel> model;
    std::unique_ptr<ViewModelAdapter> adapter;
    int closes = 0;
    int settingsOpened = 0;

    WindowFixture() {
        application();
        QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).clear();
        TarvikState& state = rig.initialState;
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        state.pendingThreads = {foundRow(1, "Listed row", 1), foundRow(2, "Waiting row", 2, WorkState::waiting)};
        state.tracks = {storedTrack(1, "Launch", {&state.pendingThreads[0], &state.pendingThreads[1]})};
        state.todoEntries = {{.threadID = fixedID(1, 1), .addedAt = Date{base}}};
        rig.clock->set(Date{base});
        AppViewModel::Collaborators c = rig.collaborators();
        c.analytics = analytics;
        model = std::make_shared<AppViewModel>(std::move(c));
        adapter = std::make_unique<ViewModelAdapter>(model);
    }
    ~WindowFixture() { QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).clear(); }

    std::unique_ptr<TasksWindowController> controller(TasksSelection selection = TasksSelection::home()) {
        auto made = std::make_unique<TasksWindowController>(
            *adapter, std::move(selection), [this] { ++closes; }, [this] { ++settingsOpened; }, [] {});
        settle();
        return made;
    }
};

TEST(TasksWindowController, BuildsTheWindowHiddenOnItsPageWithTheRememberedColumn) {
    WindowFixture f;
    QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).setValue("TarvikTasksChatColumnWidth", 600);
    auto controller = f.controller(TasksSelection::waiting());
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_EQ(controller->chatColumnWidth(), 480);
    EXPECT_FALSE(controller->chatColumn()->isOpen());
    EXPECT_EQ(controller->selection(), TasksSelection::waiting());
    EXPECT_EQ(controller->title().toStdString(), "Tasks");
    EXPECT_EQ(controller->subtitle().toStdString(), "1 waiting on someone else");
    EXPECT_EQ(controller->window()->minimumSize(), QSize(760, 520));
    EXPECT_EQ(controller->window()->size(), QSize(996, 660));
}

TEST(TasksWindowController, ShowingWithARowOpensItsTrackAndShowingBareKeepsThePage) {
    WindowFixture f;
    auto controller = f.controller();
    TasksViewAdapter* first = controller->tasks();
    controller->show();
    settle();
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->tasks(), first);
    EXPECT_EQ(controller->title().toStdString(), "Home");
    const auto opened = [&f] {
        return std::count_if(f.analytics->events.begin(), f.analytics->events.end(), [](const AnalyticsEvent& event) {
            return event.kind() == AnalyticsEvent::Kind::tasksWindowOpened;
        });
    };
    EXPECT_EQ(opened(), 1);

    controller->show(TasksSelection::logbook(), fixedID(1, 2));
    settle();
    EXPECT_NE(controller->tasks(), first);
    EXPECT_EQ(controller->selection(), TasksSelection::track("track-" + fixedID(2, 1).text()));
    EXPECT_EQ(controller->title().toStdString(), "Tasks");
}

TEST(TasksWindowController, TheChatColumnWidensTheWindowAndIsRemembered) {
    WindowFixture f;
    auto controller = f.controller();
    controller->show();
    settle();
    const QRect before = controller->window()->geometry();
    controller->setChatColumnOpen(true);
    // A second request while the column moves changes nothing.
    controller->setChatColumnOpen(false);
    EXPECT_TRUE(controller->chatColumn()->isOpen());
    ASSERT_TRUE(waitUntil([&] { return !controller->animatingColumn(); }));
    EXPECT_EQ(controller->window()->width(), std::min(before.width() + 340, controller->window()->screen()->availableGeometry().width()));
    EXPECT_EQ(controller->window()->minimumSize(), QSize(1060, 520));
    EXPECT_TRUE(f.model->isChatVisible());
    EXPECT_TRUE(QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).value("TarvikTasksChatColumnOpen").toBool());

    const int opened = controller->window()->width();
    controller->chatColumn()->setSearchQuery(QStringLiteral("launch"));
    controller->setChatColumnOpen(false);
    ASSERT_TRUE(waitUntil([&] { return !controller->animatingColumn(); }));
    EXPECT_TRUE(controller->chatColumn()->searchQuery().isEmpty());
    EXPECT_FALSE(f.model->isChatVisible());
    EXPECT_EQ(controller->window()->width(), std::max(760, opened - 340));
    EXPECT_EQ(controller->window()->minimumSize(), QSize(760, 520));
}

TEST(TasksWindowController, ClosingReportsOnceAndKeepsTheFrame) {
    WindowFixture f;
    {
        auto controller = f.controller();
        controller->show();
        settle();
        controller->window()->setGeometry(QRect(40, 50, 1000, 700));
        controller->window()->close();
        settle();
        EXPECT_EQ(f.closes, 1);
        EXPECT_FALSE(f.model->isChatVisible());
    }
    auto again = f.controller();
    EXPECT_EQ(again->window()->geometry(), QRect(40, 50, 1000, 700));
}

// A closed window gives back what its views held: the views engine goes when no window of it
// is left, else it drops its unused parts, and the loaded font engines go. The next opening
// draws as before either way, and a window of the engine left open keeps its bindings and its
// text.
TEST(TasksWindowController, WindowsDrawAsBeforeOnceAClosedWindowGaveItsMemoryBack) {
    for (const bool otherWindowOpen : {false, true}) {
        SCOPED_TRACE(otherWindowOpen ? "another window of the engine open" : "no other window");
        WindowFixture f;
        std::unique_ptr<QQuickWindow> other;
        QImage labelBefore;
        const auto label = [&other](const QString& words) {
            other->setProperty("words", words);
            settle();
            return other->grabWindow();
        };
        if (otherWindowOpen) {
            QQmlComponent component(&applicationViewsEngine());
            component.setData("import QtQuick\n"
                              "Window { id: root; width: 240; height: 40; color: \"white\"; property string words\n"
                              "    Text { x: 8; y: 8; text: root.words.toUpperCase(); font.pixelSize: 13; font.bold: true } }",
                              QUrl());
            other.reset(qobject_cast<QQuickWindow*>(component.create()));
            ASSERT_NE(other, nullptr) << component.errorString().toStdString();
            other->show();
            labelBefore = label(QStringLiteral("Launch week 12"));
            ASSERT_NE(labelBefore, label(QString())) << "the label draws its text";
        }

        QImage windowBefore;
        {
            auto controller = f.controller();
            controller->show();
            settle();
            windowBefore = controller->window()->grabWindow();
            controller->window()->close();
        }
        settle();

        // The label's binding still runs, and its text, laid out anew, loads its fonts again.
        if (otherWindowOpen) {
            EXPECT_EQ(label(QStringLiteral("Launch week 12")), labelBefore);
        }
        auto again = f.controller();
        again->show();
        settle();
        EXPECT_EQ(again->window()->grabWindow(), windowBefore);
        EXPECT_EQ(again->tasks()->todoLines()->rowCount(), 1);
    }
}

TEST(TasksWindowController, RenamingATypedTaskChangesItsLineAloneAndSavesIt) {
    WindowFixture f;
    TarvikState state = f.model->state();
    PendingThread typed;
    typed.id = fixedID(9, 1);
    typed.title = "Call the bank";
    typed.status = ThreadStatus::pending;
    typed.detectedAt = Date{base - 60};
    typed.lastObservedAt = typed.detectedAt;
    typed.personEntry = PersonTaskEntry({.addedAt = typed.detectedAt, .evidenceFloor = typed.detectedAt});
    state.pendingThreads.push_back(typed);
    state.todoEntries.insert(state.todoEntries.begin(), {.threadID = typed.id, .addedAt = typed.detectedAt});
    f.model->setState(state);
    auto controller = f.controller();
    controller->show();
    settle();

    PageLinesModel* todo = controller->tasks()->todoLines();
    ASSERT_EQ(todo->rowCount(), 2);
    std::vector<int> changedRows;
    int structural = 0;
    int sidebarSignals = 0;
    int dragSignals = 0;
    QList<int> changedRoles;
    int pageSignals = 0;
    QObject::connect(todo, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
        for (int row = first.row(); row <= last.row(); ++row) changedRows.push_back(row);
        changedRoles << roles;
    });
    QObject::connect(controller->tasks(), &TasksViewAdapter::pageChanged, [&] { ++pageSignals; });
    for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{todo, controller->tasks()->recentLines()}) {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, [&] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++structural; });
    }
    QAbstractItemModel* sidebar = controller->tasks()->sidebar();
    QObject::connect(sidebar, &QAbstractItemModel::dataChanged, [&] { ++sidebarSignals; });
    QObject::connect(sidebar, &QAbstractItemModel::rowsInserted, [&] { ++sidebarSignals; });
    QObject::connect(sidebar, &QAbstractItemModel::modelReset, [&] { ++sidebarSignals; });
    QObject::connect(controller->tasks(), &TasksViewAdapter::dragChanged, [&] { ++dragSignals; });

    ASSERT_TRUE(f.model->renameTypedTask(typed.id, "Call the bank again"));
    EXPECT_EQ(changedRows, std::vector<int>{0}) << "the renamed row's line only";
    EXPECT_TRUE(changedRoles.contains(TaskRowsModel::TitleRole));
    EXPECT_FALSE(changedRoles.contains(TaskRowsModel::SummaryRole)) << "only the roles whose values changed";
    EXPECT_EQ(pageSignals, 0) << "the page's values stand";
    EXPECT_EQ(structural, 0);
    EXPECT_EQ(sidebarSignals, 0);
    EXPECT_EQ(dragSignals, 0) << "no drag before or after";
    EXPECT_EQ(todo->data(todo->index(0), PageLinesModel::LineKeyRole).toString().toStdString(), typed.id.text());

    f.rig.executor.drain();
    const TarvikState saved = f.rig.saved();
    const auto found = std::find_if(saved.pendingThreads.begin(), saved.pendingThreads.end(),
                                    [&](const PendingThread& row) { return row.id == typed.id; });
    ASSERT_NE(found, saved.pendingThreads.end());
    EXPECT_EQ(found->title, "Call the bank again");

    // A change that moves a row to another shelf reaches the sidebar's counts and the lists.
    const auto count = [sidebar](const QString& key) {
        for (int row = 0; row < sidebar->rowCount(); ++row) {
            const QModelIndex index = sidebar->index(row, 0);
            if (index.data(SidebarLinesModel::LineKeyRole).toString() == key) return index.data(SidebarLinesModel::CountRole).toInt();
        }
        return -2;
    };
    EXPECT_EQ(count(QStringLiteral("waiting")), 1);
    EXPECT_EQ(count(QStringLiteral("logbook")), 0);
    EXPECT_EQ(count(QStringLiteral("home")), 2);
    controller->tasks()->rowAction(QString::fromStdString(fixedID(1, 2).text()), QStringLiteral("markDone"));
    EXPECT_EQ(count(QStringLiteral("waiting")), 0);
    EXPECT_EQ(count(QStringLiteral("logbook")), 1);
    EXPECT_EQ(pageSignals, 0) << "the To-do list's counts stand";
    controller->tasks()->rowAction(QString::fromStdString(fixedID(1, 1).text()), QStringLiteral("toggleTodo"));
    EXPECT_EQ(count(QStringLiteral("home")), 1);
    EXPECT_EQ(pageSignals, 1) << "the To-do list's count changed";
    EXPECT_EQ(controller->tasks()->todoCount(), 1);
    EXPECT_EQ(todo->rowCount(), 2) << "the removed row stays in its place as a closed row";
    EXPECT_EQ(todo->data(todo->index(1), PageLinesModel::KindRole).toString(), QStringLiteral("closed"));
}

// Rows closed elsewhere stay in their To-do places as closed rows, also after changes that kept
// the list (a rename) and after one that changed it (a row put on the list).
// The items under `item` (itself included) for which `counts` holds.
int countItems(QQuickItem* item, const std::function<bool(QQuickItem*)>& counts) {
    int found = counts(item) ? 1 : 0;
    for (QQuickItem* child : item->childItems()) found += countItems(child, counts);
    return found;
}

// The window shown over `rows` rows of one track, each from the `firstListed`-th on the To-do list.
std::unique_ptr<TasksWindowController> longListWindow(WindowFixture& f, uint8_t rows, const std::string& title, size_t firstListed = 0) {
    TarvikState state = f.model->state();
    state.pendingThreads.clear();
    state.todoEntries.clear();
    for (uint8_t n = 1; n <= rows; ++n) state.pendingThreads.push_back(foundRow(n, title + " " + std::to_string(n), n));
    std::vector<const PendingThread*> members;
    for (const PendingThread& row : state.pendingThreads) members.push_back(&row);
    for (size_t n = firstListed; n < state.pendingThreads.size(); ++n) {
        state.todoEntries.push_back({.threadID = state.pendingThreads[n].id, .addedAt = Date{base}});
    }
    state.tracks = {storedTrack(1, "Launch", members)};
    f.model->setState(state);
    auto controller = f.controller();
    controller->show();
    settle();
    return controller;
}

// A long To-do list costs what the rows in view cost: views are made for those rows alone, none
// of them with the open body a closed row does not show, and rows with the same context menu
// share one list of it rather than each holding a copy.
TEST(TasksWindowController, ALongToDoListMakesViewsForTheRowsInViewAndSharesTheirMenus) {
    WindowFixture f;
    const auto controller = longListWindow(f, 200, "Listed row");

    PageLinesModel* todo = controller->tasks()->todoLines();
    ASSERT_EQ(todo->rowCount(), 200);
    auto* column = controller->window()->findChild<QQuickItem*>(QStringLiteral("todoColumn"));
    ASSERT_NE(column, nullptr);
    const int rowViews = countItems(column, [](QQuickItem* item) { return item->objectName().startsWith(QStringLiteral("row:")); });
    EXPECT_GT(rowViews, 0);
    EXPECT_LT(rowViews, 40) << "views were made for rows far out of view";
    const int bodies = countItems(controller->window()->contentItem(),
                                  [](QQuickItem* item) { return item->objectName() == QStringLiteral("openSummary"); });
    EXPECT_EQ(bodies, 0) << "closed rows made their open bodies";

    const QVariantList first = todo->data(todo->index(0), PageLinesModel::MenuItemsRole).toList();
    const QVariantList last = todo->data(todo->index(199), PageLinesModel::MenuItemsRole).toList();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first, last);
    EXPECT_EQ(first.constData(), last.constData()) << "each row holds its own copy of the same menu";
}

// Bytes the C library has handed out and not taken back.
size_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The task list shows a long To-do list from the state's own rows: what a row holds that its line
// does not show (here a long timing rationale) stays in the state alone, not in a copy of the
// row kept for each line.
TEST(TasksWindowController, ATodoListsLinesHoldTheStatesRowsWithoutCopies) {
    NoClipboard clipboard;
    WindowFixture f;
    const std::string rationale(256 * 1024, 'r');
    TarvikState state = f.model->state();
    state.pendingThreads.clear();
    state.todoEntries.clear();
    for (uint8_t n = 1; n <= 20; ++n) {
        PendingThread row = foundRow(n, "Listed row " + std::to_string(n), n);
        row.timingRationale = rationale;
        state.pendingThreads.push_back(std::move(row));
        state.todoEntries.push_back({.threadID = state.pendingThreads.back().id, .addedAt = Date{base}});
    }
    std::vector<const PendingThread*> members;
    for (const PendingThread& row : state.pendingThreads) members.push_back(&row);
    state.tracks = {storedTrack(1, "Launch", members)};
    f.model->setState(state);
    settle();

    const size_t before = heapInUse();
    TasksViewAdapter tasks(*f.model, clipboard, TasksSelection::home(), std::nullopt);
    ASSERT_EQ(tasks.todoLines()->rowCount(), 20);
    // A row changed leaves the others' lines as they were.
    f.model->setState([&] {
        TarvikState changed = f.model->state();
        changed.pendingThreads[0].title = "Listed row 1, renamed";
        return changed;
    }());
    const size_t held = heapInUse() - before;
    EXPECT_EQ(tasks.todoLines()->data(tasks.todoLines()->index(0), TaskRowsModel::TitleRole).toString(), QStringLiteral("Listed row 1, renamed"));
    EXPECT_LT(held, rationale.size() * 4) << "the lines hold copies of the rows: " << held / 1024 << " KB";
}

// A row put on a long To-do list, and taken off again, is one inserted and one removed line:
// the rows below it change nothing they show, so none is told of a change and every view in
// place stays the one it was.
TEST(TasksWindowController, ARowPutOnALongToDoListIsOneLineInsertedAndTheOtherViewsStay) {
    WindowFixture f;
    const auto controller = longListWindow(f, 40, "Row", 1);

    PageLinesModel* todo = controller->tasks()->todoLines();
    ASSERT_EQ(todo->rowCount(), 39);
    auto* column = controller->window()->findChild<QQuickItem*>(QStringLiteral("todoColumn"));
    ASSERT_NE(column, nullptr);
    const auto views = [column] {
        std::map<QString, QPointer<QQuickItem>> found;
        countItems(column, [&found](QQuickItem* item) {
            if (item->objectName().startsWith(QStringLiteral("row:"))) found[item->objectName()] = item;
            return false;
        });
        return found;
    };
    const std::map<QString, QPointer<QQuickItem>> before = views();
    ASSERT_GT(before.size(), 3u);
    std::vector<int> inserted;
    std::vector<int> removed;
    int changed = 0;
    int other = 0;
    QObject::connect(todo, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) inserted.push_back(row);
    });
    QObject::connect(todo, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) removed.push_back(row);
    });
    QObject::connect(todo, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    QObject::connect(todo, &QAbstractItemModel::rowsMoved, [&] { ++other; });
    QObject::connect(todo, &QAbstractItemModel::modelReset, [&] { ++other; });

    const QString first = QString::fromStdString(f.model->state().pendingThreads[0].id.text());
    controller->tasks()->rowAction(first, QStringLiteral("toggleTodo"));
    EXPECT_EQ(inserted, std::vector<int>{0});
    EXPECT_EQ(changed, 0) << "rows below the new one were told of a change";
    EXPECT_EQ(other, 0);
    settle();
    // The rows at the top of the list, well in view (those pushed past its end may go).
    const std::map<QString, QPointer<QQuickItem>> after = views();
    for (int row = 1; row <= 3; ++row) {
        const QString name = QStringLiteral("row:") + todo->data(todo->index(row), PageLinesModel::LineKeyRole).toString();
        ASSERT_TRUE(before.contains(name) && after.contains(name)) << name.toStdString();
        EXPECT_TRUE(before.at(name)) << name.toStdString() << " was taken down";
        EXPECT_EQ(after.at(name).data(), before.at(name).data()) << name.toStdString() << " was made again";
    }

    controller->tasks()->rowAction(first, QStringLiteral("toggleTodo"));
    EXPECT_EQ(removed, std::vector<int>{0});
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(other, 0);
}

TEST(TasksWindowController, RowsClosedElsewhereStayInTheirPlacesAcrossChanges) {
    WindowFixture f;
    auto controller = f.controller();
    PageLinesModel* todo = controller->tasks()->todoLines();
    const auto closeElsewhere = [&f](const Uuid& id) {
        TarvikState state = f.model->state();
        for (PendingThread& row : state.pendingThreads) {
            if (row.id == id) row.status = ThreadStatus::resolved;
        }
        state.closedTodoEntries.push_back({.threadID = id, .closedAt = Date{base}, .closedByApp = "Cursor"});
        f.model->setState(state);
    };
    // How many lines of each kind: open rows, then rows closed in their places.
    const auto kinds = [todo] {
        std::pair<int, int> counts;
        for (int row = 0; row < todo->rowCount(); ++row) {
            const QString kind = todo->data(todo->index(row, 0), PageLinesModel::KindRole).toString();
            if (kind != QStringLiteral("closed")) {
                ++counts.first;
                continue;
            }
            ++counts.second;
            EXPECT_EQ(todo->data(todo->index(row, 0), PageLinesModel::CloserRole).toString(), QStringLiteral("Cursor"));
        }
        return counts;
    };

    // A publish with nothing changed keeps the shelf.
    controller->tasks()->publish();
    closeElsewhere(fixedID(1, 1));
    EXPECT_EQ(kinds(), std::make_pair(0, 1));

    controller->tasks()->rowAction(QString::fromStdString(fixedID(1, 2).text()), QStringLiteral("toggleTodo"));
    controller->tasks()->publish();
    EXPECT_EQ(kinds(), std::make_pair(1, 1));
    closeElsewhere(fixedID(1, 2));
    EXPECT_EQ(kinds(), std::make_pair(0, 2));
}

// What the task list shows, line by line: every value of every line of its lists and sidebar.
struct ShownList {
    std::vector<std::vector<PageLine>> lists;
    std::vector<SidebarLine> sidebar;
    std::vector<int> counts;
    bool operator==(const ShownList&) const = default;
};

ShownList shownList(TasksViewAdapter& tasks) {
    ShownList shown;
    for (PageLinesModel* model : {tasks.pageLines(), tasks.todoLines(), tasks.recentLines(), tasks.recentlyClosedLines()}) {
        std::vector<PageLine>& lines = shown.lists.emplace_back();
        for (const SharedPageLine& line : model->rows()) lines.push_back(*line.line);
    }
    shown.sidebar = tasks.sidebar()->rows();
    shown.counts = {tasks.todoCount(), tasks.closedTodoCount()};
    return shown;
}

// A short account of the same, to read where two differ.
std::string described(const ShownList& shown) {
    std::string out;
    for (const std::vector<PageLine>& lines : shown.lists) {
        out += "[";
        for (const PageLine& line : lines) {
            out += " " + line.lineKey.substr(0, 12) + "/" + line.kind + "/" + line.text + line.row.title + "@" + line.row.trackTitle +
                   (line.row.isOnTodoList ? "+" : "") + "/" + line.outcome + "/" + line.trackPage;
            for (const QVariant& item : line.menuItems) out += "," + item.toMap().value(QStringLiteral("text")).toString().toStdString();
        }
        out += " ]\n";
    }
    for (const SidebarLine& line : shown.sidebar) out += " " + line.lineKey + ":" + line.title + "=" + std::to_string(line.count);
    return out + " counts " + std::to_string(shown.counts[0]) + "," + std::to_string(shown.counts[1]);
}

// Whatever changes, by whomever, the list shows what it shows when built whole: each change of a
// table made in turn to one list, then that list built anew from nothing it kept.
TEST(TasksViewAdapter, EveryChangeShowsWhatTheListBuiltWholeShows) {
    NoClipboard clipboard;
    WindowFixture f;
    TarvikState state = f.model->state();
    state.workstreamMap.areas = {{.id = "a1", .name = "Work"}, {.id = "a2", .name = "Home"}};
    state.pendingThreads = {foundRow(1, "Launch notes", 1), foundRow(2, "Launch review", 2), foundRow(3, "Launch budget", 3),
                            foundRow(4, "Launch slides", 4, WorkState::waiting), typedRow(5, "Call the plumber", 5),
                            foundRow(6, "Office lease", 6), foundRow(7, "School forms", 7), foundRow(8, "Hiring loop", 8),
                            closedRow(9, "Old invoice", ThreadStatus::resolved, 9),
                            foundRow(10, "Expense report", 10, WorkState::active, WorkPlacement::later)};
    state.pendingThreads[5].areaID = "a1";
    state.pendingThreads[6].areaID = "a2";
    const auto members = [&state](std::vector<size_t> indexes) {
        std::vector<const PendingThread*> rows;
        for (size_t index : indexes) rows.push_back(&state.pendingThreads[index]);
        return rows;
    };
    state.tracks = {storedTrack(1, "Launch", members({0, 1, 2, 3, 8})), storedTrack(2, "Hiring", members({7}), TrackColor::green)};
    state.todoEntries.clear();
    for (uint8_t n : {1, 2, 5, 9}) state.todoEntries.push_back({.threadID = fixedID(1, n), .addedAt = Date{base}});
    state.closedTodoEntries = {{.threadID = fixedID(1, 9), .closedAt = Date{base - 600}}};
    f.model->setState(state);
    TasksViewAdapter tasks(*f.model, clipboard, TasksSelection::home(), std::nullopt);

    const auto id = [](uint8_t n) { return fixedID(1, n); };
    const auto key = [](uint8_t n) { return QString::fromStdString(fixedID(1, n).text()); };
    const auto edited = [&f](const std::function<void(TarvikState&)>& edit) {
        TarvikState changed = f.model->state();
        edit(changed);
        return changed;
    };
    const auto agent = [&](const std::function<void(TarvikState&)>& edit) { f.model->saveAgentChange(edited(edit), std::nullopt); };
    const auto row = [](TarvikState& changed, uint8_t n) -> PendingThread& {
        return *std::find_if(changed.pendingThreads.begin(), changed.pendingThreads.end(),
                             [n](const PendingThread& each) { return each.id == fixedID(1, n); });
    };
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"an agent puts a row on the To-do list", [&] { agent([&](TarvikState& s) { s.todoEntries.push_back({.threadID = id(3), .addedAt = Date{base}}); }); }},
        {"an agent takes a row off", [&] { agent([&](TarvikState& s) { std::erase_if(s.todoEntries, [&](const TodoEntry& e) { return e.threadID == id(1); }); }); }},
        {"an agent renames a row", [&] { agent([&](TarvikState& s) { row(s, 3).title = "Launch budget, final"; }); }},
        {"an agent renames a row Recents lists", [&] { agent([&](TarvikState& s) { row(s, 7).title = "School forms, signed"; }); }},
        {"an agent renames a row Recents lists, then puts another on the list", [&] {
             agent([&](TarvikState& s) { row(s, 8).title = "Hiring loop, round two"; });
             agent([&](TarvikState& s) { s.todoEntries.push_back({.threadID = id(6), .addedAt = Date{base}}); });
         }},
        {"a row copied, which its line marks", [&] { tasks.rowAction(key(3), QStringLiteral("copy")); }},
        {"a typed task asked to be renamed", [&] { tasks.rowAction(key(5), QStringLiteral("rename")); }},
        {"an agent puts a row placed for later on the list, which lists it as current work",
         [&] { agent([&](TarvikState& s) { s.todoEntries.push_back({.threadID = id(10), .addedAt = Date{base}}); }); }},
        {"an agent changes several rows in one change", [&] {
             agent([&](TarvikState& s) {
                 row(s, 8).workPresentation->state = WorkState::waiting;
                 row(s, 7).lastObservedAt = Date{base};
                 row(s, 6).title = "Office lease, signed";
             });
         }},
        {"an agent takes the row placed for later off again",
         [&] { agent([&](TarvikState& s) { std::erase_if(s.todoEntries, [&](const TodoEntry& e) { return e.threadID == id(10); }); }); }},
        {"the person puts a row of an area on top", [&] { f.model->insertTodo(id(6), 0, Date{base}); }},
        {"the person takes a row off, which stays in its place", [&] { tasks.rowAction(key(2), QStringLiteral("toggleTodo")); }},
        {"and undoes it", [&] { tasks.undo(key(2)); }},
        {"a typed task renamed", [&] { f.model->renameTypedTask(id(5), "Call the plumber again"); }},
        {"the list reordered", [&] { f.model->moveTodo(id(5), 1); }},
        {"a row listed twice", [&] { f.model->setState(edited([&](TarvikState& s) { s.todoEntries.push_back(s.todoEntries.front()); })); }},
        {"an agent takes off the first place of the row listed twice, whose later line was keyed as the repeat",
         [&] { agent([&](TarvikState& s) { s.todoEntries.erase(s.todoEntries.begin()); }); }},
        {"an agent takes a row off the middle of the list", [&] {
             agent([&](TarvikState& s) {
                 ASSERT_GE(s.todoEntries.size(), 3u);
                 s.todoEntries.erase(s.todoEntries.begin() + 1);
             });
         }},
        {"a row moved to another area", [&] { f.model->setState(edited([&](TarvikState& s) { row(s, 6).areaID = "a2"; })); }},
        {"a row moved to another track", [&] {
             f.model->setState(edited([&](TarvikState& s) {
                 std::erase(s.tracks[0].memberThreadIDs, id(3));
                 s.tracks[1].memberThreadIDs.push_back(id(3));
             }));
         }},
        {"a row marked done in its place", [&] { tasks.rowAction(key(1), QStringLiteral("markDone")); }},
        {"and undone", [&] { tasks.undo(key(1)); }},
        {"a listed row closed elsewhere", [&] {
             f.model->setState(edited([&](TarvikState& s) {
                 row(s, 2).status = ThreadStatus::resolved;
                 s.closedTodoEntries.push_back({.threadID = id(2), .closedAt = Date{base}, .closedByApp = "Cursor"});
             }));
         }},
        {"an agent puts a row on top while the row closed elsewhere stands in the list",
         [&] { agent([&](TarvikState& s) { s.todoEntries.insert(s.todoEntries.begin(), {.threadID = id(7), .addedAt = Date{base}}); }); }},
        {"the recently closed rows shown", [&] { tasks.setShowsRecentlyClosed(true); }},
        {"one put back", [&] { tasks.putBack(key(9)); }},
        {"the clock moves on past some of Recents' rows", [&] {
             f.rig.clock->set(Date{base + TasksPresentation::recentsWindow - 5.5 * 60});
             tasks.tick();
         }},
        {"and an agent takes a row off then", [&] { agent([&](TarvikState& s) { std::erase_if(s.todoEntries, [&](const TodoEntry& e) { return e.threadID == id(5); }); }); }},
        {"a change whose save fails is put back", [&] {
             f.rig.failingSaves = 2;
             f.model->setTodoMembership(id(7), true, Date{base});
         }},
        {"a track's page shown", [&] {
             for (const SidebarLine& line : tasks.sidebar()->rows()) {
                 if (line.kind == "track" && line.title == "Launch") tasks.select(QString::fromStdString(line.selectionKey));
             }
             ASSERT_EQ(tasks.pageKind(), QStringLiteral("track"));
         }},
        {"a row of the track put on the To-do list there", [&] { agent([&](TarvikState& s) { s.todoEntries.push_back({.threadID = id(4), .addedAt = Date{base}}); }); }},
        {"and renamed there", [&] { agent([&](TarvikState& s) { row(s, 4).title = "Launch slides, v2"; }); }},
        {"the Waiting page shown after the track's",
         [&] { tasks.select(QString::fromStdString(TaskSidebar::selectionKey(TasksSelection::waiting()))); }},
        {"the track's page shown again", [&] {
             for (const SidebarLine& line : tasks.sidebar()->rows()) {
                 if (line.kind == "track" && line.title == "Launch") tasks.select(QString::fromStdString(line.selectionKey));
             }
         }},
        {"the Hiring track's page shown", [&] {
             for (const SidebarLine& line : tasks.sidebar()->rows()) {
                 if (line.kind == "track" && line.title == "Hiring") tasks.select(QString::fromStdString(line.selectionKey));
             }
         }},
        {"the Waiting page shown after it",
         [&] { tasks.select(QString::fromStdString(TaskSidebar::selectionKey(TasksSelection::waiting()))); }},
        {"the clock moves on an hour", [&] {
             f.rig.clock->set(f.rig.clock->now().addingSeconds(3600));
             tasks.tick();
         }},
        {"home again", [&] { tasks.select(QStringLiteral("home")); }},
        {"an id no row has listed last", [&] {
             f.model->setState(edited([&](TarvikState& s) { s.todoEntries.push_back({.threadID = fixedID(1, 77), .addedAt = Date{base}}); }));
         }},
        {"then a row put on top by an agent",
         [&] { agent([&](TarvikState& s) { s.todoEntries.insert(s.todoEntries.begin(), {.threadID = id(8), .addedAt = Date{base}}); }); }},
        {"the data reset", [&] {
             f.model->resetAllData();
             f.rig.executor.drain();
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const ShownList published = shownList(tasks);
        tasks.publishAfresh();
        const ShownList whole = shownList(tasks);
        EXPECT_EQ(described(published), described(whole));
        EXPECT_TRUE(published == whole);
    }
}

// The lines kept for rows are found again by their rows after a publish lets others go: after a
// row leaves, the change of another row builds that row's line alone, and the other rows show the
// very lines they showed.
TEST(TasksViewAdapter, RowLinesKeptAfterOthersLeaveAreFoundByTheirRows) {
    NoClipboard clipboard;
    WindowFixture f;
    TarvikState state = f.model->state();
    state.pendingThreads.clear();
    state.todoEntries.clear();
    state.tracks.clear();
    for (uint8_t n = 1; n <= 5; ++n) {
        state.pendingThreads.push_back(foundRow(n, "Row " + std::to_string(n), n));
        state.todoEntries.push_back({.threadID = fixedID(1, n), .addedAt = Date{base}});
    }
    f.model->setState(state);
    TasksViewAdapter tasks(*f.model, clipboard, TasksSelection::home(), std::nullopt);
    const auto shownLines = [&tasks] {
        std::map<std::string, std::shared_ptr<const PageLine>> lines;
        for (const SharedPageLine& line : tasks.todoLines()->rows()) lines[line.key()] = line.line;
        return lines;
    };
    const auto agent = [&f](const std::function<void(TarvikState&)>& edit) {
        TarvikState changed = f.model->state();
        edit(changed);
        f.model->saveAgentChange(changed, std::nullopt);
    };
    agent([](TarvikState& s) {
        s.pendingThreads.erase(s.pendingThreads.begin());
        s.todoEntries.erase(s.todoEntries.begin());
    });
    std::map<std::string, std::shared_ptr<const PageLine>> before = shownLines();
    ASSERT_EQ(before.size(), 4u);
    agent([](TarvikState& s) { s.pendingThreads[1].title = "Row 3, renamed"; });
    const std::map<std::string, std::shared_ptr<const PageLine>> after = shownLines();
    ASSERT_EQ(after.size(), 4u);
    const std::string renamed = fixedID(1, 3).text();
    EXPECT_TRUE(after.at(renamed) != before.at(renamed));
    before.erase(renamed);
    for (const auto& [key, line] : before) EXPECT_TRUE(after.at(key) == line) << key << "'s line was built again";
}

}  // namespace
}  // namespace tarvik
