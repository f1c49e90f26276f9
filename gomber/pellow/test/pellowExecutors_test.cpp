// The three executors on a private X server, called as the XML-RPC handler
// calls them: the receiver loop of sequence numbers, tiles and full
// pictures, pausing, quality, crop, failures, cursor shapes and the control
// methods. Changed areas are handed in by the test, so each grab is known.
#include "pellow_env.h"
#include "pellow_rpc_support.h"

#include "gnConfigurableSnapshot.h"
#include "gnEngine.h"
#include "gnFocus.h"
#include "gnRPC_Snapshot.h"
#include "gnRPC_SnapshotByDiffs.h"
#include "gnRPC_SnapshotMouse.h"
#include "gnRemoteControlInterface.h"
#include "gnScreenDiffs.h"

#include "zString.h"
#include "zXMLRPC.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

using namespace pellowtest;

namespace {

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

class HandedDiffs : public gnScreenDiffs {
public:
    bool CanDoDiffs() override { return fCan; }
    void Start() override {}
    void Stop() override {}
    bool fCan = true;
};

std::string ByDiffs(unsigned seq, const char* quality = "normal") {
    return CallXML("SnapshotByDiffs", {{"quality", quality}, {"sequence_id", std::to_string(seq)}});
}

class PellowExecutors : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(DisplayName().empty());
        fPainter = std::make_unique<Painter>(DisplayName());
        ASSERT_TRUE(fPainter->Ok());
        ASSERT_EQ(fEngine.SetUpCapture(DisplayName().c_str()), 0);
        fWindow = fPainter->Open(64, 64, 256, 128, kRed);
        fMouse = new gnRPC_SnapshotMouse(fEngine.Grabber(), fEngine.CaptureLock(), 1234);
        fDiffs = new HandedDiffs;
        fExec = new gnRPC_SnapshotByDiffs(fEngine.Grabber(), fEngine.CaptureLock(), fMouse, fDiffs);
    }
    void TearDown() override {
        if (fExec) fExec->Release();
        if (fMouse) fMouse->Release();
        if (fPainter && fPainter->Ok()) fPainter->Close(fWindow);
    }
    Reply Diffs(unsigned seq, const char* quality = "normal") {
        return Call(fExec, ByDiffs(seq, quality), "SnapshotByDiffs");
    }

    gnEngine fEngine;
    std::unique_ptr<Painter> fPainter;
    Window fWindow = 0;
    gnRPC_SnapshotMouse* fMouse = nullptr;
    HandedDiffs* fDiffs = nullptr;
    gnRPC_SnapshotByDiffs* fExec = nullptr;
};

TEST_F(PellowExecutors, ReceiverLoopGetsFullPicturesThenOnlyChangedTiles) {
    // First call: a full grab inside the call, one picture of the whole rectangle.
    Reply r = Diffs(0);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Value("error"), "0");
    EXPECT_EQ(r.Value("instance"), "1234");
    EXPECT_EQ(r.Value("rect"), "0,0,1279,719");
    EXPECT_EQ(r.Value("section_rect_1"), "0,0,1279,719");
    EXPECT_EQ(r.Value("next_sequence_id"), "3");
    EXPECT_EQ(r.Value("picture"), "cid:id_snapshot_image");
    EXPECT_NE(r.Value("timestamp"), "<none>");
    ASSERT_EQ(r.Sections(), 2);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.Header(1, "Content-Type"), "image/jpg");
    EXPECT_EQ(r.Header(1, "Content-ID"), "<id_snapshot_image>");
    Decoded full;
    ASSERT_TRUE(DecodeJPEG(r.parts[0], full));
    ASSERT_EQ(full.width, 1280);
    ASSERT_EQ(full.height, 720);
    // The first JPEG row is the screen's bottom row.
    EXPECT_TRUE(Near(full.At(100, 719 - 100), kRed));
    EXPECT_TRUE(Near(full.At(300, 719 - 180), kRed));
    EXPECT_FALSE(Near(full.At(100, 100), kRed));

    // The grab after the reply is whole (the encoder was just made): the receiver is behind.
    fExec->SignalThread_Tick();
    EXPECT_EQ(fExec->SequenceCounter(), 4u);
    r = Diffs(3);
    EXPECT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.Value("section_rect_1"), "0,0,1279,719");
    EXPECT_EQ(r.Value("next_sequence_id"), "5");

    // A still screen: nothing new, the same next id.
    fExec->SignalThread_Tick();
    r = Diffs(5);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Sections(), 1);
    EXPECT_EQ(r.Value("picture"), "<none>");
    EXPECT_EQ(r.Value("next_sequence_id"), "5");

    // One change: one tile, widened to 16-pixel steps from the capture edges.
    fPainter->Fill(fWindow, 36, 26, 40, 20, kBlue); // screen 100,90 to 139,109
    fDiffs->add_rect(zRect(100, 90, 139, 109));
    fExec->SignalThread_Tick();
    EXPECT_EQ(fExec->SequenceCounter(), 5u);
    r = Diffs(5, "high"); // full colour resolution: the edge between the colours stays sharp
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.Value("section_rect_1"), "96,80,143,111");
    EXPECT_EQ(r.Value("next_sequence_id"), "6");
    Decoded tile;
    ASSERT_TRUE(DecodeJPEG(r.parts[0], tile));
    ASSERT_EQ(tile.width, 48);
    ASSERT_EQ(tile.height, 32);
    // Screen 110,100 is the new blue; screen 97,81 is still the window's red. Rows run bottom-up.
    EXPECT_TRUE(Near(tile.At(110 - 96, 111 - 100), kBlue));
    EXPECT_TRUE(Near(tile.At(97 - 96, 111 - 81), kRed));
    r = Diffs(6);
    EXPECT_TRUE(r.parts.empty());

    // Three separate changes in one grab: three tiles of the same number.
    const zRect areas[] = {zRect(0, 0, 9, 9), zRect(600, 300, 609, 309), zRect(1200, 600, 1279, 719)};
    for (const zRect& a : areas)
        fDiffs->add_rect(a);
    fExec->SignalThread_Tick();
    EXPECT_EQ(fExec->SequenceCounter(), 6u);
    r = Diffs(6);
    ASSERT_EQ(r.parts.size(), 3u);
    EXPECT_EQ(r.Value("section_rect_1"), "0,0,15,15");
    EXPECT_EQ(r.Value("section_rect_2"), "592,288,623,319");
    EXPECT_EQ(r.Value("section_rect_3"), "1200,592,1279,719");
    // Changes outside the capture rectangle make no tile.
    fDiffs->add_rect(zRect(5000, 5000, 5010, 5010));
    fExec->SignalThread_Tick();
    EXPECT_EQ(fExec->SequenceCounter(), 6u);

    // Tiles live for ten grabs.
    while (fExec->SequenceCounter() < 20) {
        fDiffs->add_rect(zRect(640, 320, 650, 330));
        fExec->SignalThread_Tick();
    }
    EXPECT_EQ(fExec->TileCount(), 11); // numbers 10 to 20
    r = Diffs(9);
    EXPECT_EQ(r.parts.size(), 11u);
    EXPECT_EQ(r.Value("next_sequence_id"), "21");
}

TEST_F(PellowExecutors, EveryTwoHundredFortySecondGrabIsFollowedByAFullOne) {
    ASSERT_EQ(Diffs(0).result, 0); // grab 1, whole
    fExec->SignalThread_Tick();    // grab 2, whole: the encoder was new
    ASSERT_EQ(fExec->SequenceCounter(), 4u);
    for (int grab = 3; grab <= 242; ++grab)
        fExec->SignalThread_Tick();
    EXPECT_EQ(fExec->SequenceCounter(), 4u); // nothing changed
    fExec->SignalThread_Tick();
    EXPECT_EQ(fExec->SequenceCounter(), 6u);
}

TEST_F(PellowExecutors, OddArgumentsFallBackToTheirDefaults) {
    struct {
        std::string xml;
        const char* rect;
        const char* next;
    } const cases[] = {
        // Values of other XML-RPC types are read by their text.
        {"<?xml "
         "version=\"1.0\"?><methodCall><methodName>SnapshotByDiffs</methodName><params><param><value><struct>"
         "<member><name>sequence_id</name><value><i4>0</i4></value></member>"
         "<member><name>quality</name><value><int>7</int></value></member>"
         "<member><name>crop_left</name><value><double>10.0</double></value></member>"
         "</struct></value></param></params></methodCall>",
         "10,0,1279,719", "3"},
        // Text where numbers belong, and a parameter that is no struct.
        {CallXML("SnapshotByDiffs", {{"sequence_id", "abc"}, {"crop_top", "x"}}), "0,0,1279,719", "3"},
        {"<?xml version=\"1.0\"?><methodCall><methodName>SnapshotByDiffs</methodName><params><param><value>"
         "<string>hello</string></value></param></params></methodCall>",
         "0,0,1279,719", "3"},
    };
    for (const auto& c : cases) {
        gnRPC_SnapshotByDiffs* fresh =
            new gnRPC_SnapshotByDiffs(fEngine.Grabber(), fEngine.CaptureLock(), fMouse, new HandedDiffs);
        Reply r = Call(fresh, c.xml, "SnapshotByDiffs");
        EXPECT_EQ(r.result, 0) << c.xml;
        EXPECT_EQ(r.Value("rect"), c.rect) << c.xml;
        EXPECT_EQ(r.Value("next_sequence_id"), c.next) << c.xml;
        EXPECT_EQ(r.parts.size(), 1u) << c.xml;
        fresh->Release();
    }
}

// The grab thread and the server thread together, with the server's own
// change reports: every reply is whole and the receiver's number never goes back.
TEST(PellowExecutorsLive, GrabThreadAndCallsInterleave) {
    ASSERT_FALSE(DisplayName().empty());
    Painter painter(DisplayName());
    ASSERT_TRUE(painter.Ok());
    gnEngine engine;
    ASSERT_EQ(engine.SetUpCapture(DisplayName().c_str()), 0);
    auto* mouse = new gnRPC_SnapshotMouse(engine.Grabber(), engine.CaptureLock(), 1);
    auto* exec = new gnRPC_SnapshotByDiffs(engine.Grabber(), engine.CaptureLock(), mouse);
    Window w = painter.Open(300, 300, 200, 100, kRed);
    unsigned next = 0;
    int tiles = 0;
    // A busy grab thread may answer whole pictures for a while: the calls go on, for up to a
    // minute, until a change came as a tile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 150 || (tiles == 0 && std::chrono::steady_clock::now() < deadline); ++i) {
        painter.Fill(w, (i * 13) % 180, (i * 7) % 80, 20, 20, i % 2 ? kBlue : kGreen);
        Reply r = Call(exec, ByDiffs(next), "SnapshotByDiffs");
        ASSERT_EQ(r.result, 0) << i;
        const unsigned now = unsigned(std::stoul(r.Value("next_sequence_id")));
        ASSERT_GE(now, next) << i;
        next = now;
        for (size_t k = 0; k < r.parts.size(); ++k) {
            Decoded p;
            ASSERT_TRUE(DecodeJPEG(r.parts[k], p)) << i;
            int l = 0, t = 0, rr = 0, b = 0;
            ASSERT_EQ(std::sscanf(r.Value(("section_rect_" + std::to_string(k + 1)).c_str()).c_str(),
                                  "%d,%d,%d,%d", &l, &t, &rr, &b),
                      4);
            EXPECT_EQ(p.width, rr - l + 1);
            EXPECT_EQ(p.height, b - t + 1);
            if (rr - l + 1 < 1280) ++tiles;
        }
        exec->RPC_DataSent(); // the reply went out: grab the next picture
    }
    EXPECT_GT(tiles, 0);
    painter.Close(w);
    exec->Release();
    mouse->Release();
}

TEST_F(PellowExecutors, PausedSenderAnswersMutedAndResumesWithAFullGrab) {
    ASSERT_EQ(Diffs(0).result, 0);
    const uint32_t before = fExec->SequenceCounter();
    fEngine.Grabber()->SetPaused(true);
    Reply r = Diffs(3);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Sections(), 1);
    EXPECT_EQ(r.Value("muted"), "1");
    EXPECT_EQ(r.Value("next_sequence_id"), "<none>");
    EXPECT_EQ(r.Value("instance"), "<none>");
    EXPECT_EQ(r.Value("rect"), "0,0,1279,719");
    fEngine.Grabber()->SetPaused(false);
    r = Diffs(3);
    EXPECT_EQ(fExec->SequenceCounter(), before + 2);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.Value("section_rect_1"), "0,0,1279,719");
    EXPECT_EQ(r.Value("next_sequence_id"), std::to_string(before + 3));
}

TEST_F(PellowExecutors, QualityAndCropShapeThePicture) {
    size_t size[4];
    const char* names[4] = {"low", "normal", "HIGH", "best"};
    for (int i = 0; i < 4; ++i) {
        Reply r = Diffs(0, names[i]);
        ASSERT_EQ(r.parts.size(), 1u) << names[i];
        size[i] = r.parts[0].size();
    }
    EXPECT_LT(size[0], size[1]);
    EXPECT_LT(size[1], size[2]);
    EXPECT_EQ(size[3], size[1]); // unknown names mean normal

    Reply r = Call(fExec,
                   CallXML("SnapshotByDiffs", {{"crop_left", "10"},
                                               {"crop_top", "10"},
                                               {"crop_right", "10"},
                                               {"crop_bottom", "10"},
                                               {"sequence_id", "0"}}),
                   "snapshotbydiffs");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Value("rect"), "10,10,1269,709");
    EXPECT_EQ(r.Value("section_rect_1"), "10,10,1269,709");
    Decoded p;
    ASSERT_TRUE(r.parts.size() == 1 && DecodeJPEG(r.parts[0], p));
    EXPECT_EQ(p.width, 1260);
    EXPECT_EQ(p.height, 700);
    EXPECT_TRUE(Near(p.At(100 - 10, 709 - 100), kRed));
    // Insets only cut: negative ones change nothing, huge ones leave nothing to grab.
    r = Call(fExec,
             CallXML("SnapshotByDiffs",
                     {{"crop_left", "-5000"}, {"crop_bottom", "-2147483648"}, {"sequence_id", "0"}}),
             "SnapshotByDiffs");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Value("rect"), "0,0,1279,719");
    auto* snapshot = new gnRPC_Snapshot(fEngine.Grabber(), fEngine.CaptureLock(), fMouse, nullptr);
    r = Call(snapshot, CallXML("Snapshot", {{"crop_left", "-100000"}, {"crop_right", "-100000"}}),
             "Snapshot");
    EXPECT_EQ(r.Value("rect"), "0,0,1279,719");
    r = Call(snapshot, CallXML("Snapshot", {{"crop_left", "2147483647"}, {"crop_right", "2147483647"}}),
             "Snapshot");
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.parts.empty());
    snapshot->Release();
    r = Call(fExec, CallXML("SnapshotByDiffs", {{"crop_top", "2147483647"}, {"sequence_id", "0"}}),
             "SnapshotByDiffs");
    EXPECT_EQ(r.result, -1);
    // Without any struct, every member takes its default.
    r = Call(fExec, CallXML("SnapshotByDiffs", {}, false), "SnapshotByDiffs");
    EXPECT_EQ(r.Value("rect"), "0,0,1279,719");
}

TEST_F(PellowExecutors, FailedGrabIsAFaultAndTheNextWorkingGrabRecovers) {
    ASSERT_EQ(Diffs(0).result, 0);
    // Window focus with no window and nothing remembered: no grabber for it.
    fEngine.Focus()->SetFocus(gnFocusManager::kFocusWindow);
    fEngine.Grabber()->SetFocus(fEngine.Focus());
    Reply r = Diffs(3);
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.parts.empty());
    fEngine.Focus()->SetFocus(gnFocusManager::kFocusRect);
    r = Diffs(3);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.parts.size(), 1u);
    // Without change reports every grab is whole.
    fDiffs->fCan = false;
    const uint32_t before = fExec->SequenceCounter();
    fExec->SignalThread_Tick();
    EXPECT_EQ(fExec->SequenceCounter(), before + 2);
}

TEST_F(PellowExecutors, CursorShapesGetIdsAndAreServedBySnapshotMouse) {
    XWarpPointer(fPainter->Dpy(), None, DefaultRootWindow(fPainter->Dpy()), 0, 0, 0, 0, 400, 300);
    XSync(fPainter->Dpy(), False);
    Reply r = Diffs(0);
    ASSERT_EQ(r.Value("mouse_id"), "1");
    const std::string location = r.Value("mouse_location");
    EXPECT_NE(location, "<none>");
    fExec->SignalThread_Tick();
    r = Diffs(3);
    EXPECT_EQ(r.Value("mouse_id"), "1"); // the same shape keeps its id

    r = Call(fMouse, CallXML("SnapshotMouse", {{"mouse_id", "1"}}), "SnapshotMouse");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Value("error"), "0");
    EXPECT_EQ(r.Value("instance"), "1234");
    EXPECT_EQ(r.Value("colorspace"), "1650946657");
    EXPECT_EQ(r.Value("mouse_shape"), "cid:id_mouse_shape");
    const int w = std::stoi(r.Value("width")), h = std::stoi(r.Value("height"));
    EXPECT_EQ(r.Value("rowbytes"), std::to_string(w * 4));
    EXPECT_EQ(r.Value("section_rect_1"), "0,0," + std::to_string(w - 1) + "," + std::to_string(h - 1));
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].size(), size_t(w) * 4 * size_t(h));
    EXPECT_EQ(r.Header(1, "Content-Type"), "application/cursor-binary");
    EXPECT_EQ(r.Header(1, "Content-ID"), "<id_mouse_shape>");

    // A hidden cursor (one without a visible pixel) is not reported.
    Display* d = fPainter->Dpy();
    Pixmap empty = XCreatePixmap(d, DefaultRootWindow(d), 1, 1, 1);
    XColor black{};
    Cursor blank = XCreatePixmapCursor(d, empty, empty, &black, &black, 0, 0);
    XDefineCursor(d, DefaultRootWindow(d), blank);
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 1000, 600); // over the root, away from the window
    XSync(d, False);
    ASSERT_TRUE(WaitFor([&] {
        fExec->SignalThread_Tick();
        return Diffs(1).Value("mouse_location") == "<none>";
    }));
    XUndefineCursor(d, DefaultRootWindow(d));
    XFreeCursor(d, blank);
    XFreePixmap(d, empty);
    XSync(d, False);

    for (const char* id : {"0", "2"}) {
        r = Call(fMouse, CallXML("SnapshotMouse", {{"mouse_id", id}}), "SnapshotMouse");
        EXPECT_EQ(r.result, -1) << id;
        EXPECT_EQ(r.Value("error"), "-1");
        EXPECT_TRUE(r.parts.empty());
    }
}

class Menus : public gnRemoteControlInterface {
public:
    void GetMenus(zRecord& menu) override {
        menu.SetCString("title", "Sources");
        auto* item = new zRecord;
        item->SetCString("title", "Display 1");
        item->SetCString("id", "net.orvelle.glimmerpost.screendevice");
        menu.AddChild(item);
    }
    void SetSourceFromMenuItem(zRecord& item) override { fChosen = item.AsCString("title", ""); }
    std::string fChosen;
};

TEST_F(PellowExecutors, SnapshotAndControlMethods) {
    auto* snapshot = new gnRPC_Snapshot(fEngine.Grabber(), fEngine.CaptureLock(), fMouse, nullptr);
    Reply r =
        Call(snapshot, CallXML("Snapshot", {{"quality", "high"}, {"crop_left", "64"}, {"crop_top", "64"}}),
             "Snapshot");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Value("rect"), "64,64,1279,719");
    EXPECT_EQ(r.Value("section_rect_1"), "<none>");
    EXPECT_EQ(r.Value("picture"), "cid:id_snapshot_image");
    Decoded p;
    ASSERT_TRUE(r.parts.size() == 1 && DecodeJPEG(r.parts[0], p));
    EXPECT_EQ(p.width, 1216);
    EXPECT_TRUE(Near(p.At(0, 655), kRed)); // screen 64,64: the window's corner, last JPEG row

    r = Call(snapshot, CallXML("CheckConnection", {}, false), "CheckConnection");
    zString text;
    ASSERT_EQ(zXMLRPC(static_cast<const zRecord&>(r.response)).GetStringParam(0, &text), 0);
    EXPECT_STREQ(text.Str(), "1.0.5");
    r = Call(snapshot, CallXML("Snapshot_MaximumRect", {}, false), "Snapshot_MaximumRect");
    int w = 0, h = 0;
    zXMLRPC(static_cast<const zRecord&>(r.response)).GetInt32Param(0, &w);
    zXMLRPC(static_cast<const zRecord&>(r.response)).GetInt32Param(1, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    for (const char* m : {"GetMenus", "SetSourceFromMenuItem", "EnableOrDisableAudioOrVideo", "Nothing"})
        EXPECT_EQ(Call(snapshot, CallXML(m, {}, false), m).result, -1) << m;
    EXPECT_EQ(Call(snapshot, CallXML("x", {}, false), "").result, 0);
    EXPECT_FALSE(snapshot->RPC_ImplementsMethod(""));
    EXPECT_TRUE(snapshot->RPC_ImplementsMethod("checkconnection"));
    EXPECT_FALSE(fExec->RPC_ImplementsMethod("Snapshot"));
    snapshot->Release();

    auto* menus = new Menus;
    snapshot = new gnRPC_Snapshot(fEngine.Grabber(), fEngine.CaptureLock(), fMouse, menus);
    r = Call(snapshot, CallXML("GetMenus", {}, false), "GetMenus");
    ASSERT_EQ(r.result, 0);
    zRecord menu;
    ASSERT_EQ(zXMLRPC(static_cast<const zRecord&>(r.response)).GetZRecordParam(0, &menu), 0);
    ASSERT_EQ(menu.ChildCount(), 1);
    EXPECT_STREQ(menu.Child(0)->AsCString("id", ""), "net.orvelle.glimmerpost.screendevice");
    const std::string item =
        "<?xml version=\"1.0\"?><methodCall><methodName>SetSourceFromMenuItem</methodName>"
        "<params><param><record title=\"Display 1\"/></param></params></methodCall>";
    EXPECT_EQ(Call(snapshot, item, "SetSourceFromMenuItem").result, 0);
    EXPECT_EQ(menus->fChosen, "Display 1");
    EXPECT_EQ(Call(snapshot, CallXML("EnableOrDisableAudioOrVideo", {}, false), "EnableOrDisableAudioOrVideo")
                  .result,
              0);
    snapshot->Release();
    menus->Release();
}

} // namespace
