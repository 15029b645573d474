#include "source_icons.hpp"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "support/temp_data_folder.hpp"
#include "support/gui_application.hpp"

namespace tarvik {
namespace {

QGuiApplication& application() { return testing::guiApplication(); }

void writeFavicon(const std::filesystem::path& profile, const std::string& page, const QByteArray& png) {
    std::filesystem::create_directories(profile);
    sqlite3* database = nullptr;
    sqlite3_open((profile / "Favicons").c_str(), &database);
    sqlite3_exec(database,
                 "CREATE TABLE icon_mapping (page_url TEXT, icon_id INTEGER);"
                 "CREATE TABLE favicon_bitmaps (icon_id INTEGER, width INTEGER, image_data BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO icon_mapping VALUES (?, 1)", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, page.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(database, "INSERT INTO favicon_bitmaps VALUES (1, 32, ?)", -1, &statement, nullptr);
    sqlite3_bind_blob(statement, 1, png.constData(), static_cast<int>(png.size()), SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

// The second browser's folder has the favicon; one read serves every row of the host, and a
// host without one is not read again.
TEST(SourceIcons, ReadsAFaviconOnceOffTheMainThread) {
    application();
    testing::TempDataFolder folder;
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    writeFavicon(folder.path() / "chromium" / "Default", "https://docs.example.com/page", png);
    SourceIcons icons({folder.path() / "google-chrome", folder.path() / "chromium"}, nullptr);
    QSignalSpy revisions(&icons, &SourceIcons::revisionChanged);

    const QString host = icons.faviconHost(QStringLiteral("chromium"), QStringLiteral("https://Docs.Example.com/page"));
    ASSERT_EQ(host, QStringLiteral("docs.example.com"));
    EXPECT_FALSE(icons.hasFavicon(host));
    EXPECT_FALSE(icons.hasFavicon(host));  // the read under way is shared
    EXPECT_FALSE(icons.hasFavicon(QStringLiteral("nothing.example")));
    icons.waitForReads();
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_TRUE(icons.hasFavicon(host));
    EXPECT_EQ(icons.imageFor(QStringLiteral("favicon/") + host).pixelColor(4, 4), QColor(Qt::red));
    EXPECT_FALSE(icons.hasFavicon(QStringLiteral("nothing.example")));
    icons.waitForReads();
    EXPECT_EQ(revisions.count(), 1);
}

TEST(SourceIcons, UnknownOrEmptyApplicationHasNoIcon) {
    application();
    SourceIcons icons({}, nullptr);
    EXPECT_FALSE(icons.hasApplicationIcon(QString()));
    EXPECT_FALSE(icons.hasApplicationIcon(QStringLiteral("no.such.application")));
    EXPECT_TRUE(icons.imageFor(QStringLiteral("app/no.such.application")).isNull());
    EXPECT_TRUE(icons.faviconHost(QStringLiteral("firefox"), QStringLiteral("https://example.com")).isEmpty());
}

// A favicon is drawn in a square with corners of 3/16 of its side: at 32 pixels, a radius of 6
// leaves the corner pixel clear and the edges' middles whole.
TEST(SourceIcons, AFaviconHasRoundedCorners) {
    application();
    QImage square(32, 32, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::red);
    const QImage rounded = SourceIconProvider::roundedCorners(square, 32 * 3.0 / 16.0);
    EXPECT_EQ(rounded.size(), square.size());
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)}) {
        EXPECT_EQ(qAlpha(rounded.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    for (const QPoint whole : {QPoint(16, 0), QPoint(0, 16), QPoint(16, 16), QPoint(2, 2)}) {
        EXPECT_EQ(qAlpha(rounded.pixel(whole)), 255) << whole.x() << "," << whole.y();
    }
}

}  // namespace
}  // namespace tarvik
