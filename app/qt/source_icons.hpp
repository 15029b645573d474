#pragma once

// Where a row's work came from, as a picture: the application's icon from its desktop entry
// (Icon=, looked up in the icon theme) and a site's favicon from the browser's own databases.
// Both are kept for the run, misses included; the favicon cache is bounded. Favicons are read
// on one worker thread, one read at a time, never on the main thread; the views ask again when
// `revision` moves. Main thread only, except imageFor.

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QSet>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace tarvik {

class SourceIcons final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    // Browser data folders to read favicons from, in order; none reads none.
    SourceIcons(std::vector<std::filesystem::path> browserDirectories, QObject* parent);
    ~SourceIcons() override;

    static SourceIcons* instance();
    static SourceIcons* create(QQmlEngine*, QJSEngine*);
    // The browsers' folders under the person's configuration home.
    static std::vector<std::filesystem::path> defaultBrowserDirectories();

    int revision() const { return revision_; }

    // Whether the application of this desktop-entry id has an icon; an empty id has none and
    // is not kept.
    Q_INVOKABLE bool hasApplicationIcon(const QString& bundleIdentifier);
    Q_INVOKABLE QString faviconHost(const QString& bundleIdentifier, const QString& destinationURL) const;
    // Whether the host's favicon is here; starts its read when it was never asked for.
    Q_INVOKABLE bool hasFavicon(const QString& host);

    // The picture of "app/<id>" or "favicon/<host>"; a null image when there is none. Any thread.
    QImage imageFor(const QString& id) const;

    // Waits for the read under way (tests).
    void waitForReads();

Q_SIGNALS:
    void revisionChanged();

private:
    void faviconRead(const QString& host, const QImage& image);

    std::vector<std::filesystem::path> browserDirectories_;
    mutable std::mutex lock_;
    std::map<QString, QImage> applicationIcons_;
    std::map<QString, QImage> favicons_;
    std::deque<QString> faviconOrder_;
    QSet<QString> readsInFlight_;
    QThreadPool reader_;
    int revision_ = 0;
};

// Serves "image://sourceicon/app/<id>" and "image://sourceicon/favicon/<host>".
class SourceIconProvider final : public QQuickImageProvider {
public:
    SourceIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    // The picture clipped to a rounded rectangle of its own size.
    static QImage roundedCorners(const QImage& image, double radius);
};

}  // namespace tarvik
