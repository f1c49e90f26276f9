// Captions in an H.264 stream's SEI come out as 'c708' elements when the file
// is read, with no start-up call: the media library installs its payload
// extractions itself. ffmpeg reads the same captions from the same file.
#include "CString.h"
#include "CaptionTestSupport.h"
#include "MediaTestFiles.h"
#include "Media/CMetadata.h"
#include "Media/CVideoSample.h"
#include "Media/Caption/CaptionDecoder.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg2/CMpeg2VideoContainerReader.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Mpeg4/CMpeg4AvcContainerReader.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace a53_caption_test {

using Bytes = std::vector<unsigned char>;
using Pair = std::pair<uint8_t, uint8_t>;

// A pop-on caption "HI" on CC1 in row 1, shown and later erased: one line-21
// pair per picture, control codes sent twice as a caption source sends them.
std::vector<Pair> PopOnHi() {
    using CaptionTest::Odd;
    const Pair resume = {Odd(0x14), Odd(0x20)}, row1 = {Odd(0x11), Odd(0x40)}, end = {Odd(0x14), Odd(0x2F)},
               erase = {Odd(0x14), Odd(0x2C)}, padding = {0x80, 0x80};
    return {resume,  resume, row1,  row1,   {Odd('H'), Odd('I')}, end, end, padding,
            padding, erase,  erase, padding};
}

// An SEI NAL unit of one ATSC A/53 registered user data message with one cc_data triplet.
Bytes CaptionSei(const Pair& pair) {
    const Bytes payload = {0xB5, 0x00,     0x31, 'G',  'A',        '9',         '4',
                           0x03, 0x40 | 1, 0xFF, 0xFC, pair.first, pair.second, 0xFF};
    Bytes nal = {0, 0, 0, 1, 0x06, 0x04, static_cast<unsigned char>(payload.size())};
    nal.insert(nal.end(), payload.begin(), payload.end());
    nal.push_back(0x80);
    return nal;
}

// The stream with the SEI of pairs[n] put before the first slice of access unit n.
Bytes WithCaptions(const Bytes& stream, const std::vector<Pair>& pairs) {
    Bytes out;
    size_t unit = 0;
    bool inserted = false;
    for (size_t i = 0; i < stream.size(); ++i) {
        const bool startCode =
            i + 3 < stream.size() && stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1;
        if (startCode) {
            const int type = stream[i + 3] & 0x1F;
            const size_t codeStart = i > 0 && stream[i - 1] == 0 && !out.empty() ? i - 1 : i;
            if (type == 9 && i > 3) {
                ++unit;
                inserted = false;
            }
            if ((type == 1 || type == 5) && !inserted && unit < pairs.size()) {
                // Before the slice's start code (and its leading zero byte, already copied).
                if (codeStart != i) out.pop_back();
                const Bytes sei = CaptionSei(pairs[unit]);
                out.insert(out.end(), sei.begin(), sei.end());
                if (codeStart != i) out.push_back(0);
                inserted = true;
            }
        }
        out.push_back(stream[i]);
    }
    return out;
}

// The 608 pairs of the captions each picture of an opened reader carries in
// the element type, taken out as 'c708', and the time code ('vtc2') of each
// picture's GOP header where it has one ("" otherwise).
struct Carried {
    std::vector<Pair> pairs;
    std::vector<std::string> timeCodes;
};

Carried ReadCarried(CContainerReader* reader, uint32_t captionType) {
    Carried carried;
    for (int n = 0; n < 100; ++n) {
        CVideoSample* raw = nullptr;
        if (reader->ReadVideoSample(0, raw) < 0 || raw == nullptr) break;
        RObject<CVideoSample> sample(raw);
        EXPECT_EQ(reader->ReadVideoData(0, sample.ObjectPointer()), 0);
        EXPECT_EQ(reader->ReadVideoMetadata(0, sample.ObjectPointer()), 0);
        RObject<CMetadata> metadata(sample->GetMetadata());
        if (metadata == nullptr) {
            ADD_FAILURE() << "picture " << n << " has no metadata";
            break;
        }
        RObject<CMetadataElement> message(metadata->GetElement(captionType));
        RObject<CMetadataElement> element;
        if (message == nullptr || message->Extract(FourCharCode("c708"), *&element) < 0) {
            ADD_FAILURE() << "picture " << n << " has no captions";
            break;
        }
        auto* captions = dynamic_cast<CC708Metadata*>(element.ObjectPointer());
        for (int i = 0; captions != nullptr && i < captions->GetCaptionCount(); ++i) {
            RObject<CC708Caption> caption(captions->GetCaption(i));
            uint8_t first = 0, second = 0;
            caption->GetData(first, second);
            // Field 1 of line 21 only: the pairs a single-field source sent.
            if (caption->IsValid608() && caption->GetCaptionType() == 0)
                carried.pairs.emplace_back(first, second);
        }
        RObject<CMetadataElement> gop(metadata->GetElement(FourCharCode("gopt")));
        RObject<CMetadataElement> code;
        std::string text;
        if (gop != nullptr && gop->Extract(FourCharCode("vtc2"), *&code) >= 0) {
            auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(code.ObjectPointer());
            uint8_t h = 0, m = 0, s = 0, f = 0;
            if (timeCode != nullptr) timeCode->GetTimeCode(h, m, s, f);
            // Binary-coded decimal digits, the drop-frame flag in the frames' byte.
            char buffer[16];
            snprintf(buffer, sizeof buffer, "%02x:%02x:%02x:%02x", h & 0x3F, m & 0x7F, s & 0x7F, f & 0x3F);
            text = buffer;
        }
        carried.timeCodes.push_back(text);
    }
    return carried;
}

} // namespace a53_caption_test

using namespace a53_caption_test;

TEST(A53CaptionFiles, H264SeiCaptionsComeOutWhenTheFileIsRead) {
    MediaTest::TempFolder folder{"a53"};
    const std::string plain = folder.Path("plain.h264");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 "
                          "-frames:v 12 -c:v libx264 -bf 0 -x264-params aud=1 -f h264 '" +
                          plain + "'");
    const std::vector<Pair> pairs = PopOnHi();
    const std::string path = folder.Path("captioned.h264");
    MediaTest::WriteFile(path, WithCaptions(MediaTest::ReadFile(plain), pairs));

    // ffmpeg finds the caption in the stream (put in a container for its times).
    const std::string timed = folder.Path("captioned.mkv");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -r 25 -i '" + path + "' -c copy '" + timed +
                          "'");
    const std::string srt = folder.Path("captions.srt");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i \"movie=" + timed +
                          "[out0+subcc]\" -map 0:s -f srt '" + srt + "'");
    const Bytes subtitles = MediaTest::ReadFile(srt);
    EXPECT_NE(std::string(subtitles.begin(), subtitles.end()).find("HI"), std::string::npos);

    RObject<CMpeg4AvcContainerReader> reader(new CMpeg4AvcContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    ASSERT_EQ(reader->SetContext(context), 0);
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    std::vector<Pair> found;
    std::vector<std::string> shown;
    for (int n = 0; n < 100; ++n) {
        CVideoSample* raw = nullptr;
        if (reader->ReadVideoSample(0, raw) < 0 || raw == nullptr) break;
        RObject<CVideoSample> sample(raw);
        ASSERT_EQ(reader->ReadVideoData(0, sample.ObjectPointer()), 0);
        ASSERT_EQ(reader->ReadVideoMetadata(0, sample.ObjectPointer()), 0);
        RObject<CMetadata> metadata(sample->GetMetadata());
        ASSERT_NE(metadata, nullptr);
        // The registered user data message ('a72c') holds the captions.
        RObject<CMetadataElement> message(metadata->GetElement(FourCharCode("a72c")));
        ASSERT_NE(message, nullptr) << "picture " << n << " has no caption message";
        RObject<CMetadataElement> element;
        ASSERT_EQ(message->Extract(FourCharCode("c708"), *&element), 0);
        auto* captions = dynamic_cast<CC708Metadata*>(element.ObjectPointer());
        ASSERT_NE(captions, nullptr) << "picture " << n;
        ASSERT_EQ(captions->GetCaptionCount(), 1);
        RObject<CC708Caption> caption(captions->GetCaption(0));
        uint8_t first = 0, second = 0;
        caption->GetData(first, second);
        found.emplace_back(first, second);
        EXPECT_TRUE(caption->IsValid608()) << "picture " << n;
        EXPECT_EQ(caption->GetCaptionType(), 0) << "picture " << n;
        decoder->DecodeVBI(n + 1, 0, first, second);
        // What CC1 shows after each picture.
        shown.push_back(CaptionTest::Text(decoder->GetTextFor608Channel(0)));
    }
    reader->EndIndex();
    // The pairs of "HI" on CC1, picture by picture, as written and as ffmpeg reads them.
    EXPECT_EQ(found, pairs);
    // Our decoder shows the text from its end of caption until it is erased.
    ASSERT_EQ(shown.size(), pairs.size());
    EXPECT_EQ(shown[4], "") << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[5].find("HI"), 0u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[9], "") << ::testing::PrintToString(shown);
}

// ffmpeg carries the captions of an H.264 file over into MPEG-2 user data and
// starts the GOPs at a time code: the MPEG-2 stream, the caption pairs sent
// and ffprobe's time codes, in order (its empty rows left out).
struct CaptionedMpeg2 {
    std::string path;
    std::vector<Pair> sent;
    std::vector<std::string> timeCodes;
};

CaptionedMpeg2 MakeCaptionedMpeg2(const MediaTest::TempFolder& folder) {
    CaptionedMpeg2 made;
    const std::string plain = folder.Path("plain.h264");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 "
                          "-frames:v 12 -c:v libx264 -bf 0 -x264-params aud=1 -f h264 '" +
                          plain + "'");
    const std::vector<Pair> pairs = PopOnHi();
    const std::string captioned = folder.Path("captioned.h264");
    MediaTest::WriteFile(captioned, WithCaptions(MediaTest::ReadFile(plain), pairs));
    const std::string timed = folder.Path("captioned.mkv");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -r 25 -i '" + captioned + "' -c copy '" +
                          timed + "'");
    made.path = folder.Path("captioned.m2v");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -i '" + timed +
                          "' -c:v mpeg2video -g 6 -bf 0 -a53cc 1 -timecode 01:02:03:04 -f mpeg2video '" +
                          made.path + "'");
    const std::string frames = MediaTest::RunCommand(
        "ffprobe -v error -show_entries frame_tags=timecode -of csv=p=0 '" + made.path + "'");
    for (size_t at = 0, end; at < frames.size(); at = end + 1) {
        end = frames.find('\n', at);
        if (end == std::string::npos) end = frames.size();
        std::string code = frames.substr(at, end - at);
        while (!code.empty() && (code.back() == ',' || code.back() == '\r'))
            code.pop_back();
        if (!code.empty()) made.timeCodes.push_back(code);
    }
    for (const Pair& pair : pairs)
        if (pair != Pair{0x80, 0x80}) made.sent.push_back(pair);
    return made;
}

// The caption pairs that carry something, and the time codes that were found.
std::vector<Pair> Meaningful(const Carried& carried) {
    std::vector<Pair> meaningful;
    for (const Pair& pair : carried.pairs)
        if (pair != Pair{0x80, 0x80}) meaningful.push_back(pair);
    return meaningful;
}

std::vector<std::string> FoundTimeCodes(const Carried& carried) {
    std::vector<std::string> ours;
    for (const std::string& code : carried.timeCodes)
        if (!code.empty()) ours.push_back(code);
    return ours;
}

TEST(A53CaptionFiles, Mpeg2UserDataCaptionsAndGopTimeCodesComeOutWhenTheFileIsRead) {
    MediaTest::TempFolder folder{"a53m2v"};
    const CaptionedMpeg2 made = MakeCaptionedMpeg2(folder);
    const std::string& path = made.path;
    const std::vector<std::string>& theirs = made.timeCodes;

    RObject<CMpeg2VideoContainerReader> reader(new CMpeg2VideoContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    ASSERT_EQ(reader->SetContext(context), 0);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const Carried carried = ReadCarried(reader, FourCharCode("a53c"));
    reader->EndIndex();
    // Every caption pair, in order; the encoder may add padding.
    EXPECT_EQ(Meaningful(carried), made.sent);
    const std::vector<std::string> ours = FoundTimeCodes(carried);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours, (std::vector<std::string>{"01:02:03:04", "01:02:03:10"}));
    // A GOP opens every sixth picture.
    ASSERT_GT(carried.timeCodes.size(), 6u);
    EXPECT_EQ(carried.timeCodes[6], "01:02:03:10");
}

// The same pictures muxed into a transport and a program stream: the
// system-stream readers hand each picture out parsed, so its user data and
// GOP header give the captions and time codes as the raw stream does.
TEST(A53CaptionFiles, Mpeg2CaptionsAndTimeCodesComeOutOfSystemStreams) {
    MediaTest::TempFolder folder{"a53mpg"};
    const CaptionedMpeg2 made = MakeCaptionedMpeg2(folder);
    struct Case {
        const char* name;
        const char* muxer;
        std::function<CContainerReader*()> make;
    };
    const Case cases[] = {
        {"captioned.ts", "mpegts", [] { return new CMpeg2TransportContainerReader(); }},
        {"captioned.mpg", "vob", [] { return new CMpeg2ProgramContainerReader(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -fflags +genpts -r 25 -i '" + made.path +
                              "' -c copy -f " + c.muxer + " '" + path + "'");
        RObject<CContainerReader> reader(c.make());
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        ASSERT_EQ(reader->SetContext(context), 0);
        ASSERT_EQ(reader->BeginIndex(), 0);
        const Carried carried = ReadCarried(reader, FourCharCode("a53c"));
        reader->EndIndex();
        EXPECT_EQ(Meaningful(carried), made.sent);
        EXPECT_EQ(FoundTimeCodes(carried), made.timeCodes);
    }
}
