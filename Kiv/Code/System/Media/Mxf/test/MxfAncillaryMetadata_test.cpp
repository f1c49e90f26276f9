// The SMPTE 436 ANC and VBI frame elements and the system item time code,
// byte for byte, and ANC packets carried through our OP1a writer and back
// out of our OP1a reader.
#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/CAudioProperties.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mxf/CMxfOp1aContainerWriter.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Metadata/CVbiMetadata.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/PropertyKeys.h"
#include "MediaTestFiles.h"
#include "MxfWriterTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::TempFolder;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Encoded(CMetadataElement* element) {
    RObject<CBufferDataReference> reference(
        element->GetDataReference<CBufferDataReference>(FourCharCode("bdr ")));
    RObject<CByteArray> array(reference != nullptr ? reference->GetBuffer() : nullptr);
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + reference->GetLength());
}

void SetBytes(CMetadataElement* element, const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    element->SetDataReference(reference);
}

RObject<CVideoProperties> Frame(int height) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetHeight(height);
    properties->SetWidth(720);
    return properties;
}

struct Packet {
    int line, code;
    uint8_t did, sdid;
    Bytes words;
};

std::vector<Packet> Packets(CMetadataElement* mxfa) {
    std::vector<Packet> packets;
    RObject<CMetadataElement> held(mxfa->GetElement());
    auto* anc = static_cast<CAncillaryMetadata*>(held.ObjectPointer());
    anc->ResetPackets();
    while (anc->MoveNextPacket()) {
        Packet p{};
        uint8_t dc = 0;
        CByteArray* words = nullptr;
        uint16_t checksum = 0;
        EXPECT_EQ(anc->GetCurrentPacket(p.line, p.code, p.did, p.sdid, dc, words, checksum), 0);
        RObject<CByteArray> held(words);
        if (held != nullptr) p.words.assign(held->GetData(), held->GetData() + dc);
        packets.push_back(p);
    }
    return packets;
}

} // namespace

TEST(MxfAncillaryMetadata, AncFrameElementsAsLaidOut) {
    RObject<CMxfAncillaryMetadata> empty(new CMxfAncillaryMetadata());
    ASSERT_EQ(empty->Encode(nullptr), 0);
    EXPECT_EQ(Encoded(empty), (Bytes{0, 0, 0, 0}));

    RObject<CMxfAncillaryMetadata> one(new CMxfAncillaryMetadata());
    RObject<CMetadataElement> held(one->GetElement());
    RObject<CByteArray> words(new CByteArray(3));
    words->GetData()[0] = 0xA1, words->GetData()[1] = 0xA2, words->GetData()[2] = 0xA3;
    ASSERT_EQ(
        static_cast<CAncillaryMetadata*>(held.ObjectPointer())->AddPacket(9, 1, 0x50, 0x01, 3, words, 0), 0);
    ASSERT_EQ(one->Encode(nullptr), 0);
    const Bytes expected{0x00, 0x01, 0x00, 0x09, 0x01, 0x04, 0x00, 0x06, 0x00, 0x00, 0x00, 0x08,
                         0x00, 0x00, 0x00, 0x01, 0x50, 0x01, 0x03, 0xA1, 0xA2, 0xA3, 0x00, 0x00};
    EXPECT_EQ(Encoded(one), expected);

    // And back.
    RObject<CMxfAncillaryMetadata> decoded(new CMxfAncillaryMetadata());
    SetBytes(decoded, expected);
    ASSERT_EQ(decoded->Decode(Frame(1080)), 0);
    const std::vector<Packet> packets = Packets(decoded);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].line, 9);
    EXPECT_EQ(packets[0].code, 1);
    EXPECT_EQ(packets[0].did, 0x50);
    EXPECT_EQ(packets[0].sdid, 0x01);
    EXPECT_EQ(packets[0].words, (Bytes{0xA1, 0xA2, 0xA3}));
}

TEST(MxfAncillaryMetadata, AncDecodingRefusesWhatItCannotRead) {
    const Bytes good{0x00, 0x01, 0x00, 0x09, 0x12, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x08,
                     0x00, 0x00, 0x00, 0x01, 0x50, 0x01, 0x03, 0xA1, 0xA2, 0xA3, 0x00, 0x00};
    struct Case {
        const char* name;
        size_t at;
        unsigned char value;
        int result;
        int code; // of the one packet when decoded
    };
    const Case cases[] = {
        {"HANC colour difference", 0, 0x00, 0, 2},
        {"wrapping type 5", 4, 0x05, RESULT_NOT_SUPPORTED, -1},
        {"wrapping type 0x15", 4, 0x15, RESULT_NOT_SUPPORTED, -1},
        {"sample coding 7", 5, 0x07, RESULT_NOT_SUPPORTED, -1},
        {"an array larger than the element", 11, 0xFF, RESULT_FORMAT_ERROR, -1},
        {"an array smaller than its packet", 11, 0x01, RESULT_FORMAT_ERROR, -1},
        {"more packets than the element holds", 1, 0x40, RESULT_END_OF_STREAM, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        if (c.at != 0) bytes[c.at] = c.value;
        RObject<CMxfAncillaryMetadata> element(new CMxfAncillaryMetadata());
        SetBytes(element, bytes);
        const int result = element->Decode(Frame(1080));
        if (c.result == RESULT_END_OF_STREAM)
            EXPECT_LT(result, 0);
        else
            EXPECT_EQ(result, c.result);
        if (c.code >= 0) {
            const std::vector<Packet> packets = Packets(element);
            ASSERT_EQ(packets.size(), 1u);
            EXPECT_EQ(packets[0].code, c.code);
        }
    }
    RObject<CMxfAncillaryMetadata> element(new CMxfAncillaryMetadata());
    EXPECT_EQ(element->Decode(nullptr), RESULT_ARGUMENT_NULL);
    RObject<CAudioProperties> sound(new CAudioProperties());
    EXPECT_EQ(element->Decode(sound), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(MxfAncillaryMetadata, VbiLinesEncodeAndComeBack) {
    Bytes samples(720);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned char>(16 + (i * 7) % 200);
    RObject<CMxfVbiMetadata> element(new CMxfVbiMetadata());
    RObject<CMetadataElement> held(element->GetElement());
    RObject<CByteArray> array(new CByteArray(samples.data(), 720));
    const int lines = CVbiLine::GetLinesPerFrame(486);
    ASSERT_GE(static_cast<CVbiMetadata*>(held.ObjectPointer())->AddVbiLine(array, lines, true, 21, 720, 4),
              0);
    ASSERT_EQ(element->Encode(nullptr), 0);
    const Bytes bytes = Encoded(element);
    ASSERT_EQ(bytes.size(), 2u + 14u + 720u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16),
              (Bytes{0x00, 0x01, 0x00, 0x15, 0x01, 0x04, 0x02, 0xD0, 0, 0, 0, 1, 0, 0, 0x02, 0xD0}));
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.end()), samples);

    RObject<CMxfVbiMetadata> decoded(new CMxfVbiMetadata());
    SetBytes(decoded, bytes);
    ASSERT_EQ(decoded->Decode(Frame(486)), 0);
    RObject<CMetadataElement> inner(decoded->GetElement());
    auto* vbi = static_cast<CVbiMetadata*>(inner.ObjectPointer());
    ASSERT_EQ(vbi->GetLineCount(), 1);
    vbi->ResetLines();
    ASSERT_TRUE(vbi->MoveNextLine());
    CVbiLine* read = nullptr;
    ASSERT_EQ(vbi->GetCurrentLine(read), 0);
    RObject<CVbiLine> line(read);
    EXPECT_EQ(line->GetLineNumber(), 21);
    EXPECT_EQ(line->GetLineWidth(), 720);
    CByteArray* data = nullptr;
    ASSERT_EQ(line->GetLineData(data), 0);
    RObject<CByteArray> back(data);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Bytes(back->GetData(), back->GetData() + back->GetLength()), samples);

    Bytes bad = bytes;
    bad[4] = 5;
    RObject<CMxfVbiMetadata> refused(new CMxfVbiMetadata());
    SetBytes(refused, bad);
    EXPECT_EQ(refused->Decode(Frame(486)), RESULT_NOT_SUPPORTED);
}

TEST(MxfAncillaryMetadata, ASystemItemOfAnotherKindGivesAnEmptyTimeCode) {
    const MxfUL packageMetadata{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02, 0x01};
    RObject<CMxfSystemItemTimeCode> element(new CMxfSystemItemTimeCode(packageMetadata));
    RObject<CMetadataElement> none(element->GetElement());
    EXPECT_EQ(none, nullptr);
    SetBytes(element, Bytes(16, 0));
    ASSERT_EQ(element->Decode(nullptr), 0);
    RObject<CMetadataElement> held(element->GetElement());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetType(), FourCharCode("vtc1"));
    uint8_t h = 1, m = 1, s = 1, f = 1;
    static_cast<CTimeCodeMetadata*>(held.ObjectPointer())->GetTimeCode(h, m, s, f);
    EXPECT_EQ(h | m | s | f, 0);
}

TEST(MxfAncillaryMetadata, AncPacketsTravelThroughOurWriterAndReader) {
    TempFolder folder("mxfanc");
    const std::vector<MxfWriterTest::Mpeg2Picture> pictures =
        MxfWriterTest::Encode(folder, MxfWriterTest::kD10, 3);
    RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    ASSERT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString("anc"));
    writer->SetName(base);
    ASSERT_EQ(writer->AddVideoMedia(MxfWriterTest::Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(writer->SetFourProperty(ContainerProperty::MxfDataContainer, FourCharCode("ANC ")), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    std::vector<Bytes> written;
    for (size_t i = 0; i < pictures.size(); ++i) {
        RObject<CVideoSample> sample = MxfWriterTest::Picture(pictures[i].bytes, pictures[i].type);
        RObject<CMxfAncillaryMetadata> anc(new CMxfAncillaryMetadata());
        RObject<CMetadataElement> held(anc->GetElement());
        // A different packet count and payload every frame; the second frame has none.
        Bytes words;
        for (size_t k = 0; k < 5 + 3 * i; ++k)
            words.push_back(static_cast<unsigned char>(0x20 + 11 * i + k));
        if (i != 1) {
            RObject<CByteArray> array(new CByteArray(words.data(), static_cast<int>(words.size())));
            ASSERT_EQ(static_cast<CAncillaryMetadata*>(held.ObjectPointer())
                          ->AddPacket(9 + static_cast<int>(i), 1, 0x50, 0x01,
                                      static_cast<uint8_t>(words.size()), array, 0),
                      0);
        } else {
            words.clear();
        }
        written.push_back(words);
        RObject<CMetadata> metadata(new CMetadata());
        metadata->AddElement(anc);
        sample->SetMetadata(metadata);
        ASSERT_EQ(writer->WriteVideoSample(0, sample), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);

    RObject<CMxfOp1aContainerReader> reader(new CMxfOp1aContainerReader());
    RObject<CString> name(new CString(folder.Path("anc.mxf").c_str()));
    RObject<CContainerDirectoryContext> opened(CContainerDirectoryContext::Create(name));
    ASSERT_EQ(reader->SetContext(opened), 0);
    ASSERT_EQ(reader->BeginIndex(), 0);
    unsigned char kind[4] = {};
    ASSERT_EQ(reader->GetProperty(ContainerProperty::MxfDataContainer, 4, kind), 4);
    EXPECT_EQ(Bytes(kind, kind + 4), (Bytes{'A', 'N', 'C', ' '}));
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        CVideoSample* read = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, read), 0);
        RObject<CVideoSample> sample(read);
        ASSERT_NE(sample, nullptr);
        // The picture as it was written (D10 fills its frames to their constant size).
        ASSERT_EQ(reader->ReadVideoData(0, sample.ObjectPointer()), 0);
        RObject<CLockedDataReference> picture(sample->GetLockedDataReference());
        ASSERT_NE(picture, nullptr);
        ASSERT_GE(static_cast<size_t>(picture->GetLength()), pictures[i].bytes.size());
        EXPECT_EQ(Bytes(picture->GetData(), picture->GetData() + pictures[i].bytes.size()),
                  pictures[i].bytes);
        RObject<CMetadata> metadata(sample->GetMetadata());
        ASSERT_NE(metadata, nullptr);
        RObject<CMetadataElement> anc(metadata->GetElement(CMxfAncillaryMetadata::TypeId));
        ASSERT_NE(anc, nullptr);
        RObject<CContainerDataReference> where(
            anc->GetDataReference<CContainerDataReference>(FourCharCode("cdr ")));
        ASSERT_NE(where, nullptr);
        CMemoryDataReference* loaded = nullptr;
        ASSERT_EQ(reader->ReadVideoMetadata(0, CMxfAncillaryMetadata::TypeId, where, loaded), 0);
        RObject<CMemoryDataReference> bytes(loaded);
        anc->SetDataReference(bytes);
        ASSERT_EQ(anc->Decode(properties), 0);
        const std::vector<Packet> packets = Packets(anc);
        if (written[i].empty()) {
            EXPECT_TRUE(packets.empty());
            continue;
        }
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].line, 9 + static_cast<int>(i));
        EXPECT_EQ(packets[0].did, 0x50);
        EXPECT_EQ(packets[0].words, written[i]);
    }
    EXPECT_EQ(reader->EndIndex(), 0);
}

// ANC data runs in display order in MXF: the captions written with the
// stored pictures of a long GOP come out of the caption reader one after
// another in presentation order, not moved with the B pictures.
TEST(MxfAncillaryMetadata, CaptionsOfALongGopComeInPresentationOrder) {
    TempFolder folder("mxfancgop");
    const std::vector<MxfWriterTest::Mpeg2Picture> pictures =
        MxfWriterTest::Encode(folder, "size=320x240:rate=25 -c:v mpeg2video -g 6 -bf 2", 12);
    ASSERT_EQ(pictures.size(), 12u);
    int bPictures = 0;
    for (const auto& p : pictures)
        bPictures += p.type == 2;
    ASSERT_GT(bPictures, 0);
    RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    ASSERT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString("gop"));
    writer->SetName(base);
    ASSERT_EQ(writer->AddVideoMedia(MxfWriterTest::Video("mp2v", 320, 240, 25, 1, 1)), 0);
    ASSERT_EQ(writer->SetFourProperty(ContainerProperty::MxfDataContainer, FourCharCode("ANC ")), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // Stored picture k carries the field-1 pair (0x10 + k, 0x80) on line 21.
    for (size_t k = 0; k < pictures.size(); ++k) {
        RObject<CVideoSample> sample = MxfWriterTest::Picture(pictures[k].bytes, pictures[k].type);
        RObject<CMxfAncillaryMetadata> anc(new CMxfAncillaryMetadata());
        RObject<CMetadataElement> held(anc->GetElement());
        const Bytes words = {0x95, static_cast<unsigned char>(0x10 + k), 0x80};
        RObject<CByteArray> array(new CByteArray(words.data(), 3));
        ASSERT_EQ(
            static_cast<CAncillaryMetadata*>(held.ObjectPointer())->AddPacket(21, 1, 0x61, 0x02, 3, array, 0),
            0);
        RObject<CMetadata> metadata(new CMetadata());
        metadata->AddElement(anc);
        sample->SetMetadata(metadata);
        ASSERT_EQ(writer->WriteVideoSample(0, sample), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);

    ASSERT_TRUE(ComponentCatalogue::Register(
        ComponentKind::ContainerReader, CMxfOp1aContainerReader::ComponentID, "Mxf Op1a Container Reader"));
    RObject<CAssetReader2> reader(MediaTest::OpenIndexed(folder.Path("gop.mxf")));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    RObject<CAssetCaptionIndexer> captions(new CAssetCaptionIndexer(reader, 0));
    ASSERT_EQ(captions->Begin(), 0);
    Bytes firsts;
    for (;;) {
        CSubtitleSample* sample = nullptr;
        captions->ReadSample(sample);
        RObject<CSubtitleSample> held(sample);
        if (sample == nullptr) break;
        RObject<CLockedDataReference> bytes(sample->GetLockedDataReference());
        // cc_data: the header, em_data, then the field-1 triplet.
        ASSERT_GE(bytes->GetLength(), 5);
        firsts.push_back(bytes->GetData()[3]);
    }
    Bytes expected;
    for (size_t k = 0; k < pictures.size(); ++k)
        expected.push_back(static_cast<unsigned char>(0x10 + k));
    EXPECT_EQ(firsts, expected);
}
