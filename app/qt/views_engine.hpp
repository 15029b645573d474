#pragma once

// Makes a QML engine ready for the views of the Tarvik module: its import path, the image
// providers the views draw symbols and source icons with, and the fallback icon theme.
// Every engine of the process (the application's, the view tests', the picture program's) is
// prepared here, so they all see the same module.

class QQmlEngine;

namespace tarvik {

void prepareViewsEngine(QQmlEngine& engine);

// The application's one engine for its windows, prepared on first use and owned by the
// application object. Main thread only, once the application object exists.
QQmlEngine& applicationViewsEngine();

}  // namespace tarvik
