#include "presentation/tasks/sample_tasks.hpp"

#include <cstdio>
#include <map>

#include "foundation/calendar.hpp"
#include "model/todo_list.hpp"
#include "presentation/tasks/dates.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace SampleTasks {
namespace {

struct SampleRow {
    const char* title;
    const char* summary;
    const char* background;
    double secondsAgo;
};

constexpr SampleRow sampleRows[] = {
    {"Book a passport renewal appointment", "The appointment page showed no free slot at the city office.",
     "You are renewing your passport. New slots open at midnight.", 93'600},
    {"Send the August invoices to Brenna", "Brenna asked for the August invoices as one PDF.",
     "Brenna files your quarterly tax return and needs the invoices first.", 180'000},
    {"Fix notarization failure on build 214", "The notarization log names an unsigned helper inside the app bundle.",
     "You are shipping version 0.4 as build 214 through Apple notarization.", 240},
    {"Reply to Ilse about the chat bubble", "Ilse sent three notes on the chat bubble spacing.",
     "Ilse tests each build before it ships.", 2'400},
    {"Write the 0.4 release notes", "The release notes draft stops after the privacy section.",
     "The notes go out with version 0.4.", 10'800},
};

struct SampleTrack {
    int number;
    const char* title;
    const char* situation;
    std::vector<int> members;
    TrackColor color;
};

}  // namespace

Uuid sampleID(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "5A3B1E00-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

TarvikState state(Date now, const std::optional<std::vector<Uuid>>& todoOrder) {
    TarvikState state;
    state.preferences = TarvikPreferences::make(true, false, std::nullopt, std::nullopt, {}, {}, 90, std::nullopt,
                                                std::nullopt, "chatgpt", false, true);
    for (int i = 0; i < 5; ++i) {
        const SampleRow& sample = sampleRows[i];
        const Date seen = now.addingSeconds(-sample.secondsAgo);
        PendingThreadFields row{.id = sampleID(i + 1),
                                .kind = "sample",
                                .title = sample.title,
                                .context = sample.summary,
                                .detectedAt = seen,
                                .checkBackAt = now.addingSeconds(86'400),
                                .lastObservedAt = seen,
                                .workPresentation = WorkPresentation({.summary = sample.summary,
                                                                      .background = std::string(sample.background),
                                                                      .state = WorkState::active,
                                                                      .placement = WorkPlacement::current})};
        state.pendingThreads.emplace_back(std::move(row));
    }
    const SampleTrack tracks[] = {
        {11, "Ship the app", "Build 214 is blocked on notarization. A reply and the release notes wait.", {3, 4, 5},
         TrackColor::teal},
        {12, "Renew passport", "No appointment slot yet.", {1}, TrackColor::green},
        {13, "Quarterly taxes", "Brenna needs the August invoices.", {2}, TrackColor::indigo},
    };
    for (const SampleTrack& sample : tracks) {
        TrackFields track{.id = sampleID(sample.number),
                          .title = sample.title,
                          .situation = sample.situation,
                          .color = sample.color,
                          .createdAt = now.addingSeconds(-604'800),
                          .updatedAt = now};
        for (int member : sample.members) track.memberThreadIDs.push_back(sampleID(member));
        state.tracks.emplace_back(std::move(track));
    }
    const std::vector<Uuid> order = todoOrder.value_or(std::vector<Uuid>{sampleID(1), sampleID(2)});
    for (const Uuid& id : order) state.todoEntries.push_back({.threadID = id, .addedAt = now});
    return state;
}

std::optional<std::vector<Uuid>> todoOrder(const Uuid& id, int64_t position,
                                           const std::optional<std::vector<Uuid>>& from, Date now) {
    TarvikState sample = state(now, from);
    if (!TodoList::insert(id, position, sample, now)) return from;
    std::vector<Uuid> order;
    for (const TodoEntry& entry : sample.todoEntries) order.push_back(entry.threadID);
    return order;
}

}  // namespace SampleTasks

const TarvikState& tasksState(const AppViewModel& model, Date now, const std::optional<std::vector<Uuid>>& sampleTodoOrder,
                              TarvikState& sample) {
    if (!SampleTasks::isShown(model.screenReadingHold(), model.state().preferences)) return model.state();
    sample = SampleTasks::state(now, sampleTodoOrder);
    return sample;
}

namespace TasksSample {
namespace {

struct Authored {
    int month, day, hour, minute;
};

struct WelcomeRow {
    const char* title;
    const char* kind;
    const char* app;
    ThreadStatus status;
    ThreadImportance importance;
    WorkState state;
    WorkPlacement placement;
    Authored detected;
    Authored observed;
    const char* context;
};

// The applications of the rows, as this system's desktop names them: Linux applications stand
// in for the macOS-only ones.
const std::map<std::string, std::string>& sampleBundleIdentifiers() {
    static const std::map<std::string, std::string> identifiers = {
        {"Figma", "com.figma.Desktop"},
        {"Firefox", "org.mozilla.firefox"},
        {"GNOME Builder", "org.gnome.Builder"},
        {"LibreOffice Calc", "libreoffice-calc"},
        {"Slack", "slack"},
        {"Text Editor", "org.gnome.TextEditor"},
        {"Thunderbird", "org.mozilla.Thunderbird"},
        {"Visual Studio Code", "code"},
    };
    return identifiers;
}

constexpr ThreadStatus open = ThreadStatus::pending;
constexpr ThreadStatus done = ThreadStatus::resolved;
constexpr ThreadStatus gone = ThreadStatus::expired;
constexpr ThreadImportance high = ThreadImportance::high;
constexpr ThreadImportance normal = ThreadImportance::normal;
constexpr ThreadImportance low = ThreadImportance::low;
constexpr WorkPlacement current = WorkPlacement::current;
constexpr WorkPlacement later = WorkPlacement::later;

const WelcomeRow welcomeRows[] = {
    {"Fix notarization failure on build 214", "build-failure", "GNOME Builder", open, high, WorkState::active, current,
     {9, 8, 15, 10}, {9, 10, 9, 58}, "The notarization log names an unsigned helper inside the app bundle."},
    {"Ilse's TestFlight feedback on the chat bubble", "email-reply", "Thunderbird", open, normal, WorkState::waiting,
     current, {9, 9, 16, 20}, {9, 9, 16, 20}, "Ilse sent three notes on the chat bubble spacing and is waiting on a reply."},
    {"Write the 0.4 release notes", "draft", "Text Editor", open, normal, WorkState::ready, later, {9, 7, 11, 5},
     {9, 7, 11, 40}, "The release notes draft stops after the privacy section."},
    {"Bump the minimum macOS to 15", "build-change", "GNOME Builder", done, low, WorkState::ready, later, {9, 6, 10, 0},
     {9, 6, 12, 15}, "The package manifest now targets macOS 15."},
    {"Point the update feed at the new appcast", "config-change", "GNOME Builder", done, low, WorkState::ready, later,
     {9, 4, 9, 30}, {9, 4, 9, 55}, "The update feed now points at appcast.xml on updates.tarvik.app."},
    {"Book a passport renewal appointment", "booking", "Firefox", open, high, WorkState::ready, later, {9, 2, 20, 12},
     {9, 5, 19, 40}, "The appointment page showed no slots at the city office before 24 September."},
    {"Address proof letter from the bank", "document-request", "Thunderbird", open, normal, WorkState::waiting, current,
     {9, 3, 12, 0}, {9, 4, 17, 25}, "The bank said the address confirmation letter takes five working days."},
    {"Download the renewal form", "form", "Firefox", done, low, WorkState::ready, later, {8, 22, 21, 0},
     {8, 22, 21, 20}, "The renewal form is saved in the Passport folder."},
    {"Typography pass on the post template", "design", "Figma", open, normal, WorkState::ready, later, {9, 1, 14, 30},
     {9, 8, 22, 5}, "The post template still uses the old 15px body size in the mobile frame."},
    {"Move the RSS feed to /feed.xml", "code-change", "Visual Studio Code", open, normal, WorkState::active, current,
     {9, 8, 20, 10}, {9, 8, 21, 48}, "The redirect from /rss to /feed.xml returns 404 on the preview build."},
    {"Pick the accent colour", "design", "Figma", done, low, WorkState::ready, later, {8, 30, 10, 0}, {8, 30, 11, 30},
     "The blog uses the same violet as Tarvik."},
    {"Try the Inter font", "design", "Figma", gone, low, WorkState::ready, later, {8, 25, 9, 0}, {8, 25, 9, 45},
     "Inter was tried and dropped."},
    {"Send the August invoices to Brenna", "email-reply", "Thunderbird", open, normal, WorkState::waiting, current,
     {9, 5, 9, 15}, {9, 6, 10, 2}, "Brenna asked for the August invoices as one PDF before the 11th."},
    {"Reconcile August expenses", "spreadsheet", "LibreOffice Calc", open, normal, WorkState::ready, later,
     {9, 5, 9, 40}, {9, 6, 9, 30}, "The August sheet has four uncategorised card entries."},
    {"Solvei's question about SQLite WAL mode", "question", "Slack", open, normal, WorkState::active, current,
     {9, 10, 10, 31}, {9, 10, 10, 31}, "Solvei asked whether Tarvik's memory store should switch to WAL mode."},
    {"Review PR #312: capture retry backoff", "code-review", "Firefox", open, normal, WorkState::active, current,
     {9, 9, 18, 0}, {9, 10, 9, 12}, "Two of your review comments are unresolved and the author pushed a new commit."},
    {"Reply to Dr. Varga's clinic about the follow-up", "email-reply", "Thunderbird", open, normal, WorkState::ready,
     later, {9, 10, 8, 50}, {9, 10, 8, 50}, "The clinic offered Friday 4:30 pm or Monday 11 am."},
    {"Cancel the unused Linode box", "admin", "Firefox", done, low, WorkState::ready, later, {9, 9, 12, 0},
     {9, 9, 12, 20}, "The box is cancelled."},
};

}  // namespace

TarvikState state(Date now, std::string_view timeZone) {
    const std::string zone = resolvedTimeZone(timeZone);
    const auto at = [&zone](Authored time) {
        return calendar::date({.year = 2026, .month = time.month, .day = time.day, .hour = time.hour, .minute = time.minute},
                              zone);
    };
    TarvikState state;
    state.preferences = TarvikPreferences::make(true, false, std::nullopt, std::nullopt, {}, {}, 90, std::nullopt,
                                                std::nullopt, "chatgpt", false, true);
    state.preferences.onboardingCompletedVersion = 4;
    state.preferences.assistantHasWorked = true;

    for (const WelcomeRow& sample : welcomeRows) {
        PendingThreadFields row{.id = Uuid::random(),
                                .kind = sample.kind,
                                .title = sample.title,
                                .context = sample.context,
                                .sourceApp = std::string(sample.app),
                                .status = sample.status,
                                .detectedAt = at(sample.detected),
                                .lastObservedAt = at(sample.observed),
                                .importance = sample.importance,
                                .workPresentation = WorkPresentation({.summary = sample.context,
                                                                      .state = sample.state,
                                                                      .placement = sample.placement})};
        row.checkBackAt = row.lastObservedAt.addingSeconds(3600);
        const auto bundle = sampleBundleIdentifiers().find(sample.app);
        if (bundle != sampleBundleIdentifiers().end()) row.sourceBundleIdentifier = bundle->second;
        state.pendingThreads.emplace_back(std::move(row));
    }
    RowList& rows = state.pendingThreads;
    rows[0].workPresentation->background =
        "You are shipping Tarvik 0.4 as build 214 through Apple notarization. The build is signed with the "
        "Developer ID in scripts/build-app.sh and bundles the tarvik-relay helper.";
    rows[5].workPresentation->background =
        "You are booking a passport appointment at the city passport office, where slots open at midnight.";
    rows[9].workPresentation->background =
        "The blog redesign moves the RSS feed from /rss to /feed.xml, with a rewrite rule in vercel.json so old "
        "subscribers keep working.";
    rows[0].anchors = {{.value = "Contents/Helpers/tarvik-relay", .note = "the unsigned helper",
                        .sourceObservationID = "sample-notarization"},
                       {.value = "build 214", .note = "the failed submission", .sourceObservationID = "sample-notarization"}};
    rows[9].anchors = {{.value = "vercel.json", .note = "holds the redirect rule", .sourceObservationID = "sample-rss"}};
    rows[5].destination = WorkDestination{.url = "https://passport.example.org/appointments/city-office",
                                          .route = WorkDestinationRoute::browserHTTPS,
                                          .sourceObservationID = "sample-appointment",
                                          .observedAt = at({9, 5, 19, 40}),
                                          .selectedAt = at({9, 5, 19, 41})};
    rows[14].destination = WorkDestination{.url = "https://tarvik.slack.com/archives/C05WAL0MODE/p1789036260000100",
                                           .route = WorkDestinationRoute::slackNavigation,
                                           .sourceObservationID = "sample-wal",
                                           .observedAt = at({9, 10, 10, 31}),
                                           .selectedAt = at({9, 10, 10, 31})};
    rows[15].destination = WorkDestination{.url = "https://github.com/tarvik/tarvik/pull/312",
                                           .route = WorkDestinationRoute::browserHTTPS,
                                           .sourceObservationID = "sample-pr",
                                           .observedAt = at({9, 10, 9, 12}),
                                           .selectedAt = at({9, 10, 9, 12})};

    struct WelcomeTrack {
        const char* title;
        const char* situation;
        TrackColor color;
        TrackStatus status;
        int firstMember;
        int lastMember;
        Authored created;
        Authored updated;
    };
    const WelcomeTrack tracks[] = {
        {"Ship Tarvik 0.4", "Build 214 is blocked on notarization while feedback and release notes wait behind it.",
         TrackColor::teal, TrackStatus::open, 1, 5, {8, 28, 10, 0}, {9, 10, 9, 58}},
        {"Renew passport", "No appointment slot yet, and the bank's address letter is still on its way.",
         TrackColor::green, TrackStatus::open, 6, 8, {8, 20, 21, 0}, {9, 5, 19, 40}},
        {"Blog redesign", "The template is close; the feed redirect and mobile type sizes are what remain.",
         TrackColor::blue, TrackStatus::open, 9, 12, {8, 12, 9, 0}, {9, 8, 22, 5}},
        {"September tax filing", "Brenna needs the August invoices as one PDF before the 11th.", TrackColor::indigo,
         TrackStatus::open, 13, 14, {9, 1, 9, 0}, {9, 6, 10, 2}},
        {"Move to the new flat", "Everything is moved and the old lease is closed.", TrackColor::blue,
         TrackStatus::completed, 0, -1, {8, 10, 9, 0}, {9, 3, 18, 0}},
    };
    for (const WelcomeTrack& sample : tracks) {
        TrackFields track{.id = Uuid::random(),
                          .title = sample.title,
                          .situation = sample.situation,
                          .color = sample.color,
                          .createdAt = at(sample.created),
                          .updatedAt = at(sample.updated),
                          .status = sample.status};
        if (sample.status == TrackStatus::completed) track.completedAt = at(sample.updated);
        for (int member = sample.firstMember; member <= sample.lastMember && member > 0; ++member) {
            track.memberThreadIDs.push_back(rows[member - 1].id);
        }
        state.tracks.emplace_back(std::move(track));
    }
    for (int number : {6, 7, 13, 9}) state.todoEntries.push_back({.threadID = rows[number - 1].id, .addedAt = now});
    const int closed[] = {4, 11, 12};
    for (int i = 0; i < 3; ++i) {
        state.closedTodoEntries.push_back({.threadID = rows[closed[i] - 1].id, .closedAt = now.addingSeconds((i + 1) * -3600.0)});
    }

    // Every row keeps its distance from the moment the sample was written.
    const double shift = now.secondsSince(at({9, 10, 11, 0}));
    for (PendingThread& row : rows) {
        row.detectedAt = row.detectedAt.addingSeconds(shift);
        row.lastObservedAt = row.lastObservedAt.addingSeconds(shift);
        row.checkBackAt = row.checkBackAt.addingSeconds(shift);
    }
    state.accountBackfillCompletedAt = now;
    return state;
}

}  // namespace TasksSample
}  // namespace tarvik
