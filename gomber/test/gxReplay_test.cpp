// Replay shots cut from a real replay recording: the recorder writes
// segments of half a second and their manifest; the action layer adds the
// manifest as one file asset, makes a shot of its last seconds (or from the
// mark-in) on the chosen layer, into a playlist and into the preview; the
// replay output is kept in the document's output settings.
#include "gxPlaylistTestRig.h"

#include "KivcoreRegistration.h"
#include "ReplayOutputTarget.h"
#include "ReplayOutputTargetFactory.h"
#include "moOutputAccessor.h"
#include "moPlim.h"
#include "moReplayManifest.h"
#include "zBuffer.h"

#include <cstdlib>
#include <filesystem>

using namespace playlist_test;

namespace {

constexpr int kReplayWidth = 160;
constexpr int kReplayHeight = 96;

void StartReplayLibrary() {
    static const bool started = [] {
        moPlim::string_defines();
        moReplayManifest::Startup();
        Orvelle::Kiv::AddHalvaneComponentDependancies(nullptr);
        return true;
    }();
    (void)started;
}

// Two frames a second: timescale 200, frames of 100 units.
zRecord TwoFramesASecond() {
    zRecord media("movie");
    media.SetCString("format", "Replay");
    media.SetCString("output_system", "replay");
    auto* v = new zRecord("track");
    v->SetInt32(kMoType, static_cast<int>(kMoVideo));
    v->SetInt32(kMoWidth, kReplayWidth);
    v->SetInt32(kMoHeight, kReplayHeight);
    v->SetFloat(kMoFPS, 2);
    v->SetInt32(kMoColourSpace, static_cast<int>(z4CC("2vuy")));
    v->SetBool(kMoEnabled, true);
    media.AddChild(v);
    auto* a = new zRecord("track");
    a->SetInt32(kMoType, static_cast<int>(kMoAudio));
    a->SetInt32(kMoSampleRate, 44100);
    a->SetInt64(kMoTimescale, 44100);
    a->SetInt32(kMoChannels, 2);
    a->SetInt32(kMoBitsPerSample, 16);
    a->SetBool(kMoEnabled, false);
    media.AddChild(a);
    return media;
}

class Callback : public gxmReplayCallbackInterface {
public:
    void NewReplayShotCreated(bShot& shot, int file) override {
        shots.push_back(shot.AssetID());
        files.push_back(file);
    }
    std::vector<int> shots, files;
};

// A document whose action layer's replay recorder records into a folder.
class gxReplay : public testing::Test {
protected:
    void SetUp() override {
        StartReplayLibrary();
        char folder[] = "/tmp/gxreplay_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        ASSERT_EQ(r.actions().ReplayFactory()->CreateCompatibleOutputTarget("R", TwoFramesASecond(), &made), 0);
        zRecord destination("output");
        destination.SetCString("replay_record_folder", dir.c_str());
        destination.SetCString("replay_quality", "standard");
        destination.SetBool("replay_limit_record_duration", false);
        zRecord error;
        ASSERT_EQ(target().Connect("R", destination, error), 0);
        manifest = std::string(target().FolderPath().Str()) + "/manifest.hreplay";
        // The document reads the recording through its media sources.
        r.factory.mold->Set(manifest, assets_test::SourceRecipe{{assets_test::Video()}, 0});
    }
    void TearDown() override {
        zRecord error;
        target().Disconnect("R", error);
        made->Release();
        std::filesystem::remove_all(dir);
    }
    ReplayOutputTarget& target() { return *static_cast<ReplayOutputTarget*>(made); }
    // Records frames of half a second, waiting for each to be written.
    void record(int frames) {
        std::vector<unsigned char> bytes(static_cast<size_t>(kReplayWidth * 2 * kReplayHeight), 128);
        for (int i = 0; i < frames; ++i, time += 100) {
            const long long before = target().ReplayDuration();
            auto* buffer = new zBufferWrapper(target().GetInputVideoFormat(), bytes.data(),
                                              static_cast<unsigned>(bytes.size()));
            buffer->SetInt64(OutputTarget::Buffer::kTime, time);
            buffer->SetInt64(OutputTarget::Buffer::kDuration, 100);
            ASSERT_EQ(target().VideoBufferProduced(buffer), 0);
            buffer->Release();
            ASSERT_TRUE(WaitFor([&] { return target().ReplayDuration() != before; }, 20000)) << "frame " << i;
        }
    }
    void settings(const std::function<void(zRecord&)>& change) {
        zRecord s;
        ASSERT_EQ(r.actions().GetReplaySettings(s, true), 0);
        change(s);
        r.actions().SetReplaySettings(s); // -1 without an encoder preset store; the settings stay
        zRecord check;
        ASSERT_EQ(r.actions().GetReplaySettings(check, false), 0);
    }
    struct Cut {
        long long in = -1, out = 0;
        int defaults = 0;
        int layer = -1;
        int file = 0;
    };
    Cut cut_of(int shotAsset) {
        Cut c;
        bShot shot;
        bShot::Layer layer;
        bShot::Channel channel;
        bShot::RenderInfo info;
        if (bShotUtils::GetShotForShotAssetID(r.show(), shotAsset, shot) != 0 || shot.LayerByIndex(layer, 0) != 0 ||
            layer.ChannelA(channel, false) != 0 || channel.VideoInfo(info, 0) != 0)
            return c;
        c.in = info.MediaInOffset();
        c.out = info.MediaOutOffset();
        c.file = channel.AssetID();
        c.defaults = info.DefaultActionFlags();
        c.layer = bAssetAccessorRO(&r.info(shotAsset)).CreatedForLayer();
        return c;
    }

    // The recording's length in microseconds as its manifest tells it.
    long long recorded() {
        moReplayManifest* m = moReplayManifest::GetManifest(manifest.c_str());
        m->Read();
        const long long units = m->VideoDuration();
        const long long timescale = m->VideoFormat().AsInt64(kMoTimescale, 0);
        moReplayManifest::ReleaseManifest(m);
        return timescale ? static_cast<long long>(static_cast<double>(units) / timescale * 1000000.0) : -1;
    }

    Rig r;
    OutputTarget* made = nullptr;
    std::string dir, manifest;
    long long time = 0;
};

} // namespace

TEST_F(gxReplay, TheReplayOutputIsMadeOnceWithItsDefaults) {
    zRecord none;
    EXPECT_EQ(r.actions().GetReplaySettings(none, false), -1);
    zRecord first, second;
    ASSERT_EQ(r.actions().GetReplaySettings(first, true), 0);
    EXPECT_EQ(first.AsInt32(moOutputAccessor::kOutputType, 0), 6);
    EXPECT_STREQ(first.AsCString(moOutputAccessor::kGUIDName, ""), first.AsCString(moOutputAccessor::kPresetName, "-"));
    EXPECT_EQ(first.AsInt32("replay_shot_default_duration", 0), 30);
    EXPECT_EQ(first.AsUInt32("replay_create_in_layer", 0), 1u);
    EXPECT_TRUE(first.AsBool("replay_show_preview", false));
    EXPECT_TRUE(first.AsBool("replay_audio_enabled", false)) << "a new replay output records the sound";
    ASSERT_EQ(r.actions().GetReplaySettings(second, true), 0);
    EXPECT_STREQ(second.AsCString(moOutputAccessor::kGUIDName, ""), first.AsCString(moOutputAccessor::kGUIDName, "-"))
        << "no second replay output";
}

TEST_F(gxReplay, AShotPlaysTheLastSecondsOfTheRecordingOnTheChosenLayer) {
    const struct Case {
        const char* what;
        unsigned layerChoice;
        int showLayer;
    } cases[] = {
        {"layer choice 0", 0, kBeMasterLayerNormal},
        {"the first document layer", 1, kBeMasterLayerTitle},
        {"the third document layer", 3, kBeMasterLayerNormal},
        {"no such layer", 9, kBeMasterLayerTitle},
    };
    record(190); // 95 seconds
    settings([](zRecord& s) {
        s.SetBool("replay_show_preview", false);
        s.SetInt32("replay_shot_default_duration", 30);
    });
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings([&](zRecord& s) { s.SetUInt32("replay_create_in_layer", c.layerChoice); });
        bShot shot;
        Callback told;
        int fileAsset = 0;
        ASSERT_EQ(r.actions().CreateReplayShot(shot, &fileAsset, told), 0);
        ASSERT_GT(fileAsset, 0);
        if (file == 0) file = fileAsset;
        EXPECT_EQ(fileAsset, file) << "one file asset per recording";
        // The manifest ends its last segment on its last unit (1/200 s).
        const long long length = recorded();
        EXPECT_NEAR(length, 95 * kSecond, 5000);
        const Cut cut = cut_of(shot.AssetID());
        EXPECT_EQ(cut.in, length - 30 * kSecond);
        EXPECT_EQ(cut.out, -length);
        EXPECT_EQ(cut.defaults & 256, 256);
        EXPECT_EQ(cut.file, file);
        EXPECT_EQ(cut.layer, c.showLayer);
        EXPECT_TRUE(told.shots.empty()) << "no preview asked";
    }
    EXPECT_STREQ(bAssetAccessorRO(&r.info(file)).URL(), manifest.c_str());
}

TEST_F(gxReplay, TheMarkInStartsTheShot) {
    record(20);
    r.actions().ReplayMarkIn();
    EXPECT_EQ(r.actions().GetReplayMarkIn(), 10 * kSecond);
    record(20);
    settings([](zRecord& s) { s.SetBool("replay_show_preview", false); });
    bShot shot;
    Callback told;
    ASSERT_EQ(r.actions().CreateReplayShot(shot, nullptr, told), 0);
    const Cut cut = cut_of(shot.AssetID());
    EXPECT_EQ(cut.in, 10 * kSecond);
    EXPECT_EQ(cut.out, -recorded());
    EXPECT_NEAR(cut.out, -20 * kSecond, 5000);
    EXPECT_EQ(r.actions().GetReplayMarkIn(), -1) << "a mark-in is used once";

    // A short recording without mark-in starts at its beginning.
    bShot second;
    ASSERT_EQ(r.actions().CreateReplayShot(second, nullptr, told), 0);
    EXPECT_EQ(cut_of(second.AssetID()).in, 0) << "20 s of recording, 30 s asked";
    r.actions().ReplayMarkIn();
    r.actions().ReplayMarkInClear();
    EXPECT_EQ(r.actions().GetReplayMarkIn(), -1);
}

TEST_F(gxReplay, ReplayShotsJoinAPlaylistAndThePreview) {
    record(40);
    const int pl = r.playlist(kBeMasterLayerNormal);
    const int member = r.shot(kBeMasterLayerNormal, 5000);
    gxPlaylistShot playlist(*r.doc, &r.actions(), pl);
    ASSERT_EQ(playlist.AddShotAssetToPlaylist(member), 0);
    playlist.SetRememberPlaybackPosition(true);
    settings([&](zRecord& s) {
        s.SetBool("replay_show_preview", true);
        s.SetUInt32("replay_create_in_layer", 1);
        s.SetCString("replay_create_in_playlist", playlist.UniqueID());
    });
    bShot shot;
    Callback told;
    int file = 0;
    ASSERT_EQ(r.actions().CreateReplayShot(shot, &file, told), 0);
    const int replay = shot.AssetID();
    EXPECT_TRUE(playlist.ContainsAsset(replay));
    EXPECT_EQ(playlist.GetLastAssset(), replay);
    EXPECT_EQ(playlist.GetActiveAsset(), replay);
    EXPECT_EQ(bAssetAccessorRO(&r.info(replay)).CreatedForLayer(), kBeMasterLayerNormal)
        << "the playlist's layer wins";
    const zRecord* clicked = r.doc->Table().GetRecord(r.doc->LastClickedShotID());
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->AsInt32(z4CC("gxSC"), 0), pl) << "the last clicked shot";
    EXPECT_EQ(r.doc->GetShotOnLayer(kgxMasterLayerNormal, 0), pl);
    EXPECT_TRUE(gxShotUtils::ShotIsInPreview(replay, *r.doc)) << "the playlist previews its active member";
    EXPECT_EQ(told.shots, std::vector<int>{replay});
    EXPECT_EQ(told.files, std::vector<int>{file});
}

TEST_F(gxReplay, NothingIsMadeWithoutARecording) {
    zRecord error;
    target().Disconnect("R", error);
    bShot shot;
    Callback told;
    int file = -7;
    const int before = r.assets().CountAssets(0);
    EXPECT_EQ(r.actions().CreateReplayShot(shot, &file, told), -1);
    EXPECT_EQ(file, -7);
    EXPECT_EQ(r.assets().CountAssets(0), before);
    EXPECT_EQ(shot.EventID(), 0);
}
