#include "Media/Y4m/CY4mContainerReader.h"
#include "Media/Y4m/CY4mContainerWriter.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace y4m_container_test {

using Bytes = std::vector<unsigned char>;

// A picture whose bytes differ from frame to frame.
Bytes Picture(int size, int seed) {
    Bytes bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; i++)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 31 + seed * 7 + (i >> 8));
    return bytes;
}

// The header line, then each picture behind a plain frame line.
Bytes File(const std::string& header, const std::vector<Bytes>& pictures) {
    Bytes file(header.begin(), header.end());
    for (const Bytes& picture : pictures) {
        static const std::string line = "FRAME\n";
        file.insert(file.end(), line.begin(), line.end());
        file.insert(file.end(), picture.begin(), picture.end());
    }
    return file;
}

CY4mContainerReader* Open(const std::string& path) {
    auto* reader = new CY4mContainerReader();
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

int Probe(const std::string& text) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    stream->Seek(0, CStream::Begin);
    CY4mContainerReader reader;
    return reader.Validate(stream);
}

struct Taken {
    int64_t position;
    int length;
    int duration;
    int pictureType;
    Bytes bytes;
};

// Every sample up to the end of the medium (at most limit), each with its bytes when they load.
std::vector<Taken> TakeAll(CY4mContainerReader* reader, int limit = 1000) {
    std::vector<Taken> taken;
    for (int i = 0; i < limit; i++) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CVideoSample> held(sample);
        RObject<CMediaSampleDataReference> reference(held->GetDataReference());
        if (reference == nullptr || !reference->IsType(FourCharCode("cdr "))) {
            ADD_FAILURE() << "sample without a container reference";
            break;
        }
        auto* where = static_cast<CContainerDataReference*>(reference.ObjectPointer());
        Taken entry{
            where->GetPosition(), where->GetLength(), held->GetDuration(), held->GetPictureType(), {}};
        if (reader->ReadVideoData(0, held.ObjectPointer()) == 0) {
            RObject<CLockedDataReference> locked(held->GetLockedDataReference());
            if (locked->GetData() != nullptr)
                entry.bytes.assign(locked->GetData(), locked->GetData() + locked->GetLength());
        }
        taken.push_back(std::move(entry));
    }
    return taken;
}

class Y4mReaderTest : public ::testing::Test {
protected:
    int Begin(const Bytes& file) {
        path = folder.Path("clip.y4m");
        MediaTest::WriteFile(path, file);
        reader = Open(path);
        return reader->BeginIndex();
    }
    RObject<CVideoProperties> Properties() {
        return RObject<CVideoProperties>(reader->GetVideoProperties(0));
    }
    void TearDown() override {
        if (reader != nullptr) reader->EndIndex();
    }

    MediaTest::TempFolder folder{"y4m"};
    std::string path;
    RObject<CY4mContainerReader> reader;
};

RObject<CVideoProperties> MakeProperties(uint32_t format, int width, int height, Rational<int> rate,
                                         int fieldOrder, Rational<int> aspect) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    EXPECT_EQ(properties->SetFormat(format), 0);
    EXPECT_EQ(properties->SetWidth(width), 0);
    EXPECT_EQ(properties->SetHeight(height), 0);
    EXPECT_EQ(properties->SetFrameRate(rate), 0);
    if (fieldOrder != 0) {
        EXPECT_EQ(properties->SetFieldOrder(fieldOrder), 0);
    }
    if (aspect.numerator != 0) {
        EXPECT_EQ(properties->SetPixelAspectRatio(aspect), 0);
    }
    return properties;
}

RObject<CVideoSample> SampleOf(const Bytes& bytes, int duration) {
    RObject<CVideoSample> sample(new CVideoSample(0, duration, 0));
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    EXPECT_EQ(sample->SetDataReference(reference), 0);
    return sample;
}

// A writer that puts "name.y4m" into the folder.
RObject<CY4mContainerWriter> MakeWriter(const MediaTest::TempFolder& folder, const char* name) {
    RObject<CY4mContainerWriter> writer(new CY4mContainerWriter());
    const std::string directory = folder.Path("");
    RObject<CContainerDirectoryContext> context(
        new CContainerDirectoryContext(directory.substr(0, directory.size() - 1).c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString(name));
    EXPECT_EQ(writer->SetName(base), 0);
    return writer;
}

// What ffprobe says of a file's first video stream, by key.
std::map<std::string, std::string> ProbeStream(const std::string& path) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(MediaTest::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,pix_fmt,field_order,sample_aspect_ratio,r_frame_rate,nb_read_frames "
        "-of default=nw=1 " +
        path));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find('=');
        if (at != std::string::npos) fields[line.substr(0, at)] = line.substr(at + 1);
    }
    return fields;
}

} // namespace y4m_container_test

using namespace y4m_container_test;

TEST(Y4mContainerProbe, ScoresTheMagic) {
    EXPECT_EQ(Probe("YUV4MPEG2 W2 H2\n"), 128);
    EXPECT_EQ(Probe("YUV4MPEG"), 128);
    EXPECT_EQ(Probe("YUV4MPE"), 0);
    EXPECT_EQ(Probe("yuv4mpeg2 W2\n"), 0);
    EXPECT_EQ(Probe("RIFF....WAVE"), 0);
    CY4mContainerReader reader;
    EXPECT_STREQ(reader.GetFormatName(), "YUV4MPEG");
    EXPECT_EQ(reader.GetVideoMediaCount(), 1);
    EXPECT_EQ(reader.GetVideoProperties(0), nullptr);
    CVideoSample* sample = nullptr;
    EXPECT_EQ(reader.ReadVideoSample(1, sample), RESULT_INDEX_OUT_OF_RANGE);
    CAudioSample* audio = nullptr;
    EXPECT_EQ(reader.ReadAudioSample(0, audio), RESULT_NOT_SUPPORTED);
}

// The lists of every program find the readers and the writer in the catalogue.
TEST(Y4mContainerProbe, ComponentsAreCatalogued) {
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerReader, FourCharCode("y4m ")), nullptr);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerWriter, FourCharCode("y4m ")), nullptr);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerReader, FourCharCode("aiff")), nullptr);
    CY4mContainerWriter writer;
    EXPECT_STREQ(writer.GetDefaultExtension(), "y4m");
    EXPECT_STREQ(writer.GetFormatName(), "YUV4MPEG");
}

TEST_F(Y4mReaderTest, PropertiesFromTheHeader) {
    struct Case {
        const char* header;
        uint32_t format;
        Rational<int> rate;
        Rational<int> aspect;
        int fieldOrder;
    } cases[] = {
        {"W720 H576", FourCharCode("I420"), {25, 1}, {1, 1}, 1},
        {"W720 H576 A0:0", FourCharCode("I420"), {25, 1}, {16, 15}, 1},
        {"W720 H608 A0:0 F0:0", FourCharCode("I420"), {25, 1}, {16, 15}, 1},
        {"W720 H486", FourCharCode("I420"), {30000, 1001}, {1, 1}, 1},
        {"W720 H480 A0:0", FourCharCode("I420"), {30000, 1001}, {8, 9}, 1},
        {"W720 H512 F25", FourCharCode("I420"), {30000, 1001}, {1, 1}, 1},
        {"W1280 H720", FourCharCode("I420"), {24000, 1001}, {1, 1}, 1},
        {"W1280 H720 A0:0", FourCharCode("I420"), {24000, 1001}, {1, 1}, 1},
        {"W720 H576 F50:1 A64:45 It C422", FourCharCode("I422"), {50, 1}, {64, 45}, 2},
        {"W64 H48 F30:1 Ib C420paldv", FourCharCode("I420"), {30, 1}, {1, 1}, 3},
        {"W64 H48 C420jpeg", FourCharCode("I420"), {24000, 1001}, {1, 1}, 1},
        {"W64 H48 C411", FourCharCode("I411"), {24000, 1001}, {1, 1}, 1},
        {"W64 H48 C444 Ip", FourCharCode("I444"), {24000, 1001}, {1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ASSERT_EQ(Begin(File(std::string("YUV4MPEG2 ") + c.header + "\n", {})), 0);
        RObject<CVideoProperties> properties = Properties();
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(properties->GetFormat(), c.format);
        EXPECT_EQ(properties->GetTimeScale(), c.rate.numerator);
        EXPECT_EQ(properties->GetFrameDuration(), c.rate.denominator);
        EXPECT_EQ(properties->GetPixelAspectRatio(), c.aspect);
        EXPECT_EQ(properties->GetFieldOrder(), c.fieldOrder);
        reader->EndIndex();
    }

    ASSERT_EQ(Begin(File("YUV4MPEG2 W64 H48\n", {Picture(4608, 0), Picture(4608, 1)})), 0);
    RObject<CVideoProperties> properties = Properties();
    EXPECT_EQ(properties->GetWidth(), 64);
    EXPECT_EQ(properties->GetHeight(), 48);
    // The header and frame lines count as picture: 2 frames of 4608 bytes in 9234 bytes.
    EXPECT_EQ(properties->GetDuration(), 2 * 1001);
}

TEST_F(Y4mReaderTest, RefusedHeaders) {
    struct Case {
        const char* text;
        int result;
    } cases[] = {
        {"YUV4MPEG2 W64 H48 Im\n", RESULT_NOT_SUPPORTED},
        {"YUV4MPEG2 H48\n", RESULT_FORMAT_ERROR},
        {"YUV4MPEG2 W64 H0\n", RESULT_FORMAT_ERROR},
        {"YUV4MPEG2\n", RESULT_FORMAT_ERROR},
        {"YUV4MPEG2 W64 H48 F-25:1\n", RESULT_ARGUMENT_OUT_OF_RANGE},
        {"YUV4MPEG2 W65536 H65536\n", RESULT_ARGUMENT_OUT_OF_RANGE},
        {"YUV4MPEG1 W64 H48\n", RESULT_UNEXPECTED},
        {"YUV4MPEG2 W64 H48", RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Begin(Bytes(c.text, c.text + strlen(c.text))), c.result) << c.text;
        // No thread fills the queue: the medium ends at once instead of waiting for ever.
        CVideoSample* sample = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
        EXPECT_EQ(sample, nullptr);
        reader->EndIndex();
    }
}

TEST_F(Y4mReaderTest, OneSamplePerFrameThenTheEnd) {
    const std::string header = "YUV4MPEG2 W8 H4 F25:1 C422\n";
    const std::vector<Bytes> pictures = {Picture(64, 1), Picture(64, 2), Picture(64, 3)};
    ASSERT_EQ(Begin(File(header, pictures)), 0);
    EXPECT_TRUE(reader->WaitForMedia(10000));
    EXPECT_TRUE(reader->IsVideoReady(0));
    EXPECT_FALSE(reader->IsVideoReady(1));
    const std::vector<Taken> taken = TakeAll(reader);
    ASSERT_EQ(taken.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(taken[i].position, static_cast<int64_t>(header.size() + 6 + i * 70));
        EXPECT_EQ(taken[i].length, 64);
        EXPECT_EQ(taken[i].duration, 1);
        EXPECT_EQ(taken[i].pictureType, 0);
        EXPECT_EQ(taken[i].bytes, pictures[i]);
    }
    // The medium stays ended.
    CVideoSample* sample = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
    EXPECT_EQ(sample, nullptr);
    EXPECT_FALSE(reader->IsVideoReady(0));
}

TEST_F(Y4mReaderTest, HeaderOnlyHasNoFrames) {
    ASSERT_EQ(Begin(File("YUV4MPEG2 W8 H4\n", {})), 0);
    EXPECT_TRUE(TakeAll(reader).empty());
}

TEST_F(Y4mReaderTest, FrameLinesWithParametersAndABadOne) {
    const std::string header = "YUV4MPEG2 W4 H2\n";
    Bytes file(header.begin(), header.end());
    const std::string lines[] = {"FRAME Ixyz\n", "FRAME \n", "FRAMX\n", "FRAME\n"};
    for (const std::string& line : lines) {
        file.insert(file.end(), line.begin(), line.end());
        const Bytes picture = Picture(12, static_cast<int>(file.size()));
        file.insert(file.end(), picture.begin(), picture.end());
    }
    ASSERT_EQ(Begin(file), 0);
    const std::vector<Taken> taken = TakeAll(reader);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].position, static_cast<int64_t>(header.size() + 11));
    EXPECT_EQ(taken[1].position, static_cast<int64_t>(header.size() + 11 + 12 + 7));
}

TEST_F(Y4mReaderTest, LastFrameCutShortIsQueuedButDoesNotLoad) {
    Bytes file = File("YUV4MPEG2 W4 H2\n", {Picture(12, 1), Picture(12, 2)});
    file.resize(file.size() - 5);
    ASSERT_EQ(Begin(file), 0);
    const std::vector<Taken> taken = TakeAll(reader);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].bytes, Picture(12, 1));
    EXPECT_TRUE(taken[1].bytes.empty());
    RObject<CContainerDataReference> last(new CContainerDataReference(taken[1].position, taken[1].length));
    CMemoryDataReference* out = nullptr;
    EXPECT_EQ(reader->ReadVideoData(0, last, out), RESULT_END_OF_STREAM);
    EXPECT_EQ(out, nullptr);
}

// EndIndex wakes an index thread that waits on a full queue, and the consumer sees the end.
TEST_F(Y4mReaderTest, EndIndexStopsAThreadWaitingOnAFullQueue) {
    std::vector<Bytes> pictures;
    for (int i = 0; i < 40; i++)
        pictures.push_back(Picture(12, i));
    path = folder.Path("long.y4m");
    MediaTest::WriteFile(path, File("YUV4MPEG2 W4 H2\n", pictures));
    reader = Open(path);
    reader->SetQueueSize(2);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> first = TakeAll(reader, 3);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(reader->EndIndex(), 0);
    CVideoSample* sample = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
    EXPECT_EQ(sample, nullptr);

    // A second run starts from the first frame.
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> again = TakeAll(reader);
    ASSERT_EQ(again.size(), 40u);
    EXPECT_EQ(again[0].position, first[0].position);
    EXPECT_EQ(again[39].bytes, Picture(12, 39));
}

// Damaged files: every one is refused or indexed to an end, none crashes or hangs.
TEST_F(Y4mReaderTest, DamagedFilesEndCleanly) {
    std::vector<Bytes> pictures;
    for (int i = 0; i < 4; i++)
        pictures.push_back(Picture(24, i));
    const Bytes original = File("YUV4MPEG2 W4 H4 F25:1 It A1:1 C420jpeg XYSCSS=420JPEG\n", pictures);
    uint32_t seed = 54321;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int indexed = 0;
    for (int round = 0; round < 200; round++) {
        Bytes damaged = original;
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < flips; i++)
            damaged[next() % damaged.size()] =
                static_cast<unsigned char>(" \n0123456789:WHFCIAXFRAME"[next() % 26]);
        if (next() % 3 == 0) damaged.resize(next() % damaged.size());
        if (Begin(damaged) < 0) continue;
        indexed++;
        const std::vector<Taken> taken = TakeAll(reader, 1000);
        EXPECT_LE(taken.size(), damaged.size() / 6) << "round " << round;
        for (const Taken& t : taken)
            EXPECT_TRUE(t.bytes.empty() || static_cast<int>(t.bytes.size()) == t.length) << "round " << round;
        reader->EndIndex();
    }
    // The damage leaves many files readable, so reading is exercised too.
    EXPECT_GT(indexed, 50) << indexed;
}

TEST_F(Y4mReaderTest, ReadsWhatTheEncoderWrote) {
    struct Case {
        const char* name;
        const char* options;
        const char* pixels;
        uint32_t format;
        int width, height;
        Rational<int> rate, aspect;
        int fieldOrder;
    } cases[] = {
        {"420", "-r 25", "yuv420p", FourCharCode("I420"), 64, 48, {25, 1}, {1, 1}, 1},
        {"422", "-r 30000/1001", "yuv422p", FourCharCode("I422"), 64, 48, {30000, 1001}, {1, 1}, 1},
        {"444 top first",
         "-vf setfield=tff,setsar=16/15 -field_order tt -r 50",
         "yuv444p",
         FourCharCode("I444"),
         64,
         48,
         {50, 1},
         {16, 15},
         2},
        {"411 bottom first",
         "-vf setfield=bff -field_order bb -r 24000/1001",
         "yuv411p",
         FourCharCode("I411"),
         64,
         48,
         {24000, 1001},
         {1, 1},
         3},
        {"625 unknown aspect",
         "-s 720x576 -vf setsar=0 -r 25",
         "yuv420p",
         FourCharCode("I420"),
         720,
         576,
         {25, 1},
         {16, 15},
         1},
    };
    std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25";
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::string output =
            " -frames:v 3 " + std::string(cases[i].options) + " -pix_fmt " + cases[i].pixels;
        command += output + " " + folder.Path("peer" + std::to_string(i) + ".y4m");
        command += output + " -f rawvideo " + folder.Path("peer" + std::to_string(i) + ".raw");
    }
    MediaTest::RunCommand(command);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        reader = Open(folder.Path("peer" + std::to_string(i) + ".y4m"));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> properties = Properties();
        EXPECT_EQ(properties->GetFormat(), c.format);
        EXPECT_EQ(properties->GetWidth(), c.width);
        EXPECT_EQ(properties->GetHeight(), c.height);
        EXPECT_EQ(properties->GetTimeScale(), c.rate.numerator);
        EXPECT_EQ(properties->GetFrameDuration(), c.rate.denominator);
        EXPECT_EQ(properties->GetPixelAspectRatio(), c.aspect);
        EXPECT_EQ(properties->GetFieldOrder(), c.fieldOrder);
        const std::vector<Taken> taken = TakeAll(reader);
        EXPECT_EQ(taken.size(), 3u);
        Bytes all;
        for (const Taken& t : taken)
            all.insert(all.end(), t.bytes.begin(), t.bytes.end());
        EXPECT_EQ(all, MediaTest::ReadFile(folder.Path("peer" + std::to_string(i) + ".raw")));
        reader->EndIndex();
    }
}

// The indexer takes the queued samples and stamps them one frame apart.
TEST_F(Y4mReaderTest, IndexesThroughTheIndexer) {
    std::vector<Bytes> pictures;
    for (int i = 0; i < 12; i++)
        pictures.push_back(Picture(96, i));
    path = folder.Path("indexed.y4m");
    MediaTest::WriteFile(path, File("YUV4MPEG2 W8 H8 F30000:1001 Ip A1:1 C420jpeg\n", pictures));
    RObject<CY4mContainerReader> opened(Open(path));
    RObject<CIndexer> indexer(CIndexer::Create(opened));
    ASSERT_EQ(indexer->Begin(true), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (indexer->GetState() != CIndexer::StateDone && indexer->GetState() != CIndexer::StateFail &&
           std::chrono::steady_clock::now() < deadline)
        indexer->WaitForIndex(100);
    EXPECT_EQ(indexer->GetState(), CIndexer::StateDone);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetSampleCount(), 12);
    EXPECT_EQ(video->GetDuration(), 12 * 1001);
    indexer->End();
}

TEST(Y4mContainerWriter, WritesTheHeaderAndFrames) {
    MediaTest::TempFolder folder("y4mw");
    RObject<CY4mContainerWriter> writer = MakeWriter(folder, "clip");
    EXPECT_EQ(writer->GetVideoMediaCount(), 0);
    EXPECT_FALSE(writer->IsVideoReady(0));
    EXPECT_EQ(writer->BeginIndex(), RESULT_BAD_ORDER_ERROR);
    RObject<CVideoProperties> properties =
        MakeProperties(FourCharCode("I420"), 640, 480, {30000, 1001}, 1, {1, 1});
    ASSERT_EQ(writer->AddVideoMedia(properties), 0);
    EXPECT_EQ(writer->AddVideoMedia(properties), RESULT_ARRAY_FULL);
    EXPECT_EQ(writer->GetVideoMediaCount(), 1);
    EXPECT_TRUE(writer->IsVideoReady(0));
    EXPECT_TRUE(writer->WaitForMedia(0));
    EXPECT_EQ(RObject<CVideoProperties>(writer->GetVideoProperties(0)), properties);
    EXPECT_EQ(writer->EndIndex(), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    EXPECT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    const Bytes first = Picture(640 * 480 * 3 / 2, 1);
    const Bytes second = Picture(640 * 480 * 3 / 2, 2);
    EXPECT_EQ(writer->WriteVideoSample(0, SampleOf(first, 1001)), 0);
    EXPECT_EQ(writer->WriteVideoSample(0, SampleOf(second, 1001)), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    EXPECT_EQ(writer->WriteVideoSample(0, SampleOf(second, 1001)), 0);

    const std::string header = "YUV4MPEG2 W640 H480 F30000:1001 C420 Ip A1:1\n";
    Bytes expected(header.begin(), header.end());
    for (const Bytes* picture : {&first, &second}) {
        static const std::string line = "FRAME\n";
        expected.insert(expected.end(), line.begin(), line.end());
        expected.insert(expected.end(), picture->begin(), picture->end());
    }
    EXPECT_EQ(MediaTest::ReadFile(folder.Path("clip.y4m")), expected);
}

TEST(Y4mContainerWriter, RefusesFormatsAndFieldOrdersItCannotWrite) {
    MediaTest::TempFolder folder("y4mw");
    struct Case {
        const char* name;
        uint32_t format;
        int fieldOrder;
    } cases[] = {{"2vuy", FourCharCode("2vuy"), 1},
                 {"NV12", FourCharCode("NV12"), 1},
                 {"no field order", FourCharCode("I420"), 0},
                 {"field order 4", FourCharCode("I420"), 4}};
    for (const Case& c : cases) {
        RObject<CY4mContainerWriter> writer = MakeWriter(folder, c.name);
        RObject<CVideoProperties> properties(new CVideoProperties());
        properties->SetFormat(c.format);
        properties->SetWidth(64);
        properties->SetHeight(48);
        properties->SetFrameRate(Rational<int>(25, 1));
        if (c.fieldOrder != 0) properties->SetFieldOrder(c.fieldOrder);
        ASSERT_EQ(writer->AddVideoMedia(properties), 0);
        EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_SUPPORTED) << c.name;
        EXPECT_EQ(writer->EndIndex(), 0);
        // The output is opened first and left empty.
        EXPECT_TRUE(MediaTest::ReadFile(folder.Path(std::string(c.name) + ".y4m")).empty()) << c.name;
    }
}

// ffprobe reads what we write, and ffmpeg decodes our frames back to the same bytes.
TEST(Y4mContainerWriter, PeerReadsWhatWeWrite) {
    MediaTest::TempFolder folder("y4mw");
    struct Case {
        const char* name;
        uint32_t format;
        int width, height;
        Rational<int> rate;
        int fieldOrder;
        Rational<int> aspect;
        int frameSize;
        const char *pixels, *fieldOrderName, *aspectName, *rateName;
    } cases[] = {
        {"i420",
         FourCharCode("I420"),
         64,
         48,
         {30000, 1001},
         1,
         {0, 0},
         4608,
         "yuv420p",
         "progressive",
         "1:1",
         "30000/1001"},
        {"i422", FourCharCode("I422"), 64, 48, {25, 1}, 2, {16, 15}, 6144, "yuv422p", "tt", "16:15", "25/1"},
        {"i444", FourCharCode("I444"), 32, 16, {50, 1}, 3, {8, 9}, 1536, "yuv444p", "bb", "8:9", "50/1"},
        {"i411",
         FourCharCode("I411"),
         64,
         16,
         {24000, 1001},
         1,
         {1, 1},
         1536,
         "yuv411p",
         "progressive",
         "1:1",
         "24000/1001"},
    };
    std::vector<Bytes> written;
    std::string inputs, outputs;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        RObject<CY4mContainerWriter> writer = MakeWriter(folder, c.name);
        ASSERT_EQ(writer->AddVideoMedia(
                      MakeProperties(c.format, c.width, c.height, c.rate, c.fieldOrder, c.aspect)),
                  0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        Bytes all;
        for (int n = 0; n < 4; n++) {
            const Bytes picture = Picture(c.frameSize, n);
            all.insert(all.end(), picture.begin(), picture.end());
            ASSERT_EQ(writer->WriteVideoSample(0, SampleOf(picture, c.rate.denominator)), 0);
        }
        ASSERT_EQ(writer->EndIndex(), 0);
        written.push_back(all);
        inputs += " -i " + folder.Path(std::string(c.name) + ".y4m");
        outputs += " -map " + std::to_string(i) + " -c:v copy -f rawvideo " +
                   folder.Path(std::string(c.name) + ".raw");
    }
    // One run of the decoder turns every file back into raw pictures.
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y" + inputs + outputs);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> probe = ProbeStream(folder.Path(std::string(c.name) + ".y4m"));
        EXPECT_EQ(probe["codec_name"], "rawvideo");
        EXPECT_EQ(probe["width"], std::to_string(c.width));
        EXPECT_EQ(probe["height"], std::to_string(c.height));
        EXPECT_EQ(probe["pix_fmt"], c.pixels);
        EXPECT_EQ(probe["field_order"], c.fieldOrderName);
        EXPECT_EQ(probe["sample_aspect_ratio"], c.aspectName);
        EXPECT_EQ(probe["r_frame_rate"], c.rateName);
        EXPECT_EQ(probe["nb_read_frames"], "4");
        EXPECT_EQ(MediaTest::ReadFile(folder.Path(std::string(c.name) + ".raw")), written[i]);
    }
}
