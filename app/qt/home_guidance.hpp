#pragma once

// The home guidance's words and decisions for the views, from the Qt-free presentation: the
// first-run steps, sketches, example rows and facts, the contact sheet's texts and its send
// rule, and the reminder card's texts. Pure; the views call it as the singleton HomeGuidance.

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "presentation/home/assistant_notice.hpp"
#include "presentation/home/first_run_home.hpp"

namespace tarvik {

class HomeGuidance final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Each step as {label, hint, progress ("done", "current", "later"), example ("note",
    // "row", "tracks" or "")}.
    Q_INVOKABLE static QVariantList steps(bool assistantHasWorked, bool noteWritten);
    Q_INVOKABLE static QString exampleTag(const QString& example);
    Q_INVOKABLE static QString exampleCaption(const QString& example);
    // {name, tint}
    Q_INVOKABLE static QVariantList sketchTracks();
    // {symbol, text}
    Q_INVOKABLE static QVariantList facts();
    // {track, tint, title, summary, appName, bundleIdentifier, age, isOnTodoList}
    Q_INVOKABLE static QVariantMap todoExample();
    Q_INVOKABLE static QVariantMap recentsExample();

    // {showsIcon, title, note, question, usePlaceholder, fieldsSideBySide, showsDecline, width}
    // for "setup" or "update".
    Q_INVOKABLE static QVariantMap contactTexts(const QString& variant, const QString& appVersion);
    Q_INVOKABLE static bool contactCanSend(const QString& name, const QString& email, const QString& use, bool wantsUpdates);
    Q_INVOKABLE static QString contactEmailPlaceholder();

    Q_INVOKABLE static QString reminderTitle();
    // `moment` is "listFilled" or "newLoginSession".
    Q_INVOKABLE static QString reminderSubtitle(const QString& moment, bool isOn);

    // The page for a guide in progress: {steps, line, todoSectionTitle, showsExamples,
    // todoEmptyLine, recentsLine ("" for none), linkTitle}.
    Q_INVOKABLE static QVariantMap firstRunPage(bool assistantHasWorked, bool noteWritten, bool examplesHidden, int todoCount);
    // The notice for a source ("chatgpt", "key", "anthropic") and a health ("ready",
    // "keyMissing", "keyRejected", "keyNoCredit", "blocked:luna", "removed:haiku", "bothBlocked",
    // ...): {sentence, buttonTitle}, or an empty map for none.
    Q_INVOKABLE static QVariantMap notice(const QString& source, const QString& health, bool showsSamples);

    static QVariantMap toVariant(const FirstRunHome::Page& page);
    static QVariantMap toVariant(const std::optional<AssistantNotice>& notice);
    static QVariantList toVariant(const std::vector<FirstRunHome::Step>& steps);
    static QVariantMap toVariant(const FirstRunHome::ExampleRow& row);
    static QString exampleName(std::optional<FirstRunHome::StepExample> example);
};

}  // namespace tarvik
