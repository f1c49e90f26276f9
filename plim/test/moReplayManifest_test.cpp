// The replay manifest: written line by line while recording, read back from
// disk, queried by time and pruned, with real segment files made by the
// QuickTime writer and read by ffprobe while the recording goes on.
#include "BootedTestEnvironment.h"
#include "ComponentCatalogue.h"
#include "moKIVBuffers.h"
#include "moMediaIDs.h"
#include "moReplayManifest.h"
#include "moWriteKIV.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

using Orvelle::Kiv::ComponentCatalogue;
using Orvelle::Kiv::ComponentKind;
using Orvelle::Kiv::FourCharCode;

class ReplayFolder {
public:
    ReplayFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "replay-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        root = pattern;
        path = root + "/replay";
        std::filesystem::create_directory(path);
    }
    ~ReplayFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string Manifest() const { return Path("manifest.hreplay"); }
    std::string root;
    std::string path;
};

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = popen(("(" + command + ") 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer;
    size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

moMediaRecord VideoFormat() {
    moMediaRecord r(static_cast<int>(kMoVideo));
    r.SetInt32(kMoWidth, 160);
    r.SetInt32(kMoHeight, 96);
    r.SetInt64(kMoTimescale, 2500);
    r.SetFloat(kMoFPS, 25.0f);
    r.SetBool(kMoEnabled, true);
    r.SetCString(kMoCodecName, "MJPEG");
    return r;
}

moMediaRecord AudioFormat() {
    moMediaRecord r(static_cast<int>(kMoAudio));
    r.SetInt32(kMoSampleRate, 44100);
    r.SetInt32(kMoChannels, 2);
    r.SetInt32(kMoBitsPerSample, 16);
    r.SetInt64(kMoTimescale, 44100);
    r.SetBool(kMoEnabled, true);
    return r;
}

std::vector<unsigned> Ids(moReplaySegmentSet& set) {
    std::vector<unsigned> ids;
    for (const auto& entry : set.Entries())
        ids.push_back(entry.second->Id());
    return ids;
}

// A manifest object of its own for a path, released by the registry rules.
struct Held {
    explicit Held(const std::string& path) : manifest(moReplayManifest::GetManifest(path.c_str())) {}
    ~Held() { moReplayManifest::ReleaseManifest(manifest); }
    moReplayManifest* operator->() const { return manifest; }
    moReplayManifest* manifest;
};

// One second of UYVY frames, 25 frames of 100 units at timescale 2500.
void WriteSegment(const std::string& path, int first) {
    moMediaRecord source(static_cast<int>(kMoVideo));
    source.SetInt32(kMoWidth, 160);
    source.SetInt32(kMoHeight, 96);
    source.SetInt32(kMoColourSpace, static_cast<int>(FourCharCode("2vuy")));
    source.SetInt32(kMoBytesPerRow, 320);
    auto* writer = new moWriteKIV();
    ASSERT_TRUE(writer->Open(path.c_str(), 0, 45));
    writer->SetSourceVideoFormat(source);
    writer->SetEncodedVideoFormat(VideoFormat());
    std::vector<unsigned char> frame(320 * 96);
    for (int i = 0; i < 25; i++) {
        for (size_t b = 0; b < frame.size(); b++)
            frame[b] = static_cast<unsigned char>((b + static_cast<size_t>(first + i) * 3) & 0xFF);
        auto* buffer = new moKIVUncompressedVideoBuffer(frame.data(), static_cast<int>(frame.size()), true,
                                                        100, 100LL * (first + i), 2500);
        EXPECT_EQ(writer->WriteVideo(*buffer), 0);
        buffer->Release();
    }
    writer->Release();
}

TEST(ReplayManifest, RecordingIsReadBackWhileItGoesAndAfterwards) {
    ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                 "Mov Container Writer");
    ComponentCatalogue::Register(ComponentKind::VideoCompressor, FourCharCode("mjpg"), "Motion JPEG");
    ComponentCatalogue::Register(ComponentKind::VideoConverter, FourCharCode("vfc "),
                                 "Video Format Converter");
    ReplayFolder folder;
    {
        Held manifest(folder.Manifest());
        Held again(folder.Manifest());
        EXPECT_EQ(manifest.manifest, again.manifest);
        EXPECT_EQ(manifest->Folder(), folder.path);
        ASSERT_EQ(manifest->BeginRecording(VideoFormat(), AudioFormat()), 0);
        EXPECT_TRUE(manifest->IsRecording());
        EXPECT_EQ(manifest->BeginRecording(VideoFormat(), AudioFormat()), -1);
        const std::string header = Text(folder.Manifest());
        EXPECT_EQ(header.rfind("<halvane_replay_manifest>\n<formats>\n<", 0), 0u) << header;
        EXPECT_NE(header.find(" type=\"1986618479\""), std::string::npos) << header;
        EXPECT_NE(header.find(" type=\"1635083375\""), std::string::npos) << header;
        EXPECT_EQ(header.substr(header.size() - 22), "</formats>\n<segments>\n") << header;

        // The recorder closes each segment, then lists it; both are read
        // back while the next segment is being written.
        for (unsigned id = 1; id <= 3; id++) {
            const int64_t start = (id - 1) * 2500;
            WriteSegment(folder.Path(std::to_string(id) + ".mov"), static_cast<int>(id - 1) * 25);
            ASSERT_EQ(manifest->AddSegment(id, start, start + 2499), 0);
            const std::string listed = Text(folder.Manifest());
            EXPECT_NE(listed.find("<segment id=\"" + std::to_string(id) + "\" start=\"" +
                                  std::to_string(start) + "\" stop=\"" + std::to_string(start + 2499) +
                                  "\" />\n"),
                      std::string::npos)
                << listed;
            EXPECT_EQ(listed.find("</segments>"), std::string::npos);
            zString segmentPath;
            moReplaySegment* segment = manifest->GetSegmentByTime(start + 1000);
            ASSERT_NE(segment, nullptr);
            ASSERT_EQ(manifest->GetSegmentPath(segment, segmentPath), 0);
            segment->Release();
            EXPECT_EQ(
                Capture(std::string("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of "
                                    "csv=p=0 ") +
                        segmentPath.Str()),
                "25\n");
        }
        EXPECT_EQ(manifest->VideoDuration(), 7499);
        EXPECT_EQ(manifest->Read(), 0);
        manifest->StopRecording();
        EXPECT_FALSE(manifest->IsRecording());
        EXPECT_EQ(manifest->AddSegment(4, 7500, 9999), -1);
        const std::string closed = Text(folder.Manifest());
        EXPECT_EQ(closed.substr(closed.size() - 38), "</segments>\n</halvane_replay_manifest>");
    }

    // Released by every holder, the manifest left the registry: a new object reads the file.
    Held reader(folder.Manifest());
    EXPECT_TRUE(reader->IsEmpty());
    ASSERT_EQ(reader->Read(), 0);
    EXPECT_EQ(reader->VideoDuration(), 7499);
    EXPECT_EQ(reader->VideoFormat().AsInt64(kMoTimescale, 0), 2500);
    EXPECT_EQ(reader->AudioFormat().SampleRate(), 44100);
    EXPECT_EQ(reader->BeginRecording(VideoFormat(), AudioFormat()), -1);
    struct Lookup {
        int64_t time;
        unsigned id;
    } lookups[] = {{0, 1}, {2499, 1}, {2500, 2}, {7499, 3}, {7500, 0}, {-1, 0}};
    for (const Lookup& l : lookups) {
        moReplaySegment* segment = reader->GetSegmentByTime(l.time);
        EXPECT_EQ(segment != nullptr ? segment->Id() : 0u, l.id) << l.time;
        if (segment != nullptr) segment->Release();
    }
    moReplaySegment* first = reader->GetFirstSegment();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Id(), 1u);
    first->Release();
    moReplaySegment* byId = reader->get_segment_by_id(3);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->Start(), 5000);
    byId->Release();
    EXPECT_EQ(reader->get_segment_by_id(9), nullptr);
}

TEST(ReplayManifest, ReadingWhatTheFileHolds) {
    ReplayFolder folder;
    const std::string formats =
        "<formats>\n<xml_tag type=\"1986618479\" timescale=\"2500\" />\n<xml_tag type=\"1635083375\" />\n"
        "</formats>\n";
    struct Case {
        const char* name;
        std::string text;
        int result;
        std::vector<unsigned> ids;
        int64_t duration;
    } cases[] = {
        {"segment file gone",
         "<any>" + formats +
             "<segments>\n<segment id=\"1\" start=\"0\" stop=\"99\" />\n<segment id=\"2\" start=\"100\" "
             "stop=\"199\" />\n<segment id=\"3\" start=\"200\" stop=\"299\" />\n</segments></any>",
         0,
         {1, 3},
         299},
        {"invalid entries",
         "<any>" + formats +
             "<segments>\n<segment id=\"0\" start=\"0\" stop=\"99\" />\n<segment id=\"1\" start=\"5\" "
             "stop=\"5\" />\n<segment id=\"3\" start=\"200\" stop=\"299\" />\n</segments></any>",
         0,
         {3},
         299},
        {"no segments listed", "<any>" + formats + "<segments></segments></any>", 0, {}, 0},
        {"one format",
         "<any><formats><xml_tag type=\"1986618479\" /></formats><segments /></any>",
         -1,
         {},
         0},
        {"no segments element", "<any>" + formats + "</any>", -1, {}, 0},
        {"cut short",
         "<any>" + formats + "<segments>\n<segment id=\"1\" start=\"0\" stop=\"99\" />\n",
         0,
         {},
         0},
    };
    Touch(folder.Path("1.mov"));
    Touch(folder.Path("3.mov"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder.Manifest(), std::ios::trunc) << c.text;
        Held manifest(folder.Manifest());
        const int result = manifest->Read();
        if (std::string(c.name) == "cut short") {
            EXPECT_NE(result, 0);
        } else {
            EXPECT_EQ(result, c.result);
        }
        std::vector<unsigned> ids;
        for (unsigned id = 0; id < 5; id++) {
            moReplaySegment* segment = manifest->get_segment_by_id(id);
            if (segment != nullptr) {
                ids.push_back(id);
                segment->Release();
            }
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(manifest->VideoDuration(), c.duration);
    }
}

class CountingPlayer : public moReplayManifestPlayer_XI {
public:
    int QueryInterface(const char*, void**) override { return -1; }
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    void ReleaseUnusedSegments() override { calls++; }
    int calls = 0;
};

bool Gone(const std::string& path) {
    for (int attempt = 0; attempt < 500; attempt++) {
        if (!std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ReplayManifest, PruningKeepsWhatIsHeldAndRewritesTheFile) {
    ReplayFolder folder;
    Held manifest(folder.Manifest());
    ASSERT_EQ(manifest->BeginRecording(VideoFormat(), AudioFormat()), 0);
    for (unsigned id = 1; id <= 5; id++) {
        Touch(folder.Path(std::to_string(id) + ".mov"));
        ASSERT_EQ(manifest->AddSegment(id, (id - 1) * 100, id * 100 - 1), 0);
    }
    // A start inside segment 5 takes its place in the set; the file lists both.
    Touch(folder.Path("6.mov"));
    ASSERT_EQ(manifest->AddSegment(6, 450, 549), 0);
    EXPECT_EQ(manifest->get_segment_by_id(5), nullptr);
    EXPECT_NE(Text(folder.Manifest()).find("id=\"5\""), std::string::npos);

    // Recording and no limit: nothing changes.
    moReplaySegmentSet keep;
    EXPECT_EQ(manifest->DeleteNonActiveSegments(keep, -1), 0);
    EXPECT_TRUE(keep.IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(folder.Path("1.mov")));

    // While recording, with a limit: segments 1 and 2 end by 250 and go,
    // unless a shot holds one (segment 2) or the keep list names it (segment 3
    // by a mark); those ending later stay. Recording goes on in the rewritten file.
    moReplaySegment* held = manifest->GetSegmentByTime(150);
    ASSERT_NE(held, nullptr);
    int64_t mark = 250;
    manifest->AppendSegmentIDsByMarks(keep, &mark, nullptr, nullptr);
    EXPECT_EQ(Ids(keep), (std::vector<unsigned>{3}));
    manifest->AppendSegmentIDsByMarks(keep, &mark, nullptr, nullptr);
    EXPECT_EQ(Ids(keep), (std::vector<unsigned>{3}));
    EXPECT_EQ(manifest->DeleteNonActiveSegments(keep, 250), 0);
    EXPECT_EQ(Ids(keep), (std::vector<unsigned>{2, 3, 4, 6}));
    EXPECT_TRUE(Gone(folder.Path("1.mov")));
    EXPECT_TRUE(std::filesystem::exists(folder.Path("2.mov")));
    EXPECT_TRUE(manifest->IsRecording());
    keep.Clear();
    ASSERT_EQ(manifest->AddSegment(7, 550, 649), 0);
    const std::string rewritten = Text(folder.Manifest());
    EXPECT_EQ(rewritten.find("id=\"1\""), std::string::npos) << rewritten;
    EXPECT_EQ(rewritten.find("id=\"5\""), std::string::npos) << rewritten;
    for (const char* id : {"2", "3", "4", "6", "7"})
        EXPECT_NE(rewritten.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    held->Release();

    // Stopped, with a player and no limit: only what the keep list names stays,
    // and the file ends closed.
    manifest->StopRecording();
    CountingPlayer player;
    manifest->RegisterPlayer(&player);
    int64_t from = 300, to = 320;
    manifest->AppendSegmentIDsByMarks(keep, nullptr, &from, &to);
    EXPECT_EQ(Ids(keep), (std::vector<unsigned>{4}));
    EXPECT_EQ(manifest->DeleteNonActiveSegments(keep, -1), 0);
    EXPECT_EQ(player.calls, 1);
    manifest->UnRegisterPlayer(&player);
    keep.Clear();
    for (const char* name : {"2.mov", "3.mov", "6.mov", "7.mov"})
        EXPECT_TRUE(Gone(folder.Path(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(folder.Path("4.mov")));
    EXPECT_FALSE(manifest->IsRecording());
    const std::string last = Text(folder.Manifest());
    EXPECT_NE(
        last.find("<segment id=\"4\" start=\"300\" stop=\"399\" />\n</segments>\n</halvane_replay_manifest>"),
        std::string::npos)
        << last;
}

TEST(ReplayManifest, RecorderAndPlayerShareOneManifest) {
    // The recorder lists segments while a player, through its own handle on
    // the same path, looks them up: every segment it gets holds the time asked.
    ReplayFolder folder;
    Held recorder(folder.Manifest());
    ASSERT_EQ(recorder->BeginRecording(VideoFormat(), AudioFormat()), 0);
    constexpr unsigned kSegments = 300;
    for (unsigned id = 1; id <= kSegments; id++)
        Touch(folder.Path(std::to_string(id) + ".mov"));
    std::atomic<bool> done{false};
    int found = 0, wrong = 0;
    std::thread player([&] {
        Held mine(folder.Manifest());
        EXPECT_EQ(mine.manifest, recorder.manifest);
        // Looks up while the recorder adds, then one whole round more once it
        // has seen the recorder finish (the scheduler may have run it before).
        for (int64_t t = 0, after = 0; !done || after < 3000; t++) {
            if (done) after++;
            const int64_t time = (t * 7919) % (kSegments * 10);
            if (moReplaySegment* segment = mine->GetSegmentByTime(time)) {
                found++;
                if (time < segment->Start() || time > segment->Stop()) wrong++;
                segment->Release();
            }
        }
    });
    for (unsigned id = 1; id <= kSegments; id++)
        ASSERT_EQ(recorder->AddSegment(id, (id - 1) * 10, id * 10 - 1), 0);
    done = true;
    player.join();
    EXPECT_GT(found, 0);
    EXPECT_EQ(wrong, 0);
    recorder->StopRecording();
    const std::string text = Text(folder.Manifest());
    size_t elements = 0;
    for (size_t at = text.find("<segment "); at != std::string::npos; at = text.find("<segment ", at + 1))
        elements++;
    EXPECT_EQ(elements, kSegments);
}

TEST(ReplayManifest, DeletingLeavesOpenManifestsAlone) {
    ReplayFolder folder;
    {
        Held manifest(folder.Manifest());
        ASSERT_EQ(manifest->BeginRecording(VideoFormat(), AudioFormat()), 0);
        manifest->StopRecording();
        moReplayManifest::DeleteManifest(folder.Manifest().c_str());
        EXPECT_TRUE(std::filesystem::exists(folder.Manifest()));
        // A new recording never writes over an existing file.
        EXPECT_EQ(manifest->BeginRecording(VideoFormat(), AudioFormat()), -1);
    }
    moReplayManifest::DeleteManifest(folder.Manifest().c_str());
    EXPECT_FALSE(std::filesystem::exists(folder.Manifest()));
    EXPECT_FALSE(std::filesystem::exists(folder.path));
}

} // namespace
