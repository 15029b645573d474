#include "tasks_view_adapter.hpp"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "foundation/hashed_index_set.hpp"

#include "model/first_run_guide.hpp"
#include "presentation/home/first_run_home.hpp"
#include "presentation/tasks/dates.hpp"
#include "presentation/tasks/task_pages.hpp"
#include "presentation/tasks/tasks_copy.hpp"
#include "presentation/tasks/tasks_window.hpp"
#include "task_row_builder.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

std::optional<Uuid> uuid(const QString& id) { return Uuid::parse(id.toStdString()); }

const char* pageKindName(TasksPageKind kind) {
    switch (kind) {
    case TasksPageKind::home: return "home";
    case TasksPageKind::firstRunHome: return "firstRunHome";
    case TasksPageKind::track: return "track";
    case TasksPageKind::trackClosed: return "trackClosed";
    case TasksPageKind::waiting: return "waiting";
    case TasksPageKind::later: return "later";
    case TasksPageKind::logbook: return "logbook";
    }
    return "home";
}

const char* menuActionName(RowMenuItem::Action action) {
    switch (action) {
    case RowMenuItem::Action::copy: return "copy";
    case RowMenuItem::Action::rename: return "rename";
    case RowMenuItem::Action::divider: return "";
    case RowMenuItem::Action::open: return "open";
    case RowMenuItem::Action::showTrack: return "showTrack";
    case RowMenuItem::Action::toggleTodo: return "toggleTodo";
    case RowMenuItem::Action::markDone: return "markDone";
    case RowMenuItem::Action::stopTracking: return "stopTracking";
    }
    return "";
}

QVariantList menuItems(const std::vector<RowMenuItem>& menu) {
    QVariantList items;
    for (const RowMenuItem& item : menu) {
        if (item.action == RowMenuItem::Action::divider) {
            items << QVariantMap{{QStringLiteral("divider"), true}};
            continue;
        }
        items << QVariantMap{{QStringLiteral("text"), text(item.title)},
                             {QStringLiteral("action"), QString::fromLatin1(menuActionName(item.action))},
                             {QStringLiteral("enabled"), item.enabled},
                             {QStringLiteral("destructive"), item.destructive}};
    }
    return items;
}

const char* outcomeName(ClosedRow::Outcome outcome) {
    switch (outcome) {
    case ClosedRow::Outcome::done: return "done";
    case ClosedRow::Outcome::stopped: return "stopped";
    case ClosedRow::Outcome::removed: return "removed";
    }
    return "done";
}

PageLine closedLine(const ClosedRow& closed, const std::string& prefix) {
    PageLine line{.lineKey = prefix + "closed:" + closed.id.text(), .kind = "closed"};
    line.row.id = closed.id.text();
    line.row.title = closed.title;
    line.outcome = outcomeName(closed.outcome);
    line.reversal = std::holds_alternative<RowActionReversal>(closed.reversal) ? "thread"
                    : std::holds_alternative<TodoListReversal>(closed.reversal) ? "todo"
                                                                                 : "closedElsewhere";
    line.closer = closed.closer();
    line.undoRefused = closed.undoRefused;
    return line;
}

// The keys of a list's lines, each found through its line: the list keeps the lines alive. One
// block for the list, not a node for each of its hundreds of lines.
class LineKeys {
public:
    explicit LineKeys(const std::vector<SharedPageLine>& lines) : lines_(lines) {}
    void reserve(size_t count) { slots_.reserve(count); }
    bool contains(const std::string& key) const {
        return slots_.find(hash(key), [&](size_t at) { return lines_[at].line->lineKey == key; }).has_value();
    }
    // The line about to be added at the end of the list.
    void insertNext(const std::string& key) {
        slots_.insert(hash(key), lines_.size(), [&](size_t at) { return lines_[at].line->lineKey == key; });
    }

private:
    static size_t hash(const std::string& key) { return std::hash<std::string_view>{}(key); }
    const std::vector<SharedPageLine>& lines_;
    HashedIndexSet slots_;
};

// Keys stay unique when one row is listed twice (under two tracks).
void addLine(std::vector<SharedPageLine>& lines, LineKeys& keys, std::shared_ptr<const PageLine> line) {
    if (keys.contains(line->lineKey)) {
        PageLine repeated = *line;
        for (int repeat = 2; keys.contains(repeated.lineKey); ++repeat) repeated.lineKey = line->lineKey + "#" + std::to_string(repeat);
        line = std::make_shared<const PageLine>(std::move(repeated));
    }
    keys.insertNext(line->lineKey);
    lines.push_back({std::move(line)});
}

void addLine(std::vector<SharedPageLine>& lines, LineKeys& keys, PageLine line) {
    addLine(lines, keys, std::make_shared<const PageLine>(std::move(line)));
}

QRectF qrect(const ViewRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }
ViewRect viewRect(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
ViewPoint viewPoint(const QPointF& point) { return {point.x(), point.y()}; }

bool sameList(const std::vector<TodoEntry>& a, const std::vector<TodoEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TodoEntry& x, const TodoEntry& y) { return x.threadID == y.threadID; });
}

}  // namespace

TasksViewAdapter::TasksViewAdapter(AppViewModel& model, Clipboard& clipboard, TasksSelection selection,
                                   std::optional<Uuid> expandedThreadID, QObject* parent)
    : QObject(parent),
      model_(model),
      view_(model, clipboard, std::move(selection), model.currentTime(), expandedThreadID) {
    subscription_ = model_.changed().connect([this](ViewModelField field) { viewModelChanged(field); });
    clock_.setInterval(60'000);
    connect(&clock_, &QTimer::timeout, this, &TasksViewAdapter::tick);
    clock_.start();
    publish();
}

TasksViewAdapter::~TasksViewAdapter() { model_.changed().disconnect(subscription_); }

void TasksViewAdapter::setOnSelectionChange(std::function<void(const TasksSelection&)> callback) {
    onSelectionChange_ = std::move(callback);
    if (onSelectionChange_) onSelectionChange_(view_.selection());
}

void TasksViewAdapter::setOnSubtitleChange(std::function<void(const std::string&)> callback) {
    onSubtitleChange_ = std::move(callback);
    if (onSubtitleChange_) onSubtitleChange_(subtitle_.toStdString());
}

void TasksViewAdapter::viewModelChanged(ViewModelField field) {
    switch (field) {
    case ViewModelField::state:
        if (lastState_) view_.stateChanged(*lastState_, model_.state());
        view_.checkRowSources();
        publish();
        break;
    case ViewModelField::destinationCapabilities:
    case ViewModelField::openingDestinationThreadIDs:
    case ViewModelField::destinationOpenErrors:
        ++rowFacts_;
        publish();
        break;
    case ViewModelField::codexHealth:
    case ViewModelField::firstRunNoteWritten:
        publish();
        break;
    default: break;
    }
}

QString TasksViewAdapter::selectionKey() const { return text(TaskSidebar::selectionKey(view_.selection())); }

std::set<std::string> TasksViewAdapter::closedAreas() const {
    return TaskSidebar::closedAreaIDs(settings_.value(QLatin1String(TaskSidebar::closedAreasKey)).toString().toStdString());
}

const PendingThread* TasksViewAdapter::shownRow(const Uuid& id) {
    for (const PendingThread& row : view_.shownState().pendingThreads) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

std::optional<TaskTrack> TasksViewAdapter::listedTrack(const Uuid& id) const {
    if (!listing_) return std::nullopt;
    const auto inEntries = [&id](const std::vector<RowEntry>& entries) -> const TaskTrack* {
        for (const RowEntry& entry : entries) {
            if (const TaskPair* pair = entry.item(); pair && pair->thread->id == id) return &pair->track;
        }
        return nullptr;
    };
    if (const TaskTrack* track = inEntries(listing_->todo)) return *track;
    for (const TaskPageSection& section : listing_->content.sections) {
        if (const TaskTrack* track = inEntries(section.entries)) return *track;
        for (const SettledRowEntry& settled : section.settled) {
            if (settled.id() == id && settled.track) return settled.track;
        }
    }
    return std::nullopt;
}

void TasksViewAdapter::publish() {
    const bool samples = view_.samplesShown();
    if (samplesWereShown_ && !samples) view_.sampleListEnded();
    samplesWereShown_ = samples;
    const TarvikState& shown = view_.shownState();
    // The rows the lines built now borrow stay as they are while those lines are kept.
    RowList shownRows = shown.pendingThreads;
    // Found once for the publish: the system's zone is read from the host's settings each time.
    const std::string zone = model_.timeZone();
    systemTimeZone_.reset();
    const TaskShelf& shelf = shelf_.of(shown, view_.now(), zone);
    if (!shelf_.kept() || shelf_.rowsMoved()) recentsSource_.reset();

    const TasksSelection& selection = view_.selection();
    const bool selectionChanged = reportedSelection_ != selection;
    if (selectionChanged) {
        showsRecentlyClosed_ = reportedSelection_ ? false : showsRecentlyClosed_;
        reportedSelection_ = selection;
    }
    // Read once for the page: each row's inputs and menu ask it rather than search the list.
    const TodoMembership listed = view_.todoMembership();
    // Closed rows are collected only while home shows the person's list. Its rows are shared
    // with the state, not copied nor filtered: a row the state changes later becomes a new one
    // there, and this list keeps the row as it was until the next publish takes the state again.
    if (!selection.isHome() || samples) {
        lastState_.reset();
    } else {
        const TarvikState& current = model_.state();
        if (!lastState_) lastState_.emplace();
        lastState_->todoEntries = current.todoEntries;
        lastState_->pendingThreads = current.pendingThreads;
    }

    samplesShown_ = samples;
    const TasksPageKind kind = TaskPages::pageKind(selection, shelf, shown);
    pageKind_ = QString::fromLatin1(pageKindName(kind));
    subtitle_ = text(TasksCopy::subtitle(selection, shelf));
    pauseLine_ = text(TasksWindow::pauseLine(model_.state().preferences, view_.now(), zone).value_or(""));
    todoCount_ = static_cast<int>(shown.todoEntries.size());
    closedTodoCount_ = static_cast<int>(shown.closedTodoEntries.size());
    recentsEmptyLine_ = text(FirstRunHome::recentsEmptyLine(model_.state(), model_.firstRunNoteWritten()).value_or(""));

    ++publishes_;
    if (factsCopiedRow_ != view_.copiedRowID() || factsRenameRequests_ != view_.renameRequests()) {
        factsCopiedRow_ = view_.copiedRowID();
        factsRenameRequests_ = view_.renameRequests();
        ++rowFacts_;
    }
    const LineContext lineContext{.rowFacts = rowFacts_, .now = view_.now(), .samples = samples};
    // `section`: the index of the page's section the entries are listed in, -1 off a page of
    // sections.
    const auto entryLines = [&](std::vector<SharedPageLine>& lines, LineKeys& keys, std::span<const RowEntry> entries, bool showsTrack,
                                int section) {
        static const TaskTrack noTrack;
        for (const RowEntry& entry : entries) {
            if (const ClosedRow* closed = entry.closed()) {
                addLine(lines, keys, closedLine(*closed, section < 0 ? "" : std::to_string(section) + ":"));
                continue;
            }
            const TaskPair& pair = *entry.item();
            const RowLineKey lineKey{.id = pair.thread->id, .section = section};
            if (std::shared_ptr<const PageLine> kept = keptRowLine(lineKey, pair, showsTrack, samples, !samples && listed.contains(lineKey.id))) {
                addLine(lines, keys, std::move(kept));
                continue;
            }
            // The track is compared as it stands in the pair, and its heading copied only for a
            // line built again.
            TaskRowInputs inputs = samples ? view_.sampleRow(pair.thread, noTrack) : view_.realRow(pair.thread, noTrack, showsTrack, listed);
            inputs.showsTrack = showsTrack;
            const auto menu = [&] { return samples ? view_.sampleRowMenu() : view_.rowMenu(*pair.thread, &pair.track, listed); };
            addLine(lines, keys, rowLine(std::move(inputs), pair.track, menu, lineKey));
        }
    };

    // What the page lists comes from the shelf, the clock, the page, the closed rows and, on home,
    // the To-do list: while they stand it is the last publish's, and only the rows' own values
    // are read again. Its entries borrow the shelf's rows, so rows the shelf now takes from new
    // places list again.
    const bool home = kind == TasksPageKind::home || kind == TasksPageKind::firstRunHome;
    const bool sourcesKept = shelf_.kept() && !shelf_.rowsMoved() && listing_ && listing_->selection == selection && listing_->kind == kind &&
                             listing_->closedRows == view_.closedRows();
    const bool listingKept = sourcesKept && (!home || sameList(listing_->todoList, shown.todoEntries));
    // The To-do entries kept at the list's ends when only the list changed, and how many the
    // last publish had.
    struct KeptTodo : TaskPages::KeptEnds {
        size_t earlierSize = 0;
    };
    std::optional<KeptTodo> todoKept;
    const bool todoWasDistinct = listing_ && listing_->todoDistinct;
    if (!listingKept) {
        // With the same rows in the same places and the same shelf, only the To-do list changed:
        // its pairs are the last ones but for the entries put on or taken off.
        std::optional<std::vector<TaskPair>> todoPairs;
        std::vector<RowEntry> keptTodo;
        if (sourcesKept && home) {
            const size_t earlier = listing_->todo.size();
            if (const std::optional<TaskPages::KeptEnds> ends =
                    TaskPages::todoEntriesAfter(shown, shelf, listing_->todoList, listing_->todo, view_.closedRows())) {
                todoKept = KeptTodo{*ends, earlier};
                keptTodo = std::move(listing_->todo);
            }
        }
        if (sourcesKept && home && !todoKept) {
            // Taken out of the entries of the listing replaced now.
            std::vector<TaskPair> earlier;
            earlier.reserve(listing_->todo.size());
            for (RowEntry& entry : listing_->todo) {
                if (TaskPair* pair = std::get_if<TaskPair>(&entry.value)) earlier.push_back(std::move(*pair));
            }
            todoPairs = TasksPresentation::todoPairsAfter(shown, shelf, listing_->todoList, std::move(earlier));
        }
        listing_ = Listing{.selection = selection,
                           .kind = kind,
                           .closedRows = view_.closedRows(),
                           .todoList = shown.todoEntries,
                           .todoDistinct = listed.size() == shown.todoEntries.size()};
        if (kind == TasksPageKind::home || kind == TasksPageKind::firstRunHome) {
            listing_->todo = todoKept  ? std::move(keptTodo)
                             : todoPairs ? TaskPages::todoEntries(std::move(*todoPairs), view_.closedRows())
                                         : TaskPages::todoEntries(TasksPresentation::todoPairs(shown, shelf), view_.closedRows());
            if (!recentsSource_ || recentsSource_->now != view_.now()) {
                recentsSource_ = RecentsSource{.now = view_.now(), .candidates = TasksPresentation::recentCandidates(shelf, view_.now())};
            }
            std::vector<TaskPair> recentPairs = TasksPresentation::homeRecentPairs(
                recentsSource_->candidates, samples ? TodoMembership(shown.todoEntries) : listed);
            listing_->content = TaskPages::recentsPage(std::move(recentPairs), view_.closedRows(), std::nullopt);
        } else if (kind == TasksPageKind::track) {
            listing_->content = TaskPages::trackPage(*shelf.track(*selection.trackID()), view_.closedRows());
        } else if (kind == TasksPageKind::waiting) {
            listing_->content = TaskPages::crossTrackPage(shelf, TaskItemState::waiting, view_.closedRows());
        } else if (kind == TasksPageKind::later) {
            listing_->content = TaskPages::crossTrackPage(shelf, TaskItemState::later, view_.closedRows());
        } else if (kind == TasksPageKind::logbook) {
            listing_->content = TaskPages::logbookPage(shelf, zone);
        }
    }

    std::vector<SharedPageLine> page;
    std::vector<SharedPageLine> todo;
    // Set when `todo` holds only the lines between the list's kept ends.
    std::optional<TaskPages::KeptEnds> todoBetween;
    std::vector<SharedPageLine> recents;
    std::vector<SharedPageLine> recentlyClosed;
    header_.clear();
    if (kind == TasksPageKind::home || kind == TasksPageKind::firstRunHome) {
        // When only the list changed, its lines at both unchanged ends are the last publish's
        // in their places: the same rows under the same tracks, read with the same clock and
        // facts. Only with every id listed once, whose lines' keys are then their ids alone.
        const bool distinct = !samples && &shown == &model_.state() && listed.size() == shown.todoEntries.size();
        const std::vector<SharedPageLine>& earlierLines = todoLines_.rows();
        if (todoKept && distinct && todoWasDistinct && lineContext_ == lineContext && earlierLines.size() == todoKept->earlierSize &&
            markKeptTodoLines(*todoKept)) {
            const size_t between = listing_->todo.size() - todoKept->front - todoKept->back;
            todo.reserve(between);
            LineKeys todoKeys(todo);
            entryLines(todo, todoKeys, std::span<const RowEntry>(listing_->todo).subspan(todoKept->front, between), true, -1);
            todoBetween = *todoKept;
        } else {
            LineKeys todoKeys(todo);
            todoKeys.reserve(listing_->todo.size());
            entryLines(todo, todoKeys, listing_->todo, true, -1);
        }
        LineKeys recentKeys(recents);
        for (const TaskPageSection& section : listing_->content.sections) entryLines(recents, recentKeys, section.entries, true, -1);
        LineKeys keys(recentlyClosed);
        if (showsRecentlyClosed_) {
            for (const RecentlyClosedEntry& entry : TaskPages::recentlyClosed(shown, shelf, view_.closedRows())) {
                PageLine line{.lineKey = entry.id().text(), .kind = "recentlyClosed"};
                line.row = taskRowValues(*entry.thread, entry.track, {}, view_.now());
                line.isDone = entry.isDone();
                line.closedTime = entry.closedTime(zone);
                line.closedTooltip = entry.closedTimeHelp(zone);
                const std::vector<std::string> details = entry.detailLines();
                if (!details.empty()) line.detail = details[0];
                line.row.hasBackground = details.size() > 1;
                line.row.background = details.size() > 1 ? details[1] : "";
                addLine(recentlyClosed, keys, std::move(line));
            }
        }
    } else if (kind == TasksPageKind::trackClosed) {
        // The rows closed on the page before its track went stay, with their Undo.
        LineKeys keys(page);
        for (const ClosedRow& closed : view_.closedRows()) addLine(page, keys, closedLine(closed, ""));
    } else {
        const TaskPage& content = listing_->content;
        if (content.header) {
            header_ = {{QStringLiteral("title"), text(content.header->title)},
                       {QStringLiteral("situation"), text(content.header->situation)},
                       {QStringLiteral("tint"), text(content.header->tint.color ? std::string(rawValue(*content.header->tint.color)) : "neutral")},
                       {QStringLiteral("progress"), text(content.header->progress)}};
        }
        LineKeys keys(page);
        bool trailingShown = false;
        const auto showTrailing = [&] {
            if (trailingShown || !content.trailingLine) return;
            trailingShown = true;
            addLine(page, keys, {.lineKey = "trailing", .kind = "line", .text = *content.trailingLine});
        };
        for (size_t index = 0; index < content.sections.size(); ++index) {
            const TaskPageSection& section = content.sections[index];
            const std::string prefix = std::to_string(index) + ":";
            if (!section.settled.empty()) showTrailing();
            addLine(page, keys, {.lineKey = prefix + "section", .kind = "section", .text = section.title});
            entryLines(page, keys, section.entries, kind != TasksPageKind::track, static_cast<int>(index));
            for (const SettledRowEntry& settled : section.settled) {
                PageLine line{.lineKey = prefix + "settled:" + settled.id().text(), .kind = "settled"};
                line.dividerAbove = &settled != &section.settled.front();
                TaskTrack track = settled.track.value_or(TaskTrack{});
                line.row = taskRowValues(*settled.thread, track, {.isCopied = view_.copiedRowID() == settled.id()}, view_.now());
                line.row.trackTitle = settled.trackLine().value_or("");
                line.isDone = settled.thread->status == ThreadStatus::resolved;
                line.menuItems = sharedMenuItems(view_.settledRowMenu(settled.track));
                if (settled.track) line.trackPage = TaskSidebar::selectionKey(TasksSelection::track(settled.track->id()));
                addLine(page, keys, std::move(line));
            }
            for (size_t t = 0; t < section.completedTracks.size(); ++t) {
                addLine(page, keys, {.lineKey = prefix + "completed:" + std::to_string(t), .kind = "completedTrack", .text = section.completedTracks[t]});
            }
            if (section.emptyLine) addLine(page, keys, {.lineKey = prefix + "empty", .kind = "empty", .text = *section.emptyLine});
        }
        showTrailing();
    }
    builtRows_.keepListedBy(publishes_);
    builtRowsSource_ = std::move(shownRows);
    pageLines_.publish(std::move(page));
    if (todoBetween) todoLines_.publishBetween(todoBetween->front, todoBetween->back, std::move(todo));
    else todoLines_.publish(std::move(todo));
    lineContext_ = lineContext;
    recentLines_.publish(std::move(recents));
    recentlyClosedLines_.publish(std::move(recentlyClosed));

    // The sidebar comes from the shelf, the To-do list, the workstream map, the examples and the
    // collapsed areas: while they stand it is the one published.
    std::set<std::string> closed = closedAreas();
    const WorkstreamMap& map = model_.state().workstreamMap;
    const bool sidebarSourcesKept =
        shelf_.kept() && sidebarSource_ && sidebarSource_->samples == samples && sidebarSource_->closedAreas == closed && sidebarSource_->map == map;
    if (sidebarSourcesKept && !sameList(sidebarSource_->todoList, shown.todoEntries)) {
        // Of all the sidebar the To-do list alone decides Home's count. Home has just paired the
        // list's open rows, which that count is: counting them again walks every row.
        const auto pairs = [this] {
            return std::count_if(listing_->todo.begin(), listing_->todo.end(), [](const RowEntry& entry) { return entry.item() != nullptr; });
        };
        const int count = static_cast<int>(home ? pairs() : TaskSidebar::homeCount(shown));
        // That line alone is replaced: the sidebar's other lines are neither copied nor compared.
        for (size_t index = 0; index < sidebar_.rows().size(); ++index) {
            if (sidebar_.rows()[index].kind != "home") continue;
            SidebarLine line = sidebar_.rows()[index];
            line.count = count;
            sidebar_.replaceRow(index, std::move(line));
        }
        sidebarSource_->todoList = shown.todoEntries;
    } else if (!sidebarSourcesKept) {
        std::vector<SidebarLine> sidebar;
        for (const SidebarEntry& entry : TaskSidebar::entries(shelf, shown, map, samples, closed)) {
            static const char* const kinds[] = {"home", "sectionHeader", "areaHeader", "track", "shelf"};
            sidebar.push_back({.lineKey = entry.key,
                               .kind = kinds[static_cast<int>(entry.kind)],
                               .title = entry.title,
                               .count = entry.count ? static_cast<int>(*entry.count) : -1,
                               .symbol = entry.symbol,
                               .tint = entry.tint,
                               .dimmed = entry.dimmed,
                               .selectionKey = entry.selection ? TaskSidebar::selectionKey(*entry.selection) : "",
                               .isOpen = entry.isOpen,
                               .renameKey = entry.rename ? entry.rename->key() : "",
                               .fieldLabel = entry.fieldLabel,
                               .hasOwnName = entry.hasOwnName});
        }
        sidebar_.publish(std::move(sidebar));
        sidebarSource_ = SidebarSource{.samples = samples, .closedAreas = std::move(closed), .map = map, .todoList = shown.todoEntries};
    }
    if (renaming_ && !TaskSidebar::shownRenameTargets(shelf, closedAreas()).contains(*renaming_)) {
        renaming_.reset();
        Q_EMIT renamingChanged();
    }

    // With no drag now nor at the last publish, the drag's lines and values stand: telling the
    // views again would only have them evaluate their bindings anew.
    if (view_.todoDrag() || view_.todoInsertionIndex() || dragShown_) publishDrag();
    // Told only when a value changed: each telling has the views evaluate every binding on them.
    if (announcedPage_ != pageValues()) announcePage();
    if (selectionChanged && onSelectionChange_) onSelectionChange_(selection);
    const std::string subtitle = subtitle_.toStdString();
    if (reportedSubtitle_ != subtitle) {
        reportedSubtitle_ = subtitle;
        if (onSubtitleChange_) onSubtitleChange_(subtitle);
    }
}

void TasksViewAdapter::publishAfresh() {
    shelf_ = KeptShelf{};
    listing_.reset();
    recentsSource_.reset();
    sidebarSource_.reset();
    builtRows_.clear();
    lineContext_.reset();
    publish();
}

namespace {

// What a row's line shows of its track: the track's id is made from its kind alone.
bool sameShownTrack(const TaskTrack& a, const TaskTrack& b) { return a.kind == b.kind && a.title == b.title && a.tint == b.tint; }

}  // namespace

bool TasksViewAdapter::markKeptTodoLines(const TaskPages::KeptEnds& kept) {
    const std::vector<RowEntry>& entries = listing_->todo;
    std::vector<BuiltRowLine*> found;
    found.reserve(kept.front + kept.back);
    const auto find = [&](size_t from, size_t to) {
        for (size_t index = from; index < to; ++index) {
            BuiltRowLine* built = builtRows_.find({.id = entries[index].item()->thread->id, .section = -1});
            if (!built) return false;
            found.push_back(built);
        }
        return true;
    };
    if (!find(0, kept.front) || !find(entries.size() - kept.back, entries.size())) return false;
    for (BuiltRowLine* built : found) builtRows_.markListed(built, publishes_);
    return true;
}

std::shared_ptr<const PageLine> TasksViewAdapter::keptRowLine(const RowLineKey& lineKey, const TaskPair& pair, bool showsTrack, bool samples,
                                                              bool listed) {
    BuiltRowLine* found = builtRows_.find(lineKey);
    if (!found) return nullptr;
    BuiltRowLine& built = *found;
    const std::string* shownTrack = view_.selection().trackID();
    const std::string_view menuPage = shownTrack ? std::string_view(*shownTrack) : std::string_view();
    // The very row the line was built from, which the rows the last publish kept still share, is
    // unchanged.
    if (built.factsGeneration != rowFacts_ || &*built.inputs.thread != &*pair.thread || built.menuPage != menuPage ||
        built.inputs.showsTrack != showsTrack || built.inputs.now != view_.now() || built.inputs.isSample != samples ||
        built.inputs.isOnTodoList != listed || !sameShownTrack(built.inputs.track, pair.track)) {
        return nullptr;
    }
    builtRows_.markListed(&built, publishes_);
    built.inputs.thread = pair.thread;
    return built.line;
}

template <class MakeMenu>
std::shared_ptr<const PageLine> TasksViewAdapter::rowLine(TaskRowInputs inputs, const TaskTrack& track, const MakeMenu& makeMenu,
                                                          RowLineKey lineKey) {
    const auto sameInputs = [](const TaskRowInputs& a, const TaskRowInputs& b) {
        return a.showsTrack == b.showsTrack && a.now == b.now && a.openCapability == b.openCapability && a.isOpening == b.isOpening &&
               a.openError == b.openError && a.initiallyExpanded == b.initiallyExpanded && a.isOnTodoList == b.isOnTodoList &&
               a.isSample == b.isSample && a.isCopied == b.isCopied && a.renameRequest == b.renameRequest && a.thread == b.thread;
    };
    // A row's menu is made from its inputs and the page's track alone: with both as they were,
    // so is the menu, and it need not be made again to be compared.
    const std::string* shownTrack = view_.selection().trackID();
    const std::string_view menuPage = shownTrack ? std::string_view(*shownTrack) : std::string_view();
    BuiltRowLine* found = builtRows_.find(lineKey);
    if (found && found->menuPage == menuPage && sameShownTrack(found->inputs.track, track) && sameInputs(found->inputs, inputs)) {
        builtRows_.markListed(found, publishes_);
        found->factsGeneration = rowFacts_;
        // The same row, now borrowed from the rows this publish keeps.
        found->inputs.thread = inputs.thread;
        return found->line;
    }
    const std::vector<RowMenuItem> menu = makeMenu();
    inputs.track = track.heading();
    const std::string id = lineKey.id.text();
    PageLine line{.lineKey = lineKey.section < 0 ? id : std::to_string(lineKey.section) + ":" + id, .kind = "row"};
    if (!systemTimeZone_) systemTimeZone_ = resolvedTimeZone({});
    line.row = taskRowValues(inputs, *systemTimeZone_);
    line.row.showsTrack = inputs.showsTrack;
    const SharedMenu& shared = sharedMenu(menu);
    line.menuItems = shared.list;
    line.trackPage = TaskSidebar::selectionKey(TasksSelection::track(inputs.track.id()));
    BuiltRowLine built{.inputs = std::move(inputs),
                       .menuPage = std::string(menuPage),
                       .line = std::make_shared<const PageLine>(std::move(line)),
                       .factsGeneration = rowFacts_};
    std::shared_ptr<const PageLine> made = built.line;
    if (found) {
        *found = std::move(built);
        builtRows_.markListed(found, publishes_);
    } else {
        builtRows_.add(lineKey, std::move(built), publishes_);
    }
    return made;
}

TasksViewAdapter::BuiltRowLine* TasksViewAdapter::BuiltRows::find(const RowLineKey& key) {
    const std::optional<size_t> at = index_.find(hashOf(key), [&](size_t index) { return keys_[index] == key; });
    return at ? &lines_[*at] : nullptr;
}

void TasksViewAdapter::BuiltRows::add(const RowLineKey& key, BuiltRowLine line, uint64_t publish) {
    index_.insert(hashOf(key), lines_.size(), [](size_t) { return false; });
    keys_.push_back(key);
    listedBy_.push_back(publish);
    lines_.push_back(std::move(line));
}

void TasksViewAdapter::BuiltRows::keepListedBy(uint64_t publish) {
    if (std::all_of(listedBy_.begin(), listedBy_.end(), [publish](uint64_t listed) { return listed == publish; })) return;
    size_t kept = 0;
    for (size_t index = 0; index < lines_.size(); ++index) {
        if (listedBy_[index] != publish) continue;
        if (kept != index) {
            keys_[kept] = keys_[index];
            listedBy_[kept] = listedBy_[index];
            lines_[kept] = std::move(lines_[index]);
        }
        ++kept;
    }
    keys_.resize(kept);
    listedBy_.resize(kept);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(kept), lines_.end());
    index_ = {};
    index_.reserve(kept);
    for (size_t index = 0; index < kept; ++index) index_.insert(hashOf(keys_[index]), index, [](size_t) { return false; });
}

QVariantList TasksViewAdapter::sharedMenuItems(const std::vector<RowMenuItem>& menu) { return sharedMenu(menu).list; }

const TasksViewAdapter::SharedMenu& TasksViewAdapter::sharedMenu(const std::vector<RowMenuItem>& menu) {
    std::string key;
    for (const RowMenuItem& item : menu) {
        key += static_cast<char>('a' + static_cast<int>(item.action));
        key += item.enabled ? '1' : '0';
        key += item.destructive ? '1' : '0';
        key += item.title;
        key += '\0';
    }
    // Menus name their row's track, so a page has about as many as tracks; the lists handed out
    // stay with the lines that hold them when the table starts over.
    if (menuLists_.size() >= 256) menuLists_.clear();
    const auto [found, added] = menuLists_.try_emplace(std::move(key));
    if (added) found->second = {.items = std::make_shared<const std::vector<RowMenuItem>>(menu), .list = menuItems(menu)};
    return found->second;
}

void TasksViewAdapter::publishDrag() {
    std::vector<SharedPageLine> ghost;
    if (const auto& drag = view_.todoDrag()) {
        const TarvikState& shown = view_.shownState();
        const TaskShelf shelf = TasksPresentation::shelf(shown, view_.now(), model_.timeZone());
        std::vector<TaskPair> pairs = TasksPresentation::todoPairs(shown, shelf);
        std::vector<TaskPair> recent = TasksPresentation::homeRecentPairs(shown, shelf, view_.now());
        pairs.insert(pairs.end(), recent.begin(), recent.end());
        const auto found = std::find_if(pairs.begin(), pairs.end(), [&drag](const TaskPair& pair) { return pair.thread->id == drag->id; });
        if (found != pairs.end()) {
            PageLine line{.lineKey = found->thread->id.text(), .kind = "row"};
            TaskRowInputs inputs = view_.realRow(found->thread, found->track, true);
            inputs.isOpening = false;
            inputs.openError.reset();
            inputs.isCopied = false;
            inputs.renameRequest = 0;
            inputs.initiallyExpanded = false;
            inputs.isSample = view_.samplesShown();
            line.row = taskRowValues(inputs);
            ghost.push_back({std::make_shared<const PageLine>(std::move(line))});
        }
    }
    dragGhost_.publish(std::move(ghost));
    dragShown_ = view_.todoDrag() || view_.todoInsertionIndex();
    Q_EMIT dragChanged();
}

void TasksViewAdapter::tick() {
    view_.tick(model_.currentTime());
    model_.refreshLoginItemReminder(false);
    publish();
}

TasksViewAdapter::PageValues TasksViewAdapter::pageValues() const {
    return {.selectionKey = selectionKey(),
            .pageKind = pageKind_,
            .subtitle = subtitle_,
            .pauseLine = pauseLine_,
            .samplesShown = samplesShown_,
            .header = header_,
            .todoCount = todoCount_,
            .closedTodoCount = closedTodoCount_,
            .showsRecentlyClosed = showsRecentlyClosed_,
            .recentsEmptyLine = recentsEmptyLine_,
            .addFocusRequest = view_.addFocusRequest(),
            .hoveredRowId = hoveredRowId()};
}

void TasksViewAdapter::announcePage() {
    const bool kindChanged = !announcedPage_ || announcedPage_->pageKind != pageKind_;
    announcedPage_ = pageValues();
    if (kindChanged) Q_EMIT pageKindChanged();
    Q_EMIT pageChanged();
}

QString TasksViewAdapter::hoveredRowId() const {
    return view_.hoveredRowID() ? text(view_.hoveredRowID()->text()) : QString();
}

QString TasksViewAdapter::renaming() const { return renaming_ ? text(renaming_->key()) : QString(); }

void TasksViewAdapter::setRenaming(const QString& key) {
    std::optional<SidebarRename> next = SidebarRename::fromKey(key.toStdString());
    if (next == renaming_) return;
    renaming_ = std::move(next);
    Q_EMIT renamingChanged();
}

void TasksViewAdapter::setShowsRecentlyClosed(bool shows) {
    if (shows == showsRecentlyClosed_) return;
    showsRecentlyClosed_ = shows;
    publish();
}

int TasksViewAdapter::todoInsertionIndex() const {
    return view_.todoInsertionIndex() ? static_cast<int>(*view_.todoInsertionIndex()) : -1;
}

QString TasksViewAdapter::todoInsertionRowId() {
    const std::optional<int64_t> index = view_.todoInsertionIndex();
    const std::vector<TodoEntry>& entries = view_.shownState().todoEntries;
    if (!index || *index < 0 || static_cast<size_t>(*index) >= entries.size()) return {};
    const Uuid& id = entries[static_cast<size_t>(*index)].threadID;
    // A row listed twice is drawn once, at its first place.
    const auto first = std::find_if(entries.begin(), entries.end(), [&id](const TodoEntry& entry) { return entry.threadID == id; });
    return first - entries.begin() == *index ? text(id.text()) : QString();
}
QString TasksViewAdapter::dragRowId() const { return view_.todoDrag() ? text(view_.todoDrag()->id.text()) : QString(); }
QRectF TasksViewAdapter::dragSource() const { return view_.todoDrag() ? qrect(view_.todoDrag()->source) : QRectF(); }
QPointF TasksViewAdapter::dragTranslation() const {
    return view_.todoDrag() ? QPointF(view_.todoDrag()->translation.x, view_.todoDrag()->translation.y) : QPointF();
}
bool TasksViewAdapter::dragLanding() const { return view_.todoDrag() && view_.todoDrag()->isLanding; }

void TasksViewAdapter::select(const QString& key) {
    const std::optional<TasksSelection> selection = TaskSidebar::selectionFromKey(key.toStdString());
    if (!selection || *selection == view_.selection()) return;
    view_.select(*selection);
    publish();
}

void TasksViewAdapter::setAreaOpen(const QString& areaID, bool open) {
    std::set<std::string> closed = closedAreas();
    if (open) {
        closed.erase(areaID.toStdString());
    } else {
        setRenaming({});
        closed.insert(areaID.toStdString());
    }
    settings_.setValue(QLatin1String(TaskSidebar::closedAreasKey), text(TaskSidebar::closedAreaLines(closed)));
    publish();
}

bool TasksViewAdapter::endNameEdit(const QString& renameKey, const QString& name, const QString& typed, bool keepingOpen) {
    const std::optional<SidebarRename> target = SidebarRename::fromKey(renameKey.toStdString());
    if (!target) return true;
    std::function<bool()> clear;
    if (target->kind == SidebarRename::Kind::track) clear = [this, id = target->id] { return useTarviksName(text(id)); };
    const auto rename = [this, &target](const std::string& value) {
        return target->kind == SidebarRename::Kind::area ? model_.renameArea(target->id, value) : model_.renameTrack(target->id, value);
    };
    const TaskSidebar::NameEditEnd end = TaskSidebar::endNameEdit(name.toStdString(), typed.toStdString(), keepingOpen, rename, clear);
    if (end.beeps) Q_EMIT alert();
    // A closing editor ends only its own edit.
    if (end.closes && renaming_ == target) setRenaming({});
    return end.closes;
}

bool TasksViewAdapter::renameSelectedTrack() {
    if (renaming_) return false;
    const TaskShelf shelf = view_.shelf();
    const TaskTrack* track = TaskSidebar::renamableTrack(view_.selection(), shelf, view_.samplesShown());
    if (!track) return false;
    setRenaming(text(SidebarRename::track(*track->workstreamID).key()));
    return true;
}

bool TasksViewAdapter::useTarviksName(const QString& workstreamID) {
    const std::optional<WorkstreamMap> map = model_.state().workstreamMap.clearingWorkstreamName(workstreamID.toStdString());
    if (!map) return false;
    return model_.saveWorkstreamMap(*map);
}

void TasksViewAdapter::resume() { model_.resumeObservation(); }

void TasksViewAdapter::fixAssistant() {
    if (onFixAssistant_) onFixAssistant_();
}

void TasksViewAdapter::setHovered(const QString& id, bool hovering) {
    const std::optional<Uuid> row = uuid(id);
    if (!row) return;
    view_.setHovered(*row, hovering);
    if (hoverAnnouncementQueued_) return;
    hoverAnnouncementQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        hoverAnnouncementQueued_ = false;
        announcePage();
    });
}

void TasksViewAdapter::setEditing(const QString& id, bool editing) {
    if (const std::optional<Uuid> row = uuid(id)) view_.setEditing(*row, editing);
}

void TasksViewAdapter::rowAction(const QString& id, const QString& action, const QString& trackPage) {
    const std::optional<Uuid> rowID = uuid(id);
    if (!rowID) return;
    if (action == QLatin1String("rename")) {
        view_.requestRename(*rowID);
        publish();
        return;
    }
    if (action == QLatin1String("expand")) {
        view_.rowExpanded();
        return;
    }
    if (action == QLatin1String("open")) {
        view_.open(*rowID);
        return;
    }
    const PendingThread* row = shownRow(*rowID);
    if (!row) return;
    if (action == QLatin1String("copy")) {
        if (const std::optional<Uuid> receipt = view_.copyRow(*row)) {
            QTimer::singleShot(static_cast<int>(TasksView::copyMarkSeconds * 1000), this, [this, receipt = *receipt] {
                view_.clearCopyMark(receipt);
                publish();
            });
        }
    } else if (action == QLatin1String("showTrack")) {
        // The track the row stands under here, which may not be the first track holding it.
        const std::optional<TasksSelection> page = TaskSidebar::selectionFromKey(trackPage.toStdString());
        if (page && page->trackID()) {
            view_.select(*page);
        } else if (const std::optional<TaskTrack> listed = listedTrack(*rowID)) {
            view_.showTrack(*listed);
        } else {
            const TaskShelf shelf = view_.shelf();
            view_.showTrack(TasksPresentation::rowTrack(*row, view_.shownState(), shelf));
        }
    } else if (view_.samplesShown()) {
        // The examples offer only copying.
        return;
    } else if (action == QLatin1String("toggleTodo")) {
        const PendingThread copy = *row;
        view_.toggleTodo(copy);
    } else if (action == QLatin1String("markDone")) {
        const PendingThread copy = *row;
        view_.markDone(copy);
    } else if (action == QLatin1String("stopTracking")) {
        const PendingThread copy = *row;
        view_.stopTracking(copy);
    }
    publish();
}

bool TasksViewAdapter::renameRow(const QString& id, const QString& title) {
    const std::optional<Uuid> row = uuid(id);
    return row && view_.rename(*row, title.toStdString());
}

bool TasksViewAdapter::describeRow(const QString& id, const QString& description) {
    const std::optional<Uuid> row = uuid(id);
    return row && view_.describe(*row, description.toStdString());
}

void TasksViewAdapter::undo(const QString& id) {
    if (const std::optional<Uuid> row = uuid(id)) view_.undo(*row);
    publish();
}

bool TasksViewAdapter::putBack(const QString& id) {
    const std::optional<Uuid> row = uuid(id);
    const bool done = row && view_.putBack(*row);
    publish();
    return done;
}

void TasksViewAdapter::saveLater(const QString& id, const QString& field, const QString& text) {
    QTimer::singleShot(0, this, [this, id, field, text] {
        if (field == QLatin1String("title")) renameRow(id, text);
        else if (field == QLatin1String("description")) describeRow(id, text);
    });
}

bool TasksViewAdapter::addTask(const QString& title) {
    if (!model_.addTypedTask(title.toStdString(), model_.currentTime())) return false;
    // Ready for the next task, unless the click that added it chose another page.
    QTimer::singleShot(0, this, [this] {
        if (!view_.selection().isHome() || !view_.requestAddTask()) return;
        announcePage();
    });
    return true;
}

bool TasksViewAdapter::requestAddTask() {
    if (view_.samplesShown()) return false;
    if (!view_.selection().isHome()) {
        view_.select(TasksSelection::home());
        publish();
    }
    // On the next turn, so the home page is in place before its field is asked for focus.
    QTimer::singleShot(0, this, [this] {
        view_.requestAddTask();
        announcePage();
    });
    return true;
}

bool TasksViewAdapter::copyHoveredRow() {
    const std::optional<Uuid> hovered = view_.hoveredRowID();
    if (!hovered) return false;
    rowAction(text(hovered->text()), QStringLiteral("copy"));
    return true;
}

void TasksViewAdapter::reportTodoList(const QRectF& frame) {
    TodoDragFrames frames = view_.todoDragFrames();
    frames.list = viewRect(frame);
    view_.setTodoDragFrames(std::move(frames));
}

void TasksViewAdapter::reportTodoRow(const QString& id, const QRectF& frame) {
    const std::optional<Uuid> row = uuid(id);
    if (!row) return;
    TodoDragFrames frames = view_.todoDragFrames();
    frames.rows[*row] = viewRect(frame);
    view_.setTodoDragFrames(std::move(frames));
}

void TasksViewAdapter::forgetTodoRow(const QString& id) {
    const std::optional<Uuid> row = uuid(id);
    if (!row) return;
    TodoDragFrames frames = view_.todoDragFrames();
    frames.rows.erase(*row);
    view_.setTodoDragFrames(std::move(frames));
}

void TasksViewAdapter::reportTodoEnd(const QRectF& frame) {
    TodoDragFrames frames = view_.todoDragFrames();
    frames.end = viewRect(frame);
    view_.setTodoDragFrames(std::move(frames));
}

void TasksViewAdapter::updateTodoDrag(const QString& id, const QRectF& source, const QPointF& location, const QPointF& translation) {
    const std::optional<Uuid> row = uuid(id);
    if (!row || !view_.selection().isHome() || !view_.canDrag(*row)) return;
    const bool started = !view_.todoDrag() || view_.todoDrag()->id != *row || view_.todoDrag()->isLanding;
    view_.updateTodoDrag(*row, viewRect(source), viewPoint(location), viewPoint(translation));
    if (started) publishDrag();
    else Q_EMIT dragChanged();
}

void TasksViewAdapter::finishTodoDrag(const QString& id, const QPointF& location) {
    const std::optional<Uuid> row = uuid(id);
    if (!row) return;
    view_.finishTodoDrag(*row, viewPoint(location));
    publish();
}

void TasksViewAdapter::todoLandingFinished(const QString& id) {
    const std::optional<Uuid> row = uuid(id);
    if (!row) return;
    view_.todoLandingFinished(*row);
    publishDrag();
}

void TasksViewAdapter::cancelTodoDrag() {
    view_.cancelTodoDrag();
    publishDrag();
}

}  // namespace tarvik
