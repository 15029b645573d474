#include <algorithm>
#include <cmath>

#include "foundation/text.hpp"
#include "prompts/brain_prompt_builder.hpp"
#include "prompts/elapsed_phrase.hpp"
#include "prompts/untrusted_evidence_fence.hpp"

namespace tarvik {
namespace {

using UntrustedEvidenceFence::defused;

constexpr std::string_view pausedLine =
    "- Screen Reading is paused; the tray menu's paused Screen Reading submenu offers \"Resume Now\" and \"Pause "
    "Longer\"; Settings > Privacy and Settings > Health offer \"Resume\" and \"Pause Longer\" while paused";
constexpr std::string_view permissionLine =
    "- screen awareness needs the desktop's accessibility on; the fix is \"Turn On\" on the \"Screen Reading\" "
    "row in Settings > Health, and apps opened before then, such as Qt apps, need a restart";
constexpr std::string_view backupLine =
    "- automaticBackup=unavailable: no automatic backup has succeeded for over a day; Settings > General > History "
    "has \"Save a backup to\u2026\" for a copy somewhere else";

constexpr std::string_view todoOpenHeading = "Open rows in the user's order (first is the top):";
constexpr std::string_view todoClosedNote =
    "Recently closed (cannot be added; closedAt is when the app first saw the closure,\n"
    "not proof of when the work finished):";

constexpr std::string_view accountsHeading = "WHAT HAPPENED: TARVIK'S ACCOUNTS";
constexpr std::string_view accountsParagraph =
    "These accounts are the record of what the user actually did, oldest first: the latest week, the latest day, "
    "then today in four-hour stretches and ten-minute windows; the last window account is the most recent thing "
    "Tarvik wrote down. Answer questions about what was done, when, in what order or for how long from them. "
    "PENDING THREADS only lists work that is still open and is no record of the day: a row says something is "
    "unfinished, never that it was worked on today, so never answer \"what did I do\" from rows. The division runs "
    "both ways: rows stay the authority for what is open now, what a piece of work is waiting on and whose move it "
    "is, and an account describes a span that has passed, so it never settles who owes the next act. Each account "
    "names its span. A stretch of the day without an account is a stretch without a record: say so, and never "
    "count it as work, browsing or a break. A day or week not shown here is not in view.";
constexpr std::string_view noAccounts = "(none; no account has been written, so nothing here says what happened)";

constexpr std::string_view lookupHeading = "HISTORY YOU ASKED FOR";
constexpr std::string_view lookupSentences =
    ". This is the answer to that search and the only follow-up for this request: settle the request now and "
    "return memoryLookup as null.";
constexpr std::string_view lookupNothing = "(nothing in stored history matched)";

std::string_view boundaryReason(ActivityEpisodeBoundary boundary) {
    switch (boundary) {
        case ActivityEpisodeBoundary::idle: return "nothing was captured for a long stretch";
        case ActivityEpisodeBoundary::sessionLocked: return "the screen locked";
        case ActivityEpisodeBoundary::sessionUnlocked: return "the session unlocked";
        case ActivityEpisodeBoundary::sessionWoke: return "the machine woke";
        case ActivityEpisodeBoundary::captureSessionStarted: return "Tarvik restarted its capture session";
    }
    return "";
}

void separate(std::string& out) {
    if (!out.empty()) out.push_back('\n');
}

}  // namespace

std::string BrainPromptBuilder::runtimeLines(const std::optional<CompanionRuntimeSnapshot>& snapshot) const {
    if (!snapshot) return "(not supplied for this request)";
    const auto& screen = snapshot->screenAwareness;
    std::string out = "- capturedAt=" + dates_.dateFormat(snapshot->capturedAt);
    out += "\n- session=";
    out += rawValue(snapshot->session);
    out += "\n- screen awareness: enabled=";
    out += screen.isEnabled ? "true" : "false";
    out += " permissionGranted=";
    out += screen.permissionGranted ? "true" : "false";
    out += " availability=";
    out += rawValue(screen.availability);
    out += " coverage=";
    out += rawValue(screen.coverage);
    out += "\n- persistence=";
    out += rawValue(snapshot->persistence);
    out += "\n- hotKey=";
    out += rawValue(snapshot->hotKey);
    out += "\n- launchAtLogin=";
    out += rawValue(snapshot->loginItem);
    out += "\n- inputActivity=";
    out += rawValue(snapshot->inputActivity);
    if (screen.availability == CompanionScreenAvailability::paused) {
        out += '\n';
        out += pausedLine;
    }
    if (screen.availability == CompanionScreenAvailability::permissionRequired) {
        out += '\n';
        out += permissionLine;
    }
    if (snapshot->automaticBackup == CompanionSubsystemStatus::unavailable) {
        out += '\n';
        out += backupLine;
    }
    if (screen.availability == CompanionScreenAvailability::ownWindow) {
        if (!screen.lastOtherAppRead) {
            out += "\n- lastOtherAppRead=(none since launch)";
        } else {
            const double age = std::floor(snapshot->capturedAt.secondsSince(screen.lastOtherAppRead->capturedAt));
            out += "\n- lastOtherAppRead: availability=";
            out += rawValue(screen.lastOtherAppRead->availability);
            out += " ageSeconds=";
            out += age > 0 ? shortestDecimal(age) : "0";
        }
    }
    if (screen.lastSuccessfulCaptureAt) {
        out += "\n- lastSuccessfulScreenCaptureAt=" + dates_.dateFormat(*screen.lastSuccessfulCaptureAt);
    }
    if (snapshot->accountsWrittenThrough) {
        out += "\n- written accounts cover work through " + dates_.dateFormat(*snapshot->accountsWrittenThrough) +
               "; the newest account may be up to ten minutes behind the screen";
    } else {
        out += "\n- written accounts available through=(none)";
    }
    out += '\n';
    if (snapshot->activeWatches.empty()) {
        out += "- active background watches=(none)";
    } else {
        std::string watches;
        for (const auto& watch : snapshot->activeWatches) {
            separate(watches);
            watches += "- active background watch id=" + watch.id.text() + " app=" + watch.appName +
                       " window=" + watch.windowName + " task=" + watch.taskDescription;
        }
        UntrustedEvidenceFence::appendBlock(out, "active_background_watches", defused(watches));
    }
    for (const auto& setting : snapshot->settingsSummary) out += "\n- setting: " + setting;
    return out;
}

BrainPromptBuilder::ChatRows BrainPromptBuilder::chatRows(const TarvikState& state, Date now) {
    std::set<Uuid> listed;
    for (const auto& entry : state.todoEntries) listed.insert(entry.threadID);
    std::vector<std::pair<std::string, const PendingThread*>> unlisted;
    for (const auto& row : state.pendingThreads) {
        if (row.isOpen() && !listed.count(row.id)) unlisted.emplace_back(row.id.text(), &row);
    }
    std::stable_sort(unlisted.begin(), unlisted.end(), [](const auto& left, const auto& right) {
        if (left.second->lastObservedAt != right.second->lastObservedAt) {
            return left.second->lastObservedAt > right.second->lastObservedAt;
        }
        return left.first < right.first;
    });
    const Date recentFrom = now.addingSeconds(-chatRowRecentSeconds);
    size_t recent = 0;
    while (recent < unlisted.size() && unlisted[recent].second->lastObservedAt >= recentFrom) ++recent;
    const size_t keep = std::min(unlisted.size(), std::max(recent, chatRowFloor));
    std::set<const PendingThread*> kept;
    for (size_t index = 0; index < keep; ++index) kept.insert(unlisted[index].second);

    ChatRows result;
    for (const auto& row : state.pendingThreads) {
        if (row.isOpen() && (listed.count(row.id) || kept.count(&row))) result.sent.push_back(row);
    }
    result.leftOut = unlisted.size() - keep;
    return result;
}

std::optional<std::string> BrainPromptBuilder::chatRowsLeftOutNote(BrainPurpose purpose, const TarvikState& state,
                                                                   Date now) {
    if (purpose != BrainPurpose::chat) return std::nullopt;
    const size_t leftOut = chatRows(state, now).leftOut;
    if (leftOut == 0) return std::nullopt;
    std::string note = "\n";
    note += leftOut == 1 ? "1 older open row is" : std::to_string(leftOut) + " older open rows are";
    note += " not shown. If the user asks about a task you cannot see here,";
    note += " say you cannot see it; do not guess or act on another row.";
    return note;
}

std::string BrainPromptBuilder::blockerField(const std::optional<WorkBlocker>& blocker) {
    if (!blocker) return {};
    std::string out = " waitingOn=";
    out += rawValue(blocker->kind);
    out += ":" + blocker->subject;
    if (blocker->until) appendOptionalField(out, "waitingUntil", *blocker->until);
    return out;
}

std::string BrainPromptBuilder::chatThreadLines(const std::vector<PendingThread>& rows, Date now) const {
    std::string out;
    for (const auto& row : rows) {
        if (!row.isOpen()) continue;
        separate(out);
        std::string line = "- id=" + row.id.text();
        if (row.status != ThreadStatus::pending) {
            line += " status=";
            line += rawValue(row.status);
        }
        if (row.importance != ThreadImportance::normal) {
            line += " importance=";
            line += rawValue(row.importance);
        }
        if (row.postponedUntil) appendOptionalField(line, "postponedUntil", dates_.dateFormat(*row.postponedUntil));
        line += " lastSeenAgo=" + ElapsedPhrase::describing(row.lastObservedAt, now);
        line += " title=" + row.title;
        if (row.sourceApp) appendOptionalField(line, "app", *row.sourceApp);
        if (const auto& presentation = row.workPresentation) {
            appendOptionalField(line, "state", rawValue(presentation->state));
            if (presentation->whoseMove) appendOptionalField(line, "whoseMove", rawValue(*presentation->whoseMove));
            line += blockerField(presentation->blocker);
        }
        line += " summary=" + row.context;
        out += defused(line);
    }
    if (out.empty()) return "(none)";
    return out;
}

std::string BrainPromptBuilder::todoListSection(BrainPurpose purpose, const TarvikState& state) const {
    if (purpose != BrainPurpose::chat) return {};
    std::map<Uuid, const PendingThread*> rowsByID;
    for (const auto& row : state.pendingThreads) rowsByID.emplace(row.id, &row);
    auto entryLine = [&](const PendingThread& row) {
        std::string name = "Loose items";
        for (const auto& track : state.tracks) {
            if (std::find(track.memberThreadIDs.begin(), track.memberThreadIDs.end(), row.id) !=
                track.memberThreadIDs.end()) {
                name = state.workstreamMap.chatTitle(track);
                break;
            }
        }
        std::string line = "id=" + row.id.text() + " title=" + row.title + " track=" + name + " status=";
        line += rawValue(row.status);
        return line;
    };
    std::string open;
    size_t number = 0;
    for (const auto& entry : state.todoEntries) {
        auto found = rowsByID.find(entry.threadID);
        if (found == rowsByID.end() || !found->second->isOpen()) continue;
        separate(open);
        open += std::to_string(++number) + ". " + entryLine(*found->second);
    }
    if (open.empty()) open = "(empty)";
    std::string closed;
    for (const auto& entry : state.closedTodoEntries) {
        auto found = rowsByID.find(entry.threadID);
        if (found == rowsByID.end()) continue;
        separate(closed);
        closed += "- " + entryLine(*found->second) + " closedAt=" + dates_.dateFormat(entry.closedAt);
    }
    if (closed.empty()) closed = "(none)";
    std::string out = "TO-DO LIST\n";
    out += todoOpenHeading;
    out += '\n';
    UntrustedEvidenceFence::appendBlock(out, "todo_open", defused(open));
    out += '\n';
    out += todoClosedNote;
    out += '\n';
    UntrustedEvidenceFence::appendBlock(out, "todo_closed", defused(closed));
    return out;
}

std::string BrainPromptBuilder::changeAnnotation(const ObservationChange& change) const {
    if (change.status == ObservationChange::Status::comparisonTooLarge) {
        return "  \u00B7 IMMEDIATE SAME-CONTEXT CHANGE unavailable: the current or prior capture exceeded the 2000-line "
               "or 100000-character comparison bound; the complete current observation appears in RECENT SCREEN "
               "OBSERVATION SUMMARIES.";
    }
    auto lines = [](const auto& items, std::string_view side) {
        if (items.empty()) return std::string("(none)");
        std::string out;
        for (const auto& item : items) {
            if (!out.empty()) out += " | ";
            out += side;
            out += "[" + std::to_string(item.offset) + "]=\"" + item.text + "\"";
        }
        return out;
    };
    return "  \u00B7 IMMEDIATE SAME-CONTEXT CHANGE since " + dates_.dateFormat(change.previousCapturedAt) +
           " prior_source_id=" + change.previousObservationID + "; inserted " + lines(change.insertedLines, "current") +
           "; removed " + lines(change.removedLines, "prior") +
           ". This is exact mechanical change evidence; its meaning is undecided.";
}

std::string BrainPromptBuilder::changeLines(const BrainRequest& request) const {
    std::string out;
    for (const auto& id : request.memoryEvidenceObservationIDs) {
        auto found = request.observationChanges.find(id);
        if (found == request.observationChanges.end()) continue;
        separate(out);
        out += "- observation id=" + id + "\n" + changeAnnotation(found->second);
    }
    if (out.empty()) return "(none)";
    return out;
}

std::string BrainPromptBuilder::actionLines(const BrainRequest& request) const {
    std::string out;
    for (const auto& action : request.deliveredActions) {
        separate(out);
        out += "- id=" + action.eventID + " at=" + dates_.dateFormat(action.timestamp) + " kind=";
        out += rawValue(action.kind);
        auto snapshot = request.actionSnapshotObservationIDs.find(action.eventID);
        out += snapshot != request.actionSnapshotObservationIDs.end() ? " historical_snapshot=" + snapshot->second
                                                                       : std::string(" historical_snapshot=unavailable");
        if (action.target) out += " target=" + *action.target;
        out += "; outcome unknown";
    }
    if (out.empty()) return "(none)";
    return out;
}

std::string BrainPromptBuilder::durationPhrase(double seconds) {
    const double rounded = std::round(seconds);
    const long long whole = std::fabs(rounded) < 9.0e15 ? static_cast<long long>(rounded) : 0;
    if (whole < 60) return std::to_string(whole) + "s";
    std::string out = std::to_string(whole / 60) + "m";
    if (whole % 60 != 0) out += std::to_string(whole % 60) + "s";
    return out;
}

std::string BrainPromptBuilder::activityTrailLines(const BrainRequest& request) const {
    const auto& trail = request.activityTrail;
    if (trail.empty()) return "(none)";
    const size_t start = trail.size() > activityTrailLimit ? trail.size() - activityTrailLimit : 0;
    std::string out;
    for (size_t index = start; index < trail.size(); ++index) {
        const ActivityTrailEntry& entry = trail[index];
        separate(out);
        out += "- " + dates_.dateFormat(entry.segment.startedAt) + " " + entry.segment.context.appName + " \u00B7 " +
               text::prefixGraphemes(entry.segment.context.windowName, activityTrailDetailLimit) + " [for " +
               durationPhrase(entry.segment.endedAt.secondsSince(entry.segment.startedAt)) + ", ";
        if (!entry.actionCount) {
            out += "input coverage unavailable";
        } else if (*entry.actionCount < 1) {
            out += "legacy app-level input absent; window activity unknown";
        } else {
            out += "legacy app-level input " + std::to_string(*entry.actionCount) + "x; window attribution unavailable";
        }
        if (entry.visitCount >= 2) {
            out += ", visit " + std::to_string(entry.visit) + " of " + std::to_string(entry.visitCount);
        }
        out += "]";
        if (entry.episodeBoundary) {
            out += "\n- (this block of work ended: ";
            out += boundaryReason(*entry.episodeBoundary);
            out += ")";
        }
    }
    return out;
}

std::string BrainPromptBuilder::observationLines(const BrainRequest&) { return "(none)"; }

std::string BrainPromptBuilder::chatAccountSection(const BrainRequest& request) const {
    if (request.purpose != BrainPurpose::chat) return {};
    std::string body;
    for (const auto& account : request.chatAccounts) {
        if (!body.empty()) body += "\n\n";
        body += accountDelimiter(account);
        body += '\n';
        body += defused(account.markdown);
    }
    if (body.empty()) body = noAccounts;
    std::string out = "\n";
    out += accountsHeading;
    out += '\n';
    out += accountsParagraph;
    out += '\n';
    UntrustedEvidenceFence::appendBlock(out, "chat_accounts", body);
    return out;
}

std::string BrainPromptBuilder::answeredLookupSection(const std::optional<AnsweredMemoryLookup>& lookup) const {
    if (!lookup) return {};
    std::string out = "\n";
    out += lookupHeading;
    out += "\nYou searched stored history for \"" + lookup->query + "\"";
    out += lookupSentences;
    out += '\n';
    const std::string result = lookup->snippets.empty() ? std::string(lookupNothing) : recallLines(lookup->snippets);
    UntrustedEvidenceFence::appendBlock(out, "requested_local_history", defused(result));
    return out;
}

std::string BrainPromptBuilder::recallLines(const std::vector<RecallSnippet>& snippets) const {
    if (snippets.empty()) return "(none)";
    std::string out;
    for (size_t index = 0; index < snippets.size() && index < recallSnippetLimit; ++index) {
        const RecallSnippet& snippet = snippets[index];
        separate(out);
        out += "- source=";
        out += rawValue(snippet.source);
        out += " id=" + snippet.sourceID + " " + dates_.dateFormat(snippet.timestamp) + " [" + snippet.context +
               "]: " +
               text::prefixGraphemes(snippet.text, snippet.source == RecallSourceKind::account ? recallAccountCharacters
                                                                                              : recallOtherCharacters);
    }
    return out;
}

}  // namespace tarvik
