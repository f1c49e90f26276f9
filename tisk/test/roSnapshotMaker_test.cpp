#include "moClock.h"
#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roSceneList.h"
#include "roSnapshotMaker.h"
#include "roTestRenderers.h"
#include "roTheater.h"
#include "zRecord.h"

#include <vector>

namespace {

// Makes the icon devices the snapshot maker asks for, or refuses.
class IconGroup : public roBufferGroup {
public:
    IconGroup(CallLog* log, roRenderer* mixer) : m_log(log), m_mixer(mixer) {}
    int CreateOutputDevice(xIUnknown*, const moMediaRecord& format, int flags,
                           roOutputDevice** out) override {
        ++made;
        asked = format;
        askedFlags = flags;
        if (refuse) {
            *out = nullptr;
            return -9;
        }
        moMediaRecord sized(format);
        sized.SetBytesPerRowBasedOnFormat();
        device = new CanvasDevice(m_log, sized);
        device->m_mixer = m_mixer;
        *out = device;
        return 0;
    }
    CallLog* m_log;
    roRenderer* m_mixer;
    int made = 0;
    int askedFlags = -1;
    bool refuse = false;
    moMediaRecord asked;
    CanvasDevice* device = nullptr;
};

// A source with a timescale, so that its media in-point counts.
class ClipRenderer : public PaintRenderer {
public:
    ClipRenderer(CallLog* log, const moMediaRecord& format) : PaintRenderer(log, "clip", 0x60, format) {
        m_onRender = [this](ro_render_settings& s) { renderTimes.push_back(s.renderTime); };
    }
    long long Timescale() override { return 1000; }
    long long Duration() override { return 100000; }
    std::vector<long long> renderTimes;
};

struct SnapshotRig {
    ShowRig rig;
    Ref<IconGroup> group{&rig.log, rig.mixer.get()};
    roSceneList scenes;
    roSnapshotMaker maker{*group, scenes, 42};
    ClipRenderer* clip;
    std::vector<unsigned char> icon;
    SnapshotRig() : icon(static_cast<size_t>(320 * 4 * 240), 0xEE) {
        clip = new ClipRenderer(&rig.log, VideoFormat(320, 240, z4CC("rgb ")));
        rig.install(6, clip);
        // A clip whose action began a second before the show's zero, from its in-point at 0.5 s.
        const int layer = rig.add(kRoEventLayer, 0);
        const int channel = rig.add(kRoEventGroup, layer);
        const int media = rig.add(kRoEventMedia, channel, 6);
        rig.theater.LockWrite();
        rig.theater.GetRecord(media)->SetInt64(kRoMediaIn, 500000);
        rig.theater.StartAction(media, -1000000, 100000000, 0);
        rig.theater.UnlockWrite();
    }
    int Render(const mo_time_rec* tick) {
        return maker.RenderTheater(rig.theater, rig.renderers, static_cast<int>(icon.size()), icon.data(), 0,
                                   tick);
    }
};

TEST(TiskSnapshotMaker, TheFirstRequestMakesTheIconDeviceAndLaterOnesReuseIt) {
    SnapshotRig s;
    EXPECT_EQ(s.maker.DefaultSceneID(), 42);
    EXPECT_EQ(roSnapshotMaker::IconWidth(), 320);
    EXPECT_EQ(roSnapshotMaker::IconHeight(), 240);
    EXPECT_EQ(s.group->made, 0);
    ASSERT_EQ(s.Render(nullptr), 0);
    EXPECT_EQ(s.group->made, 1);
    EXPECT_EQ(s.group->asked.Width(), 320);
    EXPECT_EQ(s.group->asked.Height(), 240);
    EXPECT_EQ(s.group->asked.ColourSpace(), static_cast<int>(z4CC("rgb ")));
    EXPECT_EQ(s.group->askedFlags, 0);
    // The clip's picture reached the icon through the device's mixer.
    EXPECT_EQ(s.icon[8], 0x60);
    EXPECT_EQ(PaintedTick(s.icon.data()), 0);

    mo_time_rec tick{};
    tick.media_time = 2000000;
    tick.tick = 77;
    ASSERT_EQ(s.Render(&tick), 0);
    EXPECT_EQ(s.group->made, 1);
    EXPECT_EQ(PaintedTick(s.icon.data()), 77);
}

TEST(TiskSnapshotMaker, WithoutAMediaTimeActionsShowTheirInPoints) {
    SnapshotRig s;
    mo_time_rec atZero{};
    atZero.tick = 5;
    mo_time_rec later{};
    later.media_time = 2000000;
    ASSERT_EQ(s.Render(nullptr), 0);
    ASSERT_EQ(s.Render(&atZero), 0);
    ASSERT_EQ(s.Render(&later), 0);
    ASSERT_EQ(s.clip->renderTimes.size(), 3u);
    // The in-point, though the clip has played for a second at media time 0 ...
    EXPECT_EQ(s.clip->renderTimes[0], 500);
    EXPECT_EQ(s.clip->renderTimes[1], 500);
    // ... and three seconds in at media time 2 s.
    EXPECT_EQ(s.clip->renderTimes[2], 3500);
}

TEST(TiskSnapshotMaker, OnlyAFinishedOrEmptyRenderFillsTheIcon) {
    struct {
        const char* what;
        int cueResult;
        int event;
        int expected;
        bool filled;
    } cases[] = {
        {"a finished render", 0, 0, 0, true},
        // A source without a frame yet: the picture is read all the same, and
        // the caller learns it is not final (icons wait for the real one).
        {"no frame", -2001, 0, -2001, true},
        {"an event the theater does not hold", 0, 987654, -2134, false},
    };
    for (auto& c : cases) {
        SnapshotRig s;
        s.clip->m_hasCue = true;
        s.clip->m_cueResult = c.cueResult;
        EXPECT_EQ(s.maker.RenderTheater(s.rig.theater, s.rig.renderers, static_cast<int>(s.icon.size()),
                                        s.icon.data(), c.event, nullptr),
                  c.expected)
            << c.what;
        EXPECT_EQ(s.icon[8], c.filled ? 0x60 : 0xEE) << c.what;
        EXPECT_EQ(s.rig.log.joined("cue"), c.event ? "" : "cue:clip") << c.what;
    }

    SnapshotRig s;
    s.group->refuse = true;
    EXPECT_EQ(s.Render(nullptr), -2080);
    EXPECT_EQ(s.icon[8], 0xEE);
    s.group->refuse = false;
    EXPECT_EQ(s.Render(nullptr), 0);
    EXPECT_EQ(s.group->made, 2);
    EXPECT_EQ(s.maker.RenderTheater(s.rig.theater, s.rig.renderers, 0, s.icon.data(), 0, nullptr), -22);
    EXPECT_EQ(s.maker.RenderTheater(s.rig.theater, s.rig.renderers, 100, nullptr, 0, nullptr), -22);
}

} // namespace
