#include "next_frame.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "support/gui_application.hpp"

namespace tarvik {
namespace {

// Counts its polishes; the drawing of a frame synchronized after holdNextFrame() runs `drawing` on
// the render thread, as long as it takes.
class HeldItem final : public QQuickItem {
public:
    explicit HeldItem(QQuickItem* parent, std::function<void()> drawing) : QQuickItem(parent), drawing_(std::move(drawing)) {
        setFlag(ItemHasContents);
        setSize({8, 8});
    }
    int polishes = 0;
    void holdNextFrame() {
        holdNextSync_ = true;
        update();
    }

protected:
    void updatePolish() override { ++polishes; }
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
        auto* node = old ? static_cast<Node*>(old) : new Node(drawing_);
        node->hold = std::exchange(holdNextSync_, false);
        node->markDirty(QSGNode::DirtyMaterial);
        return node;
    }

private:
    class Node final : public QSGRenderNode {
    public:
        explicit Node(std::function<void()> drawing) : drawing_(std::move(drawing)) {}
        bool hold = false;
        void render(const RenderState*) override {
            if (std::exchange(hold, false)) drawing_();
        }
        RenderingFlags flags() const override { return BoundedRectRendering; }
        QRectF rect() const override { return {0, 0, 8, 8}; }

    private:
        std::function<void()> drawing_;
    };
    std::function<void()> drawing_;
    bool holdNextSync_ = false;
};

// The application draws on a render thread of its own: a frame it is drawing was synchronized
// before a change the main thread makes meanwhile, and shows the items as they were.
TEST(NextFrame, WaitsForAFrameSynchronizedAfterTheCallNotTheOneBeingDrawn) {
    qputenv("QSG_RENDER_LOOP", "threaded");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    testing::guiApplication();
    QQuickWindow window;
    window.resize(64, 64);
    QSemaphore drawing;
    QSemaphore release;
    auto* item = new HeldItem(window.contentItem(), [&] {
        drawing.release();
        release.tryAcquire(1, 5000);
    });
    int swaps = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swaps; }, Qt::QueuedConnection);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return swaps > 0; })) << "the window draws";

    item->holdNextFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawing.available() > 0; })) << "a frame is being drawn";
    item->polish();
    const int polishedBefore = item->polishes;
    int polishedWhenRun = -1;
    runAfterNextFrame(window, &window, [&] { polishedWhenRun = item->polishes; });
    // The held frame ends before the main thread looks at its events again, as a frame that was
    // almost drawn does.
    QSemaphore swapped;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped.release(); },
                     static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    release.release();
    ASSERT_TRUE(swapped.tryAcquire(1, 5000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return polishedWhenRun >= 0; })) << "runs at all";
    EXPECT_GT(polishedWhenRun, polishedBefore) << "ran before the change was laid out";
}

}  // namespace
}  // namespace tarvik
