#pragma once

// The task list for the views: the page shown, its lines, the sidebar, the paused line and the
// drag in progress, published from the task list's own state over the view model after every
// change of either; and the person's actions, passed on. One per task list shown: a request to
// show another page or row makes a fresh one. Main thread only.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSettings>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "foundation/hashed_index_set.hpp"
#include "model/row_index.hpp"
#include "presentation/tasks/clipboard.hpp"
#include "presentation/tasks/task_pages.hpp"
#include "presentation/tasks/task_sidebar.hpp"
#include "presentation/tasks/tasks_view.hpp"
#include "viewmodel/app_view_model.hpp"
#include "task_page_models.hpp"
#include "task_rows_model.hpp"

namespace tarvik {

class TasksViewAdapter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the task window")
    Q_PROPERTY(QString selectionKey READ selectionKey NOTIFY pageChanged)
    Q_PROPERTY(QString pageKind READ pageKind NOTIFY pageKindChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY pageChanged)
    Q_PROPERTY(QString pauseLine READ pauseLine NOTIFY pageChanged)
    Q_PROPERTY(bool samplesShown READ samplesShown NOTIFY pageChanged)
    Q_PROPERTY(QVariantMap header READ header NOTIFY pageChanged)
    Q_PROPERTY(int todoCount READ todoCount NOTIFY pageChanged)
    Q_PROPERTY(int closedTodoCount READ closedTodoCount NOTIFY pageChanged)
    Q_PROPERTY(bool showsRecentlyClosed READ showsRecentlyClosed WRITE setShowsRecentlyClosed NOTIFY pageChanged)
    Q_PROPERTY(QString recentsEmptyLine READ recentsEmptyLine NOTIFY pageChanged)
    Q_PROPERTY(int addFocusRequest READ addFocusRequest NOTIFY pageChanged)
    Q_PROPERTY(QString hoveredRowId READ hoveredRowId NOTIFY pageChanged)
    Q_PROPERTY(QString renaming READ renaming WRITE setRenaming NOTIFY renamingChanged)
    Q_PROPERTY(int todoInsertionIndex READ todoInsertionIndex NOTIFY dragChanged)
    // The row that draws the insertion line above it; "" for none (the line at the list's end).
    Q_PROPERTY(QString todoInsertionRowId READ todoInsertionRowId NOTIFY dragChanged)
    Q_PROPERTY(QString dragRowId READ dragRowId NOTIFY dragChanged)
    Q_PROPERTY(QRectF dragSource READ dragSource NOTIFY dragChanged)
    Q_PROPERTY(QPointF dragTranslation READ dragTranslation NOTIFY dragChanged)
    Q_PROPERTY(bool dragLanding READ dragLanding NOTIFY dragChanged)
    Q_PROPERTY(SidebarLinesModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(PageLinesModel* pageLines READ pageLines CONSTANT)
    Q_PROPERTY(PageLinesModel* todoLines READ todoLines CONSTANT)
    Q_PROPERTY(PageLinesModel* recentLines READ recentLines CONSTANT)
    Q_PROPERTY(PageLinesModel* recentlyClosedLines READ recentlyClosedLines CONSTANT)
    Q_PROPERTY(PageLinesModel* dragGhost READ dragGhost CONSTANT)

public:
    // `model` and `clipboard` must outlive this object. `settings` keeps the collapsed areas.
    TasksViewAdapter(AppViewModel& model, Clipboard& clipboard, TasksSelection selection,
                     std::optional<Uuid> expandedThreadID, QObject* parent = nullptr);
    ~TasksViewAdapter() override;

    TasksView& view() { return view_; }
    const TasksSelection& selection() const { return view_.selection(); }

    // Reports of the selected page and of its subtitle, at once and at every change.
    void setOnSelectionChange(std::function<void(const TasksSelection&)> callback);
    void setOnSubtitleChange(std::function<void(const std::string&)> callback);
    // The fix button of the assistant notice.
    void setOnFixAssistant(std::function<void()> callback) { onFixAssistant_ = std::move(callback); }

    QString selectionKey() const;
    QString pageKind() const { return pageKind_; }
    QString subtitle() const { return subtitle_; }
    QString pauseLine() const { return pauseLine_; }
    bool samplesShown() const { return samplesShown_; }
    QVariantMap header() const { return header_; }
    int todoCount() const { return todoCount_; }
    int closedTodoCount() const { return closedTodoCount_; }
    bool showsRecentlyClosed() const { return showsRecentlyClosed_; }
    void setShowsRecentlyClosed(bool shows);
    QString recentsEmptyLine() const { return recentsEmptyLine_; }
    int addFocusRequest() const { return view_.addFocusRequest(); }
    QString hoveredRowId() const;
    QString renaming() const;
    void setRenaming(const QString& key);
    int todoInsertionIndex() const;
    QString todoInsertionRowId();
    QString dragRowId() const;
    QRectF dragSource() const;
    QPointF dragTranslation() const;
    bool dragLanding() const;
    SidebarLinesModel* sidebar() { return &sidebar_; }
    PageLinesModel* pageLines() { return &pageLines_; }
    PageLinesModel* todoLines() { return &todoLines_; }
    PageLinesModel* recentLines() { return &recentLines_; }
    PageLinesModel* recentlyClosedLines() { return &recentlyClosedLines_; }
    PageLinesModel* dragGhost() { return &dragGhost_; }

    // Pages and the sidebar.
    Q_INVOKABLE void select(const QString& key);
    Q_INVOKABLE void setAreaOpen(const QString& areaID, bool open);
    // Ends an edit of a sidebar name as the name editor does; returns whether the editor closes.
    Q_INVOKABLE bool endNameEdit(const QString& renameKey, const QString& name, const QString& text, bool keepingOpen);
    // Starts renaming the selected track (Return in the sidebar); false when it has none.
    Q_INVOKABLE bool renameSelectedTrack();
    Q_INVOKABLE bool useTarviksName(const QString& workstreamID);
    Q_INVOKABLE void resume();
    Q_INVOKABLE void fixAssistant();

    // Rows.
    Q_INVOKABLE void setHovered(const QString& id, bool hovering);
    Q_INVOKABLE void setEditing(const QString& id, bool editing);
    // `trackPage`: for "showTrack", the page of the track the row is listed under where it was
    // asked; without it, the first track listing the row on the shown page.
    Q_INVOKABLE void rowAction(const QString& id, const QString& action, const QString& trackPage = QString());
    Q_INVOKABLE bool renameRow(const QString& id, const QString& title);
    Q_INVOKABLE bool describeRow(const QString& id, const QString& description);
    Q_INVOKABLE void undo(const QString& id);
    Q_INVOKABLE bool putBack(const QString& id);
    Q_INVOKABLE bool addTask(const QString& title);
    // Saves what an editor held when its row was taken down ("title" or "description"), on the
    // next turn, outside the list's own update.
    Q_INVOKABLE void saveLater(const QString& id, const QString& field, const QString& text);
    // The key equivalents: Ctrl+N and Ctrl+C over a hovered row.
    Q_INVOKABLE bool requestAddTask();
    Q_INVOKABLE bool copyHoveredRow();

    // Dragging into the To-do list, in window coordinates.
    Q_INVOKABLE void reportTodoList(const QRectF& frame);
    Q_INVOKABLE void reportTodoRow(const QString& id, const QRectF& frame);
    Q_INVOKABLE void forgetTodoRow(const QString& id);
    Q_INVOKABLE void reportTodoEnd(const QRectF& frame);
    Q_INVOKABLE void updateTodoDrag(const QString& id, const QRectF& source, const QPointF& location, const QPointF& translation);
    Q_INVOKABLE void finishTodoDrag(const QString& id, const QPointF& location);
    Q_INVOKABLE void todoLandingFinished(const QString& id);
    Q_INVOKABLE void cancelTodoDrag();

    // Advances the clock the pages are computed for (the window's minute timer).
    void tick();
    // The list came on screen (the first call counts), and another application came to the
    // front: where rows' work can be reopened, and their source applications, are looked up.
    void appeared() { view_.appeared(); }
    void applicationActivated() { view_.applicationActivated(); }
    // Publishes everything again from the view model and the list's state.
    void publish();
    // The same, building every part anew rather than keeping what the last publish built: what
    // each publish must show.
    void publishAfresh();

Q_SIGNALS:
    void pageChanged();
    // Told apart from the other page values: a new kind has the window build another page, and
    // the rows of the one taken down report their hover and editors ending while it is built.
    void pageKindChanged();
    void renamingChanged();
    void dragChanged();
    // A refused sidebar rename: the system alert.
    void alert();

private:
    void viewModelChanged(ViewModelField field);
    const PendingThread* shownRow(const Uuid& id);
    // The track the row is listed under on the page shown; none when the page lists it under
    // none.
    std::optional<TaskTrack> listedTrack(const Uuid& id) const;
    std::set<std::string> closedAreas() const;
    void publishDrag();
    // The values the views read through pageChanged, and telling them.
    struct PageValues {
        QString selectionKey{};
        QString pageKind{};
        QString subtitle{};
        QString pauseLine{};
        bool samplesShown = false;
        QVariantMap header{};
        int todoCount = 0;
        int closedTodoCount = 0;
        bool showsRecentlyClosed = false;
        QString recentsEmptyLine{};
        int addFocusRequest = 0;
        QString hoveredRowId{};
        bool operator==(const PageValues&) const = default;
    };
    PageValues pageValues() const;
    void announcePage();
    // Where a row's line stands: its row, and the page's section it is listed in (-1 off a page
    // of sections).
    struct RowLineKey {
        Uuid id{};
        int section = -1;
        bool operator==(const RowLineKey&) const = default;
    };
    // The line of an open row, reusing the last one built for that line when nothing it shows
    // changed: building a row formats its dates and facts, and most rows stay as they were.
    // `makeMenu` makes the row's menu, asked only when the line is built again.
    // `inputs` without the track, which is `track`'s heading.
    template <class MakeMenu>
    std::shared_ptr<const PageLine> rowLine(TaskRowInputs inputs, const TaskTrack& track, const MakeMenu& makeMenu, RowLineKey lineKey);

    AppViewModel& model_;
    TasksView view_;
    uint64_t subscription_ = 0;
    std::function<void(const TasksSelection&)> onSelectionChange_;
    std::function<void(const std::string&)> onSubtitleChange_;
    std::function<void()> onFixAssistant_;
    QTimer clock_;
    QSettings settings_{QStringLiteral("Tarvik"), QStringLiteral("Tarvik")};

    // What the last publish showed, to tell the reactions what changed.
    std::optional<TasksSelection> reportedSelection_;
    std::optional<std::string> reportedSubtitle_;
    bool samplesWereShown_ = false;
    // The last drag published had a drag or an insertion line.
    bool dragShown_ = false;
    std::optional<TarvikState> lastState_;
    // The page's values as last told to the views.
    std::optional<PageValues> announcedPage_;
    // A hover change is announced on the next turn: rows report it while a list lays them out
    // or takes them down, and the page's values then changed under the list's own bindings.
    bool hoverAnnouncementQueued_ = false;
    KeptShelf shelf_;
    // What the page listed at the last publish and what it came from besides the shelf.
    struct Listing {
        TasksSelection selection{};
        TasksPageKind kind = TasksPageKind::home;
        std::vector<ClosedRow> closedRows{};
        // The To-do list home's entries were made from.
        std::vector<TodoEntry> todoList{};
        // Home's To-do entries; its Recents or another page's sections.
        std::vector<RowEntry> todo{};
        TaskPage content{};
        // The To-do list named each row once.
        bool todoDistinct = false;
    };
    std::optional<Listing> listing_;
    // Recents' candidates and the clock they were found for, while the shelf they borrow stands:
    // a change of the To-do list alone picks Recents from them again without walking the shelf.
    struct RecentsSource {
        Date now{};
        std::vector<TasksPresentation::RecentCandidate> candidates{};
    };
    std::optional<RecentsSource> recentsSource_;
    // What the published sidebar came from besides the shelf.
    struct SidebarSource {
        bool samples = false;
        std::set<std::string> closedAreas{};
        WorkstreamMap map{};
        std::vector<TodoEntry> todoList{};
    };
    std::optional<SidebarSource> sidebarSource_;
    std::optional<SidebarRename> renaming_;
    struct BuiltRowLine {
        // The inputs the line was built from: the row borrowed from builtRowsSource_ (or its own
        // copy, shared with the shelf), the track without its rows.
        TaskRowInputs inputs{};
        // The track page it was built for ("" off a track page), which its menu leaves out.
        std::string menuPage{};
        // Shared with the list that shows it, so a line kept is neither copied nor compared again.
        std::shared_ptr<const PageLine> line{};
        // The row facts the inputs were last read with (see rowFacts_).
        uint64_t factsGeneration = 0;
    };
    // A line kept for a row whose inputs need not be read again: the same row object, track,
    // clock, page and membership, read with the row facts as they stand. Null when any differs.
    std::shared_ptr<const PageLine> keptRowLine(const RowLineKey& lineKey, const TaskPair& pair, bool showsTrack, bool samples,
                                                bool listed);
    // What a row's inputs read beyond the row, its track and the list's membership: the view
    // model's facts of reopening rows (each change of which it announces), the copied row and
    // the rename requests. Counted up when any changes.
    uint64_t rowFacts_ = 1;
    // What every row line was read with besides its row, its track and its page, at the last
    // publish.
    struct LineContext {
        uint64_t rowFacts = 0;
        Date now{};
        bool samples = false;
        bool operator==(const LineContext&) const = default;
    };
    std::optional<LineContext> lineContext_;
    // Marks the lines of the To-do entries at both kept ends, which the last publish listed, as
    // listed by this one; false, marking none, when a line is not held.
    bool markKeptTodoLines(const TaskPages::KeptEnds& kept);
    std::optional<Uuid> factsCopiedRow_;
    std::map<Uuid, int> factsRenameRequests_;
    // The row lines of the last publish and of the one under way, by where they stand: those the
    // last one listed are kept in place, not moved to a table of their own, and the rest go at its
    // end. One block with an open-addressed index over it: each publish looks up every line.
    // The keys and the publishes that listed the lines stand apart from the lines, so marking the
    // hundreds of lines a publish keeps reads only small blocks, in the order they were listed.
    class BuiltRows {
    public:
        BuiltRowLine* find(const RowLineKey& key);
        // `line`, found here, is listed by the publish `publish`.
        void markListed(const BuiltRowLine* line, uint64_t publish) { listedBy_[static_cast<size_t>(line - lines_.data())] = publish; }
        void add(const RowLineKey& key, BuiltRowLine line, uint64_t publish);
        // Keeps only the lines the publish `publish` listed.
        void keepListedBy(uint64_t publish);
        void clear() { *this = {}; }

    private:
        static size_t hashOf(const RowLineKey& key) {
            return RowIndex::hashOf(key.id) ^ (static_cast<size_t>(key.section + 1) * 0x9E3779B97F4A7C15ULL);
        }
        std::vector<RowLineKey> keys_;
        std::vector<uint64_t> listedBy_;
        std::vector<BuiltRowLine> lines_;
        HashedIndexSet index_;
    };
    BuiltRows builtRows_;
    uint64_t publishes_ = 0;
    // The system's time zone, found at the publish under way when it first builds a row's line.
    std::optional<std::string> systemTimeZone_;
    // The shown state's rows at the last publish, shared with it: the rows the built lines borrow
    // stay alive and unchanged when the state changes them, without a copy of each row.
    RowList builtRowsSource_;
    // The context menus as the views take them, one list for each distinct menu: most rows of a
    // page have the same menu, and each row holding its own copy cost kilobytes a row.
    struct SharedMenu {
        std::shared_ptr<const std::vector<RowMenuItem>> items{};
        QVariantList list{};
    };
    QVariantList sharedMenuItems(const std::vector<RowMenuItem>& menu);
    const SharedMenu& sharedMenu(const std::vector<RowMenuItem>& menu);
    std::unordered_map<std::string, SharedMenu> menuLists_;

    QString pageKind_;
    QString subtitle_;
    QString pauseLine_;
    bool samplesShown_ = false;
    QVariantMap header_;
    int todoCount_ = 0;
    int closedTodoCount_ = 0;
    bool showsRecentlyClosed_ = false;
    QString recentsEmptyLine_;
    SidebarLinesModel sidebar_;
    PageLinesModel pageLines_;
    PageLinesModel todoLines_;
    PageLinesModel recentLines_;
    PageLinesModel recentlyClosedLines_;
    PageLinesModel dragGhost_;
};

}  // namespace tarvik
