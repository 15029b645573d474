#include "home_guidance.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "home/contact_ask.hpp"
#include "presentation/home/assistant_notice.hpp"
#include "presentation/home/contact_sheet.hpp"
#include "presentation/home/login_reminder_card.hpp"

namespace tarvik {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QString tintName(TrackColor tint) { return QString::fromStdString(std::string(rawValue(tint))); }

struct Handler {
    std::string id;
    std::string name;
};

// The desktop entry that opens addresses of the scheme; none when no installed application does.
std::optional<Handler> defaultHandler(const char* scheme) {
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme);
    if (!info) return std::nullopt;
    std::optional<Handler> handler;
    const char* id = g_app_info_get_id(info);
    if (G_IS_DESKTOP_APP_INFO(info) && id && *id) {
        std::string entry(id);
        if (entry.ends_with(".desktop")) entry.resize(entry.size() - 8);
        const char* name = g_app_info_get_display_name(info);
        handler = Handler{entry, name ? name : entry};
    }
    g_object_unref(info);
    return handler;
}

// An example row shows the person's own browser and mail program where the desktop names them,
// so its icon is one they know; without a mail program the mail is read in the browser. Looked
// up once, when an example row is first drawn.
FirstRunHome::ExampleRow onThisDesktop(FirstRunHome::ExampleRow row, bool mail) {
    static const std::optional<Handler> browser = defaultHandler("https");
    static const std::optional<Handler> mailer = defaultHandler("mailto");
    const std::optional<Handler>& handler = mail && mailer ? mailer : browser;
    if (handler) {
        row.bundleIdentifier = handler->id;
        row.appName = handler->name;
    }
    return row;
}

std::optional<FirstRunHome::StepExample> exampleNamed(const QString& name) {
    if (name == QLatin1String("note")) return FirstRunHome::StepExample::note;
    if (name == QLatin1String("row")) return FirstRunHome::StepExample::row;
    if (name == QLatin1String("tracks")) return FirstRunHome::StepExample::tracks;
    return std::nullopt;
}

}  // namespace

QString HomeGuidance::exampleName(std::optional<FirstRunHome::StepExample> example) {
    if (!example) return {};
    switch (*example) {
    case FirstRunHome::StepExample::note: return QStringLiteral("note");
    case FirstRunHome::StepExample::row: return QStringLiteral("row");
    case FirstRunHome::StepExample::tracks: return QStringLiteral("tracks");
    }
    return {};
}

QVariantList HomeGuidance::toVariant(const std::vector<FirstRunHome::Step>& steps) {
    QVariantList list;
    for (const FirstRunHome::Step& step : steps) {
        const char* progress = step.progress == FirstRunHome::Step::Progress::done      ? "done"
                               : step.progress == FirstRunHome::Step::Progress::current ? "current"
                                                                                        : "later";
        list.append(QVariantMap{{"label", q(step.label)},
                                {"hint", q(step.hint)},
                                {"progress", QString::fromLatin1(progress)},
                                {"example", exampleName(step.example)}});
    }
    return list;
}

QVariantMap HomeGuidance::toVariant(const FirstRunHome::ExampleRow& row) {
    return {{"track", q(row.track)},       {"tint", tintName(row.tint)},
            {"title", q(row.title)},       {"summary", q(row.summary)},
            {"appName", q(row.appName)},   {"bundleIdentifier", q(row.bundleIdentifier)},
            {"age", q(row.age)},           {"isOnTodoList", row.isOnTodoList}};
}

QVariantMap HomeGuidance::toVariant(const FirstRunHome::Page& page) {
    return {{"steps", toVariant(page.steps)},
            {"line", q(page.line)},
            {"todoSectionTitle", q(page.todoSectionTitle)},
            {"showsExamples", page.showsExamples},
            {"todoEmptyLine", q(page.todoEmptyLine)},
            {"recentsLine", page.recentsLine ? q(*page.recentsLine) : QString()},
            {"linkTitle", q(page.linkTitle)}};
}

QVariantMap HomeGuidance::firstRunPage(bool assistantHasWorked, bool noteWritten, bool examplesHidden, int todoCount) {
    TarvikState state;
    state.preferences.firstRunGuideStartedAt = Date{0};
    state.preferences.assistantHasWorked = assistantHasWorked;
    if (examplesHidden) state.preferences.firstRunExampleRowsHidden = true;
    state.todoEntries.resize(static_cast<size_t>(std::max(0, todoCount)));
    return toVariant(FirstRunHome::page(state, noteWritten));
}

QVariantMap HomeGuidance::notice(const QString& source, const QString& health, bool showsSamples) {
    const AssistantSource chosen = source == QLatin1String("key")         ? AssistantSource::key
                                   : source == QLatin1String("anthropic") ? AssistantSource::anthropic
                                                                          : AssistantSource::chatGPT;
    const QString modelName = health.section(QLatin1Char(':'), 1);
    const AssistantModel model = modelName == QLatin1String("haiku") ? AssistantModel::haiku : AssistantModel::luna;
    CodexHealthState state = CodexHealthState::Ready{};
    if (health == QLatin1String("keyMissing")) state = CodexHealthState::KeyMissing{};
    else if (health == QLatin1String("keyRejected")) state = CodexHealthState::KeyRejected{};
    else if (health == QLatin1String("keyNoCredit")) state = CodexHealthState::KeyNoCredit{};
    else if (health == QLatin1String("recovering")) state = CodexHealthState::Recovering{};
    else if (health == QLatin1String("signedOut")) state = CodexHealthState::SignedOut{};
    else if (health.startsWith(QLatin1String("blocked:")))
        state = CodexHealthState::ModelUnavailable{OpenRouterModelProblem::blocked(model)};
    else if (health.startsWith(QLatin1String("removed:")))
        state = CodexHealthState::ModelUnavailable{OpenRouterModelProblem::removed(model)};
    else if (health == QLatin1String("bothBlocked"))
        state = CodexHealthState::ModelUnavailable{OpenRouterModelProblem::bothBlocked()};
    return toVariant(AssistantNotice::notice(chosen, state, showsSamples));
}

QVariantMap HomeGuidance::toVariant(const std::optional<AssistantNotice>& notice) {
    if (!notice) return {};
    return {{"sentence", q(notice->sentence())}, {"buttonTitle", q(notice->buttonTitle())}};
}

QVariantList HomeGuidance::steps(bool assistantHasWorked, bool noteWritten) {
    return toVariant(FirstRunHome::steps(assistantHasWorked, noteWritten));
}

QString HomeGuidance::exampleTag(const QString& example) {
    const auto named = exampleNamed(example);
    return named ? q(FirstRunHome::exampleTag(*named)) : QString();
}

QString HomeGuidance::exampleCaption(const QString& example) {
    const auto named = exampleNamed(example);
    return named ? q(FirstRunHome::exampleCaption(*named)) : QString();
}

QVariantList HomeGuidance::sketchTracks() {
    QVariantList list;
    for (const auto& track : FirstRunHome::sketchTracks())
        list.append(QVariantMap{{"name", q(track.name)}, {"tint", tintName(track.tint)}});
    return list;
}

QVariantList HomeGuidance::facts() {
    QVariantList list;
    for (const auto& fact : FirstRunHome::facts()) list.append(QVariantMap{{"symbol", q(fact.symbol)}, {"text", q(fact.text)}});
    return list;
}

QVariantMap HomeGuidance::todoExample() { return toVariant(onThisDesktop(FirstRunHome::todoExample(), false)); }
QVariantMap HomeGuidance::recentsExample() { return toVariant(onThisDesktop(FirstRunHome::recentsExample(), true)); }

QVariantMap HomeGuidance::contactTexts(const QString& variant, const QString& appVersion) {
    const ContactSheet::Texts texts = ContactSheet::texts(
        variant == QLatin1String("update") ? ContactAskVariant::update : ContactAskVariant::setup, appVersion.toStdString());
    return {{"showsIcon", texts.showsIcon},
            {"title", q(texts.title)},
            {"note", q(texts.note)},
            {"question", q(texts.question)},
            {"usePlaceholder", texts.usePlaceholder ? q(*texts.usePlaceholder) : QString()},
            {"fieldsSideBySide", texts.fieldsSideBySide},
            {"showsDecline", texts.showsDecline},
            {"width", texts.width}};
}

bool HomeGuidance::contactCanSend(const QString& name, const QString& email, const QString& use, bool wantsUpdates) {
    return ContactForm{name.toStdString(), email.toStdString(), use.toStdString(), wantsUpdates}.canSend();
}

QString HomeGuidance::contactEmailPlaceholder() { return QString::fromLatin1(ContactSheet::emailPlaceholder); }

QString HomeGuidance::reminderTitle() { return QString::fromUtf8(LoginReminderCardView::title); }

QString HomeGuidance::reminderSubtitle(const QString& moment, bool isOn) {
    const LoginItemReminderCard card{moment == QLatin1String("newLoginSession") ? LoginItemReminderMoment::newLoginSession
                                                                                 : LoginItemReminderMoment::listFilled,
                                     Date{}};
    return q(LoginReminderCardView::subtitle(card, isOn));
}

}  // namespace tarvik
