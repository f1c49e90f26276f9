// Time codes and captions taken out of the DIF blocks of DV frames: frames
// ffmpeg writes with a time code, and frames built from the pack tables.
#include "CByteArray.h"
#include "CList.h"
#include "CString.h"
#include "MediaTestFiles.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CDvContainerReader.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CDifMetadata.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// A DV frame holding a subcode time-code pack and, when asked, a VAUX caption pack.
Bytes Frame(const Bytes& timeCodePack, int captionHeaderAt = -1, const Bytes& captions = {}) {
    Bytes frame(12000, 0xFF);
    frame[80] = 0x3F;
    frame[108] = 0x83;
    for (size_t i = 0; i < timeCodePack.size(); ++i)
        frame[110 + i] = timeCodePack[i];
    if (captionHeaderAt >= 0) frame[static_cast<size_t>(captionHeaderAt)] = 0x65;
    for (size_t i = 0; i < captions.size(); ++i)
        frame[474 + i] = captions[i];
    return frame;
}

Bytes First(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

RObject<CVideoProperties> DvProperties(uint32_t format = FourCharCode("dvcp")) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(720, false);
    properties->SetHeight(576, false);
    return properties;
}

RObject<CVideoSample> SampleOf(const Bytes& bytes) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    if (!bytes.empty()) {
        RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        sample->SetDataReference(RObject<CBufferDataReference>(new CBufferDataReference(array)));
    }
    return sample;
}

// The time code the collection's 'dift' element holds, "" without one.
std::string TimeCodeText(CMetadata* metadata) {
    RObject<CMetadataElement> element(metadata->GetElement(FourCharCode("dift")));
    if (element == nullptr) return "";
    RObject<CMetadataElement> held(element->GetElement());
    auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(held.ObjectPointer());
    if (timeCode == nullptr) return "?";
    uint8_t h, m, s, f;
    timeCode->GetTimeCode(h, m, s, f);
    char text[16];
    snprintf(text, sizeof text, "%02x:%02x:%02x%c%02x", h & 0x3F, m & 0x7F, s & 0x7F, f & 0x40 ? ';' : ':',
             f & 0x3F);
    return text;
}

struct Pair {
    uint32_t type;
    uint8_t a, b;
    bool operator==(const Pair&) const = default;
};

std::vector<Pair> CaptionPairs(CMetadata* metadata) {
    std::vector<Pair> out;
    RObject<CMetadataElement> element(metadata->GetElement(FourCharCode("difc")));
    if (element == nullptr) return out;
    RObject<CList<CMetadataElement>> list(element->GetElements());
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMetadataElement> child(list->Get(i));
        auto* pair = dynamic_cast<CC608Metadata*>(child.ObjectPointer());
        if (pair == nullptr) continue;
        Pair p{pair->GetType(), 0, 0};
        pair->GetData(p.a, p.b);
        out.push_back(p);
    }
    return out;
}

} // namespace

TEST(DvMetadata, TimeCodesOfAnEncodedFileAreWhatFfprobeShows) {
    MediaTest::TempFolder folder("dvmeta");
    const std::string file = folder.Path("clip.dv");
    struct Case {
        const char* name;
        const char* rate;
        const char* pixels;
        const char* size;
        const char* timeCode;
    } cases[] = {{"pal", "25", "yuv420p", "720x576", "10:16:34:05"},
                 {"ntsc drop frame", "30000/1001", "yuv411p", "720x480", "01:02:03;04"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaTest::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") + c.size +
                              ":rate=" + c.rate +
                              " -f lavfi -i sine=sample_rate=48000 -t 0.2 -c:v dvvideo -pix_fmt " + c.pixels +
                              " -ac 2 -c:a pcm_s16le -timecode '" + c.timeCode + "' -f dv '" + file + "'");
        std::string probed = MediaTest::RunCommand("ffprobe -v error -show_entries format_tags=timecode -of "
                                                   "default=nw=1:nk=1 '" +
                                                   file + "'");
        while (!probed.empty() && (probed.back() == '\n' || probed.back() == '\r'))
            probed.pop_back();
        ASSERT_EQ(c.timeCode, probed);

        RObject<CDvContainerReader> reader(new CDvContainerReader());
        RObject<CString> name(new CString(file.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        ASSERT_EQ(RESULT_OK, reader->SetContext(context));
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
        ASSERT_NE(nullptr, properties.ObjectPointer());
        std::vector<std::string> codes;
        for (;;) {
            CVideoSample* raw = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadVideoSample(0, raw));
            if (raw == nullptr) break;
            RObject<CVideoSample> sample(raw);
            ASSERT_GE(reader->ReadVideoData(0, sample.ObjectPointer()), 0);
            // The splitter the media library installs when it loads.
            RObject<CMetadata> metadata(new CMetadata());
            ASSERT_EQ(RESULT_OK, metadata->Detach(properties, sample));
            codes.push_back(TimeCodeText(metadata));
            // The deformatter takes the time code out of its DV carriage.
            if (codes.size() == 1) {
                RObject<CMetadataElement> ltc(metadata->GetElement(FourCharCode("ltc ")));
                EXPECT_EQ(nullptr, ltc.ObjectPointer());
                sample->SetMetadata(metadata);
                RObject<CMetadataDeformatter> deformatter(new CMetadataDeformatter());
                ASSERT_GE(CTimeCodeMetadata::AddDeformatterActions(deformatter), 0);
                ASSERT_GE(deformatter->ExecuteActions(sample), 0);
                RObject<CMetadata> after(sample->GetMetadata());
                RObject<CMetadataElement> taken(after->GetElement(FourCharCode("ltc ")));
                EXPECT_NE(nullptr, taken.ObjectPointer());
            }
        }
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
        const int frames =
            std::stoi(MediaTest::RunCommand("ffprobe -v error -count_frames -select_streams v:0 "
                                            "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                            file + "'"));
        ASSERT_GE(frames, 4);
        ASSERT_EQ(static_cast<size_t>(frames), codes.size());
        EXPECT_EQ(c.timeCode, codes[0]);
        // Each frame carries its own time code, one frame on.
        const std::string start(c.timeCode);
        char last[4];
        snprintf(last, sizeof last, "%02d", std::stoi(start.substr(9)) + 3);
        EXPECT_EQ(start.substr(0, 9) + last, codes[3]);
    }
}

TEST(DvMetadata, PacksOfTheFirstSequence) {
    struct Case {
        const char* name;
        Bytes frame;
        uint32_t format;
        int result;
        std::string timeCode;
        std::vector<Pair> pairs;
    };
    const Pair nulls[] = {{FourCharCode("c618"), 0x94, 0x2C}, {FourCharCode("c628"), 0x80, 0x80}};
    const std::vector<Pair> captions(std::begin(nulls), std::end(nulls));
    std::vector<Case> cases = {
        {"time code",
         Frame({0x13, 0x05, 0x34, 0x16, 0x10}),
         FourCharCode("dvcp"),
         RESULT_OK,
         "10:16:34:05",
         {}},
        {"drop frame",
         Frame({0x13, 0x45, 0x34, 0x16, 0x10}),
         FourCharCode("dvc "),
         RESULT_OK,
         "10:16:34;05",
         {}},
        {"hours beyond 23", Frame({0x13, 0x05, 0x34, 0x16, 0x24}), FourCharCode("dvcp"), RESULT_OK, "", {}},
        {"all ones", Frame({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), FourCharCode("dvcp"), RESULT_OK, "", {}},
        {"another pack", Frame({0x14, 0x05, 0x34, 0x16, 0x10}), FourCharCode("dvcp"), RESULT_OK, "", {}},
        {"captions", Frame({0xFF}, 473, {0x94, 0x2C, 0x80, 0x80}), FourCharCode("dvcp"), RESULT_OK, "",
         captions},
        {"caption header at the last place", Frame({0xFF}, 478, {0x94, 0x2C, 0x80, 0x80}),
         FourCharCode("dvcp"), RESULT_OK, "", captions},
        {"frame of 478 bytes",
         First(Frame({0x13, 0x05, 0x34, 0x16, 0x10}, 473, {1, 2, 3, 4}), 478),
         FourCharCode("dvcp"),
         RESULT_OK,
         "10:16:34:05",
         {}},
        {"frame of 114 bytes", Bytes(114, 0x13), FourCharCode("dvcp"), RESULT_OK, "", {}},
        {"not DV", Frame({0x13, 0x05, 0x34, 0x16, 0x10}), FourCharCode("avc1"), RESULT_NOT_SUPPORTED, "", {}},
    };
    // The frame's block id must name a subcode block.
    Bytes audioBlock = Frame({0x13, 0x05, 0x34, 0x16, 0x10});
    audioBlock[80] = 0x70;
    cases.push_back({"not a subcode block", audioBlock, FourCharCode("dvcp"), RESULT_OK, "", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMetadata> metadata(new CMetadata());
        EXPECT_EQ(c.result, CDifMetadataElement::Detach(DvProperties(c.format), SampleOf(c.frame), metadata));
        EXPECT_EQ(c.timeCode, TimeCodeText(metadata));
        EXPECT_EQ(c.pairs, CaptionPairs(metadata));
    }
    RObject<CMetadata> metadata(new CMetadata());
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CDifMetadataElement::Detach(DvProperties(), SampleOf({}), metadata));

    // A second split of another frame into the same collection keeps the first elements.
    ASSERT_EQ(RESULT_OK,
              CDifMetadataElement::Detach(
                  DvProperties(),
                  SampleOf(Frame({0x13, 0x05, 0x34, 0x16, 0x10}, 473, {0x94, 0x2C, 0x80, 0x80})), metadata));
    ASSERT_EQ(RESULT_OK, CDifMetadataElement::Detach(
                             DvProperties(),
                             SampleOf(Frame({0x13, 0x06, 0x34, 0x16, 0x10}, 473, {1, 2, 3, 4})), metadata));
    EXPECT_EQ("10:16:34:05", TimeCodeText(metadata));
    EXPECT_EQ(captions, CaptionPairs(metadata));
}

TEST(DvMetadata, KindsKeepTheirElementsThroughTheStoredForm) {
    struct Case {
        uint32_t type;
        RObject<CMetadataElement> inner;
    } cases[] = {
        {FourCharCode("dift"), RObject<CMetadataElement>(CMetadataElement::New(FourCharCode("ltc ")))},
        {FourCharCode("difa"), RObject<CMetadataElement>(CMetadataElement::New(FourCharCode("anc ")))},
        {FourCharCode("difc"), RObject<CMetadataElement>(new CC608Metadata(FourCharCode("c628")))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.type);
        RObject<CMetadataElement> element(CMetadataElement::New(c.type));
        ASSERT_NE(nullptr, dynamic_cast<CDifMetadataElement*>(element.ObjectPointer()));
        EXPECT_TRUE(element->IsDisplayOrder());
        EXPECT_EQ(0, element->GetLength());
        EXPECT_EQ(RESULT_NOT_IMPLEMENTED, element->Attach(nullptr, nullptr));
        ASSERT_EQ(RESULT_OK, element->Insert(c.inner));
        // The wrong kind is refused and changes nothing.
        RObject<CMetadataElement> bar(CMetadataElement::New(FourCharCode("bar ")));
        EXPECT_LT(element->Insert(bar), 0);
        EXPECT_EQ(c.inner->GetLength() + 8, element->GetLength());

        CByteArray* raw = nullptr;
        ASSERT_EQ(RESULT_OK, element->Write(raw));
        RObject<CByteArray> body(raw);
        EXPECT_EQ(element->GetLength(), body->length);
        RObject<CMetadataElement> back(CMetadataElement::New(c.type));
        ASSERT_EQ(RESULT_OK, back->Read(body));
        EXPECT_EQ(element->GetLength(), back->GetLength());
        CMetadataElement* found = nullptr;
        ASSERT_EQ(RESULT_OK, back->Extract(c.inner->GetType(), found));
        RObject<CMetadataElement> held(found);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(c.inner->GetType(), found->GetType());
        CMetadataElement* none = nullptr;
        EXPECT_EQ(RESULT_OK, back->Extract(FourCharCode("vtc2"), none));
        EXPECT_EQ(nullptr, none);

        // A stored form naming another kind is refused.
        const Bytes foreign = {'b', 'a', 'r', ' ', 0, 0, 0, 0};
        RObject<CByteArray> array(new CByteArray(foreign.data(), static_cast<int>(foreign.size())));
        RObject<CMetadataElement> refused(CMetadataElement::New(c.type));
        EXPECT_EQ(RESULT_NOT_SUPPORTED, refused->Read(array));
        // And one whose length lies.
        Bytes lying(body->GetData(), body->GetData() + body->length);
        lying[7] = static_cast<unsigned char>(lying[7] + 40);
        RObject<CByteArray> lyingArray(new CByteArray(lying.data(), static_cast<int>(lying.size())));
        RObject<CMetadataElement> cut(CMetadataElement::New(c.type));
        EXPECT_EQ(RESULT_END_OF_STREAM, cut->Read(lyingArray));
    }
    // Captions: several pairs, removed by identity.
    RObject<CMetadataElement> captions(CMetadataElement::New(FourCharCode("difc")));
    RObject<CMetadataElement> first(new CC608Metadata(FourCharCode("c618")));
    RObject<CMetadataElement> second(new CC608Metadata(FourCharCode("c618")));
    ASSERT_EQ(RESULT_OK, captions->AddElement(first));
    ASSERT_EQ(RESULT_OK, captions->AddElement(second));
    EXPECT_TRUE(captions->RemoveElement(second));
    EXPECT_FALSE(captions->RemoveElement(second));
    CMetadataElement* found = nullptr;
    ASSERT_EQ(RESULT_OK, captions->Extract(FourCharCode("c618"), found));
    RObject<CMetadataElement> held(found);
    EXPECT_EQ(first.ObjectPointer(), found);
}
