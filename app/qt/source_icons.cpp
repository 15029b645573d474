#include "source_icons.hpp"

#include <QCoreApplication>
#include <QIcon>
#include <QJSEngine>
#include <QPainter>
#include <QPainterPath>

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/chrome_favicon_reader.hpp"
#include "thread_hand_over.hpp"

namespace tarvik {
namespace {

// A small cache: hosts beyond it are read again when asked.
constexpr size_t faviconCacheSize = 256;
constexpr int iconSide = 64;

QImage applicationIconFor(const QString& bundleIdentifier) {
    const QByteArray desktopID = (bundleIdentifier + QStringLiteral(".desktop")).toUtf8();
    GDesktopAppInfo* info = g_desktop_app_info_new(desktopID.constData());
    if (info == nullptr) return {};
    QImage image;
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));
    if (G_IS_THEMED_ICON(icon)) {
        for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name) {
            const QIcon themed = QIcon::fromTheme(QString::fromUtf8(*name));
            if (!themed.isNull()) {
                image = themed.pixmap(iconSide, iconSide).toImage();
                break;
            }
        }
    } else if (G_IS_FILE_ICON(icon)) {
        gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        if (path != nullptr) {
            image = QIcon(QString::fromUtf8(path)).pixmap(iconSide, iconSide).toImage();
            g_free(path);
        }
    }
    g_object_unref(info);
    return image;
}

}  // namespace

SourceIcons::SourceIcons(std::vector<std::filesystem::path> browserDirectories, QObject* parent)
    : QObject(parent), browserDirectories_(std::move(browserDirectories)) {
    reader_.setMaxThreadCount(1);
}

SourceIcons::~SourceIcons() { reader_.waitForDone(); }

std::vector<std::filesystem::path> SourceIcons::defaultBrowserDirectories() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path folder;
    if (configHome != nullptr && *configHome == '/') folder = configHome;
    else if (home != nullptr && *home != '\0') folder = std::filesystem::path(home) / ".config";
    else return {};
    return ChromeFaviconReader::browserDirectories(folder);
}

SourceIcons* SourceIcons::instance() {
    static SourceIcons* shared = new SourceIcons(defaultBrowserDirectories(), QCoreApplication::instance());
    return shared;
}

SourceIcons* SourceIcons::create(QQmlEngine*, QJSEngine*) {
    SourceIcons* shared = instance();
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

bool SourceIcons::hasApplicationIcon(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty()) return false;
    std::lock_guard guard(lock_);
    auto found = applicationIcons_.find(bundleIdentifier);
    if (found == applicationIcons_.end()) found = applicationIcons_.emplace(bundleIdentifier, applicationIconFor(bundleIdentifier)).first;
    return !found->second.isNull();
}

QString SourceIcons::faviconHost(const QString& bundleIdentifier, const QString& destinationURL) const {
    const auto optional = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text.toStdString()); };
    const auto host = ChromeFaviconReader::faviconHost(optional(bundleIdentifier), optional(destinationURL));
    return host ? QString::fromStdString(*host) : QString();
}

bool SourceIcons::hasFavicon(const QString& host) {
    if (host.isEmpty()) return false;
    {
        std::lock_guard guard(lock_);
        if (const auto found = favicons_.find(host); found != favicons_.end()) return !found->second.isNull();
    }
    if (readsInFlight_.contains(host)) return false;
    readsInFlight_.insert(host);
    startOnPool(reader_, [this, host, directories = browserDirectories_] {
        QImage image;
        for (const auto& directory : directories) {
            if (const auto bytes = ChromeFaviconReader(directory).faviconPNG(host.toStdString())) {
                image = QImage::fromData(bytes->data(), static_cast<int>(bytes->size()));
                break;
            }
        }
        invokeOnThreadOf(this, [this, host, image] { faviconRead(host, image); });
    });
    return false;
}

void SourceIcons::faviconRead(const QString& host, const QImage& image) {
    readsInFlight_.remove(host);
    {
        std::lock_guard guard(lock_);
        if (favicons_.size() >= faviconCacheSize && !faviconOrder_.empty()) {
            favicons_.erase(faviconOrder_.front());
            faviconOrder_.pop_front();
        }
        favicons_[host] = image;
        faviconOrder_.push_back(host);
    }
    if (image.isNull()) return;
    ++revision_;
    Q_EMIT revisionChanged();
}

QImage SourceIcons::imageFor(const QString& id) const {
    std::lock_guard guard(lock_);
    const auto& cache = id.startsWith(QLatin1String("app/")) ? applicationIcons_ : favicons_;
    const auto found = cache.find(id.section(QLatin1Char('/'), 1));
    return found == cache.end() ? QImage() : found->second;
}

void SourceIcons::waitForReads() {
    reader_.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

QImage SourceIconProvider::roundedCorners(const QImage& image, double radius) {
    QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rounded.rect()), radius, radius);
    painter.setClipPath(shape);
    painter.drawImage(0, 0, image);
    return rounded;
}

QImage SourceIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype query = id.indexOf(QLatin1Char('?'));
    QImage image = SourceIcons::instance()->imageFor(query < 0 ? id : id.left(query));
    // Dimmed pictures keep 35 % of their colour's saturation.
    if (!image.isNull() && id.mid(query + 1) == QLatin1String("dim=1") && query >= 0) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                const int grey = qGray(pixel);
                const auto toward = [grey](int channel) { return grey + (channel - grey) * 35 / 100; };
                line[x] = qRgba(toward(qRed(pixel)), toward(qGreen(pixel)), toward(qBlue(pixel)), qAlpha(pixel));
            }
        }
    }
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    } else {
        if (requestedSize.isValid() && !requestedSize.isEmpty()) {
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // A site's icon is drawn in a rounded square: corners of 3/16 of its side.
        if (id.startsWith(QLatin1String("favicon/"))) image = roundedCorners(image, std::min(image.width(), image.height()) * 3.0 / 16.0);
    }
    if (size != nullptr) *size = image.size();
    return image;
}

}  // namespace tarvik
