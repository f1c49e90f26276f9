// A video view's redraw and the frames the render engine presents into it:
// a presented frame raises the view's frame signal unless one is pending,
// and the next redraw takes it, so frames presented between two redraws
// leave one signal, never a backlog a later redraw would take for a new frame.
#include "OGLImplementation_qt.h"
#include "gl/oglContext.h"
#include "roOGLScreenView.h"
#include "roXIDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Picture = OGLImplementation_cocoa::Picture;

TEST(gxVideoViewFrameSignal, FramesPresentedBetweenRedrawsLeaveOneSignal) {
    // The surface the engine makes for windows' video views.
    roSetScreenSurfaceMaker(&roOGLScreenView::Make);
    OGLImplementation_cocoa implementation;
    void* out = nullptr;
    ASSERT_EQ(implementation.QueryInterface("roXIDOutputView_oglmac", &out), 0);
    auto* view = static_cast<roXIDOutputView_oglmac*>(out);
    oglPixelFormat* format = oglPixelFormat::Choose({});
    ASSERT_NE(format, nullptr);
    oglContext* context = nullptr;
    ASSERT_EQ(view->InitializeContext(16, 8, 0, &context, format), 0);
    ASSERT_TRUE(oglContext::SetCurrent(context));
    Picture& picture = *implementation.Shared();

    EXPECT_EQ(OGLImplementation_cocoa::AwaitFrame(picture), -1) << "no frame before the first swap";
    for (int i = 0; i < 3; ++i)
        view->SwapContext();
    {
        std::lock_guard<std::mutex> hold(picture.lock);
        EXPECT_EQ(picture.frames, 3);
        EXPECT_TRUE(picture.signalled);
    }
    EXPECT_EQ(OGLImplementation_cocoa::AwaitFrame(picture), 0) << "the redraw takes the presented frame";
    EXPECT_EQ(OGLImplementation_cocoa::AwaitFrame(picture), -1) << "three frames left one signal";
    // Taken, the signal is raised again by the next frame.
    view->SwapContext();
    EXPECT_EQ(OGLImplementation_cocoa::AwaitFrame(picture), 0);
    EXPECT_EQ(OGLImplementation_cocoa::AwaitFrame(picture), -1);

    oglContext::SetCurrent(nullptr);
    view->Release();
    oglPixelFormat::Destroy(format);
}

TEST(gxVideoViewFrameSignal, AWaitingRedrawWakesForAFramePresentedOnAnotherThread) {
    Picture picture;
    std::atomic<bool> waiting{false};
    std::thread presenter([&] {
        // One frame, once the redraw is about to wait.
        while (!waiting.load())
            std::this_thread::yield();
        OGLImplementation_cocoa::FramePresented(picture);
    });
    waiting.store(true);
    // A generous wait: the presenter runs when a loaded machine lets it.
    EXPECT_EQ(OGLImplementation_cocoa::AwaitFrame(picture, 60LL * 1000 * 1000), 0);
    presenter.join();
    EXPECT_EQ(OGLImplementation_cocoa::AwaitFrame(picture), -1);
}

} // namespace
