#pragma once

// Makes a QML engine ready for the views of the Tarvik module: its import path, the image
// providers the views draw symbols and source icons with, and the fallback icon theme.
// Every engine of the process (the application's, the view tests', the picture program's) is
// prepared here, so they all see the same module. The first call also installs, for the whole
// process, the accessibility factory that gives the views' own types their interfaces under their
// own class names.

class QQmlEngine;
class QUrl;

namespace tarvik {

void prepareViewsEngine(QQmlEngine& engine);

// The application's one engine for its windows, prepared on first use and owned by the
// application object. Main thread only, once the application object exists.
QQmlEngine& applicationViewsEngine();

// Gives back what a closed window's views held, from the event loop's next turns: the engine
// goes when no window of it is left (making another adds a few tens of milliseconds to the next
// opening, while it holds several megabytes of its own), otherwise it drops what no live object
// uses; the loaded font engines go; the C library returns freed pages.
void releaseApplicationViewsMemory();

// Starts loading a view (its compiled QML and the modules it imports) on the application
// engine's loading thread, so that a window made from it later waits for little or none of that
// while the main thread does other work meanwhile. The view stays loaded until
// releaseApplicationViewPreloads or the engine goes.
void preloadApplicationView(const QUrl& view);
// Lets go of the preloaded views; the engine goes too when no window of it is left.
void releaseApplicationViewPreloads();

}  // namespace tarvik
