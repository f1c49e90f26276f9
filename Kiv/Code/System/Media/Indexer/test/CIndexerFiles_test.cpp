// Files ffmpeg writes, indexed on the index thread and looked up on the time
// line without gaps: every picture and packet against ffprobe's, seeks that
// land where asked with the bytes loaded, and damaged or cut files.
#include "CString.h"
#include "IndexerTestFiles.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CIndexerTraverser.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace IndexerTest;

namespace {

using MediaTest::IndexFile;
using MediaTest::OpenFile;

int64_t ProbeDuration(const std::string& path, const std::string& stream) {
    const std::string text = RunCommand("ffprobe -v error -select_streams " + stream +
                                        " -show_entries stream=duration_ts -of csv=p=0 " + path);
    return std::stoll(text);
}

class IndexerFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        RunCommand(ff +
                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=5 -f lavfi "
                   "-i sine=frequency=440:sample_rate=48000:duration=5 -c:v libx264 -bf 2 -g 12 -c:a aac "
                   "-b:a 48k -ac 1 -movflags +faststart " +
                   Path("bframes.mp4"));
        // Cut between key pictures: the edit starts inside a group and inside a picture.
        RunCommand(ff + "-ss 1.3 -i " + Path("bframes.mp4") + " -c copy " + Path("cut.mp4"));
        // Without an edit list the B-frames' composition offsets put the
        // first pictures after 0 and the last past the media's duration.
        RunCommand(ff +
                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi "
                   "-i sine=frequency=440:sample_rate=48000:duration=2 -c:v libx264 -bf 2 -g 12 -c:a aac "
                   "-b:a 48k -ac 1 -use_editlist 0 " +
                   Path("noedits.mp4"));
        RunCommand(ff +
                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi "
                   "-i sine=frequency=440:sample_rate=48000:duration=2 -c:v prores_ks -c:a pcm_s16le -ac 2 " +
                   Path("prores.mov"));
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static TempFolder* folder;
};

TempFolder* IndexerFiles::folder = nullptr;

} // namespace

TEST_F(IndexerFiles, EveryPictureAndPacketOnTheTimeLine) {
    for (const char* name : {"bframes.mp4", "cut.mp4", "prores.mov", "noedits.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        RObject<CIndexer> indexer(IndexFile(path));
        ASSERT_EQ(indexer->GetVideoMediaCount(), 1);
        ASSERT_EQ(indexer->GetAudioMediaCount(), 1);
        RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
        RObject<CAudioIndexer> audio(indexer->GetAudioIndexer(0));
        ASSERT_TRUE(video->IsComplete());
        ASSERT_TRUE(audio->IsComplete());

        // Every packet is indexed, and the time line is as long as ffprobe's stream.
        std::vector<ProbedPacket> packets = ProbePackets(path, "v:0");
        EXPECT_EQ(video->GetSampleCount(), static_cast<int>(packets.size()));
        EXPECT_EQ(video->GetDuration(), ProbeDuration(path, "v:0"));
        EXPECT_EQ(audio->GetDuration(), ProbeDuration(path, "a:0"));
        EXPECT_DOUBLE_EQ(indexer->GetDuration(), video->GetDurationInSeconds());

        // Compressed sound: every packet ffprobe lists, in file order, those
        // before the edit (the encoder's priming, a cut's head) indexed to be
        // decoded but not shown. (Stored PCM is grouped into chunks instead.)
        if (std::string(name).find(".mp4") != std::string::npos) {
            const std::vector<ProbedPacket> sound = ProbePackets(path, "a:0");
            ASSERT_EQ(audio->GetSampleCount(), static_cast<int>(sound.size()));
            for (int k = 0; k < audio->GetSampleCount(); k++) {
                CAudioSample* packet = nullptr;
                ASSERT_EQ(audio->GetSample(k, packet), 0);
                RObject<CAudioSample> held(packet);
                RObject<CMediaSampleDataReference> bytes(packet->GetDataReference());
                auto* where = dynamic_cast<CContainerDataReference*>(bytes.ObjectPointer());
                ASSERT_NE(where, nullptr);
                EXPECT_EQ(where->GetPosition(), sound[static_cast<size_t>(k)].pos) << "packet " << k;
                EXPECT_EQ(packet->GetHint() < 0, sound[static_cast<size_t>(k)].discard) << "packet " << k;
            }
        }

        // Walking the time line picture by picture gives ffprobe's packets in
        // presentation order; pictures before the edit are indexed but not found.
        std::vector<std::pair<int64_t, int64_t>> shown;
        int64_t t = 0;
        int frame = 0;
        while (t < video->GetDuration()) {
            int n = -1;
            CVideoSample* picture = nullptr;
            ASSERT_EQ(video->GetSampleAtTime(t, n, picture), 0) << t;
            RObject<CVideoSample> held(picture);
            ASSERT_EQ(picture->GetCompositionTime(), t);
            EXPECT_EQ(picture->GetFrameNumber(), frame);
            RObject<CMediaSampleDataReference> bytes(picture->GetDataReference());
            auto* where = dynamic_cast<CContainerDataReference*>(bytes.ObjectPointer());
            ASSERT_NE(where, nullptr);
            shown.emplace_back(where->GetPosition(), where->GetLength());
            ASSERT_GT(picture->GetCompositionDuration(), 0);
            t += picture->GetCompositionDuration();
            frame++;
        }
        EXPECT_EQ(video->GetFrameCount(), frame);
        std::sort(packets.begin(), packets.end(),
                  [](const ProbedPacket& a, const ProbedPacket& b) { return a.pts < b.pts; });
        ASSERT_LE(shown.size(), packets.size());
        const size_t skipped = packets.size() - shown.size();
        for (size_t k = 0; k < shown.size(); k++) {
            EXPECT_EQ(shown[k].first, packets[skipped + k].pos) << "picture " << k;
            EXPECT_EQ(shown[k].second, packets[skipped + k].size) << "picture " << k;
        }

        // Samples of every time are found, including a tick before the end.
        for (int64_t at : {int64_t{0}, video->GetDuration() / 3, video->GetDuration() - 1}) {
            int n = -1;
            CVideoSample* picture = nullptr;
            ASSERT_EQ(video->GetSampleAtTime(at, n, picture), 0) << at;
            EXPECT_TRUE(picture->ContainsCompositionTime(at));
            picture->Release();
            CAudioSample* packet = nullptr;
            const int64_t audioAt = at * audio->GetTimeScale() / video->GetTimeScale();
            ASSERT_EQ(audio->GetSampleAtTime(audioAt, n, packet), 0) << audioAt;
            EXPECT_TRUE(packet->ContainsCompositionTime(audioAt));
            packet->Release();
        }
        EXPECT_EQ(indexer->End(), 0);
    }
}

// A seek lands on the asked time: the key picture before it is handed out
// first, the pictures wholly before the time are hidden, the earliest shown
// one starts at the time, and the bytes are the file's.
TEST_F(IndexerFiles, SeeksLandWhereAskedWithTheFilesBytes) {
    for (const char* name : {"bframes.mp4", "prores.mov"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        const std::vector<unsigned char> file = ReadFile(path);
        RObject<CIndexer> indexer(IndexFile(path));
        for (double seconds : {0.0, 0.52, 1.0, 1.3, 1.96}) {
            SCOPED_TRACE(seconds);
            CIndexerTraverser* made = nullptr;
            ASSERT_EQ(indexer->Seek(seconds,
                                    CIndexer::SeekVideo | CIndexer::SeekAudio | CIndexer::SeekVideoToKey,
                                    made),
                      0);
            RObject<CIndexerTraverser> traverser(made);
            const int64_t position = static_cast<int64_t>(12800 * seconds + 0.5);
            bool first = true;
            int64_t shownAt = -1;
            for (int i = 0; i < 30; i++) {
                CVideoSample* picture = nullptr;
                ASSERT_EQ(traverser->ReadVideoSample(0, picture), 0);
                if (picture == nullptr) break;
                RObject<CVideoSample> held(picture);
                if (first) {
                    EXPECT_EQ(picture->GetPictureType(), 0);
                }
                first = false;
                RObject<CLockedDataReference> bytes(picture->GetLockedDataReference());
                ASSERT_NE(bytes->GetData(), nullptr);
                RObject<CVideoSample> original(static_cast<CVideoSample*>(picture->GetOriginal()));
                RObject<CMediaSampleDataReference> source(original->GetDataReference());
                auto* where = dynamic_cast<CContainerDataReference*>(source.ObjectPointer());
                ASSERT_NE(where, nullptr);
                ASSERT_EQ(bytes->GetLength(), where->GetLength());
                ASSERT_LE(where->GetPosition() + where->GetLength(), static_cast<int64_t>(file.size()));
                // The H.264 reader writes its length prefixes itself; compare the payload.
                EXPECT_EQ(memcmp(bytes->GetData() + 4, file.data() + where->GetPosition() + 4,
                                 static_cast<size_t>(where->GetLength() - 4)),
                          0);
                // Hidden exactly when wholly before the position.
                const int64_t start = picture->GetCompositionTime();
                const int64_t end = start + picture->GetDuration() - (start - original->GetCompositionTime());
                EXPECT_EQ(picture->GetHint() < 0, end <= position) << start;
                if (picture->GetHint() >= 0 && (shownAt < 0 || start < shownAt)) shownAt = start;
            }
            // The earliest shown picture starts at the position (0.52 s falls
            // inside picture 13, which is trimmed to start there).
            EXPECT_EQ(shownAt, position);

            CAudioSample* packet = nullptr;
            ASSERT_EQ(traverser->ReadAudioSample(0, packet), 0);
            ASSERT_NE(packet, nullptr);
            RObject<CAudioSample> held(packet);
            EXPECT_EQ(packet->GetCompositionTime(), static_cast<int64_t>(48000 * seconds + 0.5));
            RObject<CLockedDataReference> bytes(packet->GetLockedDataReference());
            EXPECT_NE(bytes->GetData(), nullptr);
        }
        EXPECT_EQ(indexer->End(), 0);
    }
}

// A file cut short keeps an index of what its movie box names; bytes past
// the cut are not loaded while those before still are. A file without a
// usable movie box fails to begin and leaves nothing behind.
TEST_F(IndexerFiles, CutAndDamagedFiles) {
    const std::vector<unsigned char> whole = ReadFile(Path("bframes.mp4"));
    std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 6 / 10));
    WriteFile(Path("short.mp4"), cut);
    {
        RObject<CIndexer> indexer(IndexFile(Path("short.mp4")));
        RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetSampleCount(), 125);
        for (double seconds : {0.2, 4.8}) {
            CIndexerTraverser* made = nullptr;
            ASSERT_EQ(indexer->Seek(seconds, CIndexer::SeekVideo, made), 0);
            RObject<CIndexerTraverser> traverser(made);
            CVideoSample* picture = nullptr;
            ASSERT_EQ(traverser->ReadVideoSample(0, picture), 0);
            ASSERT_NE(picture, nullptr);
            RObject<CVideoSample> held(picture);
            RObject<CLockedDataReference> bytes(picture->GetLockedDataReference());
            EXPECT_EQ(bytes->GetData() != nullptr, seconds < 1) << seconds;
        }
        EXPECT_EQ(indexer->End(), 0);
    }

    struct Damage {
        const char* name;
        // Where the movie box is, what to write over its header.
        uint32_t size;
        const char* type;
    };
    const Damage damages[] = {
        {"no movie box", 0, "free"},
        {"movie box past the end", 0x7fffffff, "moov"},
        {"movie box too small", 9, "moov"},
    };
    const auto moov = std::search(whole.begin(), whole.end(), std::begin("moov"), std::begin("moov") + 4);
    ASSERT_NE(moov, whole.end());
    const size_t at = static_cast<size_t>(moov - whole.begin()) - 4;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<unsigned char> bytes = whole;
        if (d.size != 0)
            for (int i = 0; i < 4; i++)
                bytes[at + i] = static_cast<unsigned char>(d.size >> (24 - 8 * i));
        memcpy(bytes.data() + at + 4, d.type, 4);
        WriteFile(Path("damaged.mp4"), bytes);
        RObject<CContainerReader> reader(OpenFile(Path("damaged.mp4")));
        RObject<CIndexer> indexer(CIndexer::Create(reader));
        EXPECT_LT(indexer->Begin(true), 0);
        EXPECT_EQ(indexer->GetState(), CIndexer::StateIdle);
        EXPECT_EQ(indexer->GetVideoMediaCount(), 0);
        EXPECT_EQ(indexer->End(), 0);
    }
    // The good file still indexes after the bad ones.
    RObject<CIndexer> again(IndexFile(Path("bframes.mp4")));
    EXPECT_EQ(again->GetVideoMediaCount(), 1);
    EXPECT_EQ(again->End(), 0);
}
