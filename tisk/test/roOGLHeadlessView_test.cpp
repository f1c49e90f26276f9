// What a video view tells the OpenGL device about itself: where the video
// goes inside its frame and border, the viewport for a drawing over a larger
// frame, whether it is shown, and when the swap interval asked for applies.
#include <gtest/gtest.h>

#include "roOGLHeadlessView.h"
#include "roOGLScreenView.h"
#include "zRect.h"

namespace {

struct Released {
    template <class T> void operator()(T* object) const { object->Release(); }
};

TEST(roOGLHeadlessView, TheContentFrameIsTheViewInsideItsBorder) {
    std::unique_ptr<roOGLHeadlessView, Released> view(new roOGLHeadlessView);
    zRect content;
    // Before the view is placed, the picture's own size (none yet).
    view->Get3DContentFrame(content);
    EXPECT_EQ(content.right - content.left + 1, 0);

    struct Case {
        zRect frame;
        bool borders;
        zRect content;
    } cases[] = {
        {{10, 20, 409, 319}, false, {10, 20, 409, 319}},
        {{10, 20, 409, 319}, true, {11, 21, 408, 318}},
        {{0, 0, 0, 0}, true, {1, 1, -1, -1}}, // a one-pixel view has no inside
    };
    for (const Case& c : cases) {
        view->SetViewState(c.frame, c.borders, true);
        view->Get3DContentFrame(content);
        EXPECT_EQ(content.left, c.content.left);
        EXPECT_EQ(content.top, c.content.top);
        EXPECT_EQ(content.right, c.content.right);
        EXPECT_EQ(content.bottom, c.content.bottom);
    }
}

TEST(roOGLHeadlessView, TheViewportPutsTheContentInPlaceCountingFromTheBottom) {
    struct Case {
        zRect total, content;
        bool borders;
        int viewport[4];
    } cases[] = {
        // A view filling the drawing.
        {{0, 0, 639, 479}, {0, 0, 639, 479}, false, {0, 1, 640, 480}},
        // A bordered view's inside at (11, 21)-(408, 318) in a 640 x 480 drawing:
        // its bottom edge and the border below it lie 480 - 320 pixels above the drawing's.
        {{0, 0, 639, 479}, {11, 21, 408, 318}, true, {-11, 160, 398, 298}},
        // The same inside without a border.
        {{0, 0, 639, 479}, {11, 21, 408, 318}, false, {-11, 162, 398, 298}},
        // Frames at the ends of the integers stay integers.
        {{-2147483647, 0, 0, 2147483646},
         {2147483647, 0, 2147483647, 0},
         false,
         {INT32_MIN, 2147483647, 1, 1}},
    };
    for (const Case& c : cases) {
        int viewport[4] = {};
        roOGLHeadlessView::ViewportForFrames(c.total, c.content, c.borders, viewport);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(viewport[i], c.viewport[i]) << i;
    }
}

TEST(roOGLHeadlessView, TheSwapIntervalAskedForAppliesAtTheNextDrawing) {
    std::unique_ptr<roOGLHeadlessView, Released> view(new roOGLHeadlessView);
    EXPECT_EQ(view->SwapInterval(), 0);
    view->ChangeDisplayFlags(roXIDisplay::kSyncToScreen, 0);
    EXPECT_EQ(view->WantedSwapInterval(), 1);
    EXPECT_EQ(view->SwapInterval(), 0) << "nothing changes before the view draws";
    view->DrawContext();
    EXPECT_EQ(view->SwapInterval(), 1);
    // Other flags leave it alone; clearing the flag turns it off at the next drawing.
    view->ChangeDisplayFlags(1, 2);
    view->DrawContext();
    EXPECT_EQ(view->SwapInterval(), 1);
    view->ChangeDisplayFlags(0, roXIDisplay::kSyncToScreen);
    EXPECT_EQ(view->SwapInterval(), 1);
    view->DrawContext();
    EXPECT_EQ(view->SwapInterval(), 0);
}

TEST(roOGLHeadlessView, AScreenViewAnswersWhetherItIsShownAndKeepsItsFlags) {
    std::unique_ptr<roOGLScreenView, Released> view(new roOGLScreenView);
    roXIScreenSurface* surface = view.get();
    roXIDOutputView_oglmac* output = view.get();
    EXPECT_TRUE(output->MakeContextVisible()) << "shown until told otherwise";
    surface->SetViewState(zRect(0, 0, 99, 99), true, false);
    EXPECT_FALSE(output->MakeContextVisible());
    surface->SetViewState(zRect(0, 0, 99, 99), true, true);
    EXPECT_TRUE(output->MakeContextVisible());
    zRect content;
    output->Get3DContentFrame(content);
    EXPECT_EQ(content.left, 1);
    EXPECT_EQ(content.bottom, 98);
    EXPECT_TRUE(view->PBufferBlittedToDisplay());
    output->SetPBufferBlittedToDisplay(false);
    EXPECT_FALSE(view->PBufferBlittedToDisplay());
    // The lock is the view's own and may be taken again by the thread holding it.
    output->LockContext();
    output->LockContext();
    output->UnlockContext();
    output->UnlockContext();
}

} // namespace
