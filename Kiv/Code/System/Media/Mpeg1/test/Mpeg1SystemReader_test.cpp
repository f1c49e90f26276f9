// The MPEG-1 system stream reader over files that ffmpeg writes, against
// what ffprobe finds in them.
#include "CByteArray.h"
#include "Console.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg1/CMpeg1SystemContainerReader.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "MediaTestFiles.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

struct Packet {
    long long pts = -1;
    int size = 0;
};

std::vector<Packet> ProbePackets(const std::string& path, const char* kind) {
    const std::string text =
        MediaTest::RunCommand("ffprobe -v error -select_streams " + std::string(kind) +
                              " -show_entries packet=pts,size -of csv=p=0 '" + path + "'");
    std::vector<Packet> packets;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        Packet packet;
        if (line.substr(0, comma) != "N/A") packet.pts = std::stoll(line.substr(0, comma));
        packet.size = std::stoi(line.substr(comma + 1));
        packets.push_back(packet);
    }
    return packets;
}

std::vector<long long> ProbeFrameTimes(const std::string& path) {
    const std::string text = MediaTest::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp -of csv=p=0 '" +
        path + "'");
    std::vector<long long> times;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find(','));
        if (!line.empty() && line != "N/A") times.push_back(std::stoll(line));
    }
    return times;
}

Bytes Loaded(CMemoryDataReference* reference) {
    RObject<CLockedDataReference> view(new CLockedDataReference(reference));
    if (view->GetData() == nullptr) return {};
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

int DataLength(CMediaSample* sample) {
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    return reference != nullptr
               ? static_cast<CContainerDataReference*>(reference.ObjectPointer())->GetLength()
               : -1;
}


// The system console replaced by one that writes every level into a file.
class LogFile {
public:
    LogFile() : folder("mpeg1reader_log"), path(folder.Path("log.txt")) {
        file = std::fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", 5, file);
        Console::system = console;
    }
    ~LogFile() {
        Console::system = saved;
        delete console;
        std::fclose(file);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool Has(const std::string& needle) const {
        std::fflush(file);
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find(needle) != std::string::npos;
    }

private:
    MediaTest::TempFolder folder;
    std::string path;
    FILE* file = nullptr;
    Console* saved = nullptr;
    Console* console = nullptr;
};

class Mpeg1SystemReaderTest : public ::testing::Test {
protected:
    RObject<CMpeg1SystemContainerReader> Open(const std::string& path) {
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg1SystemContainerReader> reader(new CMpeg1SystemContainerReader());
        EXPECT_EQ(RESULT_OK, reader->SetContext(context));
        return reader;
    }

    MediaTest::TempFolder folder{"mpeg1reader"};
};

} // namespace

TEST(Mpeg1SystemReader, ProbeAndClockSpan) {
    RObject<CMpeg1SystemContainerReader> reader(new CMpeg1SystemContainerReader());
    struct Case {
        Bytes bytes;
        int score;
    };
    const Case cases[] = {
        {{0, 0, 1, 0xBA, 0x21}, 128}, {{0, 0, 1, 0xBA, 0x44}, 0}, {{0, 0, 1, 0xB9}, 0}, {{0, 0}, 0}};
    for (const Case& c : cases) {
        RObject<CByteArray> array(new CByteArray(c.bytes.data(), static_cast<int>(c.bytes.size())));
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        EXPECT_EQ(c.score, reader->Validate(stream));
    }
    // 0, 1 s, a reset to 10 ticks, then 20 (90 kHz): the drop adds nothing.
    const long long clocks[] = {0, 90000LL * 300, 10 * 300, 20 * 300};
    EXPECT_EQ(27003000, CMpeg1SystemContainerReader::MeasureSpan(clocks, 4));
    // The start that every medium is placed against.
    EXPECT_EQ(1000, CMpeg1SystemContainerReader::EarlierTimestamp(50000, 1000));
    EXPECT_EQ(50000, CMpeg1SystemContainerReader::EarlierTimestamp(50000, 60000));
    EXPECT_EQ(100, CMpeg1SystemContainerReader::EarlierTimestamp(LLONG_MAX, 100));
    // Just before the wrap, 100 is after it.
    EXPECT_EQ(8589930000LL, CMpeg1SystemContainerReader::EarlierTimestamp(8589930000LL, 100));
    EXPECT_NE(nullptr, ComponentCatalogue::Find(ComponentKind::ContainerReader,
                                                CMpeg1SystemContainerReader::ComponentID));
}

TEST_F(Mpeg1SystemReaderTest, StreamWithoutSystemHeaderIsRefused) {
    // One MPEG-1 pack header (SCR 0) and the end code.
    const Bytes bytes = {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x03, 0, 0, 1, 0xB9};
    const std::string path = folder.Path("bare.mpg");
    MediaTest::WriteFile(path, bytes);
    RObject<CMpeg1SystemContainerReader> reader = Open(path);
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, reader->BeginIndex());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg1SystemReaderTest, FfmpegFileMatchesTheProbe) {
    const std::string path = folder.Path("clip.mpg");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=44100 -t 2 -c:v mpeg1video -bf 2 -g 12 -c:a mp2 "
                          "-b:a 128k -f mpeg '" +
                          path + "'");
    RObject<CMpeg1SystemContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    ASSERT_EQ(1, reader->GetVideoMediaCount());
    ASSERT_EQ(1, reader->GetAudioMediaCount());
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    ASSERT_NE(nullptr, video);
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ(FourCharCode("mp1v"), video->GetFormat());
    EXPECT_EQ(320, video->GetWidth());
    EXPECT_EQ(240, video->GetHeight());
    EXPECT_EQ(25, video->GetTimeScale() / video->GetFrameDuration());
    EXPECT_EQ(FourCharCode("mpga"), audio->GetFormat());
    EXPECT_EQ(44100, audio->GetSampleRate());
    EXPECT_EQ(128000, audio->GetBitRate());
    EXPECT_GT(reader->GetBitRate(), 0);
    const double seconds = static_cast<double>(reader->GetEstimatedDuration()) / 27000000.0;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 2.6);

    // Video: one sample per packet in decode order, display times as ffprobe decodes them.
    std::vector<RObject<CVideoSample>> pictures;
    for (;;) {
        CVideoSample* sample = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadVideoSample(0, sample));
        if (sample == nullptr) break;
        pictures.emplace_back(sample);
    }
    size_t first = pictures.empty() || pictures[0]->HasDataReference() ? 0 : 1;
    const std::vector<Packet> videoPackets = ProbePackets(path, "v:0");
    ASSERT_EQ(videoPackets.size(), pictures.size() - first);
    std::vector<long long> shown;
    long long decode = 0;
    for (size_t i = first; i < pictures.size(); ++i) {
        EXPECT_EQ(videoPackets[i - first].size, DataLength(pictures[i])) << i;
        shown.push_back((decode + pictures[i]->GetCompositionOffset()) * 90000 / video->GetTimeScale());
        decode += pictures[i]->GetDuration();
    }
    // ffprobe leaves the odd decoded frame without a time: every time it
    // gives is one of ours, at the same distance from the first picture.
    std::vector<long long> probed = ProbeFrameTimes(path);
    ASSERT_GE(probed.size() + 2, shown.size());
    std::sort(shown.begin(), shown.end());
    std::sort(probed.begin(), probed.end());
    for (long long time : probed)
        EXPECT_TRUE(std::binary_search(shown.begin(), shown.end(), time - probed[0] + shown[0])) << time;

    // Audio: whole frames of ffprobe's sizes; a lead of more than 0.1 s would come first as a gap.
    std::vector<RObject<CAudioSample>> frames;
    for (;;) {
        CAudioSample* sample = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadAudioSample(0, sample));
        if (sample == nullptr) break;
        frames.emplace_back(sample);
    }
    const std::vector<Packet> audioPackets = ProbePackets(path, "a:0");
    first = frames.empty() || frames[0]->HasDataReference() ? 0 : 1;
    ASSERT_EQ(audioPackets.size(), frames.size() - first);
    for (size_t i = first; i < frames.size(); ++i) {
        EXPECT_EQ(audioPackets[i - first].size, DataLength(frames[i])) << i;
        EXPECT_EQ(1152, frames[i]->GetDuration());
    }

    // Bytes read back.
    for (size_t i : {size_t(0), pictures.size() / 2, pictures.size() - 1}) {
        RObject<CMediaSampleDataReference> reference(pictures[i]->GetDataReference());
        if (reference == nullptr) continue;
        CMemoryDataReference* data = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadVideoData(
                                 0, static_cast<CContainerDataReference*>(reference.ObjectPointer()), data));
        RObject<CMemoryDataReference> held(data);
        const Bytes bytes = Loaded(data);
        EXPECT_EQ(static_cast<size_t>(DataLength(pictures[i])), bytes.size()) << i;
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_TRUE(bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1) << i;
        // The picture comes parsed, as the user-data handlers take it.
        auto* picture = dynamic_cast<CMpeg1VideoDataReference*>(data);
        ASSERT_NE(picture, nullptr) << i;
        RObject<CMpeg2VideoAccessUnit> unit(picture->GetAccessUnit());
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::PictureStartCode)) << i;
    }
    RObject<CMediaSampleDataReference> last(frames.back()->GetDataReference());
    CMemoryDataReference* data = nullptr;
    ASSERT_EQ(RESULT_OK,
              reader->ReadAudioData(0, static_cast<CContainerDataReference*>(last.ObjectPointer()), data));
    RObject<CMemoryDataReference> held(data);
    const Bytes frame = Loaded(data);
    ASSERT_EQ(static_cast<size_t>(audioPackets.back().size), frame.size());
    EXPECT_EQ(0xFF, frame[0]);

    // A reference between two sample starts of the same packet.
    RObject<CMediaSampleDataReference> second(frames[first + 1]->GetDataReference());
    auto* real = static_cast<CMpegPacketizedContainerDataReference*>(second.ObjectPointer());
    RObject<CMpegPacketizedContainerDataReference> shifted(new CMpegPacketizedContainerDataReference(
        real->GetPosition(), real->GetLength(), real->GetOffset() + 1));
    CMemoryDataReference* none = nullptr;
    EXPECT_EQ(RESULT_ERROR, reader->ReadAudioData(0, shifted, none));
    CVideoSample* other = nullptr;
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadVideoSample(1, other));
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg1SystemReaderTest, StreamEndingBeforeItsFirstSamplesIsRefused) {
    // A pack header, a system header naming one video and one audio stream,
    // and the end code: the streams are selected but none has a sample.
    const Bytes bytes = {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x03,
                         0, 0, 1, 0xBB, 0x00, 0x0C, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF,
                         0xE0, 0xE0, 0x2E, 0xC0, 0xC0, 0x20, 0, 0, 1, 0xB9};
    const std::string path = folder.Path("headers.mpg");
    MediaTest::WriteFile(path, bytes);
    LogFile log;
    RObject<CMpeg1SystemContainerReader> reader = Open(path);
    EXPECT_EQ(RESULT_END_OF_STREAM, reader->BeginIndex());
    EXPECT_TRUE(log.Has("CMpeg1SystemContainerReader::BeginIndex: premature end of stream\n"));
    EXPECT_TRUE(log.Has("CMpeg1SystemContainerReader::SelectElementaryStreams: stream_id: 0xe0 (MPEG-1 Video)"));
    EXPECT_TRUE(log.Has("CMpeg1SystemContainerReader::SelectElementaryStreams: stream_id: 0xc0 (MPEG Audio)"));
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg1SystemReaderTest, AudioStartingLaterBeginsWithAnEmptySample) {
    const std::string path = folder.Path("late.mpg");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -itsoffset 0.5 -f lavfi "
                          "-i sine=frequency=440:sample_rate=44100 -t 2 -c:v mpeg1video -g 12 -bf 0 -c:a mp2 "
                          "-b:a 128k -f mpeg '" +
                          path + "'");
    const std::vector<Packet> videoPackets = ProbePackets(path, "v:0");
    const std::vector<Packet> audioPackets = ProbePackets(path, "a:0");
    ASSERT_FALSE(videoPackets.empty());
    ASSERT_FALSE(audioPackets.empty());
    // Without B-pictures the first picture is shown when it is decoded.
    const long long lead = audioPackets[0].pts - videoPackets[0].pts;
    ASSERT_GE(lead, 9001);

    LogFile log;
    RObject<CMpeg1SystemContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    CAudioSample* read = nullptr;
    ASSERT_EQ(RESULT_OK, reader->ReadAudioSample(0, read));
    RObject<CAudioSample> gap(read);
    ASSERT_NE(nullptr, gap);
    EXPECT_FALSE(gap->HasDataReference());
    EXPECT_EQ(lead * 44100 / 90000, gap->GetDuration());
    EXPECT_TRUE(log.Has("CMpeg1SystemAudioReader::BeginIndex: empty sample: " +
                        std::to_string(lead * 44100 / 90000) + "@44100\n"));
    // Then the first frame itself, with its bytes in the file.
    ASSERT_EQ(RESULT_OK, reader->ReadAudioSample(0, read));
    RObject<CAudioSample> first(read);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->HasDataReference());
    EXPECT_EQ(1152, first->GetDuration());
    // The video, the earlier medium, starts at once.
    CVideoSample* picture = nullptr;
    ASSERT_EQ(RESULT_OK, reader->ReadVideoSample(0, picture));
    RObject<CVideoSample> held(picture);
    ASSERT_NE(nullptr, held);
    EXPECT_TRUE(held->HasDataReference());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}
