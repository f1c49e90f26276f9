// Replay housekeeping on a real show: recordings written as replay manifests
// with their segment files, replay shots trimmed with media-in and media-out,
// and the segments no shot needs deleted from the manifest and the disk.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bReplayShots.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "moClock.h"
#include "moMediaIDs.h"
#include "moPlim.h"
#include "moReplayManifest.h"
#include "roTheater.h"
#include "zList.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace assets_test;

namespace replay_shots_test {

namespace fs = std::filesystem;
constexpr long long kSecond = 1000000;

moMediaRecord Format(unsigned kind, long long timescale) {
    moMediaRecord format(static_cast<int>(kind));
    format.SetInt64(kMoTimescale, timescale);
    return format;
}

// A finished recording: ten segments of 600 units at timescale 600, the last
// one to 6,000 (the video duration), each with its file.
class Recording {
public:
    explicit Recording(const char* name) {
        // The media names, as the program registers them at start-up.
        moPlim::string_defines();
        moReplayManifest::Startup();
        std::string pattern = (fs::temp_directory_path() / "replayshots-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
        root = pattern;
        fs::create_directory(root + "/" + name);
        path = root + "/" + name + "/manifest.hreplay";
        moReplayManifest* manifest = moReplayManifest::GetManifest(path.c_str());
        EXPECT_EQ(manifest->BeginRecording(Format(kMoVideo, 600), Format(kMoAudio, 48000)), 0);
        for (unsigned id = 1; id <= 10; ++id) {
            std::ofstream(segment_file(id)) << "frames";
            EXPECT_EQ(manifest->AddSegment(id, (id - 1) * 600, id == 10 ? 6000 : id * 600 - 1), 0);
        }
        manifest->StopRecording();
        moReplayManifest::ReleaseManifest(manifest);
    }
    // Segment files are deleted on a thread of their own: a test waits for
    // what it expects gone, and the folder goes without throwing at a file
    // that thread removed meanwhile.
    ~Recording() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    bool WaitForSegmentsGone() const {
        auto any = [&] {
            for (unsigned id = 1; id <= 10; ++id)
                if (fs::exists(segment_file(id))) return true;
            return false;
        };
        for (int wait = 0; wait < 500 && any(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !any();
    }
    std::string segment_file(unsigned id) const {
        return fs::path(path).parent_path().string() + "/" + std::to_string(id) + ".mov";
    }
    // The segments the manifest lists, read afresh from its file.
    std::vector<unsigned> Listed() const {
        moReplayManifest* manifest = moReplayManifest::GetManifest(path.c_str());
        std::vector<unsigned> ids;
        if (manifest->Read() == 0)
            for (unsigned id = 1; id <= 10; ++id)
                if (moReplaySegment* segment = manifest->get_segment_by_id(id)) {
                    ids.push_back(id);
                    segment->Release();
                }
        moReplayManifest::ReleaseManifest(manifest);
        return ids;
    }
    std::string root;
    std::string path;
};

std::vector<unsigned> All() {
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}
std::vector<unsigned> Except(std::vector<unsigned> gone) {
    std::vector<unsigned> ids;
    for (unsigned id : All())
        if (std::find(gone.begin(), gone.end(), id) == gone.end()) ids.push_back(id);
    return ids;
}

std::vector<unsigned> Ids(const moReplaySegmentSet* set) {
    std::vector<unsigned> ids;
    if (set)
        for (const auto& entry : set->Entries())
            ids.push_back(entry.second->Id());
    return ids;
}

class HandClock : public moClock {
public:
    int GetTime(mo_time_rec& tick) override {
        tick = mo_time_rec{};
        tick.media_time = 0;
        return 0;
    }
};

struct Rig {
    Rig() = default;
    ~Rig() { clock->Release(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    HandClock* clock = new HandClock;
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{kSecond};
    bTheaterShow show{assets, nullptr, theater};

    // A replay shot of the recording, trimmed and placed at a play position.
    void shot(const std::string& url, long long position, long long mediaIn, long long mediaOut) {
        int asset = assets.FindAssetForURL(url.c_str());
        if (asset == 0) {
            RendererRecipe video;
            video.duration = 10000; // ten seconds at timescale 1000
            factory.mold->Set(url, SourceRecipe{{video}, 0});
            ASSERT_EQ(assets.AddAsset(Describe("file", url.c_str(), "replay"), &asset, nullptr, false), 0);
        }
        bShot s;
        ASSERT_EQ(show.CreateNewShot(s, false), 0);
        bShot::Layer layer;
        ASSERT_EQ(s.CreateLayer(layer), 0);
        bShot::Channel channel;
        ASSERT_TRUE(layer.AddChannel(channel));
        show.SetAssetToChannel(asset, channel, 6);
        ASSERT_EQ(bShotUtils::SetShotFileMediaAttributesByChannelIndex(clock, show, s, 1, nullptr, &mediaIn,
                                                                       &mediaOut, nullptr, nullptr, nullptr),
                  0);
        // Stopped at the play position.
        bShot::RenderInfo info;
        ASSERT_EQ(channel.VideoInfo(info, 0), 0);
        info.SetPlayHead(position);
    }
};

TEST(ReplayShots, ShotsProtectTheSegmentsOfTheirPositionAndTrimmedSpan) {
    Recording recording("one");
    const struct {
        const char* name;
        long long position, mediaIn, mediaOut;
        std::vector<unsigned> kept;
    } cases[] = {
        // 1,200 ... 5,400 and the segment of 180.
        {"in and out", 300000, 2 * kSecond, 1 * kSecond, {1, 3, 4, 5, 6, 7, 8, 9, 10}},
        // A negative media-out counts from the beginning: 0 ... 1,800.
        {"out from the start", 0, 0, -3 * kSecond, {1, 2, 3, 4}},
        // The play position alone keeps its segment.
        {"position beyond the span", 9500000, 0, -500000, {1, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.shot(recording.path, c.position, c.mediaIn, c.mediaOut);
        bReplaySegmentMap map;
        ASSERT_EQ(bReplayShots::GetUnusedReplaySegments(rig.clock, rig.show, nullptr, map), 0);
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map.begin()->first->Path(), recording.path);
        EXPECT_EQ(Ids(map.begin()->second), c.kept);
        // Nothing ends at 0: the references go, every segment stays.
        bReplayShots::RemoveReplaySegments(map, 0);
        map.clear();
        EXPECT_EQ(recording.Listed(), All());
    }
}

TEST(ReplayShots, UnneededSegmentsAreDeletedUpToTheTimeGiven) {
    Recording recording("two");
    Rig rig;
    // Two shots of one recording share one entry, holding one manifest
    // reference beside the registry's.
    rig.shot(recording.path, 0, 2 * kSecond, 1 * kSecond);
    rig.shot(recording.path, 0, 0, -500000);
    bReplaySegmentMap map;
    ASSERT_EQ(bReplayShots::GetUnusedReplaySegments(rig.clock, rig.show, nullptr, map), 0);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first->RefCount(), 2);
    EXPECT_EQ(Ids(map.begin()->second), Except({2}));

    // Segment 2 ends at 1,199: a time before that keeps it, one equal to its
    // stop deletes it.
    bReplayShots::RemoveReplaySegments(map, 1198);
    map.clear();
    EXPECT_EQ(recording.Listed(), All());
    ASSERT_EQ(bReplayShots::GetUnusedReplaySegments(rig.clock, rig.show, nullptr, map), 0);
    bReplayShots::RemoveReplaySegments(map, 1199);
    map.clear();
    EXPECT_EQ(recording.Listed(), Except({2}));
    // The file goes on a thread of the manifest's own.
    for (int wait = 0; wait < 500 && fs::exists(recording.segment_file(2)); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(recording.segment_file(2)));
    EXPECT_TRUE(fs::exists(recording.segment_file(3)));
}

TEST(ReplayShots, AListedRecordingWithoutShotsLosesEverySegment) {
    Recording used("used"), unused("unused");
    Rig rig;
    rig.shot(used.path, 0, 0, -500000);
    zList<zString> paths;
    paths.Append(zString(unused.path.c_str()));
    paths.Append(zString((unused.root + "/missing.hreplay").c_str())); // cannot be read
    bReplaySegmentMap map;
    ASSERT_EQ(bReplayShots::GetUnusedReplaySegments(rig.clock, rig.show, &paths, map), 0);
    // Only the listed recording that reads; the shot of another recording
    // neither protects anything nor brings its manifest in.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first->Path(), unused.path);
    EXPECT_TRUE(Ids(map.begin()->second).empty());
    bReplayShots::RemoveReplaySegments(map, -1);
    map.clear();
    EXPECT_TRUE(unused.Listed().empty());
    EXPECT_TRUE(unused.WaitForSegmentsGone());
    EXPECT_EQ(used.Listed(), All());
}

} // namespace replay_shots_test
