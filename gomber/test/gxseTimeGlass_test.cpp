// The time tab on a real shot: popups and flags stored in every render info
// of channel A, in and out points against the media's length, volume and
// mute, what reaches the live copy while the layer is locked to live, and
// which sound the speakers play and the level meters show while the shot
// plays.
#include "gxse_test_support.h"

#include "bDecibelConverter.h"
#include "bMediaDisplay.h"
#include "bMediaTicker.h"
#include "bTheaterTimings.h"
#include "ewAudioMeter_XI.h"
#include "gxseTimeGlass.h"
#include "gxseTimeWatcher.h"
#include "moSystemClock.h"
#include "roEventKeys.h"
#include "roAudioMixer.h"
#include "roOutputDevice.h"

#include <cfloat>

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

TEST(gxseTimeSteps, PopupEntriesAndOutPoints) {
    const struct {
        int index, stored, shownAgain;
    } actions[] = {{0, 2, 0}, {1, 8, 1}, {2, 256, 2}, {7, 2, 0}};
    for (const auto& a : actions) {
        EXPECT_EQ(gxseTimeGlass::StoredAction(a.index), a.stored) << a.index;
        EXPECT_EQ(gxseTimeGlass::ActionIndex(a.stored), a.shownAgain) << a.stored;
    }
    EXPECT_EQ(gxseTimeGlass::ActionIndex(4), 2);
    EXPECT_EQ(gxseTimeGlass::ActionIndex(8 | 2), 0) << "bit 2 wins";
    EXPECT_EQ(gxseTimeGlass::ActionIndex(0), 0);
    const struct {
        float speed;
        int index;
    } speeds[] = {{0.25f, 0}, {0.5f, 1}, {1.0f, 2}, {2.0f, 3}, {0.75f, 2}, {3.0f, 2}};
    for (const auto& s : speeds) {
        EXPECT_EQ(gxseTimeGlass::SpeedIndex(s.speed), s.index) << s.speed;
        if (s.index != 2 || s.speed == 1.0f) {
            EXPECT_FLOAT_EQ(gxseTimeGlass::SpeedForIndex(s.index), s.speed);
        }
    }
    EXPECT_FLOAT_EQ(gxseTimeGlass::SpeedForIndex(-1), 1.0f);
    EXPECT_EQ(gxseTimeGlass::OutTime(-2500000, 10000000), 2500000);
    EXPECT_EQ(gxseTimeGlass::OutTime(0, 10000000), 10000000);
    EXPECT_EQ(gxseTimeGlass::OutTime(1000000, 10000000), 9000000);
}

TEST(gxseTimeWatcher, ClockTimesAreReportedAtMostThreeTimesASecondPerClock) {
    gxseTimeWatcher watcher(0);
    // Ticks 100 ms apart: every fourth is reported, for each clock on its own.
    std::vector<long long> reported[2];
    for (long long t = 0; t <= 1200000; t += 100000)
        for (unsigned clock : {1u, 2u})
            if (watcher.Report(clock, t)) reported[clock - 1].push_back(t);
    EXPECT_EQ(reported[0], (std::vector<long long>{400000, 800000, 1200000}));
    EXPECT_EQ(reported[1], reported[0]);
    // A time before the last report (the clock was rewound) is ignored until it passes it.
    EXPECT_FALSE(watcher.Report(1, 100000));
    EXPECT_FALSE(watcher.Report(1, 1500000));
    EXPECT_TRUE(watcher.Report(1, 1533333));
    // A new clock starts from 0.
    EXPECT_TRUE(watcher.Report(3, 333333));
}

// A level meter view that keeps what it was told, as the widget shows it.
class MeterView : public eView, public ewAudioMeter_XI {
public:
    MeterView(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    static eView* Make(ePurse* purse, const char*, const zRecord& element) {
        return new MeterView(purse, element);
    }
    int QueryInterface(const char* name, void** out) override {
        if (name && std::string(name) == ewAudioMeter_XI::kName) {
            if (out) *out = static_cast<ewAudioMeter_XI*>(this);
            return 0;
        }
        return eView::QueryInterface(name, out);
    }
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    void Reset() override {
        level = 0.0f;
        ++resets;
    }
    void SetLevel(bool, float value) override { level = value; }
    float level = -1.0f;
    int resets = 0;
};

// An audio group that plays one device at a time, as the platform's does:
// showing a device puts it in front, hiding the one in front leaves none.
// Its devices' mixers report peaks for one source only.
class SpeakerGroup : public roBufferGroup {
public:
    class Device : public roOutputDevice, public roXIVolume {
    public:
        int QueryInterface(const char* name, void** out) override {
            if (name && std::string(name) == "roXIVolume") {
                if (out) {
                    AddRef();
                    *out = static_cast<roXIVolume*>(this);
                }
                return 0;
            }
            return roOutputDevice::QueryInterface(name, out);
        }
        int AddRef() override { return roOutputDevice::AddRef(); }
        int Release() override { return roOutputDevice::Release(); }
        void SetLinearGain(double) override {}
        int GetPeakValueFor(int sourceID, float* left, float* right) override {
            const bool known = sourceID != 0 && sourceID == fGroup.peakSource;
            *left = known ? 0.5f : -FLT_MAX;
            *right = known ? 0.25f : -FLT_MAX;
            return 0;
        }
        void ToggleMute(bool) override {}
        bool IsMuted() override { return false; }
        explicit Device(SpeakerGroup& group) : fGroup(group) {
            SetInt32(kMoType, static_cast<int>(kMoAudio));
            SetInt32(kMoSampleRate, 48000);
            ++fGroup.live;
        }
        ~Device() override {
            if (fGroup.front == this) fGroup.front = nullptr;
            --fGroup.live;
        }
        void Show() override { fGroup.front = this; }
        void Hide() override {
            if (fGroup.front == this) fGroup.front = nullptr;
        }

    private:
        SpeakerGroup& fGroup;
    };

    int CreateOutputDevice(xIUnknown*, const moMediaRecord&, int, roOutputDevice** out) override {
        *out = new Device(*this);
        return 0;
    }

    roOutputDevice* front = nullptr;
    int live = 0;
    int peakSource = 0;
};

class gxseTimeGlassTest : public testing::Test {
protected:
    ~gxseTimeGlassTest() override { speakers->Release(); }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" /
                               "gxseWindow4.xml"));
        assets_test::SourceRecipe recipe;
        for (unsigned kind : {kMoVideo, kMoAudio}) {
            assets_test::RendererRecipe r;
            r.kind = kind;
            r.duration = 10000; // 10 s at timescale 1000
            recipe.renderers.push_back(r);
        }
        rig.factory.mold->Set("/m/ten.mov", recipe);
        ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("file", "/m/ten.mov", "ten.mov"), &clip,
                                        nullptr, false),
                  0);
        rig.AddLayer(clip, 5);
    }
    gxseTimeGlass* Open() {
        editor = rig.Open(rig.shotAsset);
        auto* tab = dynamic_cast<gxseTimeGlass*>(editor->TabGlass(gxseWindowGlass4::kTime));
        EXPECT_NE(tab, nullptr);
        return tab;
    }
    void Set(const char* view, unsigned what, float value) {
        rig.sash->LockWrite();
        rig.View(view)->SetFloat(what, value);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }
    // The operator moves the transport slider (the tab hears of it later).
    void Slide(float x) {
        rig.wm->Drain();
        rig.sash->LockWrite();
        rig.View("gxse_time_transport")->SetFloat(z4CC("valu"), x);
        rig.sash->UnlockWrite();
    }
    void SetInt(const char* view, unsigned what, int value) {
        rig.sash->LockWrite();
        rig.View(view)->SetInt32(what, value);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }
    // Values of every render info of channel A of a shot's first layer.
    template <class F> std::vector<long long> Infos(bShot shot, F read) {
        std::vector<long long> out;
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        bShot::Channel channel;
        if (shot.LayerByIndex(layer, 0) != 0 || layer.ChannelA(channel, false) != 0) return out;
        bShot::RenderInfo info;
        for (int i = 0; channel.IterateInfo(i, info) == 0; ++i)
            out.push_back(read(info));
        return out;
    }
    bShot::Channel ChannelA(bShot shot) {
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(shot.LayerByIndex(layer, 0), 0);
        EXPECT_EQ(layer.ChannelA(channel, false), 0);
        return channel;
    }

    SpeakerGroup* speakers = new SpeakerGroup;
    Rig rig{nullptr, speakers, MeterView::Make};
    int clip = 0;
    TestEditor* editor = nullptr;
};

TEST_F(gxseTimeGlassTest, TheSpeakerButtonChoosesBetweenTheShotsSoundAndTheProgrammes) {
    // The programme's sound plays through the basket's device.
    roOutputDevice* programme = rig.basket->AudioOutputDevice();
    ASSERT_NE(programme, nullptr);
    bMediaDisplay* display = rig.basket->MasterDisplay();
    ASSERT_EQ(display->Initalize(nullptr, nullptr, speakers, programme, &rig.show(), nullptr,
                                 rig.media.AudioClock(), nullptr, 0),
              0);
    display->SetDisplayToFront(true, false);
    ASSERT_EQ(speakers->front, programme);
    const int devices = speakers->live;
    gxseTimeGlass* tab = Open();
    ASSERT_NE(tab, nullptr);
    auto speaker = [&](bool on) {
        SetInt("gxse_audio_out_mute", z4CC("valu"), on ? 1 : 0);
        EXPECT_TRUE(tab->HandleCommand("cmd_gxse_audio_out_mute"));
    };
    SetInt("gxse_audio_out_mute", z4CC("valu"), 1);
    EXPECT_TRUE(tab->HandleCommand("cmd_gxse_audio_out_mute")) << "nothing is monitored yet: nothing changes";
    EXPECT_EQ(speakers->front, programme);

    EXPECT_TRUE(tab->HandleCommand("cmd_transport_run"));
    ASSERT_NE(tab->ShotAudio(), nullptr) << "playing monitors the shot's sound";
    EXPECT_STREQ(tab->ShotAudio()->Name(), "shot audio ticker");
    EXPECT_TRUE(tab->ShotAudio()->IsRunning());
    roOutputDevice* shot = tab->ShotAudioDevice();
    EXPECT_NE(shot, programme);
    EXPECT_EQ(speakers->front, shot) << "speaker on: the shot is heard";
    speaker(false);
    EXPECT_EQ(speakers->front, programme) << "speaker off: the programme is heard again";
    EXPECT_TRUE(tab->ShotAudio()->IsDeviceOutputMuted());
    tab->Activate(true);
    EXPECT_EQ(speakers->front, programme) << "activating the window keeps a muted shot silent";
    speaker(true);
    EXPECT_EQ(speakers->front, shot);

    // Stopping ends the monitor and hands the speakers back to the programme.
    EXPECT_TRUE(tab->HandleCommand("cmd_transport_pause"));
    EXPECT_EQ(tab->ShotAudio(), nullptr);
    EXPECT_EQ(speakers->front, programme);
    EXPECT_EQ(speakers->live, devices) << "the shot's device is let go";

    // Played with the speaker off, the shot starts silent.
    SetInt("gxse_audio_out_mute", z4CC("valu"), 0);
    EXPECT_TRUE(tab->HandleCommand("cmd_transport_run"));
    ASSERT_NE(tab->ShotAudio(), nullptr);
    EXPECT_EQ(speakers->front, programme);
    speaker(true);
    EXPECT_EQ(speakers->front, tab->ShotAudioDevice());
    tab->RemoveHandlers();
    EXPECT_EQ(tab->ShotAudio(), nullptr);
    EXPECT_EQ(speakers->front, programme);
}

TEST_F(gxseTimeGlassTest, TheMetersShowThePlayingShotsPeaksAndRestWhenItStops) {
    gxseTimeGlass* tab = Open();
    ASSERT_NE(tab, nullptr);
    bShot::RenderInfo audio;
    ASSERT_EQ(ChannelA(rig.Shot()).AudioInfo(audio, 0), 0);
    ASSERT_NE(audio.SourceID(), 0);
    // The shot's mixer has peaks for the shot's sound only.
    speakers->peakSource = audio.SourceID();
    auto* left = dynamic_cast<MeterView*>(rig.View("gxse_audio_left"));
    auto* right = dynamic_cast<MeterView*>(rig.View("gxse_audio_right"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_FALSE(tab->MetersTicking()) << "nothing to show before the shot plays";

    EXPECT_TRUE(tab->HandleCommand("cmd_transport_run"));
    ASSERT_NE(tab->ShotAudio(), nullptr);
    EXPECT_TRUE(tab->MetersTicking());
    tab->Ticker_Tick(0);
    float scale = 0, headroom = 0;
    bDecibelConverter::MeterConstants(scale, headroom);
    EXPECT_FLOAT_EQ(left->level, 0.5f * scale) << "the left meter shows the source's left peak";
    EXPECT_FLOAT_EQ(right->level, 0.25f * scale);

    // Stopped, both meters rest and stay so.
    const int resets = left->resets;
    EXPECT_TRUE(tab->HandleCommand("cmd_transport_pause"));
    EXPECT_GT(left->resets, resets);
    EXPECT_EQ(left->level, 0.0f);
    EXPECT_EQ(right->level, 0.0f);
    EXPECT_FALSE(tab->MetersTicking());
    tab->Ticker_Tick(0);
    EXPECT_EQ(left->level, 0.0f) << "no level without the shot's sound";

    // Played again, the meters follow it again.
    EXPECT_TRUE(tab->HandleCommand("cmd_transport_run"));
    tab->Ticker_Tick(0);
    EXPECT_FLOAT_EQ(right->level, 0.25f * scale);
    tab->RemoveHandlers();
    EXPECT_FALSE(tab->MetersTicking());
}

TEST_F(gxseTimeGlassTest, InAndOutPointsComeFromTheSliderAndNeverCross) {
    gxseTimeGlass* tab = Open();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->Duration(), 10000000);
    auto outs = [&] { return Infos(rig.Shot(), [](bShot::RenderInfo& i) { return i.MediaOutOffset(); }); };
    auto ins = [&] { return Infos(rig.Shot(), [](bShot::RenderInfo& i) { return i.MediaInOffset(); }); };
    ASSERT_EQ(outs().size(), 2u) << "video and audio";
    Slide(0.25f);
    EXPECT_TRUE(tab->HandleCommand("gxse_time_set_out"));
    EXPECT_EQ(outs(), (std::vector<long long>{-2500000, -2500000}));
    EXPECT_EQ(tab->OutTime(), 2500000);
    // An in point at or after the out point is refused.
    Slide(0.5f);
    tab->HandleCommand("gxse_time_set_in");
    EXPECT_EQ(ins(), (std::vector<long long>{0, 0}));
    Slide(0.1f);
    tab->HandleCommand("gxse_time_set_in");
    EXPECT_EQ(ins(), (std::vector<long long>{1000000, 1000000}));
    EXPECT_STREQ(rig.View("gxse_time_in_text")->AsCString(z4CC("titl"), ""), "00:00:01");
    EXPECT_STREQ(rig.View("gxse_time_out_text")->AsCString(z4CC("titl"), ""), "00:00:02");
    // An out point at the in point is refused too.
    tab->HandleCommand("gxse_time_set_out");
    EXPECT_EQ(outs(), (std::vector<long long>{-2500000, -2500000}));
    // Jumping goes to the points.
    rig.wm->Drain();
    EXPECT_TRUE(tab->HandleCommand("gxse_time_jump_out"));
    EXPECT_FLOAT_EQ(rig.View("gxse_time_transport")->AsFloat(z4CC("valu"), -1), 0.25f);
    EXPECT_TRUE(tab->HandleCommand("gxse_time_jump_in"));
    EXPECT_FLOAT_EQ(rig.View("gxse_time_transport")->AsFloat(z4CC("valu"), -1), 0.1f);
}

TEST_F(gxseTimeGlassTest, PopupsAndFlagsReachEveryRenderInfo) {
    gxseTimeGlass* tab = Open();
    ASSERT_NE(tab, nullptr);
    SetInt("gxse_playback_speed", z4CC("sele"), 3);
    SetInt("gxse_playback_action", z4CC("sele"), 1);
    SetInt("gxse_time_autoplay", z4CC("valu"), 0);
    SetInt("gxse_time_rem", z4CC("valu"), 1);
    EXPECT_EQ(
        Infos(rig.Shot(), [](bShot::RenderInfo& i) { return static_cast<long long>(i.PlaySpeed() * 100); }),
        (std::vector<long long>{200, 200}));
    EXPECT_EQ(Infos(rig.Shot(),
                    [](bShot::RenderInfo& i) { return static_cast<long long>(i.DefaultActionFlags()); }),
              (std::vector<long long>{8, 8}));
    EXPECT_EQ(Infos(rig.Shot(), [](bShot::RenderInfo& i) { return static_cast<long long>(i.PlayFlags(-1)); }),
              (std::vector<long long>{2, 2}));
    // Shown again from the data.
    tab->DataToScreen();
    EXPECT_EQ(rig.View("gxse_playback_speed")->AsInt32(z4CC("sele"), -1), 3);
    EXPECT_EQ(rig.View("gxse_playback_action")->AsInt32(z4CC("sele"), -1), 1);
    // A flag change is an undo step: the flags are back at their default (absent).
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(Infos(rig.Shot(), [](bShot::RenderInfo& i) { return static_cast<long long>(i.PlayFlags(-1)); }),
              (std::vector<long long>{-1, -1}));
}

TEST_F(gxseTimeGlassTest, VolumeAndMuteReachTheLiveCopyOnlyWhileLocked) {
    bShot shot = rig.Shot();
    bTheaterShow::be_transition_layers go;
    go.layer[0] = {kBeMasterLayerNormal, &shot, rig.show().AssetIDForCut(), false};
    ASSERT_EQ(rig.show().Transition(0, 0, go, 0, nullptr), 0);
    bShot live;
    ASSERT_EQ(rig.show().GetLiveShot(live, kBeMasterLayerNormal), 0);
    gxseTimeGlass* tab = Open();
    ASSERT_NE(tab, nullptr);
    bDecibelConverter* decibels = new bDecibelConverter;
    const float half = decibels->LinearToDecibel(0.5f);
    decibels->Release();

    Set("gxse_audio_slider", z4CC("dBvl"), half);
    EXPECT_NEAR(ChannelA(rig.Shot()).AsFloat(kRoVolume, 1.0f), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(ChannelA(live).AsFloat(kRoVolume, 1.0f), 1.0f)
        << "not locked: the live copy keeps its volume";

    SetInt("gxse_time_lockedtolive", z4CC("valu"), 1);
    EXPECT_TRUE(tab->LockedToLive());
    EXPECT_NEAR(ChannelA(live).AsFloat(kRoVolume, 1.0f), 0.5f, 1e-4);
    SetInt("gxse_audio_mute", z4CC("valu"), 1);
    EXPECT_EQ(ChannelA(live).AsInt32(kRoMute, 0), 1);
    SetInt("gxse_playback_speed", z4CC("sele"), 1);
    EXPECT_EQ(Infos(live, [](bShot::RenderInfo& i) { return static_cast<long long>(i.PlaySpeed() * 100); }),
              (std::vector<long long>{50, 50}));
}

// What a render info plays: its action and play head.
struct Action {
    long long time, duration, head;
    int flags;
    bool operator==(const Action&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Action& a) {
        return out << "at " << a.time << " for " << a.duration << " head " << a.head << " flags " << a.flags;
    }
};

TEST_F(gxseTimeGlassTest, LockedToLiveTheTabFollowsTheLiveCopyAndNeverMovesIt) {
    ASSERT_EQ(rig.media.StartMaster(0), 0);
    ASSERT_EQ(rig.media.StartPreview(), 0);
    bShot shot = rig.Shot();
    bTheaterShow::be_transition_layers go;
    go.layer[0] = {kBeMasterLayerNormal, &shot, rig.show().AssetIDForCut(), false};
    ASSERT_EQ(rig.show().Transition(0, 0, go, 0, nullptr), 0);
    bShot live;
    ASSERT_EQ(rig.show().GetLiveShot(live, kBeMasterLayerNormal), 0);
    moSystemClock* master = rig.media.MasterClock();
    mo_time_rec now{};
    ASSERT_EQ(master->GetTime(now), 0);
    const long long start = now.media_time;
    // On air: every render info of the live copy plays from the start.
    bShot::Channel onAir = ChannelA(live);
    {
        bShot::RenderInfo info;
        for (int i = 0; onAir.IterateInfo(i, info) == 0; ++i)
            info.SetAction(start, 10000000, 2);
    }
    auto actions = [&] {
        std::vector<Action> out;
        bShot::RenderInfo info;
        for (int i = 0; onAir.IterateInfo(i, info) == 0; ++i)
            out.push_back({info.ActionTime(), info.ActionDuration(), info.PlayHead(), info.ActionFlags()});
        return out;
    };
    const std::vector<Action> playing = actions();
    ASSERT_EQ(playing.size(), 2u) << "video and audio";

    gxseTimeGlass* tab = Open();
    ASSERT_NE(tab, nullptr);
    tab->WindowShown(true);
    SetInt("gxse_time_lockedtolive", z4CC("valu"), 1);
    ASSERT_TRUE(tab->LockedToLive());
    const unsigned masterID = master->ClockID();

    // The first report of the master clock finds the live copy: the preview
    // plays along with it.
    tab->UpdateTime(masterID, start + 1000000);
    EXPECT_TRUE(tab->Playing());
    EXPECT_EQ(actions(), playing) << "the programme is not touched";

    // Later reports move the slider with the programme's play time and leave
    // the programme playing as it was.
    for (long long at : {2500000LL, 4000000LL, 6000000LL}) {
        tab->UpdateTime(masterID, start + at);
        EXPECT_TRUE(tab->Playing());
        EXPECT_EQ(actions(), playing) << "a report at " << at << " moved the live copy";
        bShot::RenderInfo video;
        ASSERT_EQ(onAir.IterateInfo(0, video), 0);
        const long long played = bTheaterTimings(rig.show(), master, 6).GetRenderTime(start + at, video);
        ASSERT_GT(played, 0);
        EXPECT_NEAR(rig.View("gxse_time_transport")->AsFloat(z4CC("valu"), -1),
                    static_cast<double>(played) / 10000000.0, 1e-3)
            << at;
    }

    // Off air, the next report stops the preview.
    int otherID = 0, otherAsset = 0;
    const be_master_layer layer = kBeMasterLayerNormal;
    ASSERT_EQ(
        bShotUtils::CreateBlankShot(rig.assets(), rig.show(), &otherID, &otherAsset, 0, &layer, false, false),
        0);
    bShot other(otherID, rig.doc->Theater(), roEventAccessor::kLockPerCall, nullptr);
    go.layer[0] = {kBeMasterLayerNormal, &other, rig.show().AssetIDForCut(), false};
    ASSERT_EQ(rig.show().Transition(0, 0, go, 0, nullptr), 0);
    tab->UpdateTime(masterID, start + 7000000);
    EXPECT_FALSE(tab->Playing());
    tab->RemoveHandlers();
}

TEST_F(gxseTimeGlassTest, TheWatcherLivesWhileTheWindowIsShown) {
    gxseTimeGlass* tab = Open();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Watcher(), nullptr);
    tab->WindowShown(true);
    ASSERT_NE(tab->Watcher(), nullptr);
    EXPECT_TRUE(tab->Watcher()->IsRunning());
    gxseTimeWatcher* first = tab->Watcher();
    tab->WindowShown(true);
    EXPECT_EQ(tab->Watcher(), first) << "one watcher per tab";
    tab->RemoveHandlers();
    EXPECT_EQ(tab->Watcher(), nullptr);
}

TEST_F(gxseTimeGlassTest, MediaWithoutLengthCannotBeJumpedIn) {
    const int still = rig.AddFile("/m/still.png", "still.png");
    rig.AddLayer(still, 15);
    gxseTimeGlass* tab = Open();
    ASSERT_NE(tab, nullptr);
    editor->LayerCellClicked((0 << 8) | 3);
    EXPECT_EQ(tab->Duration(), 0);
    EXPECT_FALSE(tab->HandleCommand("gxse_time_jump_in"));
    EXPECT_FALSE(tab->HandleCommand("gxse_time_jump_out"));
    editor->LayerCellClicked((1 << 8) | 3);
    EXPECT_EQ(tab->Duration(), 10000000);
    EXPECT_TRUE(tab->HandleCommand("gxse_time_jump_in"));
}

} // namespace
