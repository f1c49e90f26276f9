#include "Media/Mkv/CMkvBlock.h"
#include "Media/Mkv/CMkvEbmlVariable.h"
#include "Media/Mkv/CMkvGetSampleInfo.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvSegment.h"
#include "Media/Mkv/CMkvTracks.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "MediaTestFiles.h"
#include "MkvTestSupport.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMediaSample.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MkvTest::Bytes;

namespace MkvSamplesTest {

// An element: its ID, a minimal size field and the payload.
Bytes El(uint64_t id, const Bytes& payload) {
    Bytes out;
    const CMkvEbmlVariable header(id);
    for (int i = static_cast<int>(header.GetLength()) - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(header.GetVariable() >> (8 * i)));
    const CMkvEbmlVariable size(payload.size(), CMkvEbmlVariable::GetMinimumLength(payload.size()));
    for (int i = static_cast<int>(size.GetLength()) - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(size.GetVariable() >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Uint(uint64_t id, uint64_t value) {
    Bytes payload;
    do {
        payload.insert(payload.begin(), static_cast<unsigned char>(value));
        value >>= 8;
    } while (value != 0);
    return El(id, payload);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A block payload: track, relative time, flags, then the frame area.
Bytes BlockPayload(int track, int16_t time, uint8_t flags, const Bytes& area) {
    Bytes payload = {static_cast<unsigned char>(0x80 | track),
                     static_cast<unsigned char>(uint16_t(time) >> 8), static_cast<unsigned char>(time),
                     flags};
    payload.insert(payload.end(), area.begin(), area.end());
    return payload;
}

Bytes Filled(size_t size, unsigned char value) {
    return Bytes(size, value);
}

struct Walked {
    std::string kind;
    int64_t time = 0;
    int64_t position = 0;
    int length = 0;
    int pictureType = -1;
    int hint = 0;
    int duration = 0;
};

// Every sample of the track, walking the parsed segment.
std::vector<Walked> Walk(const MkvTest::ParsedFile& parsed, int trackNumber, bool* ended = nullptr) {
    std::vector<Walked> samples;
    CMkvGetSampleInfo info;
    info.segment = parsed.segment.SafeAcquire();
    RObject<CMkvTracks> tracks(parsed.segment->GetTracks());
    for (int i = 0; tracks != nullptr && i < tracks->GetTrackEntries()->GetCount(); ++i) {
        RObject<CMkvObject> entry(tracks->GetTrackEntries()->Get(i));
        auto* trackEntry = dynamic_cast<CMkvTrackEntry*>(entry.ObjectPointer());
        RObject<CMkvUnsigned> number(trackEntry->GetTrackNumber());
        // A damaged file may number two entries alike: the last one counts.
        if (number != nullptr && number->GetValue() == static_cast<uint64_t>(trackNumber)) {
            ReleaseReference(info.trackEntry);
            info.trackEntry = AddReference(trackEntry);
        }
    }
    for (int guard = 0; guard < 100000 && !info.end; ++guard) {
        parsed.segment->GetNextSample(&info);
        if (info.result == nullptr) continue;
        RObject<CMediaSample> sample(info.result);
        info.result = nullptr;
        Walked walked;
        walked.time = sample->GetTime();
        walked.hint = sample->GetHint();
        walked.duration = sample->GetDuration();
        if (auto* video = dynamic_cast<CVideoSample*>(sample.ObjectPointer())) {
            walked.kind = "video";
            walked.pictureType = video->GetPictureType();
        } else if (dynamic_cast<CAudioSample*>(sample.ObjectPointer()) != nullptr) {
            walked.kind = "audio";
        } else if (dynamic_cast<CSubtitleSample*>(sample.ObjectPointer()) != nullptr) {
            walked.kind = "subtitle";
        }
        RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
        auto* place = dynamic_cast<CContainerDataReference*>(reference.ObjectPointer());
        EXPECT_NE(place, nullptr);
        if (place != nullptr) {
            walked.position = place->GetPosition();
            walked.length = place->GetLength();
        }
        samples.push_back(walked);
    }
    if (ended != nullptr) *ended = info.end;
    return samples;
}

class MkvSamples : public ::testing::Test {
protected:
    // Tracks 1 video, 2 audio, 3 subtitles; one cluster at 2,000 ms.
    static Bytes File(const Bytes& clusterBody, bool withScale = false) {
        const Bytes ebml = El(0x1A45DFA3, El(0x4282, Bytes{'w', 'e', 'b', 'm'}));
        const Bytes info = El(0x1549A966, withScale ? Uint(0x2AD7B1, 500000) : Bytes{});
        const Bytes tracks = El(0x1654AE6B, Join({El(0xAE, Join({Uint(0xD7, 1), Uint(0x83, 1)})),
                                                  El(0xAE, Join({Uint(0xD7, 2), Uint(0x83, 2)})),
                                                  El(0xAE, Join({Uint(0xD7, 3), Uint(0x83, 17)}))}));
        const Bytes cluster = El(0x1F43B675, Join({Uint(0xE7, 2000), clusterBody}));
        return Join({ebml, El(0x18538067, Join({info, tracks, cluster}))});
    }
};

TEST_F(MkvSamples, TracksAreWalkedInFileOrderWithTheirFlags) {
    const Bytes body = Join({
        El(0xA3, BlockPayload(1, -40, 0x80, Filled(10, 1))),
        El(0xA3, BlockPayload(2, -40, 0x00, Filled(7, 2))),
        El(0xA3, BlockPayload(1, 0, 0x01, Filled(11, 3))),
        El(0xA3, BlockPayload(2, 20, 0x01, Filled(8, 4))),
        // Fixed lacing: a lace byte 2 and three frames of 5 bytes.
        El(0xA3, BlockPayload(2, 40, 0x04, Join({Bytes{2}, Filled(15, 5)}))),
        // Xiph lacing is not taken apart.
        El(0xA3, BlockPayload(2, 60, 0x02, Bytes{1, 3, 1, 2, 3, 4})),
        // Subtitles in a SimpleBlock give nothing; in a BlockGroup they do.
        El(0xA3, BlockPayload(3, 80, 0x00, Filled(4, 6))),
        El(0xA0, Join({Uint(0x9B, 1500), El(0xA1, BlockPayload(3, 100, 0x00, Filled(6, 7)))})),
        El(0xA0, Join({El(0xA1, BlockPayload(1, 120, 0x00, Filled(9, 8)))})),
    });
    const Bytes file = File(body);
    const MkvTest::ParsedFile parsed = MkvTest::Parse(file);
    ASSERT_NE(parsed.segment, nullptr);

    // Read without their defaults in the file, Info and the entries still answer them.
    RObject<CMkvInfo> info(parsed.segment->GetInfo());
    RObject<CMkvUnsigned> scale(info->GetTimecodeScale());
    EXPECT_EQ(scale->GetValue(), 1000000u);
    RObject<CMkvTracks> tracks(parsed.segment->GetTracks());
    RObject<CMkvObject> first(tracks->GetTrackEntries()->Get(0));
    RObject<CMkvString> language(dynamic_cast<CMkvTrackEntry*>(first.ObjectPointer())->GetLanguage());
    EXPECT_STREQ(language->GetValue(), "eng");

    bool ended = false;
    const std::vector<Walked> video = Walk(parsed, 1, &ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[0].kind, "video");
    EXPECT_EQ(video[0].time, 1960);
    EXPECT_EQ(video[0].pictureType, 0);
    EXPECT_EQ(video[0].length, 10);
    EXPECT_EQ(Bytes(file.begin() + video[0].position, file.begin() + video[0].position + 10), Filled(10, 1));
    EXPECT_EQ(video[1].time, 2000);
    EXPECT_EQ(video[1].pictureType, 1);
    EXPECT_EQ(video[1].hint, static_cast<int>(0x80000000u)) << "discardable";
    EXPECT_EQ(video[2].time, 2120) << "from a BlockGroup";
    EXPECT_EQ(video[2].pictureType, 1);
    EXPECT_EQ(Bytes(file.begin() + video[2].position, file.begin() + video[2].position + 9), Filled(9, 8));

    const std::vector<Walked> audio = Walk(parsed, 2);
    ASSERT_EQ(audio.size(), 5u);
    EXPECT_EQ(audio[0].kind, "audio");
    EXPECT_EQ(audio[0].time, 1960);
    EXPECT_EQ(audio[1].hint, static_cast<int>(0x80000000u));
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(audio[i].time, 2040) << "laced frames share the block's time";
        EXPECT_EQ(audio[i].length, 5);
        EXPECT_EQ(file[audio[i].position], 5);
    }
    EXPECT_EQ(audio[3].position, audio[2].position + 5);

    MkvTest::MkvLog log;
    const std::vector<Walked> subtitles = Walk(parsed, 3);
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].kind, "subtitle");
    EXPECT_EQ(subtitles[0].time, 2100);
    EXPECT_EQ(subtitles[0].duration, 1500);
    EXPECT_EQ(log.Count("Does not specify Subtitle Duration"), 0);
}

TEST_F(MkvSamples, LacingAndTimeScales) {
    // EBML lacing: two sizes, 100 and then +20 (in two bytes: 0x4000 | (8191 + 20)),
    // the last frame the rest.
    const uint16_t difference = 0x4000 | (8191 + 20);
    const Bytes area = Join({Bytes{2, 0x40, 100, static_cast<unsigned char>(difference >> 8),
                                   static_cast<unsigned char>(difference)},
                             Filled(100, 1), Filled(120, 2), Filled(30, 3)});
    const Bytes subtitles = Join({El(0xA0, El(0xA1, BlockPayload(3, 10, 0, Filled(3, 9))))});
    const Bytes file = File(Join({El(0xA3, BlockPayload(2, 0, 0x06, area)), subtitles}), true);
    const MkvTest::ParsedFile parsed = MkvTest::Parse(file);
    ASSERT_NE(parsed.segment, nullptr);
    const std::vector<Walked> audio = Walk(parsed, 2);
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0].length, 100);
    EXPECT_EQ(audio[1].length, 120);
    EXPECT_EQ(audio[2].length, 30);
    EXPECT_EQ(file[audio[1].position], 2);
    EXPECT_EQ(file[audio[2].position], 3);
    EXPECT_EQ(audio[0].time, 1000) << "a time scale of 500,000 ns halves the times";

    MkvTest::MkvLog log;
    const std::vector<Walked> text = Walk(parsed, 3);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].duration, 0);
    EXPECT_EQ(text[0].time, 1005);
    EXPECT_EQ(log.Count("This Video has Invalid Subtitle data. Does not specify Subtitle Duration. \n"), 1);

    // Damaged laces (sizes beyond the block, an unknown size, no lace byte)
    // give no frames instead of frames outside the block, and the blocks
    // behind them are still read.
    for (const Bytes& badArea : {Bytes{1, 0xC8, 1, 2}, Bytes{1, 0xFF, 1, 2}, Bytes{}}) {
        const Bytes damagedFile = File(
            Join({El(0xA3, BlockPayload(2, 0, 0x06, badArea)), El(0xA3, BlockPayload(2, 0, 0x04, badArea)),
                  El(0xA3, BlockPayload(2, 5, 0x00, Filled(4, 1)))}));
        const MkvTest::ParsedFile damaged = MkvTest::Parse(damagedFile);
        ASSERT_NE(damaged.segment, nullptr);
        const std::vector<Walked> left = Walk(damaged, 2);
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(left.back().time, 2005);
        for (const Walked& sample : left)
            EXPECT_LE(sample.position + sample.length, static_cast<int64_t>(damagedFile.size()));
    }
}

// Damaged files parse and walk without a crash or a hang, and every sample
// they give lies inside the file.
TEST_F(MkvSamples, DamagedFilesStayInsideTheFile) {
    const Bytes body = Join({
        El(0xA3, BlockPayload(1, -40, 0x80, Filled(10, 1))),
        El(0xA3, BlockPayload(2, 0, 0x04, Join({Bytes{2}, Filled(15, 5)}))),
        El(0xA3, BlockPayload(2, 10, 0x06, Bytes{1, 0x83, 1, 2, 3, 4, 5})),
        El(0xA0, Join({Uint(0x9B, 1500), El(0xA1, BlockPayload(3, 100, 0x00, Filled(6, 7)))})),
    });
    const Bytes original = File(body);
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        Bytes file = original;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            file[random() % file.size()] = static_cast<unsigned char>(random());
        if (random() % 4 == 0) file.resize(random() % file.size());
        const MkvTest::ParsedFile parsed = MkvTest::Parse(file);
        if (parsed.segment == nullptr) continue;
        for (int track = 1; track <= 3; ++track) {
            for (const Walked& sample : Walk(parsed, track)) {
                ASSERT_GE(sample.position, 0) << round;
                ASSERT_GE(sample.length, 0) << round;
                ASSERT_LE(sample.position + sample.length, static_cast<int64_t>(file.size())) << round;
            }
        }
    }
}

TEST_F(MkvSamples, AWalkOverAFileFfmpegWrote) {
    MediaTest::TempFolder folder("mkvsamples");
    const std::string path = folder.Path("ffmpeg.mkv");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                          "sine=frequency=440:sample_rate=48000 -t 1 -c:v libx264 -g 10 -bf 0 -c:a aac " +
                          path);
    const Bytes file = MediaTest::ReadFile(path);
    const MkvTest::ParsedFile parsed = MkvTest::Parse(file);
    ASSERT_NE(parsed.segment, nullptr);
    const std::vector<Walked> video = Walk(parsed, 1);
    const std::vector<Walked> audio = Walk(parsed, 2);

    std::istringstream lines(MediaTest::RunCommand(
        "ffprobe -v error -show_entries packet=stream_index,pts,size,flags -of csv=p=0 " + path));
    std::vector<std::vector<std::string>> packets[2];
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ','))
            fields.push_back(field);
        if (fields.size() >= 4) packets[std::stoi(fields[0])].push_back(fields);
    }
    ASSERT_EQ(video.size(), packets[0].size());
    ASSERT_EQ(audio.size(), packets[1].size());
    ASSERT_EQ(video.size(), 25u);
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].time, std::stoll(packets[0][i][1])) << i;
        EXPECT_EQ(video[i].length, std::stoi(packets[0][i][2])) << i;
        EXPECT_EQ(video[i].pictureType == 0, packets[0][i][3].find('K') != std::string::npos) << i;
    }
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].time, std::stoll(packets[1][i][1])) << i;
        EXPECT_EQ(audio[i].length, std::stoi(packets[1][i][2])) << i;
    }
}

} // namespace MkvSamplesTest
