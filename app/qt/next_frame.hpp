#pragma once

// Work that must see the window as its next frame shows it.

#include <QObject>

#include <functional>

class QQuickWindow;

namespace tarvik {

// Runs `run` once on the main thread after `window` has drawn a frame synchronized after this
// call, so items laid out since are where that frame shows them; a frame a render thread was
// drawing meanwhile, synchronized before, does not count. Nothing runs once `context` is gone.
// Main thread only; asks the window for the frame.
void runAfterNextFrame(QQuickWindow& window, QObject* context, std::function<void()> run);

}  // namespace tarvik
