// The closed captions an H.264 track carries in its SEI become caption
// samples, one per picture, and the caption converter shows their text from
// the picture ffmpeg's caption decoder shows it at until it is erased.
#include "AssetTestFiles.h"
#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CLockedDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Subtitle/SubtitleConverter.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

using Bytes = std::vector<unsigned char>;
using Pair = std::pair<uint8_t, uint8_t>;

uint8_t Odd(uint8_t value) {
    int ones = 0;
    for (int bit = 0; bit < 7; bit++)
        ones += (value >> bit) & 1;
    return static_cast<uint8_t>((value & 0x7F) | (ones % 2 == 0 ? 0x80 : 0));
}

// A pop-on "HI" on CC1, shown by its end of caption and erased four pictures later.
std::vector<Pair> PopOnHi() {
    const Pair resume = {Odd(0x14), Odd(0x20)}, row1 = {Odd(0x11), Odd(0x40)}, end = {Odd(0x14), Odd(0x2F)},
               erase = {Odd(0x14), Odd(0x2C)}, padding = {0x80, 0x80};
    return {resume,  resume, row1,  row1,   {Odd('H'), Odd('I')}, end, end, padding,
            padding, erase,  erase, padding};
}

// An SEI NAL unit of one A/53 registered user data message with one cc_data triplet.
Bytes CaptionSei(const Pair& pair) {
    const Bytes payload = {0xB5, 0x00, 0x31, 'G',  'A',        '9',         '4',
                           0x03, 0x41, 0xFF, 0xFC, pair.first, pair.second, 0xFF};
    Bytes nal = {0, 0, 0, 1, 0x06, 0x04, static_cast<unsigned char>(payload.size())};
    nal.insert(nal.end(), payload.begin(), payload.end());
    nal.push_back(0x80);
    return nal;
}

// The stream with the SEI of pairs[n] before the first slice of access unit n.
Bytes WithCaptions(const Bytes& stream, const std::vector<Pair>& pairs) {
    Bytes out;
    size_t unit = 0;
    bool inserted = false;
    for (size_t i = 0; i < stream.size(); ++i) {
        if (i + 3 < stream.size() && stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            const int type = stream[i + 3] & 0x1F;
            const bool zeroBefore = i > 0 && stream[i - 1] == 0 && !out.empty();
            if (type == 9 && i > 3) {
                ++unit;
                inserted = false;
            }
            if ((type == 1 || type == 5) && !inserted && unit < pairs.size()) {
                if (zeroBefore) out.pop_back();
                const Bytes sei = CaptionSei(pairs[unit]);
                out.insert(out.end(), sei.begin(), sei.end());
                if (zeroBefore) out.push_back(0);
                inserted = true;
            }
        }
        out.push_back(stream[i]);
    }
    return out;
}

int64_t Millis(const std::string& t) {
    return ((std::stoll(t.substr(0, 2)) * 60 + std::stoll(t.substr(3, 2))) * 60 +
            std::stoll(t.substr(6, 2))) *
               1000 +
           std::stoll(t.substr(9, 3));
}

struct Shown {
    int64_t start = -1, end = -1; // milliseconds
    std::string text;
};

// ffmpeg's caption decoder on a file: its first cue.
Shown FfmpegShows(const std::string& path) {
    std::istringstream srt(RunCommand("ffmpeg -nostdin -v error -f lavfi -i \"movie=" + path +
                                      "[out0+subcc]\" -map 0:s -f srt -"));
    std::string line;
    Shown shown;
    while (std::getline(srt, line)) {
        const size_t arrow = line.find(" --> ");
        if (arrow != std::string::npos && shown.start < 0) {
            shown.start = Millis(line.substr(0, 12));
            shown.end = Millis(line.substr(arrow + 5, 12));
            std::getline(srt, shown.text);
        }
    }
    return shown;
}

// The CC1 pairs of the caption samples in the order they are read; each
// sample must follow the one before and last a picture.
std::vector<Pair> CarriedPairs(CAssetReader2* reader, CByteArray* search, int pictures) {
    std::vector<Pair> carried;
    RObject<CAssetCaptionIndexer> captions(new CAssetCaptionIndexer(reader, 0));
    if (search != nullptr) captions->SetProperty("subtitle.caption.search", search);
    EXPECT_EQ(captions->Begin(), 0);
    RObject<CSubtitleProperties> properties(captions->GetProperties());
    if (properties == nullptr) {
        ADD_FAILURE() << "no properties";
        return carried;
    }
    EXPECT_EQ(properties->GetFormat(), FourCharCode("c708"));
    RObject<CCaptionProperties> caption(properties->GetExtension<CCaptionProperties>());
    if (caption == nullptr || caption->GetFrameDuration() <= 0) {
        ADD_FAILURE() << "no frame duration";
        return carried;
    }
    const int64_t frame = caption->GetFrameDuration();
    EXPECT_EQ(captions->GetTimeScale() / frame, 25);
    int64_t expectedTime = -1;
    int count = 0;
    for (;;) {
        CSubtitleSample* sample = nullptr;
        const int result = captions->ReadSample(sample);
        RObject<CSubtitleSample> held(sample);
        if (sample == nullptr) {
            EXPECT_EQ(result, RESULT_NULL_POINTER);
            break;
        }
        EXPECT_GE(result, 0);
        ++count;
        if (expectedTime >= 0) {
            EXPECT_EQ(sample->GetCompositionTime(), expectedTime);
        }
        EXPECT_EQ(sample->GetDuration(), frame);
        expectedTime = sample->GetCompositionTime() + sample->GetDuration();
        RObject<CLockedDataReference> bytes(sample->GetLockedDataReference());
        if (bytes->GetData() == nullptr || bytes->GetLength() < 5) {
            ADD_FAILURE() << "no cc_data";
            continue;
        }
        // cc_data: the header, em_data, then triplets; the first is the picture's CC1 pair.
        const unsigned char* data = bytes->GetData();
        if ((data[0] & 0x1F) >= 1 && (data[2] & 0x07) == 0x04) carried.emplace_back(data[3], data[4]);
    }
    EXPECT_EQ(count, pictures);
    return carried;
}

// Our caption converter's first picture with "HI", in milliseconds.
Shown WeShow(CAssetReader2* reader, CByteArray* search) {
    Shown shown;
    RObject<CAssetCaptionIndexer> source(new CAssetCaptionIndexer(reader, 0));
    if (search != nullptr) source->SetProperty("subtitle.caption.search", search);
    RObject<CAssetSubtitleConverter> converter(new CAssetSubtitleConverter(source));
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    converter->SetGraphicsContext(context);
    EXPECT_EQ(converter->Begin(), 0);
    const int64_t timeScale = source->GetTimeScale();
    if (timeScale <= 0) {
        ADD_FAILURE() << "no time scale";
        return shown;
    }
    for (;;) {
        CSubtitleSample* sample = nullptr;
        EXPECT_EQ(converter->ReadSample(sample), 0);
        RObject<CSubtitleSample> held(sample);
        if (sample == nullptr) break;
        CString* text = nullptr;
        CAssetSubtitleReader::GetText(sample, text);
        RObject<CString> textHeld(text);
        if (text != nullptr && std::string(text->GetChars()).find("HI") != std::string::npos &&
            shown.start < 0) {
            shown.text = text->GetChars();
            shown.start = sample->GetCompositionTime() * 1000 / timeScale;
            shown.end = (sample->GetCompositionTime() + sample->GetDuration()) * 1000 / timeScale;
            EXPECT_TRUE(CAssetSubtitleReader::HasImage(sample));
        }
    }
    return shown;
}

// An H.264 elementary stream of 25 pictures without B pictures, with the
// pop-on "HI" in the SEI of its first pictures.
std::string CaptionedStream(TempFolder& folder) {
    const std::string plain = folder.Path("plain.h264");
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 25 -c:v libx264 "
        "-bf 0 -g 10 -x264-params aud=1 -f h264 '" +
        plain + "'");
    WriteFile(folder.Path("captioned.h264"), WithCaptions(ReadFile(plain), PopOnHi()));
    return folder.Path("captioned.h264");
}

// The catalogue is the process's: every reader a test opens files with is
// registered by the test itself, whichever tests ran before it.
void RegisterReaders() {
    ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("h264"),
                                 "Mpeg4 Avc Container Reader");
    ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mp4 "),
                                 "Mpeg4 Container Reader");
    ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("m2ts"),
                                 "Mpeg2 Transport Container Reader");
    ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mov "),
                                 "Mov Container Reader");
    ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("ccbm"), "CC");
}

struct Cue {
    int64_t start = -1, end = -1; // milliseconds
    std::string text;
};

// Caption text as both sides give it: markup gone, rows joined by a space, blanks trimmed.
std::string Plain(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<' || (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '\\')) {
            const size_t end = text.find(text[i] == '<' ? '>' : '}', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        plain += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    const size_t first = plain.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return plain.substr(first, plain.find_last_not_of(' ') - first + 1);
}

// ffmpeg's own reading of the file's caption track.
std::vector<Cue> FfmpegCues(const std::string& path) {
    std::istringstream srt(RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -map 0:s -f srt -"));
    std::vector<Cue> cues;
    std::string line;
    while (std::getline(srt, line)) {
        const size_t arrow = line.find(" --> ");
        if (arrow == std::string::npos) continue;
        Cue cue;
        cue.start = Millis(line.substr(0, 12));
        cue.end = Millis(line.substr(arrow + 5, 12));
        while (std::getline(srt, line) && !line.empty() && line != "\r")
            cue.text += (cue.text.empty() ? "" : " ") + line;
        cue.text = Plain(cue.text);
        cues.push_back(cue);
    }
    return cues;
}

// What our caption converter shows, each text from the picture it appears
// at to the one it goes at.
std::vector<Cue> OurCues(CAssetReader2* reader) {
    std::vector<Cue> cues;
    RObject<CAssetCaptionIndexer> source(new CAssetCaptionIndexer(reader, 0));
    RObject<CAssetSubtitleConverter> converter(new CAssetSubtitleConverter(source));
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    converter->SetGraphicsContext(context);
    EXPECT_EQ(converter->Begin(), 0);
    const int64_t timeScale = source->GetTimeScale();
    if (timeScale <= 0) {
        ADD_FAILURE() << "no time scale";
        return cues;
    }
    for (;;) {
        CSubtitleSample* sample = nullptr;
        EXPECT_EQ(converter->ReadSample(sample), 0);
        RObject<CSubtitleSample> held(sample);
        if (sample == nullptr) break;
        CString* raw = nullptr;
        CAssetSubtitleReader::GetText(sample, raw);
        RObject<CString> text(raw);
        const std::string shown = text != nullptr ? Plain(text->GetChars()) : "";
        const int64_t at = sample->GetCompositionTime() * 1000 / timeScale;
        if (!cues.empty() && cues.back().end < 0 && cues.back().text != shown) cues.back().end = at;
        if (!shown.empty() && (cues.empty() || cues.back().end >= 0)) cues.push_back({at, -1, shown});
    }
    return cues;
}

TEST(CaptionAsset, SeiCaptionsBecomeOneSamplePerPictureAndShowWhenFfmpegShowsThem) {
    RegisterReaders();
    TempFolder folder;
    const std::string stream = CaptionedStream(folder);
    const std::string path = folder.Path("captioned.mp4");
    RunCommand("ffmpeg -nostdin -v error -y -r 25 -i '" + stream + "' -c copy '" + path + "'");
    // ffmpeg's caption decoder on the same pictures; it needed the container for its times.
    const Shown theirs = FfmpegShows(path);
    ASSERT_NE(theirs.text.find("HI"), std::string::npos) << theirs.text;

    const uint32_t search[] = {FourCharCode("c708"), FourCharCode("a72c"), 0, 0};
    RObject<CByteArray> searchBytes(
        new CByteArray(reinterpret_cast<const unsigned char*>(search), sizeof search));
    RObject<CAssetReader2> reader(MediaTest::OpenIndexed(stream));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    const std::vector<Pair> pairs = PopOnHi();
    // The default search takes the SEI messages' captions as the explicit one does.
    for (CByteArray* asked : {static_cast<CByteArray*>(nullptr), static_cast<CByteArray*>(searchBytes)}) {
        SCOPED_TRACE(asked == nullptr ? "default search" : "SEI search");
        const std::vector<Pair> carried = CarriedPairs(reader, asked, 25);
        ASSERT_GE(carried.size(), pairs.size());
        EXPECT_EQ(std::vector<Pair>(carried.begin(), carried.begin() + pairs.size()), pairs);
        const Shown ours = WeShow(reader, asked);
        ASSERT_GE(ours.start, 0) << "no caption shown";
        EXPECT_NEAR(ours.start, theirs.start, 40);
        EXPECT_NEAR(ours.end, theirs.end, 40);
    }
    // A search that names no caption source finds none.
    const uint32_t none[] = {FourCharCode("c708"), FourCharCode("a53c"), 0, 0};
    RObject<CByteArray> noneBytes(new CByteArray(reinterpret_cast<const unsigned char*>(none), sizeof none));
    RObject<CAssetCaptionIndexer> plainSearch(new CAssetCaptionIndexer(reader, 0));
    plainSearch->SetProperty("subtitle.caption.search", static_cast<CByteArray*>(noneBytes));
    ASSERT_EQ(plainSearch->Begin(), 0);
    CSubtitleSample* first = nullptr;
    ASSERT_EQ(plainSearch->ReadSample(first), 0);
    RObject<CSubtitleSample> firstHeld(first);
    {
        RObject<CLockedDataReference> bytes(first->GetLockedDataReference());
        // Two invalid 608 triplets stand in for a picture without captions.
        EXPECT_EQ(Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength()),
                  (Bytes{0xC2, 0xFF, 0xF8, 0x80, 0x80, 0xF9, 0x80, 0x80}));
    }

    // Seeking into a group converts it from its intra picture.
    RObject<CAssetCaptionIndexer> captions(new CAssetCaptionIndexer(reader, 0));
    ASSERT_EQ(captions->Begin(), 0);
    const int64_t frame = captions->GetTimeScale() / 25;
    CSubtitleSample* sought = nullptr;
    ASSERT_EQ(captions->ReadSampleAtTime(17 * frame, sought), 0);
    RObject<CSubtitleSample> soughtHeld(sought);
    ASSERT_NE(sought, nullptr);
    EXPECT_LE(sought->GetCompositionTime(), 17 * frame);
}

// ffmpeg's encoder, given the captioned pictures, writes each picture's
// captions into its SEI; with B pictures they come in decoding order and
// are read back in display order, from the elementary stream, from MP4 and
// from a transport stream.
TEST(CaptionAsset, CaptionsOfBPicturesComeInDisplayOrder) {
    RegisterReaders();
    TempFolder folder;
    const std::string stream = CaptionedStream(folder);
    const std::string encode = "ffmpeg -nostdin -v error -y -i '" + stream +
                               "' -c:v libx264 -a53cc 1 -bf 2 -g 10 -x264-params aud=1 ";
    RunCommand(encode + "'" + folder.Path("b.mp4") + "'");
    RunCommand(encode + "-f h264 '" + folder.Path("b.h264") + "'");
    RunCommand(encode + "-f mpegts '" + folder.Path("b.ts") + "'");
    const std::string types = RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type "
                                         "-of csv=p=0 '" +
                                         folder.Path("b.mp4") + "'");
    ASSERT_NE(types.find('B'), std::string::npos) << types;
    const Shown theirs = FfmpegShows(folder.Path("b.mp4"));
    ASSERT_NE(theirs.text.find("HI"), std::string::npos) << theirs.text;
    const std::vector<Pair> pairs = PopOnHi();
    for (const char* name : {"b.h264", "b.mp4", "b.ts"}) {
        SCOPED_TRACE(name);
        RObject<CAssetReader2> reader(MediaTest::OpenIndexed(folder.Path(name)));
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        const std::vector<Pair> carried = CarriedPairs(reader, nullptr, 25);
        ASSERT_GE(carried.size(), pairs.size());
        EXPECT_EQ(std::vector<Pair>(carried.begin(), carried.begin() + pairs.size()), pairs);
        const Shown ours = WeShow(reader, nullptr);
        ASSERT_GE(ours.start, 0) << "no caption shown";
        EXPECT_NEAR(ours.start, theirs.start, 40);
        EXPECT_NEAR(ours.end, theirs.end, 40);
    }
}

// A QuickTime CEA-608 caption track that ffmpeg writes from a caption file
// (a sample per caption line, one pair per picture) comes out of the
// caption reader word for word, shown while ffmpeg shows it.
TEST(CaptionAsset, QuickTimeCaptionTrackShowsWhatFfmpegReads) {
    RegisterReaders();
    TempFolder folder;
    auto pairs = [](const std::string& text) {
        std::string out;
        char word[6];
        for (size_t i = 0; i < text.size(); i += 2) {
            snprintf(word, sizeof word, " %02x%02x", Odd(static_cast<uint8_t>(text[i])),
                     i + 1 < text.size() ? Odd(static_cast<uint8_t>(text[i + 1])) : 0x80);
            out += word;
        }
        return out;
    };
    // Resume caption loading, a row, the text, end of caption; then erase.
    auto popOn = [&](const std::string& text) { return "9420 9420 94d0 94d0" + pairs(text) + " 942f 942f"; };
    const std::string erase = "942c 942c";
    std::ofstream(folder.Path("lines.scc")) << "Scenarist_SCC V1.0\n\n"
                                            << "00:00:00;00\t" << popOn("HELLO WORLD") << "\n\n"
                                            << "00:00:02;00\t" << erase << "\n\n"
                                            << "00:00:03;00\t" << popOn("SECOND LINE") << "\n\n"
                                            << "00:00:05;00\t" << erase << "\n\n"
                                            << "00:00:05;10\t" << erase << "\n\n";
    const std::string path = folder.Path("captions.mov");
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=30000/1001 -i '" +
               folder.Path("lines.scc") + "' -map 0:v -map 1 -t 6 -c:v libx264 -bf 0 -g 15 -c:s copy '" +
               path + "'");
    const std::string tag =
        RunCommand("ffprobe -v error -select_streams s -show_entries stream=codec_tag_string "
                   "-of csv=p=0 '" +
                   path + "'");
    ASSERT_NE(tag.find("c608"), std::string::npos) << tag;
    const std::vector<Cue> theirs = FfmpegCues(path);
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(theirs[0].text, "HELLO WORLD");
    EXPECT_EQ(theirs[1].text, "SECOND LINE");

    RObject<CAssetReader2> reader(MediaTest::OpenIndexed(path));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    const std::vector<Cue> ours = OurCues(reader);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[i].text, theirs[i].text);
        // ffmpeg shows a whole line at its sample's start; a pop-on caption
        // appears here at the picture of its end of caption, the pairs
        // being one a picture.
        EXPECT_GE(ours[i].start, theirs[i].start);
        EXPECT_LE(ours[i].start, theirs[i].start + 500);
        EXPECT_NEAR(ours[i].end, theirs[i].end, 40);
    }
}

TEST(CaptionAsset, AMissingVideoTrackCannotBegin) {
    RObject<CAssetReader2> empty(new CAssetReader2());
    RObject<CAssetCaptionIndexer> captions(new CAssetCaptionIndexer(empty, 0));
    EXPECT_EQ(captions->Begin(), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(captions->GetProperties(), nullptr);
    CSubtitleSample* sample = nullptr;
    EXPECT_EQ(captions->ReadSample(sample), RESULT_NULL_POINTER);
    EXPECT_EQ(sample, nullptr);
    RObject<CSubtitleSample> none(nullptr);
    EXPECT_EQ(CAssetCaptionIndexer::ConvertSample(nullptr, sample), RESULT_ARGUMENT_NULL);
}

} // namespace
