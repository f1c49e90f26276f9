#include "Media/Scc/CSccContainerReader.h"
#include "Media/Scc/CSccContainerWriter.h"

#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CTimeCode.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleConverter.h"
#include "CByteArray.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace scc_container_test {

using Bytes = std::vector<unsigned char>;

// One sample as the reader hands it out.
struct Caption {
    int duration = 0;
    Bytes bytes;
    std::string timeCode; // "hh:mm:ss:ff", ';' before the frames for drop frame
    int totalFrames = 0;
};

std::string Write(MediaTest::TempFolder& folder, const std::string& name, const std::string& text) {
    const std::string path = folder.Path(name);
    MediaTest::WriteFile(path, Bytes(text.begin(), text.end()));
    return path;
}

RObject<CSccContainerReader> Open(const std::string& path) {
    RObject<CSccContainerReader> reader(new CSccContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

Caption Describe(CSubtitleSample* sample) {
    Caption one;
    one.duration = sample->GetDuration();
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference != nullptr && reference->Lock() >= 0) {
        one.bytes.assign(reference->GetData(), reference->GetData() + reference->GetLength());
        reference->Unlock();
    }
    RObject<CMetadata> metadata(sample->GetMetadata());
    RObject<CMetadataElement> element(metadata != nullptr ? metadata->GetElement(FourCharCode("ltc "))
                                                          : nullptr);
    auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer());
    if (timeCode != nullptr) {
        CTimeCode code = timeCode->GetTimeCode(30000, 1001, 30);
        char text[CTimeCode::TextLength];
        one.timeCode = code.ToString(text, ';');
        one.totalFrames = code.GetTotalFrames();
    }
    return one;
}

// Every sample up to the end marker; the result of the read that ended it.
std::vector<Caption> TakeAll(CSccContainerReader* reader, int* ended = nullptr) {
    std::vector<Caption> taken;
    for (;;) {
        CSubtitleSample* read = nullptr;
        const int result = reader->ReadSubtitleSample(0, read);
        RObject<CSubtitleSample> sample(read);
        if (result != 0 || sample == nullptr) {
            if (ended != nullptr) *ended = result;
            break;
        }
        taken.push_back(Describe(sample));
    }
    return taken;
}

std::vector<Caption> ReadFile(const std::string& path) {
    RObject<CSccContainerReader> reader = Open(path);
    EXPECT_EQ(reader->BeginIndex(), 0);
    std::vector<Caption> captions = TakeAll(reader);
    EXPECT_EQ(reader->EndIndex(), 0);
    EXPECT_EQ(reader->GetIndexResult(), 0);
    return captions;
}

Bytes Hex(const std::string& words) {
    Bytes out;
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
        const unsigned value = std::stoul(word, nullptr, 16);
        out.push_back(static_cast<unsigned char>(value >> 8));
        out.push_back(static_cast<unsigned char>(value));
    }
    return out;
}

// A packet as ffprobe reports it: its start in milliseconds and its line-21 pairs.
struct Packet {
    int64_t pts = 0;
    Bytes bytes;
};

// ffprobe's packets of a caption file, the 0xFC marker before each pair dropped.
std::vector<Packet> Probe(const std::string& path) {
    const std::string output = MediaTest::RunCommand(
        "ffprobe -v error -show_entries packet=pts:packet=data -show_data -of compact=p=0:nk=0 '" + path +
        "'");
    std::vector<Packet> packets;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t pts = line.find("pts=");
        const size_t data = line.find("data=");
        if (pts == std::string::npos || data == std::string::npos) continue;
        Packet packet;
        packet.pts = std::stoll(line.substr(pts + 4));
        // The hex dump: "\n00000000: fc94 20fc ...  text", rows separated by an escaped line feed.
        Bytes raw;
        std::string dump = line.substr(data + 5);
        for (size_t at = dump.find(": "); at != std::string::npos; at = dump.find(": ", at + 2)) {
            const std::string row = dump.substr(at + 2, 39);
            std::string digits;
            for (size_t i = 0; i < row.size(); ++i) {
                if (row[i] == ' ' && i + 1 < row.size() && row[i + 1] == ' ') break;
                if (row[i] != ' ') digits += row[i];
            }
            for (size_t i = 0; i + 1 < digits.size(); i += 2)
                raw.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        }
        for (size_t i = 0; i + 2 < raw.size() + 0 || i + 3 <= raw.size(); i += 3) {
            EXPECT_EQ(raw[i], 0xFC) << "pair marker at " << i;
            packet.bytes.push_back(raw[i + 1]);
            packet.bytes.push_back(raw[i + 2]);
        }
        packets.push_back(packet);
    }
    return packets;
}

// Line-21 pairs with their parity bits: pop-on captions of CC1.
const char kCaptions[] = "Scenarist_SCC V1.0\n\n"
                         "00:00:01:00\t9420 9420 94ae 94ae 9452 9452 c845 4c4c 4f80 942f 942f\n\n"
                         "00:00:03:15\t942c 942c\n\n"
                         "00:00:05:00\t9420 9420 94d0 94d0 d7ef f2ec 6480 942f 942f\n\n"
                         "00:01:07:10\t942c 942c\n";

// The time a non-drop time code names: ffmpeg reads its labels as a clock.
double Seconds(const Caption& caption) {
    return caption.totalFrames / 30.0;
}

// ffprobe's packets and our samples carry the same pairs at the same times
// (ffmpeg counts a frame as 33 ms, so a start may differ by part of a frame).
void ExpectSameAsProbe(const std::vector<Caption>& ours, const std::vector<Packet>& theirs) {
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[i].bytes, theirs[i].bytes);
        EXPECT_LT(std::fabs(Seconds(ours[i]) - theirs[i].pts / 1000.0), 1001.0 / 30000.0);
        if (i + 1 < ours.size()) {
            const double ourEnd = Seconds(ours[i]) + ours[i].duration / 1001 / 30.0;
            EXPECT_LT(std::fabs(ourEnd - theirs[i + 1].pts / 1000.0), 1001.0 / 30000.0);
        }
    }
}

TEST(SccContainerReader, ReadsWhatFfmpegWritesWithItsTimes) {
    MediaTest::TempFolder folder("scc_reader");
    const std::string source = Write(folder, "source.scc", kCaptions);
    // ffmpeg's own writer lays out the file we read.
    const std::string theirs = folder.Path("ffmpeg.scc");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -i '" + source + "' -c:s copy -f scc '" +
                          theirs + "'");
    const std::vector<Caption> ours = ReadFile(theirs);
    ExpectSameAsProbe(ours, Probe(theirs));
    ASSERT_EQ(ours.size(), 4u);
    EXPECT_EQ(ours[0].timeCode, "00:00:01:00");
    EXPECT_EQ(ours[3].timeCode, "00:01:07:10");
    // The durations tile the time between the lines; the last lasts a frame a word.
    for (size_t i = 0; i + 1 < ours.size(); ++i)
        EXPECT_EQ(ours[i].duration, (ours[i + 1].totalFrames - ours[i].totalFrames) * 1001) << i;
    EXPECT_EQ(ours[3].duration, 2 * 1001);
}

TEST(SccContainerReader, MediumAndFileProperties) {
    MediaTest::TempFolder folder("scc_reader");
    RObject<CSccContainerReader> reader =
        Open(Write(folder, "drop.scc", "scenarist_scc V1.0\r\n\r\n00:00:01;00\t9420 9420\r\n"));
    EXPECT_EQ(reader->GetSubtitleMediaCount(), 0);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetSubtitleMediaCount(), 1);
    RObject<CValueList<uint32_t>> formats(reader->GetSubtitleFormats());
    ASSERT_EQ(formats->GetCount(), 1);
    uint32_t format = 0;
    EXPECT_EQ(formats->GetValue(0, format), 0);
    EXPECT_EQ(format, FourCharCode("scc "));
    RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetFormat(), FourCharCode("scc "));
    EXPECT_EQ(properties->GetTimeScale(), 30000);
    EXPECT_EQ(properties->GetBitRate(), 480);
    EXPECT_EQ(properties->GetLanguage(), 21956);
    RObject<CCaptionProperties> caption(properties->GetExtension<CCaptionProperties>());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetFrameDuration(), 1001);
    EXPECT_EQ(reader->GetSubtitleProperties(1), nullptr);
    RObject<CString> timeCode;
    reader->GetProperty(ContainerProperty::TimeCode, *&timeCode);
    ASSERT_NE(timeCode, nullptr);
    EXPECT_STREQ(timeCode->GetChars(), "00:00:01;00");

    CSubtitleSample* other = nullptr;
    EXPECT_EQ(reader->ReadSubtitleSample(1, other), RESULT_INDEX_OUT_OF_RANGE);
    const std::vector<Caption> taken = TakeAll(reader);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].timeCode, "00:00:01;00");
    EXPECT_EQ(taken[0].bytes, Hex("9420 9420"));
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(SccContainerReader, ProbesByTheHeaderInAnyCase) {
    struct Case {
        const char* text;
        int score;
    } cases[] = {
        {"Scenarist_SCC V1.0\n", 128},
        {"SCENARIST_scc", 128},
        {"Scenarist_SC", 0},
        {"WEBVTT\n\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        RObject<CByteArray> bytes(new CByteArray(static_cast<int>(text.size())));
        if (!text.empty()) std::copy(text.begin(), text.end(), bytes->GetData());
        RObject<CMemoryStream> stream(new CMemoryStream(bytes));
        RObject<CSccContainerReader> reader(new CSccContainerReader());
        EXPECT_EQ(reader->Validate(stream), c.score);
    }
}

// Words as the file spells them, odd ones included: each gives two bytes.
TEST(SccContainerReader, WordsBecomeBytePairs) {
    struct Case {
        const char* words;
        Bytes bytes;
    } cases[] = {
        {"9420 942c", {0x94, 0x20, 0x94, 0x2c}},
        {"94AE 94ae", {0x94, 0xae, 0x94, 0xae}},
        // A short word is padded at the front; an empty word between two spaces is zeros.
        {"80 1  942f", {0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0x94, 0x2f}},
        // Parity is the decoder's business: the bytes are kept as written.
        {"1420 c1c1", {0x14, 0x20, 0xc1, 0xc1}},
        // Not hexadecimal, or too long: two zero bytes keep the word's place.
        {"zz42 94200 942c", {0x00, 0x00, 0x00, 0x00, 0x94, 0x2c}},
    };
    MediaTest::TempFolder folder("scc_reader");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const std::vector<Caption> taken = ReadFile(
            Write(folder, "words.scc", std::string("Scenarist_SCC V1.0\n\n00:00:00:00\t") + c.words + "\n"));
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].bytes, c.bytes);
        EXPECT_EQ(taken[0].duration, static_cast<int>(c.bytes.size() / 2) * 1001);
    }
}

TEST(SccContainerReader, TwoLinesTileTheTimeline) {
    MediaTest::TempFolder folder("scc_reader");
    const std::vector<Caption> taken = ReadFile(Write(
        folder, "two.scc", "Scenarist_SCC V1.0\n\n\n00:00:01:00\t9420 9420\n\n\n\n00:00:03:00\t942c 942c\n"));
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].bytes.size(), 4u);
    EXPECT_EQ(taken[0].duration, 60 * 1001);
    EXPECT_EQ(taken[1].bytes.size(), 4u);
    EXPECT_EQ(taken[1].duration, 2 * 1001);
}

// A time code that goes back gives an empty span, never a negative one.
TEST(SccContainerReader, TimeCodesGoingBackGiveNoNegativeDuration) {
    MediaTest::TempFolder folder("scc_reader");
    const std::vector<Caption> taken = ReadFile(
        Write(folder, "back.scc",
              "Scenarist_SCC V1.0\n\n00:00:05:00\t9420\n\n00:00:01:00\t942c\n\n00:00:02:00\t942f\n"));
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].duration, 0);
    EXPECT_EQ(taken[1].duration, 30 * 1001);
}

TEST(SccContainerReader, BadFilesFailWithTheirErrors) {
    MediaTest::TempFolder folder("scc_reader");
    struct Case {
        const char* name;
        std::string text;
        int result;
    } cases[] = {
        {"empty", "", RESULT_END_OF_STREAM},
        {"other header", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nx\n", RESULT_UNEXPECTED},
        {"no caption", "Scenarist_SCC V1.0\n\n\n", RESULT_UNEXPECTED},
        {"no tab", "Scenarist_SCC V1.0\n\n00:00:01:00 9420 9420\n", RESULT_ERROR},
        {"broken time code", "Scenarist_SCC V1.0\n\n00:0x\t9420 9420\n", RESULT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CSccContainerReader> reader = Open(Write(folder, "bad.scc", c.text));
        EXPECT_EQ(reader->BeginIndex(), c.result);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

// A bad line after the first ends indexing with its error; what came before
// is handed out and the consumer sees the end instead of waiting.
TEST(SccContainerReader, ABadLineLaterEndsTheMedium) {
    MediaTest::TempFolder folder("scc_reader");
    // A line longer than a text line may be comes in pieces; the second has no time code.
    const std::string huge(40000, '9');
    struct Case {
        const char* name;
        std::string line;
        size_t count;
    } cases[] = {
        {"no tab", "00:00:03:00 942c", 2},
        {"broken time code", "00:00:zz:00\t942c", 2},
        // Its first piece is a caption of one overlong word.
        {"huge line", "00:00:03:00\t" + huge, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CSccContainerReader> reader =
            Open(Write(folder, "later.scc",
                       "Scenarist_SCC V1.0\n\n00:00:01:00\t9420\n\n00:00:02:00\t942f\n\n" + c.line + "\n"));
        ASSERT_EQ(reader->BeginIndex(), 0);
        const std::vector<Caption> taken = TakeAll(reader);
        EXPECT_EQ(reader->EndIndex(), 0);
        EXPECT_EQ(reader->GetIndexResult(), RESULT_ERROR);
        ASSERT_EQ(taken.size(), c.count);
        EXPECT_EQ(taken[0].bytes, Hex("9420"));
        EXPECT_EQ(taken[0].duration, 30 * 1001);
        // The caption before the bad line is still handed out.
        EXPECT_EQ(taken[1].bytes, Hex("942f"));
        EXPECT_EQ(taken[1].duration, c.count == 3 ? 30 * 1001 : 1001);
    }
}

// ---- Writer

RObject<CSccContainerWriter> NewWriter(MediaTest::TempFolder& folder, const char* name) {
    RObject<CSccContainerWriter> writer(new CSccContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString(name));
    writer->SetName(base);
    return writer;
}

RObject<CSubtitleSample> Sample(const Bytes& bytes, const char* timeCode, int duration = 1001) {
    RObject<CSubtitleSample> sample(new CSubtitleSample(duration));
    RObject<CByteArray> array(new CByteArray(static_cast<int>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), array->GetData());
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    sample->SetDataReference(reference);
    if (timeCode != nullptr) {
        CTimeCode code(30000, 1001, 30);
        EXPECT_GE(code.FromString(timeCode), 0);
        RObject<CTimeCodeMetadata> element(new CTimeCodeMetadata(FourCharCode("ltc ")));
        element->SetTimeCode(code);
        RObject<CMetadata> metadata(new CMetadata());
        metadata->AddElement(element);
        sample->SetMetadata(metadata);
    }
    return sample;
}

std::string Text(const std::string& path) {
    const Bytes bytes = MediaTest::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// What we write, ffmpeg reads with the pairs and times it reads in its own
// file of the same captions, and our reader reads back as they went in.
TEST(SccContainerWriter, FfmpegAndOurReaderReadWhatWeWrite) {
    MediaTest::TempFolder folder("scc_writer");
    const std::string source = Write(folder, "source.scc", kCaptions);
    const std::vector<Caption> captions = ReadFile(source);
    ASSERT_EQ(captions.size(), 4u);

    RObject<CSccContainerReader> reader = Open(source);
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
    RObject<CSccContainerWriter> writer = NewWriter(folder, "ours");
    ASSERT_EQ(writer->AddSubtitleMedia(properties), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (;;) {
        CSubtitleSample* read = nullptr;
        ASSERT_EQ(reader->ReadSubtitleSample(0, read), 0);
        RObject<CSubtitleSample> sample(read);
        if (sample == nullptr) break;
        ASSERT_EQ(writer->WriteSubtitleSample(0, sample), 0);
    }
    EXPECT_EQ(reader->EndIndex(), 0);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string ours = folder.Path("ours.scc");
    EXPECT_EQ(Text(ours), "Scenarist_SCC V1.0\r\n\r\n"
                          "00:00:01:00\t9420 9420 94ae 94ae 9452 9452 c845 4c4c 4f80 942f 942f\r\n\r\n"
                          "00:00:03:15\t942c 942c\r\n\r\n"
                          "00:00:05:00\t9420 9420 94d0 94d0 d7ef f2ec 6480 942f 942f\r\n\r\n"
                          "00:01:07:10\t942c 942c\r\n\r\n");
    const std::vector<Packet> theirs = Probe(ours);
    ExpectSameAsProbe(captions, theirs);
    const std::string theirsFromSource =
        MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -i '" + source + "' -f srt -");
    EXPECT_EQ(MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -i '" + ours + "' -f srt -"),
              theirsFromSource);
    EXPECT_NE(theirsFromSource.find("HELLO"), std::string::npos) << theirsFromSource;

    const std::vector<Caption> back = ReadFile(ours);
    ASSERT_EQ(back.size(), captions.size());
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].bytes, captions[i].bytes);
        EXPECT_EQ(back[i].duration, captions[i].duration);
        EXPECT_EQ(back[i].timeCode, captions[i].timeCode);
    }
}

TEST(SccContainerWriter, DropFrameAndSamplesWithoutData) {
    MediaTest::TempFolder folder("scc_writer");
    RObject<CSccContainerWriter> writer = NewWriter(folder, "drop");
    EXPECT_EQ(writer->GetSubtitleMediaCount(), 0);
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    ASSERT_EQ(writer->AddSubtitleMedia(properties), 0);
    EXPECT_EQ(writer->AddSubtitleMedia(properties), RESULT_ARRAY_FULL);
    EXPECT_EQ(writer->GetSubtitleMediaCount(), 1);
    EXPECT_STREQ(writer->GetDefaultExtension(), "scc");
    ASSERT_EQ(writer->BeginIndex(), 0);
    RObject<CSubtitleSample> empty(new CSubtitleSample(1001));
    EXPECT_EQ(writer->WriteSubtitleSample(0, empty), 0);
    EXPECT_EQ(writer->WriteSubtitleSample(0, nullptr), 0);
    EXPECT_EQ(writer->WriteSubtitleSample(-1, Sample(Hex("9420"), "00:00:00:00")),
              RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->WriteSubtitleSample(2, Sample(Hex("9420"), "00:00:00:00")),
              RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->WriteSubtitleSample(0, Sample(Hex("9420 942c"), "00:00:01;00")), 0);
    EXPECT_EQ(writer->WriteSubtitleSample(0, Sample(Hex("94ae"), "01:02:03:04")), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string path = folder.Path("drop.scc");
    EXPECT_EQ(Text(path),
              "Scenarist_SCC V1.0\r\n\r\n00:00:01;00\t9420 942c\r\n\r\n01:02:03:04\t94ae\r\n\r\n");
    const std::vector<Caption> back = ReadFile(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].timeCode, "00:00:01;00");
}

TEST(SccContainerWriter, SamplesItCannotWriteFailAndLeaveTheFileWhole) {
    MediaTest::TempFolder folder("scc_writer");
    RObject<CSccContainerWriter> writer = NewWriter(folder, "bad");
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    ASSERT_EQ(writer->AddSubtitleMedia(properties), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    EXPECT_EQ(writer->WriteSubtitleSample(0, Sample(Hex("9420"), nullptr)), RESULT_ERROR);
    RObject<CSubtitleSample> otherElement = Sample(Hex("9420"), nullptr);
    RObject<CMetadata> metadata(new CMetadata());
    RObject<CTimeCodeMetadata> vitc(new CTimeCodeMetadata(FourCharCode("vtc1")));
    metadata->AddElement(vitc);
    otherElement->SetMetadata(metadata);
    EXPECT_EQ(writer->WriteSubtitleSample(0, otherElement), RESULT_ERROR);
    EXPECT_LT(writer->WriteSubtitleSample(0, Sample(Bytes{0x94, 0x20, 0x94}, "00:00:01:00")), 0);
    EXPECT_EQ(writer->WriteSubtitleSample(0, Sample(Hex("942c"), "00:00:02:00")), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    EXPECT_EQ(Text(folder.Path("bad.scc")), "Scenarist_SCC V1.0\r\n\r\n00:00:02:00\t942c\r\n\r\n");
}

TEST(SccContainer, TheCatalogueAndTheInventoriesMakeBoth) {
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerReader, FourCharCode("scc ")), nullptr);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerWriter, FourCharCode("scc ")), nullptr);
    ASSERT_GE(ContainerReaderInventory::AddSccContainerReader("Scc Container Reader"), 0);
    ASSERT_GE(ContainerWriterInventory::AddSccContainerWriter("Scc Container Writer"), 0);
    RObject<CContainerReader> reader(CContainerReaderInventory::Create(FourCharCode("scc ")));
    EXPECT_NE(dynamic_cast<CSccContainerReader*>(reader.ObjectPointer()), nullptr);
    // Probing picks the reader by the file's header.
    const std::string text = kCaptions;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(text.size())));
    std::copy(text.begin(), text.end(), bytes->GetData());
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    RObject<CContainerReader> probed(CContainerReaderInventory::Create(stream));
    EXPECT_NE(dynamic_cast<CSccContainerReader*>(probed.ObjectPointer()), nullptr);
    RObject<CContainerWriter> writer(CContainerWriterInventory::Create(FourCharCode("scc ")));
    EXPECT_NE(dynamic_cast<CSccContainerWriter*>(writer.ObjectPointer()), nullptr);
    EXPECT_STREQ(writer->GetDefaultExtension(), "scc");
}

} // namespace scc_container_test
