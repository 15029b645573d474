#pragma once

// Whether the windows are drawn dark, and whether they animate. Dark follows the desktop's
// preference from the XDG desktop portal (org.freedesktop.appearance color-scheme), read over
// D-Bus and followed when it changes; without a portal answer, the application palette decides.
// Reduced motion is GNOME's enable-animations, read once. Main thread only.

#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

#include <optional>

struct _GCancellable;
struct _GDBusConnection;
class QJSEngine;
class QQmlEngine;

namespace tarvik {

class Appearance final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
public:
    // The portal's color-scheme values.
    enum class Scheme { noPreference = 0, dark = 1, light = 2 };

    // No default: QML must make its singleton through create(), which hands out the one instance.
    explicit Appearance(QObject* parent);
    ~Appearance() override;

    // The one instance every engine of the process shares.
    static Appearance* instance();
    static Appearance* create(QQmlEngine*, QJSEngine*);

    bool dark() const;
    // Fixes the appearance (the application takes the dark one; pictures and tests take each);
    // the desktop's preference is no longer followed. The application's palette, which the
    // controls and dialogs are drawn with, follows: the dark palette, or the one it had before.
    void setDark(bool dark);
    // The palette of the dark appearance.
    static QPalette darkPalette();
    bool reducedMotion() const { return reducedMotion_; }
    void setReducedMotion(bool reduced);

    // What a portal color-scheme value means, with the palette's answer where it says nothing.
    static bool darkFor(std::optional<uint32_t> scheme, bool paletteIsDark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void darkChanged();
    void reducedMotionChanged();

private:
    void askPortal();
    void takeScheme(std::optional<uint32_t> scheme);
    static bool paletteIsDark();

    _GDBusConnection* bus_ = nullptr;
    unsigned subscription_ = 0;
    _GCancellable* pending_ = nullptr;
    std::optional<uint32_t> portalScheme_;
    std::optional<bool> fixedDark_;
    // The application's palette before the dark one replaced it.
    std::optional<QPalette> ownPalette_;
    bool dark_ = false;
    bool reducedMotion_ = false;
};

}  // namespace tarvik
