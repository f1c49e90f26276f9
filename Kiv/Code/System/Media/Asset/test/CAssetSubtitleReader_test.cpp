// Subtitle files that ffmpeg writes become subtitle assets: the track's
// samples come at the times ffprobe lists, and the converter hands out
// bitmap samples carrying the cue's text over a pixel buffer drawn on demand.
#include "AssetTestFiles.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAsset.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CSubtitleAssetReader.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Subtitle/SubtitleConverter.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

struct Cue {
    int64_t start; // milliseconds
    int64_t end;
    std::string text;
};

bool operator==(const Cue& a, const Cue& b) {
    return a.start == b.start && a.end == b.end && a.text == b.text;
}

std::ostream& operator<<(std::ostream& out, const Cue& cue) {
    return out << cue.start << "-" << cue.end << " '" << cue.text << "'";
}

// The packets of the first subtitle stream as ffprobe lists them, in milliseconds.
std::vector<Cue> ProbePackets(const std::string& path) {
    std::vector<Cue> cues;
    std::istringstream lines(
        RunCommand("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time,duration_time "
                   "-of csv=p=0 '" +
                   path + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const double start = std::strtod(line.c_str(), nullptr);
        const std::string duration = line.substr(comma + 1);
        const double length = duration == "N/A" ? 0.0 : std::strtod(duration.c_str(), nullptr);
        cues.push_back({std::llround(start * 1000), std::llround((start + length) * 1000), ""});
    }
    return cues;
}

// ffmpeg's decoding of the file's subtitles as SubRip cues, markup removed.
std::vector<Cue> FfmpegCues(const std::string& path) {
    std::vector<Cue> cues;
    std::istringstream lines(RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -f srt -"));
    std::string line;
    auto millis = [](const std::string& t) {
        return ((std::stoll(t.substr(0, 2)) * 60 + std::stoll(t.substr(3, 2))) * 60 +
                std::stoll(t.substr(6, 2))) *
                   1000 +
               std::stoll(t.substr(9, 3));
    };
    while (std::getline(lines, line)) {
        const size_t arrow = line.find(" --> ");
        if (arrow == std::string::npos) continue;
        Cue cue{millis(line.substr(0, 12)), millis(line.substr(arrow + 5, 12)), ""};
        while (std::getline(lines, line) && !line.empty() && line != "\r") {
            std::string plain;
            bool inTag = false;
            for (char c : line) {
                if (c == '<' || c == '{') inTag = true;
                if (!inTag && c != '\r') plain += c;
                if (c == '>' || c == '}') inTag = false;
            }
            cue.text += (cue.text.empty() ? "" : "\n") + plain;
        }
        cues.push_back(cue);
    }
    return cues;
}

std::string TextOf(CSubtitleSample* sample) {
    CString* text = nullptr;
    CAssetSubtitleReader::GetText(sample, text);
    RObject<CString> held(text);
    return held != nullptr ? held->GetChars() : "";
}

// Every sample a reader hands out from its start, as cues in milliseconds.
std::vector<Cue> ReadAll(CAssetSubtitleReader* reader, std::vector<bool>* images = nullptr) {
    std::vector<Cue> cues;
    const int64_t scale = reader->GetTimeScale();
    EXPECT_GT(scale, 0);
    if (scale <= 0) return cues;
    for (int guard = 0; guard < 100000; guard++) {
        CSubtitleSample* sample = nullptr;
        const int result = reader->ReadSample(sample);
        RObject<CSubtitleSample> held(sample);
        if (result < 0 || sample == nullptr) break;
        const int64_t start = sample->GetCompositionTime();
        cues.push_back(
            {start * 1000 / scale, (start + sample->GetDuration()) * 1000 / scale, TextOf(sample)});
        if (images != nullptr) images->push_back(CAssetSubtitleReader::HasImage(sample));
    }
    return cues;
}

// The cues that show something.
std::vector<Cue> Shown(const std::vector<Cue>& cues) {
    std::vector<Cue> shown;
    for (const Cue& cue : cues)
        if (!cue.text.empty()) shown.push_back(cue);
    return shown;
}

class SubtitleAssets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("vtt "),
                                     "WebVTT Container Reader");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("ttml"),
                                     "Ttml Container Reader");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("scc "),
                                     "Scc Container Reader");
        ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("ccbm"), "CC");
        ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("ttbm"), "TTML");
        ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("vtbm"), "VTT");
        folder = new TempFolder();
        WriteText("in.srt", "1\n00:00:01,000 --> 00:00:02,500\nHello there\n\n"
                            "2\n00:00:03,000 --> 00:00:05,200\nSecond line\n\n"
                            "3\n00:00:07,250 --> 00:00:09,000\nThe last one\n\n");
        const std::string ff = "ffmpeg -nostdin -v error -y -i " + Path("in.srt");
        RunCommand(ff + " -f webvtt " + Path("cues.vtt"));
        RunCommand(ff + " -f ttml " + Path("cues.ttml"));
        // Two pop-on captions, each shown by its end-of-caption pair and cleared later.
        WriteText("source.scc", "Scenarist_SCC V1.0\n\n"
                                "00:00:01:00\t9420 9420 94ae 94ae 9452 9452 c845 4c4c 4f80 942f 942f\n\n"
                                "00:00:03:15\t942c 942c\n\n"
                                "00:00:05:00\t9420 9420 94d0 94d0 57ef f2ec 6480 942f 942f\n\n"
                                "00:00:08:10\t942c 942c\n");
        RunCommand("ffmpeg -nostdin -v error -y -i " + Path("source.scc") + " -c:s copy -f scc " +
                   Path("cues.scc"));
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }
    static void WriteText(const std::string& name, const std::string& text) {
        WriteFile(Path(name), std::vector<unsigned char>(text.begin(), text.end()));
    }

    static RObject<CAssetSubtitleConverter> Converter(CAssetReader2* reader) {
        RObject<CAssetSubtitleConverter> converter(reader->CreateSubtitleConverter(0));
        RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
        converter->SetGraphicsContext(context);
        return converter;
    }

    static TempFolder* folder;
};

TempFolder* SubtitleAssets::folder = nullptr;

const std::vector<Cue> kSourceCues = {
    {1000, 2500, "Hello there"}, {3000, 5200, "Second line"}, {7250, 9000, "The last one"}};

TEST_F(SubtitleAssets, TextTracksGiveTheirSamplesAndBitmapsAtTheProbedTimes) {
    // ffprobe reads WebVTT; TTML it only writes, so its cues are those of the SubRip source.
    ASSERT_EQ(ProbePackets(Path("in.srt")).size(), 3u);
    for (const char* name : {"cues.vtt", "cues.ttml"}) {
        SCOPED_TRACE(name);
        std::vector<Cue> expected = ProbePackets(Path(std::string(name) == "cues.ttml" ? "in.srt" : name));
        for (size_t i = 0; i < expected.size(); i++)
            expected[i].text = kSourceCues[i].text;
        ASSERT_EQ(expected.size(), kSourceCues.size());

        RObject<CAssetReader2> reader(MediaTest::OpenIndexed(Path(name)));
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->GetSubtitleMediaCount(), 1);

        // The track itself: its samples tile the time line, cues where ffprobe has packets.
        RObject<CAssetSubtitleIndexer> track(new CAssetSubtitleIndexer(reader, 0));
        ASSERT_EQ(track->Begin(), 0);
        ASSERT_EQ(track->Seek(0), 0);
        std::vector<Cue> samples;
        int64_t end = 0;
        for (;;) {
            CSubtitleSample* sample = nullptr;
            const int result = track->ReadSample(sample);
            RObject<CSubtitleSample> held(sample);
            if (result < 0) {
                EXPECT_EQ(result, RESULT_BEYOND_END_OF_SAMPLES);
                break;
            }
            const int64_t scale = track->GetTimeScale();
            EXPECT_EQ(sample->GetCompositionTime(), end);
            end = sample->GetCompositionTime() + sample->GetDuration();
            if (sample->HasDataReference())
                samples.push_back({sample->GetCompositionTime() * 1000 / scale, end * 1000 / scale, ""});
        }
        ASSERT_EQ(samples.size(), expected.size());
        for (size_t i = 0; i < samples.size(); i++) {
            EXPECT_EQ(samples[i].start, expected[i].start) << i;
            EXPECT_EQ(samples[i].end, expected[i].end) << i;
        }

        // Converted: one bitmap sample per cue with its text and a picture, empty samples between.
        RObject<CAssetSubtitleConverter> converter(Converter(reader));
        ASSERT_EQ(converter->Begin(), 0);
        RObject<CSubtitleProperties> output(converter->GetProperties());
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetFormat(), FourCharCode("bmap"));
        std::vector<bool> images;
        const std::vector<Cue> all = ReadAll(converter, &images);
        EXPECT_EQ(Shown(all), expected);
        for (size_t i = 0; i < all.size(); i++)
            EXPECT_EQ(images[i], !all[i].text.empty()) << all[i];
        EXPECT_EQ(converter->End(), 0);
    }
}

TEST_F(SubtitleAssets, CaptionFileShowsWhatFfmpegDecodes) {
    const std::string path = Path("cues.scc");
    RObject<CAssetReader2> reader(MediaTest::OpenIndexed(path));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->GetSubtitleMediaCount(), 1);

    RObject<CAssetSubtitleIndexer> track(new CAssetSubtitleIndexer(reader, 0));
    ASSERT_EQ(track->Begin(), 0);
    ASSERT_EQ(track->Seek(0), 0);
    std::vector<Cue> packets = ProbePackets(path);
    std::vector<Cue> samples;
    for (;;) {
        CSubtitleSample* sample = nullptr;
        RObject<CSubtitleSample> held;
        if (track->ReadSample(sample) < 0) break;
        held = sample;
        if (sample->HasDataReference())
            samples.push_back({sample->GetCompositionTime() * 1000 / track->GetTimeScale(), 0, ""});
    }
    ASSERT_EQ(samples.size(), packets.size());
    ASSERT_FALSE(samples.empty());
    // The asset's time line starts with the first caption. A time code names
    // a frame of 1001/30000 s where ffmpeg counts frames of 1/30 s, so the
    // times are compared as frame numbers.
    auto ourFrame = [&](int64_t ms) { return std::llround((ms - samples[0].start) * 30.0 / 1001.0); };
    auto theirFrame = [&](int64_t ms) { return std::llround((ms - packets[0].start) * 30.0 / 1000.0); };
    for (size_t i = 0; i < samples.size(); i++)
        EXPECT_NEAR(ourFrame(samples[i].start), theirFrame(packets[i].start), 1) << i;

    RObject<CAssetSubtitleConverter> converter(Converter(reader));
    ASSERT_EQ(converter->Begin(), 0);
    const std::vector<Cue> shown = Shown(ReadAll(converter));
    const std::vector<Cue> decoded = FfmpegCues(path);
    ASSERT_EQ(decoded.size(), 2u);
    ASSERT_EQ(shown.size(), decoded.size());
    for (size_t i = 0; i < shown.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].text, decoded[i].text);
        // ffmpeg shows a pop-on caption from the first pair of its line; it
        // appears with its end-of-caption pair, a pair a frame later (the
        // tenth and the eighth pair of the two lines).
        const int endOfCaption[] = {9, 7};
        EXPECT_NEAR(ourFrame(shown[i].start), theirFrame(decoded[i].start) + endOfCaption[i], 1);
        EXPECT_NEAR(ourFrame(shown[i].end), theirFrame(decoded[i].end), 1);
    }
}

TEST_F(SubtitleAssets, SeekingFindsTheCueOnShowAndReadsOnFromIt) {
    RObject<CAssetReader2> reader(MediaTest::OpenIndexed(Path("cues.vtt")));
    ASSERT_NE(reader, nullptr);
    RObject<CAssetSubtitleConverter> converter(Converter(reader));
    ASSERT_EQ(converter->Begin(), 0);
    const struct {
        int64_t at;
        Cue expected;
    } cases[] = {
        {3500, {3000, 5200, "Second line"}},                      // forward, beyond the look-ahead
        {4000, {3000, 5200, "Second line"}},                      // the sample on show stays
        {1200, {1000, 2500, "Hello there"}},                      // backwards
        {8999, {7250, 9000, "The last one"}}, {0, {0, 1000, ""}}, // the gap before the first cue
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        CSubtitleSample* sample = nullptr;
        ASSERT_EQ(converter->ReadSampleAtTime(c.at, sample), 0);
        RObject<CSubtitleSample> held(sample);
        ASSERT_NE(sample, nullptr);
        const int64_t start = sample->GetCompositionTime();
        EXPECT_EQ((Cue{start, start + sample->GetDuration(), TextOf(sample)}), c.expected);
    }
    // Seeking past the end leaves nothing to read.
    CSubtitleSample* none = nullptr;
    EXPECT_EQ(converter->ReadSampleAtTime(60000, none), 0);
    EXPECT_EQ(none, nullptr);
    // And the reader still finds the first cue afterwards.
    ASSERT_EQ(converter->ReadSampleAtTime(1000, none), 0);
    RObject<CSubtitleSample> first(none);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(TextOf(none), "Hello there");
}

TEST_F(SubtitleAssets, PicturesAreDrawnAtTheRequestedSize) {
    WriteText("placed.vtt", "WEBVTT\n\n00:01.000 --> 00:02.500 line:80%,start\nLow on the screen\n");
    RObject<CAssetReader2> reader(MediaTest::OpenIndexed(Path("placed.vtt")));
    ASSERT_NE(reader, nullptr);
    RObject<CAssetSubtitleConverter> converter(Converter(reader));
    const int width = 1280, height = 720;
    // Set as any asset media reader is set up: through its property bag.
    CAssetMediaReader* media = converter.ObjectPointer();
    EXPECT_EQ(media->GetType(), FourCharCode("ascv"));
    media->SetProperty("subtitle.bitmap.width", width);
    media->SetProperty("subtitle.bitmap.height", height);
    ASSERT_EQ(converter->Begin(), 0);
    CSubtitleSample* sample = nullptr;
    ASSERT_EQ(converter->ReadSampleAtTime(1500, sample), 0);
    RObject<CSubtitleSample> held(sample);
    ASSERT_NE(sample, nullptr);
    pxBuffer* buffer = CAssetSubtitleReader::CopyImageBufferRef(sample);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(pxBufferGetWidth(buffer), width);
    EXPECT_EQ(pxBufferGetHeight(buffer), height);
    // Something is drawn, and only below the cue's line.
    ASSERT_EQ(pxBufferLockBaseAddress(buffer, 0), 0);
    const auto* pixels = static_cast<const unsigned char*>(pxBufferGetBaseAddress(buffer));
    const int stride = pxBufferGetBytesPerRow(buffer);
    int top = height, bottom = -1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (pixels[int64_t{y} * stride + 4 * x + 3] != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    pxBufferUnlockBaseAddress(buffer, 0);
    pxBufferRelease(buffer);
    EXPECT_GE(top, height * 8 / 10);
    EXPECT_GE(bottom, top);
}

// The first-generation asset: pictures of the requested size at the times
// in seconds of the cues they show.
TEST_F(SubtitleAssets, OlderAssetReaderHandsOutPicturesOfTheCues) {
    RObject<CAsset> asset(new CAsset());
    ASSERT_GE(asset->Open(Path("cues.vtt").c_str()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!asset->GetIndexerFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(asset->GetIndexerFinished());
    ASSERT_EQ(asset->SubtitleTrackCount(), 1);
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CSubtitleAssetReader> reader;
    ASSERT_EQ(asset->CreateSubtitleReader(reader, codecs, 0, 0), 0);
    // Without a graphics context there is nothing to draw with.
    EXPECT_EQ(reader->Begin(), RESULT_NULL_POINTER);
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    ASSERT_EQ(reader->Init(context, 320, 180, 0), 0);
    ASSERT_EQ(reader->Begin(), 0);
    EXPECT_EQ(reader->GetTimeScale(), 1000);

    std::vector<Cue> shown;
    for (;;) {
        CSubtitleAssetSample* sample = nullptr;
        const int result = reader->GetNextSubtitleAssetSample(sample, 0);
        RObject<CSubtitleAssetSample> held(sample);
        if (result < 0) {
            EXPECT_EQ(result, RESULT_BEYOND_END_OF_SAMPLES);
            break;
        }
        CString* text = nullptr;
        sample->GetText(text);
        RObject<CString> textHeld(text);
        if (text == nullptr) {
            EXPECT_FALSE(sample->HasImage());
            continue;
        }
        EXPECT_DOUBLE_EQ(sample->GetTime(), sample->GetSampleTime() / 1000.0);
        EXPECT_EQ(sample->GetFormat(), FourCharCode("vtt "));
        pxBuffer* buffer = sample->CopyImageBufferRef();
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(pxBufferGetWidth(buffer), 320);
        EXPECT_EQ(pxBufferGetHeight(buffer), 180);
        pxBufferRelease(buffer);
        shown.push_back(
            {sample->GetSampleTime(), sample->GetSampleTime() + sample->GetDuration(), text->GetChars()});
    }
    EXPECT_EQ(shown, kSourceCues);

    // By time: the cue on show, backwards, and from far before.
    const struct {
        int64_t at;
        const char* text;
    } times[] = {{3100, "Second line"}, {4000, "Second line"}, {1100, "Hello there"}, {8000, "The last one"}};
    for (const auto& c : times) {
        SCOPED_TRACE(c.at);
        CSubtitleAssetSample* sample = nullptr;
        ASSERT_EQ(reader->GetSubtitleAssetSampleForTime(c.at, sample, 0), 0);
        RObject<CSubtitleAssetSample> held(sample);
        ASSERT_NE(sample, nullptr);
        CString* text = nullptr;
        sample->GetText(text);
        RObject<CString> textHeld(text);
        EXPECT_EQ(textHeld != nullptr ? std::string(textHeld->GetChars()) : "", c.text);
        EXPECT_LE(sample->GetSampleTime(), c.at);
        EXPECT_GT(sample->GetSampleTime() + sample->GetDuration(), c.at);
    }
    EXPECT_EQ(reader->End(), 0);
}

// Damaged files: the file is refused, or the damaged cues are skipped and
// the others read; nothing crashes and every text that comes out is UTF-8.
TEST_F(SubtitleAssets, DamagedFilesAreRefusedOrLoseOnlyTheirBadCues) {
    const struct {
        const char* name;
        std::string text;
        bool refused;
        std::vector<std::string> shown; // in order, when not refused
    } cases[] = {
        {"bad.vtt",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nok one\n\n00:0x:03.000 --> 00:00:04.000\nbroken time\n\n"
         "00:00:06.000 --> 00:00:05.000\nbackwards\n\n00:00:07.000 --> 00:00:08.000\nbad \xff\xfe bytes "
         "<b>open\n\n"
         "00:00:07.500 --> 00:00:09.000\noverlap\n",
         false,
         // A cue with a damaged time ("0x" minutes) is passed over, and so is one
         // that ends before it starts; invalid bytes become replacement
         // characters and an open tag ends with its cue.
         {"ok one", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes open",
          "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes openoverlap", "overlap"}},
        {"bad.ttml",
         "<?xml version=\"1.0\"?><tt xmlns=\"http://www.w3.org/ns/ttml\"><body><div><p "
         "begin=\"00:00:01.000\" "
         "end=\"00:00:02.000\">fine</p><p begin=\"00:00:03.000\" end=\"00:00:04.000\">open <span>",
         true,
         {}},
        {"bad.scc",
         "Scenarist_SCC V1.0\n\n00:00:01:00\t9420 9420 94ae 94ae 9452 9452 c845 4c4c 4f80 942f 942f\n\n"
         "00:00:03:15\t942c 942c\n\n00:0x:05:00\t9420 9420\n",
         false,
         {"HELLO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(c.name, c.text);
        RObject<CString> name(new CString(Path(c.name).c_str()));
        RObject<CAssetReader2> reader(CAssetReader2::Create(name));
        if (reader != nullptr) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!reader->GetIndexerFinished() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (c.refused) {
            EXPECT_TRUE(reader == nullptr || reader->GetSubtitleMediaCount() == 0);
            continue;
        }
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->GetSubtitleMediaCount(), 1);
        RObject<CAssetSubtitleConverter> converter(Converter(reader));
        ASSERT_EQ(converter->Begin(), 0);
        std::vector<std::string> shown;
        for (const Cue& cue : Shown(ReadAll(converter)))
            shown.push_back(cue.text);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(SubtitleAssetReaders, RefusalsAndMissingTracks) {
    // A reader whose file has no such track fails to begin.
    RObject<CAssetReader2> empty(new CAssetReader2());
    RObject<CAssetSubtitleIndexer> missing(new CAssetSubtitleIndexer(empty, 3));
    EXPECT_EQ(missing->Begin(), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(missing->GetProperties(), nullptr);
    EXPECT_EQ(missing->GetTimeScale(), 0);
    CSubtitleSample* sample = nullptr;
    EXPECT_LT(missing->ReadSample(sample), 0);
    EXPECT_EQ(sample, nullptr);

    RObject<CAssetSubtitleConverter> converter(new CAssetSubtitleConverter(missing));
    EXPECT_EQ(converter->SetOutputFormat(FourCharCode("yuvs")), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(converter->SetOutputFormat(FourCharCode("bmap")), 0);
    EXPECT_EQ(converter->Begin(), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(converter->GetProperties(), nullptr);
    EXPECT_LT(converter->ReadSample(sample), 0);
    EXPECT_EQ(sample, nullptr);

    CString* text = nullptr;
    EXPECT_EQ(CAssetSubtitleReader::GetText(nullptr, text), RESULT_NULL_POINTER);
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(CAssetSubtitleReader::HasImage(nullptr));
    RObject<CSubtitleSample> bare(new CSubtitleSample(10));
    EXPECT_FALSE(CAssetSubtitleReader::HasImage(bare));
    EXPECT_EQ(CAssetSubtitleReader::CopyImageBufferRef(bare), nullptr);
}

} // namespace
