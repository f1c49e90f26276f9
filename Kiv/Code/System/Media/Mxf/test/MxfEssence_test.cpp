// Essence elements, their keys and lengths, the frame- and clip-wrapped
// containers, the choice of container for a partition, and data essence.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfDataEssence.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfEssence.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfGenericDataEssenceDescriptor.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "MxfEssenceTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;
using namespace MxfEssenceTest;

namespace {

RObject<CByteArray> Bytes(int length, unsigned char first = 1) {
    RObject<CByteArray> bytes(new CByteArray(length));
    for (int i = 0; i < length; ++i)
        bytes->GetData()[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

RObject<CMxfElement> ElementOf(const MxfUL& key, int length) {
    RObject<CMxfElement> element(new CMxfElement(key));
    element->SetBuffer(Bytes(length));
    return element;
}

std::vector<unsigned char> Key(const MxfUL& key) {
    return std::vector<unsigned char>(key.GetBytes(), key.GetBytes() + 16);
}

std::vector<unsigned char> Cat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MxfEssenceElement, TrackNumbersLiveInTheLastFourKeyBytes) {
    // A new essence element counts one element of its type, numbered 0.
    RObject<CMxfPictureElement> picture(new CMxfMpeg2PictureFrame());
    EXPECT_EQ(picture->GetElementTrackNumber(), 0x15010500u);
    EXPECT_EQ(picture->SetElementCount(2), 0);
    EXPECT_EQ(picture->SetElementIndex(1), 0);
    EXPECT_EQ(picture->GetElementTrackNumber(), 0x15020501u);
    EXPECT_EQ(picture->SetElementCount(127), 0);
    EXPECT_EQ(picture->GetElementTrackNumber(), 0x157F0501u);
    EXPECT_EQ(picture->SetElementCount(0x80), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(picture->SetElementIndex(0xFF), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(picture->GetElementTrackNumber(), 0x157F0501u);

    struct Case {
        uint32_t number;
        bool itemTypeMessage, elementTypeMessage;
    } cases[] = {
        {0x15010501, false, false}, // only the element number changes
        {0x16010501, true, false},
        {0x16020301, true, true},
    };
    for (const Case& c : cases) {
        Log log;
        RObject<CMxfElement> element(new CMxfElement(MXF_GC_MPEG_FRAME_PICTURE_ELEMENT));
        EXPECT_EQ(element->SetTrackNumber(c.number), 0);
        EXPECT_EQ(element->GetTrackNumber(), c.number);
        EXPECT_EQ(log.Has("CMxfEssenceElement::SetTrackNumber: item type (byte 13) is 16 should be 15"),
                  c.itemTypeMessage)
            << std::hex << c.number;
        EXPECT_EQ(log.Has("CMxfEssenceElement::SetTrackNumber: element type (byte 15) is 03 should be 05"),
                  c.elementTypeMessage)
            << std::hex << c.number;
        // Bytes 1 to 12 stay the label's.
        EXPECT_EQ(std::memcmp(element->GetKey().GetBytes(), MXF_GC_MPEG_FRAME_PICTURE_ELEMENT.GetBytes(), 12),
                  0);
    }
}

TEST(MxfEssenceElement, WritesKeyLengthAndValueAndRefusesWhatCannotBeWritten) {
    RObject<CMxfElement> element = ElementOf(MXF_GC_ANC_FRAME_ELEMENT, 5);
    RObject<CMemoryStream> out(new CMemoryStream());
    ASSERT_EQ(element->Write(out), 0);
    EXPECT_EQ(Written(out),
              Cat(Key(MXF_GC_ANC_FRAME_ELEMENT), {0x83, 0x00, 0x00, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05}));
    EXPECT_EQ(element->GetSize(), 25);
    EXPECT_EQ(element->GetEssencePosition(), 20);

    // An element that holds no value writes its key and length and says so.
    RObject<CMxfElement> empty(new CMxfElement(MXF_GC_ANC_FRAME_ELEMENT));
    ASSERT_EQ(empty->SetLength(3), 0);
    RObject<CMemoryStream> partial(new CMemoryStream());
    EXPECT_EQ(empty->Write(partial), RESULT_NULL_POINTER);
    EXPECT_EQ(partial->GetLength(), 20);

    // Length sizes: never below what the length needs, 1 to 9 bytes.
    RObject<CMxfElement> sized(new CMxfElement(MXF_GC_ANC_FRAME_ELEMENT));
    ASSERT_EQ(sized->SetLength(1000), 0);
    EXPECT_EQ(sized->SetLengthSize(2), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(sized->SetLengthSize(3), 0);
    EXPECT_EQ(sized->SetLengthSize(10), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(sized->SetLength(int64_t{1} << 30), 0);
    EXPECT_EQ(sized->GetLengthSize(), 5); // raised to what the length needs
    EXPECT_EQ(sized->SetLength((int64_t{1} << 56) + 1), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(sized->SetLength(int64_t{1} << 56), 0);
    EXPECT_EQ(sized->GetLengthSize(), 9);

    // Buffers: at most 16 MiB, never shorter than the length they claim.
    RObject<CMxfSample> sample(new CMxfSample());
    EXPECT_EQ(sample->SetBuffer(16777217, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(sample->SetBuffer(-1, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(sample->SetBuffer(6, Bytes(5)), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(sample->GetLength(), 0);
    EXPECT_EQ(sample->SetBuffer(16777216, nullptr), 0);
    EXPECT_EQ(element->SetBuffer(6, Bytes(5)), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(element->GetLength(), 5);
}

TEST(MxfEssenceElement, ReadingRefusesDamagedLengthsWithoutCrashing) {
    struct Case {
        std::vector<unsigned char> bytes; // after the key
        int result;
        int64_t length;
    } cases[] = {
        {{0x83, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC}, 0, 3},
        {{0x03, 0xAA, 0xBB, 0xCC, 0xDD}, 0, 3},
        {{0x83, 0x00, 0x00, 0x10, 0x01, 0x02}, RESULT_END_OF_STREAM, -1}, // value cut short
        {{0x83, 0x00}, RESULT_END_OF_STREAM, -1},                         // length cut short
        {{}, RESULT_END_OF_STREAM, -1},
        {{0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, RESULT_ERROR, -1},    // a field longer than 9 bytes
        {{0x88, 0xFF, 0, 0, 0, 0, 0, 0, 1}, kMxfObjectTooLarge, -1}, // negative as a file position
        {{0x84, 0x01, 0x00, 0x00, 0x00}, kMxfObjectTooLarge, -1},    // 16 MiB
        {{0x87, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF}, kMxfObjectTooLarge, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<unsigned char> bytes = c.bytes;
        RObject<CMemoryStream> in(new CMemoryStream(static_cast<int>(bytes.size()), bytes.data()));
        RObject<CMxfElement> element(new CMxfElement(MXF_GC_ANC_FRAME_ELEMENT));
        Log log;
        EXPECT_EQ(element->Read(in), c.result) << i;
        if (c.result == kMxfObjectTooLarge) {
            EXPECT_TRUE(log.Has("CMxfElement::Read: Invalid object size")) << i;
        }
        if (c.length < 0) continue;
        EXPECT_EQ(element->GetLength(), c.length) << i;
        RObject<CByteArray> value(element->GetBuffer());
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetData()[0], 0xAA) << i;
    }

    // The largest value read whole, the next size refused before reading.
    std::vector<unsigned char> big(4 + 16777215, 0x5A);
    big[0] = 0x83;
    big[1] = big[2] = big[3] = 0xFF;
    RObject<CMemoryStream> in(new CMemoryStream(static_cast<int>(big.size()), big.data()));
    RObject<CMxfElement> element(new CMxfElement(MXF_GC_ANC_FRAME_ELEMENT));
    ASSERT_EQ(element->Read(in), 0);
    EXPECT_EQ(element->GetLength(), 16777215);
    EXPECT_EQ(in->GetPosition(), static_cast<int64_t>(big.size()));
}

TEST(MxfEssenceContainers, FrameWrappingPadsEachEditUnitWithOneFill) {
    RObject<CMxfUnitEssenceContainer> unit(new CMxfUnitEssenceContainer());
    RObject<CMemoryStream> out(new CMemoryStream());
    ASSERT_EQ(unit->Write(out), 0);
    EXPECT_EQ(unit->GetEssencePosition(), 0);
    RObject<CMxfElement> element = ElementOf(MXF_GC_MPEG_FRAME_PICTURE_ELEMENT, 1000);

    // 4 bytes left over cannot hold a fill: the element stands, no fill follows.
    EXPECT_EQ(unit->WriteEssence(out, element, 1024), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(out->GetLength(), 1020);
    EXPECT_EQ(unit->GetSize(), 1020);

    ASSERT_EQ(unit->WriteEssence(out, element, 1040), 0);
    EXPECT_EQ(unit->GetSize(), 2060);
    const std::vector<unsigned char> bytes = Written(out);
    ASSERT_EQ(bytes.size(), 2060u);
    // The second element, then a 20-byte fill of no value.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 1020, bytes.begin() + 1036), Key(element->GetKey()));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 2040, bytes.begin() + 2056), Key(MXF_FILL_V2));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 2056, bytes.end()),
              (std::vector<unsigned char>{0x83, 0, 0, 0}));

    // Fill sizes: nothing for 0 or less, nothing possible from 1 to 19.
    for (int n : {0, -5})
        EXPECT_EQ(unit->WriteFill(out, n), 0);
    for (int n : {1, 19})
        EXPECT_EQ(unit->WriteFill(out, n), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(unit->GetSize(), 2060);
    EXPECT_EQ(unit->WriteFill(out, 21), 0);
    EXPECT_EQ(unit->GetSize(), 2081);
    EXPECT_EQ(out->GetLength(), 2081);
}

TEST(MxfEssenceContainers, ClipWrappingWritesValuesOnlyAndPadsWithZeros) {
    RObject<CMxfClipEssenceContainer> clip(new CMxfClipEssenceContainer(MXF_GC_BWF_CLIP_SOUND_ELEMENT));
    RObject<CMemoryStream> out(new CMemoryStream());
    ASSERT_EQ(clip->Write(out), 0);
    // The header's 8-byte length leaves room for the rewrite at the end.
    EXPECT_EQ(Written(out), Cat(Key(MXF_GC_BWF_CLIP_SOUND_ELEMENT), {0x87, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(clip->GetEssencePosition(), 24);

    RObject<CMxfElement> element = ElementOf(MXF_GC_BWF_CLIP_SOUND_ELEMENT, 100);
    ASSERT_EQ(clip->WriteEssence(out, element, 128), 0);
    EXPECT_EQ(clip->GetLength(), 128);
    ASSERT_EQ(clip->WriteEssence(out, element, 60), 0); // larger than the unit: the value alone
    EXPECT_EQ(clip->GetLength(), 228);
    std::vector<unsigned char> bytes = Written(out);
    ASSERT_EQ(bytes.size(), 24u + 228u);
    EXPECT_EQ(bytes[24], 1);
    EXPECT_EQ(bytes[24 + 99], 100);
    for (int i = 100; i < 128; ++i)
        EXPECT_EQ(bytes[24 + i], 0) << i;
    EXPECT_EQ(bytes[24 + 128], 1);

    // Only elements of the clip's key, no other KLV, one trailing fill.
    RObject<CMxfElement> other = ElementOf(MXF_GC_AES3_CLIP_SOUND_ELEMENT, 10);
    EXPECT_EQ(clip->WriteEssence(out, other, 10), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(clip->WriteObject(out, element), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(out->GetLength(), 24 + 228);
    EXPECT_EQ(clip->WriteFill(out, 10), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(clip->WriteFill(out, 40), 0);
    EXPECT_EQ(clip->WriteFill(out, 40), RESULT_ERROR);
    EXPECT_EQ(clip->GetSize(), 24 + 228 + 40);
    EXPECT_EQ(out->GetLength(), 24 + 228 + 40);

    // A clip key with wildcards takes every element it matches.
    RObject<CMxfClipEssenceContainer> any(new CMxfClipEssenceContainer(MXF_GC_ANY_ESSENCE_ELEMENT));
    EXPECT_EQ(any->WriteEssence(out, other, 10), 0);

    // What was written reads back as the clip's header.
    RObject<CMemoryStream> in(new CMemoryStream(static_cast<int>(bytes.size()), bytes.data()));
    RObject<CMxfClipEssenceContainer> read(new CMxfClipEssenceContainer());
    ASSERT_EQ(read->Read(in), 0);
    EXPECT_EQ(read->GetKey(), MXF_GC_BWF_CLIP_SOUND_ELEMENT);
    EXPECT_EQ(read->GetLengthSize(), 8);
    EXPECT_EQ(in->GetPosition(), 24);
}

TEST(MxfEssenceContainers, APartitionGetsTheContainerOfItsFirstKnownLabel) {
    struct Case {
        std::vector<MxfUL> labels;
        uint32_t type; // 0: none
    } cases[] = {
        {{MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER, MXF_GC_D10_50_625_ESSENCE_CONTAINER},
         CMxfUnitEssenceContainer::kType},
        {{MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER}, 0},
        {{}, 0},
        {{MXF_GC_JPEG2000_ESSENCE_CONTAINER}, 0}, // wrapping not stated
        {{MXF_GC_MPEG_ES_VIDEO_STREAM_0_CLIP_ESSENCE_CONTAINER, MXF_GC_BWF_FRAME_ESSENCE_CONTAINER},
         CMxfClipEssenceContainer::kType},
        {{MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER}, CMxfUnitEssenceContainer::kType},
        {{MXF_GC_D10_50_625_CLIP_ESSENCE_CONTAINER}, CMxfClipEssenceContainer::kType},
        {{MXF_GC_VC3_CLIP_ESSENCE_CONTAINER}, CMxfClipEssenceContainer::kType},
        {{MXF_GC_AVC_NAL_UNIT_STREAM_0_CLIP_ESSENCE_CONTAINER}, CMxfClipEssenceContainer::kType},
        {{MXF_GC_ANC_DATA_ESSENCE_CONTAINER}, CMxfUnitEssenceContainer::kType},
        {{AAF_GENERIC_ESSENCE_CONTAINER, MXF_GC_BWF_CLIP_ESSENCE_CONTAINER}, CMxfClipEssenceContainer::kType},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_BODY_PARTITION));
        RObject<CValueList<MxfUL>> labels(new CValueList<MxfUL>());
        for (const MxfUL& l : cases[i].labels)
            labels->AddValue(l);
        partition->SetEssenceContainers(labels);
        RObject<CMxfEssenceContainer> container(CMxfEssenceContainer::Create(partition));
        EXPECT_EQ(container != nullptr ? container->GetType() : 0u, cases[i].type) << i;
    }
}

// An ANC frame as the ancillary metadata code lays one out: a packet count,
// then per packet its line, wrapping, coding, sample count and payload array.
std::vector<unsigned char> AncFrame(int packets, unsigned char seed) {
    std::vector<unsigned char> frame = {0, static_cast<unsigned char>(packets)};
    for (int p = 0; p < packets; ++p) {
        const unsigned char payload[] = {0x61, 0x01, 0x05, seed, static_cast<unsigned char>(seed + p),
                                         0xAB, 0xCD, 0xEF};
        frame.insert(frame.end(), {0x00, static_cast<unsigned char>(9 + p), 0x01, 0x04, 0x00, 0x08});
        frame.insert(frame.end(), {0, 0, 0, 2, 0, 0, 0, 4}); // array of 2 elements of 4 bytes
        frame.insert(frame.end(), payload, payload + 8);
    }
    return frame;
}

TEST(MxfEssenceData, AncAndVbiFramesRoundTripThroughFrameWrappedElements) {
    struct Case {
        RObject<CMxfDataUnit> unit;
        uint32_t trackNumber;
        MxfUL container;
    } cases[] = {
        {RObject<CMxfDataUnit>(new CMxfAncDataFrame()), 0x17010200, MXF_GC_ANC_DATA_ESSENCE_CONTAINER},
        {RObject<CMxfDataUnit>(new CMxfVbiDataFrame()), 0x17010100, MXF_GC_VBI_DATA_ESSENCE_CONTAINER},
    };
    for (Case& c : cases) {
        CMxfDataUnit* unit = c.unit;
        EXPECT_EQ(unit->GetElementTrackNumber(), c.trackNumber);
        EXPECT_EQ(unit->GetEssenceContainer(), c.container);
        EXPECT_EQ(unit->GetDataDefinition(), DATA_ESSENCE_TRACK);
        RObject<CMxfDataItem> item(new CMxfDataItem(unit));
        RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_BODY_PARTITION));
        RObject<CMxfEssenceContainer> container(unit->NewEssenceContainer());
        ASSERT_EQ(container->GetType(), CMxfUnitEssenceContainer::kType);
        partition->SetEssenceContainer(container);
        RObject<CMemoryStream> out(new CMemoryStream());
        ASSERT_EQ(container->Write(out), 0);

        std::vector<std::vector<unsigned char>> frames = {AncFrame(1, 0x10), AncFrame(3, 0x20),
                                                          AncFrame(0, 0)};
        for (const auto& f : frames) {
            RObject<CByteArray> bytes(new CByteArray(f.data(), static_cast<int>(f.size())));
            RObject<CMxfDataSample> sample(
                new CMxfDataSample(MxfRational(25, 1), static_cast<int>(f.size()), bytes));
            ASSERT_EQ(item->SetEssenceSample(sample), 0);
            EXPECT_EQ(item->GetSize(512), 512); // the element and its fill on the grid
            ASSERT_EQ(item->Write(out, partition), 0);
        }
        ASSERT_EQ(out->GetLength(), 3 * 512);

        // Read back: each edit unit opens with the element, whose bytes come
        // back into a sample unchanged.
        std::vector<unsigned char> bytes = Written(out);
        RObject<CMemoryStream> in(new CMemoryStream(static_cast<int>(bytes.size()), bytes.data()));
        RObject<CMxfDataEssence> essence(unit->GetDataEssence());
        for (size_t i = 0; i < frames.size(); ++i) {
            in->Seek(static_cast<int64_t>(i) * 512, CStream::Begin);
            MxfUL key;
            ASSERT_EQ(key.Read(in), 16);
            RObject<CMxfElement> element(new CMxfElement(key));
            ASSERT_EQ(element->Read(in), 0);
            EXPECT_EQ(element->GetTrackNumber(), c.trackNumber);
            RObject<CMxfDataSample> sample(new CMxfDataSample(MxfRational(25, 1), 0, nullptr));
            ASSERT_EQ(essence->DecodeElement(element, sample), 0);
            RObject<CByteArray> got(sample->GetBuffer());
            ASSERT_EQ(sample->GetLength(), static_cast<int>(frames[i].size()));
            EXPECT_TRUE(got->Equals(frames[i].data(), sample->GetLength())) << i;
            MxfUL fill;
            ASSERT_EQ(fill.Read(in), 16);
            EXPECT_TRUE(MXF_ANY_FILL.Matches(fill)) << i;
        }
    }
}

TEST(MxfEssenceData, FrameSizesGiveTheEditUnitSize) {
    RObject<CMxfAncDataFrame> unit(new CMxfAncDataFrame());
    EXPECT_TRUE(unit->IsVariableSize());
    RObject<CByteArray> value = Bytes(100);
    RObject<CMxfElement> element(unit->GetElement());
    element->SetBuffer(value);
    struct Case {
        int frameSize;
        uint32_t kag;
        int64_t size;
    } cases[] = {{0, 512, 512}, {500, 512, 1024}, {512, 512, 512},
                 {0, 0, 120},   {0, 1, 120},      {493, 512, 1024}};
    for (const Case& c : cases) {
        ASSERT_EQ(unit->SetFrameSize(c.frameSize), 0);
        EXPECT_EQ(unit->GetSize(c.kag), c.size) << c.frameSize << " " << c.kag;
    }
    EXPECT_EQ(unit->SetFrameSize(65536), 0);
    EXPECT_EQ(unit->SetFrameSize(65537), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(unit->SetFrameSize(-1), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(unit->GetFrameSize(), 65536);
    ASSERT_EQ(unit->SetFrameSize(1), 0);
    EXPECT_FALSE(unit->IsVariableSize());
}

RObject<CMxfGenericDataEssenceDescriptor> DataDescriptor(const MxfUL& key, const MxfUL& container) {
    RObject<CMxfGenericDataEssenceDescriptor> d(new CMxfGenericDataEssenceDescriptor(key));
    EXPECT_EQ(d->Initialize(), 0);
    EXPECT_EQ(d->SetEssenceContainer(container), 0);
    EXPECT_EQ(d->SetSampleRate(MxfRational(50, 1)), 0);
    return d;
}

TEST(MxfEssenceData, DescriptorsChooseTheFrameByTheirEssenceContainer) {
    struct Case {
        const char* label;
        uint32_t track; // 0: refused
    } cases[] = {
        {"06.0e.2b.34.04.01.01.09.0d.01.03.01.02.0e.00.00", 0x17010200},
        {"06.0e.2b.34.04.01.01.0a.0d.01.03.01.02.0e.00.00", 0x17010200},
        {"06.0e.2b.34.04.01.01.09.0d.01.03.01.02.0d.00.00", 0x17010100},
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.01.00", 0},
    };
    for (const Case& c : cases) {
        RObject<CMxfGenericDataEssenceDescriptor> d =
            DataDescriptor(MXF_ANC_DATA_ESSENCE_DESCRIPTOR, Label(c.label));
        Log log;
        CMxfDataUnit* unit = nullptr;
        const int result = CMxfDataUnit::Create(d, unit);
        RObject<CMxfDataUnit> held(unit);
        if (c.track == 0) {
            EXPECT_EQ(result, RESULT_NOT_SUPPORTED) << c.label;
            EXPECT_EQ(unit, nullptr);
            EXPECT_TRUE(
                log.Has(std::string("CMxfDataUnit::Create: unsupported essence container ") + c.label));
            continue;
        }
        ASSERT_EQ(result, 0) << c.label;
        EXPECT_EQ(unit->GetElementTrackNumber(), c.track);
        EXPECT_EQ(unit->GetSampleRate().numerator, 50);
        RObject<CMxfDataItem> item;
        CMxfDataItem* made = nullptr;
        ASSERT_EQ(CMxfDataItem::Create(d, made), 0);
        item = made;
        EXPECT_EQ(item->GetElementTrackNumber(), c.track);
    }

    // The generic label takes the file's first container label, through the
    // element factory only.
    RObject<CMxfGenericDataEssenceDescriptor> generic =
        DataDescriptor(MXF_VBI_DATA_ESSENCE_DESCRIPTOR, AAF_GENERIC_ESSENCE_CONTAINER);
    RObject<CValueList<MxfUL>> containers(new CValueList<MxfUL>());
    containers->AddValue(MXF_GC_VBI_DATA_ESSENCE_CONTAINER);
    CMxfDataUnit* unit = nullptr;
    EXPECT_EQ(CMxfDataUnit::Create(generic, unit), RESULT_NOT_SUPPORTED);
    CMxfDataElement* element = nullptr;
    ASSERT_EQ(CMxfDataElement::Create(generic, containers, element), 0);
    RObject<CMxfDataElement> held(element);
    EXPECT_EQ(element->GetElementTrackNumber(), 0x17010100u);
    MxfUL label;
    ASSERT_EQ(generic->GetEssenceContainer(label), 0);
    EXPECT_EQ(label, MXF_GC_VBI_DATA_ESSENCE_CONTAINER);

    // A data essence takes data descriptors only.
    RObject<CMxfAncDataEssence> essence(new CMxfAncDataEssence());
    RObject<CMxfCdciPictureEssenceDescriptor> picture(new CMxfCdciPictureEssenceDescriptor());
    Log log;
    EXPECT_EQ(essence->SetDescriptor(picture), RESULT_NOT_SUPPORTED);
    EXPECT_TRUE(log.Has("CMxfDataEssence::SetDescriptor: unsupported essence descriptor"));
    RObject<CMxfFileDescriptor> none(essence->GetDescriptor());
    EXPECT_EQ(none, nullptr);
}

TEST(MxfEssenceData, NewDescriptorsCarryTheKindsKeyAndRate) {
    RObject<CMxfAncDataFrame> anc(new CMxfAncDataFrame());
    RObject<CMxfVbiDataFrame> vbi(new CMxfVbiDataFrame());
    ASSERT_EQ(anc->SetSampleRate(MxfRational(30000, 1001)), 0);
    for (CMxfDataUnit* unit : {static_cast<CMxfDataUnit*>(anc), static_cast<CMxfDataUnit*>(vbi)}) {
        CMxfFileDescriptor* descriptor = nullptr;
        CList<CMxfSubDescriptor>* subs = nullptr;
        ASSERT_EQ(unit->NewEssenceDescriptor(MxfTimestamp(), nullptr, descriptor, subs), 0);
        RObject<CMxfFileDescriptor> d(descriptor);
        EXPECT_EQ(d->GetKey(), unit == anc.ObjectPointer() ? MXF_ANC_DATA_ESSENCE_DESCRIPTOR
                                                           : MXF_VBI_DATA_ESSENCE_DESCRIPTOR);
        MxfRational rate;
        ASSERT_EQ(d->GetSampleRate(rate), 0);
        EXPECT_EQ(rate.numerator, unit == anc.ObjectPointer() ? 30000 : 0);
        RObject<CMxfFileDescriptor> held(unit->GetEssenceDescriptor());
        EXPECT_EQ(held.ObjectPointer(), descriptor);
    }
}

// A content package cut at every byte, and with every length byte changed,
// reads as far as it goes and then fails: never past its end, never a crash.
TEST(MxfEssenceData, CutAndDamagedPackagesGiveErrors) {
    RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_BODY_PARTITION));
    partition->SetKeyAlignmentGrid(256);
    RObject<CMxfEssenceContainer> container(new CMxfUnitEssenceContainer());
    partition->SetEssenceContainer(container);
    RObject<CMemoryStream> out(new CMemoryStream());
    RObject<CMxfSdtiSystemItem> system(new CMxfSdtiSystemItem());
    ASSERT_EQ(system->Write(out, partition), 0);
    RObject<CMxfAncDataFrame> anc(new CMxfAncDataFrame());
    const std::vector<unsigned char> frame = AncFrame(2, 0x40);
    RObject<CMxfDataSample> sample(new CMxfDataSample(
        MxfRational(25, 1), static_cast<int>(frame.size()),
        RObject<CByteArray>(new CByteArray(frame.data(), static_cast<int>(frame.size())))));
    ASSERT_EQ(anc->SetEssenceSample(sample), 0);
    ASSERT_EQ(anc->Write(out, partition), 0);
    const std::vector<unsigned char> whole = Written(out);
    ASSERT_EQ(whole.size(), 512u);

    // Reads the package: the system item, then the element after it.
    auto read = [](std::vector<unsigned char> bytes) {
        RObject<CMemoryStream> in(new CMemoryStream(static_cast<int>(bytes.size()), bytes.data()));
        RObject<CMxfSdtiSystemItem> item(new CMxfSdtiSystemItem());
        int result = item->Read(in, nullptr);
        if (result < 0) return result;
        in->Seek(256, CStream::Begin);
        MxfUL key;
        result = key.Read(in);
        if (result < 0) return result;
        RObject<CMxfElement> element(new CMxfElement(key));
        result = element->Read(in);
        if (result < 0) return result;
        return in->GetPosition() <= static_cast<int64_t>(bytes.size()) ? 0 : RESULT_ERROR;
    };
    ASSERT_EQ(read(whole), 0);
    const size_t elementEnd = 256 + 20 + frame.size();
    for (size_t cut = 0; cut < elementEnd; ++cut) {
        EXPECT_LT(read(std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(cut))), 0)
            << cut;
    }
    // Every byte of the two length fields of the system item and the element.
    for (size_t at : {16u, 17u, 18u, 19u, 93u, 94u, 95u, 96u, 272u, 273u, 274u, 275u}) {
        for (int value : {0x00, 0x7F, 0x80, 0x88, 0x89, 0xFF}) {
            std::vector<unsigned char> damaged = whole;
            damaged[at] = static_cast<unsigned char>(value);
            const int result = read(damaged);
            // A first length byte announcing more than 8 further bytes is no length at all.
            const bool first = at == 16 || at == 93 || at == 272;
            if (first && (value == 0x89 || value == 0xFF)) {
                EXPECT_LT(result, 0) << at << " " << value;
            }
            EXPECT_LE(result, 0) << at << " " << value;
        }
    }
}

} // namespace
