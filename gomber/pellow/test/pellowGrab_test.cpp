// Grabbing a private X server's screen: pixels and row order, the request
// forms of the display grabber and the configurable grabber, the cursor,
// and changed areas reported by the server.
#include "pellow_env.h"

#include "gnConfigurableSnapshot.h"
#include "gnFocus.h"
#include "gnScreenDiffs_x11.h"
#include "gnSnapshotBuffer.h"
#include "gnSnapshot_x11.h"
#include "scScreen.h"

#include "zBuffer.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <gtest/gtest.h>

#include <vector>

using namespace pellowtest;

namespace {

constexpr unsigned long kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

void SetPid(Display* display, Window w, long pid) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    XChangeProperty(display, w, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XSync(display, False);
}

class PellowGrab : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(DisplayName().empty());
        fPainter = std::make_unique<Painter>(DisplayName());
        ASSERT_TRUE(fPainter->Ok());
    }
    void TearDown() override {
        for (Window w : fWindows)
            fPainter->Close(w);
    }
    Window Open(int x, int y, int w, int h, unsigned long rgb, const char* title = nullptr) {
        fWindows.push_back(fPainter->Open(x, y, w, h, rgb, title));
        return fWindows.back();
    }
    std::unique_ptr<Painter> fPainter;
    std::vector<Window> fWindows;
};

TEST_F(PellowGrab, LayerGrabsPixelsBottomUpAndBlacksOutOffScreenParts) {
    ASSERT_GE(scDisplayCount(), 1);
    scRect bounds;
    ASSERT_EQ(scDisplayBounds(0, &bounds), 0);
    EXPECT_EQ(bounds.width, kScreenWidth);
    EXPECT_EQ(bounds.height, kScreenHeight);
    EXPECT_EQ(scDisplayBounds(99, &bounds), -1);

    Window w = Open(1200, 600, 80, 120, kRed);
    fPainter->Fill(w, 0, 0, 80, 10, kGreen); // the top rows differ
    // Reaches 40 pixels past the right edge and 30 past the bottom.
    const scRect area{1200, 600, 120, 150};
    const int rowBytes = 120 * 4 + 16;
    std::vector<unsigned char> pixels(size_t(rowBytes) * 150, 0x55);
    ASSERT_EQ(scGrab(area, pixels.data(), rowBytes, true), 0);
    EXPECT_EQ(PixelBottomUp(pixels.data(), rowBytes, 150, 5, 2), kGreen);
    EXPECT_EQ(PixelBottomUp(pixels.data(), rowBytes, 150, 79, 119), kRed);
    EXPECT_EQ(PixelBottomUp(pixels.data(), rowBytes, 150, 100, 50), 0u); // off screen: black
    EXPECT_EQ(PixelBottomUp(pixels.data(), rowBytes, 150, 10, 140), 0u);
    // Memory row 0 is the bottom row: off screen, black with full alpha.
    EXPECT_EQ(pixels[3], 0xFF);
    EXPECT_EQ(scGrab(scRect{0, 0, 0, 10}, pixels.data(), rowBytes, true), -1);
}

TEST_F(PellowGrab, DisplayGrabberTakesInsetsFromTheDisplayEdgesAndReplacesForeignBuffers) {
    Open(100, 50, 200, 100, kBlue);
    gnSnapshot_x11 grabber(0);
    ASSERT_EQ(grabber.Open(), 0);
    EXPECT_EQ(grabber.MaximumRect(), zRect(0, 0, kScreenWidth - 1, kScreenHeight - 1));
    gnSnapshotBuffer* buffer = new gnSnapBuff_mouse; // made by another kind: replaced
    zRect grabbed;
    const zRect request(100, 50, kScreenWidth - 1 - 299, kScreenHeight - 1 - 149);
    ASSERT_EQ(grabber.Grab(&buffer, request, &grabbed), 0);
    ASSERT_EQ(buffer->Kind(), gnSnapBuff_x11::kKind);
    EXPECT_EQ(grabbed, zRect(100, 50, 299, 149));
    EXPECT_EQ(buffer->Width(), 200);
    EXPECT_EQ(buffer->Height(), 100);
    EXPECT_EQ(buffer->RowBytes(), 800);
    EXPECT_EQ(buffer->ColorSpace(), gnSnapshotBuffer::kColorSpaceARGB);
    const auto* data = static_cast<const unsigned char*>(buffer->Data());
    for (int y : {0, 50, 99})
        for (int x : {0, 100, 199})
            EXPECT_EQ(PixelBottomUp(data, 800, 100, x, y), kBlue) << x << "," << y;
    // An area turned inside out by its insets: failure, the rectangle still reported.
    EXPECT_EQ(grabber.Grab(&buffer, zRect(900, 0, kScreenWidth - 800, 0), &grabbed), -1);
    EXPECT_EQ(grabbed.left, 900);
    EXPECT_EQ(grabbed.right, 799);
    buffer->Release();
    grabber.Close();
}

// A display grabber that only records what it was asked.
class FakeDisplay : public gnSnapshot {
public:
    explicit FakeDisplay(const zRect& bounds) : fBounds(bounds) {}
    gnSnapshotBuffer* NewBuffer() override { return new gnSnapBuff_x11; }
    bool IsScreenSaverActive() override { return false; }
    int MouseInfo(zRect&, zBuffer&, int&, int&) override { return -1; }
    int Grab(gnSnapshotBuffer**, const zRect& request, zRect* grabbed) override {
        fRequest = request;
        ++fGrabs;
        if (grabbed) *grabbed = request;
        return 0;
    }
    zRect MaximumRect() override { return fBounds; }
    zRect fRequest;
    int fGrabs = 0;

protected:
    int do_open() override { return 0; }
    void do_close() override {}

private:
    zRect fBounds;
};

class FixedFocus : public gnFocus {
public:
    int Rect(zRect& rect) override {
        rect = fRect;
        return fOk ? 0 : -1;
    }
    zRect fRect;
    bool fOk = true;
};

TEST(PellowConfigurable, ChoosesTheDisplayByOverlapAndConvertsInsets) {
    gnConfigurableSnapshot grabber;
    auto* main = new FakeDisplay(zRect(0, 0, 1919, 1079));
    auto* second = new FakeDisplay(zRect(1920, 0, 3199, 1023));
    grabber.AddDevice("main", main);
    grabber.AddDevice("second", second);
    grabber.AddDevice(nullptr, new FakeDisplay(zRect())); // ignored (and not leaked by the grabber)
    EXPECT_EQ(grabber.Device_Count(), 2);
    FixedFocus focus;
    grabber.SetFocus(&focus);
    gnSnapshotBuffer* buffer = nullptr;
    zRect grabbed;

    struct {
        zRect focus;
        zRect insets;
        FakeDisplay* device;
        zRect request;
    } const cases[] = {
        // A window across both displays, more of it on the second.
        {zRect(1800, 100, 2399, 499), zRect(0, 0, 0, 0), second, zRect(1800, 100, 800, 524)},
        // Mostly on the main display; insets cut on top.
        {zRect(1000, 100, 2099, 499), zRect(5, 6, 7, 8), main, zRect(1005, 106, -173, 588)},
        // Wholly on the second display, right of the main one.
        {zRect(2000, 10, 2999, 709), zRect(10, 10, 10, 10), second, zRect(2010, 20, 210, 324)},
    };
    for (const auto& c : cases) {
        focus.fRect = c.focus;
        const int before = c.device->fGrabs;
        ASSERT_EQ(grabber.Grab(&buffer, c.insets, &grabbed), 0);
        EXPECT_EQ(c.device->fGrabs, before + 1);
        EXPECT_EQ(c.device->fRequest, c.request);
    }
    // The focus gone: the last focus rectangle stands in for it.
    focus.fOk = false;
    ASSERT_EQ(grabber.Grab(&buffer, zRect(0, 0, 0, 0), &grabbed), 0);
    EXPECT_EQ(second->fRequest, zRect(2000, 10, 200, 314));
    EXPECT_EQ(grabber.MaximumRect(), zRect(2000, 10, 2999, 709));
    // A new focus forgets it: no grabber, failure.
    grabber.SetFocus(&focus);
    EXPECT_EQ(grabber.Grab(&buffer, zRect(0, 0, 0, 0), &grabbed), -1);
    EXPECT_FALSE(grabber.MaximumRect().Valid());
    // A chosen display wins over the focus; its rectangle is clamped to 2048.
    EXPECT_EQ(grabber.SetCurrentDeviceByIndex(5), -1);
    EXPECT_EQ(grabber.SetCurrentDeviceByIndex(1), 0);
    EXPECT_EQ(grabber.MaximumRect(), zRect(1920, 0, 3199, 1023));
    // Flags reach every display grabber.
    grabber.SetPaused(true);
    EXPECT_TRUE(main->IsPaused());
    EXPECT_TRUE(second->IsPaused());
    if (buffer) buffer->Release();
}

TEST_F(PellowGrab, CursorShapeAndPlaceComeBottomUp) {
    XWarpPointer(fPainter->Dpy(), None, DefaultRootWindow(fPainter->Dpy()), 0, 0, 0, 0, 300, 200);
    XSync(fPainter->Dpy(), False);
    gnSnapshot_x11 grabber(0);
    ASSERT_EQ(grabber.Open(), 0);
    scCursorImage cursor;
    ASSERT_TRUE(WaitFor([&] { return scCursor(&cursor) == 0 && cursor.x == 300 && cursor.y == 200; }));
    zRect rect;
    zBuffer pixels;
    int rowBytes = 0, colorSpace = 0;
    ASSERT_EQ(grabber.MouseInfo(rect, pixels, rowBytes, colorSpace), 0);
    EXPECT_EQ(rect.left, 300 - cursor.hotX);
    EXPECT_EQ(rect.top, 200 - cursor.hotY);
    EXPECT_EQ(rect.right - rect.left + 1, cursor.width);
    EXPECT_EQ(rowBytes, cursor.width * 4);
    EXPECT_EQ(colorSpace, int(gnSnapshotBuffer::kColorSpaceBGRA));
    EXPECT_EQ(colorSpace, 1650946657);
    ASSERT_GE(pixels.GetSize(), unsigned(rowBytes * cursor.height));
    // The first row in memory is the cursor's bottom row.
    EXPECT_EQ(std::memcmp(pixels.GetData(), cursor.pixels.data() + size_t(cursor.height - 1) * cursor.width,
                          size_t(rowBytes)),
              0);
}

TEST_F(PellowGrab, ServerReportsChangedAreas) {
    gnScreenDiffs_x11 diffs;
    EXPECT_FALSE(diffs.CanDoDiffs());
    diffs.Start();
    ASSERT_TRUE(diffs.CanDoDiffs());
    Window w = Open(500, 400, 50, 40, kGreen);
    bool seen = false;
    ASSERT_TRUE(WaitFor([&] {
        int count = 0;
        const zRect* rects = diffs.RectList_Borrow(&count);
        for (int i = 0; i < count; ++i)
            if (rects[i].left <= 500 && rects[i].top <= 400 && rects[i].right >= 549 &&
                rects[i].bottom >= 439)
                seen = true;
        diffs.RectList_Return();
        return seen;
    }));
    // Drawing into a window is a change too.
    seen = false;
    fPainter->Fill(w, 20, 10, 10, 10, kRed);
    ASSERT_TRUE(WaitFor([&] {
        int count = 0;
        const zRect* rects = diffs.RectList_Borrow(&count);
        for (int i = 0; i < count; ++i)
            if (rects[i].left <= 520 && rects[i].top <= 410 && rects[i].right >= 529 &&
                rects[i].bottom >= 419)
                seen = true;
        diffs.RectList_Return();
        return seen;
    }));
    diffs.Stop();
    EXPECT_FALSE(diffs.CanDoDiffs());
}

TEST_F(PellowGrab, WindowFocusListsTitledWindowsAndFollowsTheirBounds) {
    Window wide = Open(100, 40, 3000, 200, kBlue, "Wide one");
    Window blank = Open(10, 10, 40, 40, kRed, " ");
    Window untitled = Open(60, 10, 40, 40, kRed);
    for (Window w : {wide, blank, untitled})
        SetPid(fPainter->Dpy(), w, getpid());

    gnFocusManager focus;
    ASSERT_TRUE(focus.CanFocusOn(gnFocusManager::kFocusWindow));
    gnFocusWindow* windows = focus.FocusWindow();
    zRecord apps;
    windows->Applications(apps);
    const zRecord* mine = nullptr;
    for (int i = 0; i < apps.ChildCount(); ++i)
        if (apps.Child(unsigned(i))->AsInt32("pid_low", 0) == getpid()) mine = apps.Child(unsigned(i));
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine->AsCString("title", ""), "pellow_tests");
    zRecord list;
    EXPECT_EQ(windows->WindowsForApplication(*mine, list), 0);
    ASSERT_EQ(list.ChildCount(), 1); // the blank and the untitled windows are not listed
    EXPECT_STREQ(list.Child(0)->AsCString("title", ""), "Wide one");
    EXPECT_EQ(list.Child(0)->AsUInt32("window_id", 0), unsigned(wide));

    // The owner of the focused window is the front application.
    windows->MakeFrontmost(*mine, *list.Child(0));
    zRecord front;
    ASSERT_TRUE(windows->FrontmostApplication(&front));
    EXPECT_EQ(front.AsInt32("pid_low", 0), getpid());
    XSetInputFocus(fPainter->Dpy(), PointerRoot, RevertToParent, CurrentTime);
    XSync(fPainter->Dpy(), False);
    EXPECT_FALSE(windows->FrontmostApplication(nullptr));

    // Window focus follows the window; 3000 pixels wide gives 2048 from its left edge.
    zRect r;
    focus.SetFocus(gnFocusManager::kFocusWindow);
    EXPECT_NE(focus.Rect(r), 0); // nothing chosen yet
    windows->FocusOnWindow(*mine, *list.Child(0));
    ASSERT_EQ(focus.Rect(r), 0);
    EXPECT_EQ(r, zRect(100, 40, 2147, 239));
    XMoveWindow(fPainter->Dpy(), wide, 120, 60);
    XSync(fPainter->Dpy(), False);
    ASSERT_EQ(focus.Rect(r), 0);
    EXPECT_EQ(r.left, 120);

    // The grabber takes the window's pixels; once the window is gone it keeps the last rectangle.
    gnConfigurableSnapshot grabber;
    grabber.AddDevice("screen", new gnSnapshot_x11(0));
    grabber.SetFocus(&focus);
    ASSERT_EQ(grabber.Open(), 0);
    gnSnapshotBuffer* buffer = nullptr;
    zRect grabbed;
    ASSERT_EQ(grabber.Grab(&buffer, zRect(0, 0, 0, 0), &grabbed), 0);
    EXPECT_EQ(grabbed, zRect(120, 60, 2167, 259)); // beyond the screen's edge it is black
    const auto* data = static_cast<const unsigned char*>(buffer->Data());
    EXPECT_EQ(PixelBottomUp(data, buffer->RowBytes(), buffer->Height(), 10, 10), kBlue);
    EXPECT_EQ(PixelBottomUp(data, buffer->RowBytes(), buffer->Height(), 1200, 10), 0u);
    fPainter->Close(wide);
    fWindows.erase(fWindows.begin());
    EXPECT_NE(focus.Rect(r), 0);
    EXPECT_EQ(grabber.Grab(&buffer, zRect(0, 0, 0, 0), &grabbed), 0);
    EXPECT_EQ(grabber.MaximumRect(), zRect(120, 60, 2167, 259));
    grabber.Close();
    buffer->Release();
}

// Two monitors side by side on the one screen: the layer lists both, the
// primary first, and a request on the right one grabs the right pixels.
TEST_F(PellowGrab, SecondDisplayRightOfTheMainOne) {
    Display* d = fPainter->Dpy();
    const Window root = DefaultRootWindow(d);
    struct {
        const char* name;
        int x;
        bool primary;
    } const monitors[] = {{"PELLOW-RIGHT", 640, false}, {"PELLOW-LEFT", 0, true}};
    std::vector<Atom> names;
    for (const auto& m : monitors) {
        XRRMonitorInfo* info = XRRAllocateMonitor(d, 0);
        info->name = XInternAtom(d, m.name, False);
        info->x = m.x;
        info->y = 0;
        info->width = 640;
        info->height = 720;
        info->mwidth = 160;
        info->mheight = 180;
        info->primary = m.primary;
        XRRSetMonitor(d, root, info);
        XRRFreeMonitors(info);
        names.push_back(XInternAtom(d, m.name, False));
    }
    XSync(d, False);
    Open(700, 100, 100, 50, kGreen);

    // The layer lists every monitor (the server's own one of the whole screen
    // too), the primary first.
    std::vector<scRect> found;
    std::vector<std::string> labels;
    for (int i = 0; i < scDisplayCount(); ++i) {
        scRect r;
        std::string label;
        ASSERT_EQ(scDisplayBounds(i, &r), 0);
        scDisplayName(i, &label);
        found.push_back(r);
        labels.push_back(label);
    }
    int right = -1;
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == "PELLOW-RIGHT") right = int(i);
    int result = -1;
    zRect grabbed;
    unsigned long pixel = 0;
    if (right >= 0) {
        gnSnapshot_x11 grabber(right);
        grabber.Open();
        gnSnapshotBuffer* buffer = nullptr;
        // Left and top global; right and bottom measured from the right display's far edges.
        result = grabber.Grab(&buffer, zRect(700, 100, 1279 - 799, 719 - 149), &grabbed);
        if (buffer && result == 0)
            pixel = PixelBottomUp(static_cast<const unsigned char*>(buffer->Data()), buffer->RowBytes(),
                                  buffer->Height(), 50, 25);
        if (buffer) buffer->Release();
    }
    // The monitors go before anything is checked, so a failure leaves the screen as it was.
    for (Atom name : names)
        XRRDeleteMonitor(d, root, name);
    XSync(d, False);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], "PELLOW-LEFT");
    EXPECT_EQ(found[0].x, 0);
    EXPECT_EQ(found[0].width, 640);
    ASSERT_GE(right, 1);
    EXPECT_EQ(found[size_t(right)].x, 640);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(grabbed, zRect(700, 100, 799, 149));
    EXPECT_EQ(pixel, kGreen);
}

} // namespace
