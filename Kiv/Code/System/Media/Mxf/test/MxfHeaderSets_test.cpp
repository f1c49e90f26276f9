// The header metadata sets: the items a new set holds and writes, what each
// set makes of the items it reads, and the keys that create them.
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfAvcSubDescriptor.h"
#include "Media/Mxf/CMxfDarkObject.h"
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"
#include "Media/Mxf/CMxfGenericDataEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPhysicalDescriptor.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t Code(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes KeyBytes(const MxfUL& key) {
    return Bytes(key.GetBytes(), key.GetBytes() + 16);
}

Bytes Written(CMxfObject* object) {
    CMemoryStream stream;
    EXPECT_GE(object->Write(&stream), 0);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetLength());
}

// The written value of a set, after its key and 4-byte length.
Bytes Value(CMxfObject* object) {
    const Bytes all = Written(object);
    return all.size() < 20 ? Bytes() : Bytes(all.begin() + 20, all.end());
}

// A set's value as the file holds it: tag, length and value per item.
Bytes Item(uint16_t tag, const Bytes& value) {
    return Concat({{static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag),
                    static_cast<unsigned char>(value.size() >> 8), static_cast<unsigned char>(value.size())},
                   value});
}

Bytes SetBytes(const MxfUL& key, const Bytes& value) {
    const size_t n = value.size();
    return Concat({KeyBytes(key),
                   {0x83, static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8),
                    static_cast<unsigned char>(n)},
                   value});
}

// Header metadata bytes read by the object list, as the reader core reads them.
RObject<CMxfObjectList> ReadObjects(const Bytes& bytes) {
    RObject<CMxfObjectList> list(new CMxfObjectList());
    CByteArray* array = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(list->Read(array), 0);
    array->Release();
    return list;
}

// The single set of a list read from one set's bytes (after an optional primer).
template <typename T> RObject<T> ReadSet(const Bytes& bytes, uint32_t type) {
    RObject<CMxfObjectList> list = ReadObjects(bytes);
    RObject<CMxfObject> object(list->GetObject(type));
    EXPECT_NE(object, nullptr) << std::hex << type;
    return RObject<T>(static_cast<T*>(AddReference(object.ObjectPointer())));
}

std::vector<uint16_t> Tags(CMxfMetadataSet* set) {
    std::vector<uint16_t> tags;
    CMxfMetadataItemList* items = set->GetItems();
    for (int i = 0; i < items->GetCount(); ++i) {
        RObject<CMxfMetadataItem> item(items->Get(i));
        tags.push_back(item->GetTag());
    }
    return tags;
}

// The written value of the item under the tag (without tag and length).
Bytes ItemValue(CMxfMetadataSet* set, uint16_t tag) {
    RObject<CMxfMetadataItem> item(set->GetItem(tag));
    if (item == nullptr) return {};
    CMemoryStream stream;
    CBinaryWriter writer(&stream, CBinary::BigEndian);
    EXPECT_GE(item->Write(&writer), 0);
    return Bytes(stream.GetData() + 4, stream.GetData() + stream.GetLength());
}

uint32_t ItemType(CMxfMetadataSet* set, uint16_t tag) {
    RObject<CMxfMetadataItem> item(set->GetItem(tag));
    return item == nullptr ? 0 : item->GetType();
}

const Bytes kUuid1(16, 0x11);
const Bytes kUuid2(16, 0x22);

MxfUUID Uuid(unsigned char b) {
    return MxfUUID(b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b);
}

Bytes Zero(size_t n) {
    return Bytes(n, 0);
}

Bytes Be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

TEST(MxfHeaderSets, ANewPrefaceWritesItsNineItemsInOrder) {
    RObject<CMxfPreface> preface(new CMxfPreface());
    ASSERT_EQ(preface->Initialize(), 0);
    EXPECT_EQ(Tags(preface), (std::vector<uint16_t>{0x3C0A, 0x3B02, 0x3B05, 0x3B07, 0x3B06, 0x3B03, 0x3B09,
                                                    0x3B0A, 0x3B0B}));
    EXPECT_EQ(ItemValue(preface, 0x3B05), (Bytes{0x01, 0x02}));
    EXPECT_EQ(ItemValue(preface, 0x3B07), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(ItemValue(preface, 0x3B06), (Bytes{0, 0, 0, 0, 0, 0, 0, 16}));
    EXPECT_EQ(ItemValue(preface, 0x3B02), Zero(8));

    ASSERT_EQ(preface->AddIdentification(Uuid(1)), 0);
    ASSERT_EQ(preface->AddIdentification(Uuid(2)), 0);
    EXPECT_EQ(ItemValue(preface, 0x3B06), Concat({{0, 0, 0, 2, 0, 0, 0, 16}, Bytes(16, 1), Bytes(16, 2)}));
    EXPECT_EQ(Tags(preface).size(), 9u);

    // Read back: every item keeps its class and the whole set writes the same bytes.
    RObject<CMxfPreface> read = ReadSet<CMxfPreface>(Written(preface), CMxfPreface::kType);
    ASSERT_NE(read, nullptr);
    unsigned short version = 0;
    EXPECT_EQ(read->GetUInt16ItemValue(CMxfPreface::kVersionTag, version), 0);
    EXPECT_EQ(version, 258);
    int model = 0;
    EXPECT_EQ(read->GetInt32ItemValue(CMxfPreface::kObjectModelVersionTag, model), 0);
    EXPECT_EQ(model, 1);
    EXPECT_EQ(Written(read), Written(preface));
}

TEST(MxfHeaderSets, APrefaceReadWithoutIdentificationsGainsTheBatchAtTheEnd) {
    RObject<CValueList<MxfUL>> containers(new CValueList<MxfUL>());
    containers->AddValue(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    const Bytes value =
        Concat({Item(0x3C0A, kUuid1), Item(0x3B08, kUuid2),
                Item(0x3B0A, Concat({{0, 0, 0, 1, 0, 0, 0, 16},
                                     KeyBytes(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER)}))});
    RObject<CMxfPreface> preface =
        ReadSet<CMxfPreface>(SetBytes(MXF_PREFACE_METADATA_SET, value), CMxfPreface::kType);
    ASSERT_NE(preface, nullptr);
    EXPECT_EQ(ItemType(preface, 0x3B08), CMxfUUIDItem::kType);
    RObject<CValueList<MxfUL>> read(new CValueList<MxfUL>());
    ASSERT_EQ(preface->GetEssenceContainers(read), 0);
    ASSERT_EQ(read->GetCount(), 1);
    MxfUL label;
    read->GetValue(0, label);
    EXPECT_EQ(label, MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    EXPECT_EQ(preface->GetDescriptiveMetadataSchemes(read), 1);

    ASSERT_EQ(preface->AddIdentification(Uuid(7)), 0);
    EXPECT_EQ(Tags(preface), (std::vector<uint16_t>{0x3C0A, 0x3B08, 0x3B0A, 0x3B06}));
    EXPECT_EQ(ItemValue(preface, 0x3B06), Concat({{0, 0, 0, 1, 0, 0, 0, 16}, Bytes(16, 7)}));
}

TEST(MxfHeaderSets, AnIdentificationKeepsItsStringsVersionsAndPlatform) {
    RObject<CMxfIdentification> fresh(new CMxfIdentification());
    ASSERT_EQ(fresh->Initialize(), 0);
    EXPECT_EQ(Tags(fresh), (std::vector<uint16_t>{0x3C0A, 0x3C09, 0x3C01, 0x3C02, 0x3C04, 0x3C06, 0x3C05}));
    // Strings never set are written with length 0.
    EXPECT_EQ(ItemValue(fresh, 0x3C01), Bytes());
    RObject<CString> company;
    EXPECT_EQ(fresh->GetCompanyName(company), 0);
    EXPECT_EQ(company, nullptr);
    ASSERT_EQ(fresh->SetProduct(Uuid(9)), 0);
    ASSERT_EQ(fresh->SetCompanyName("Halvane"), 0);
    EXPECT_EQ(Tags(fresh).size(), 7u);
    EXPECT_EQ(ItemValue(fresh, 0x3C05), Bytes(16, 9));
    EXPECT_EQ(ItemValue(fresh, 0x3C01),
              (Bytes{0, 'H', 0, 'a', 0, 'l', 0, 'v', 0, 'a', 0, 'n', 0, 'e', 0, 0}));

    const Bytes version = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5};
    const Bytes value = Concat({Item(0x3C0A, kUuid1), Item(0x3C03, version), Item(0x3C07, version),
                                Item(0x3C08, {0, 'L', 0, 'x', 0, 0})});
    RObject<CMxfIdentification> read = ReadSet<CMxfIdentification>(
        SetBytes(MXF_IDENTIFICATION_METADATA_SET, value), CMxfIdentification::kType);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ItemType(read, 0x3C03), CMxfVersionItem::kType);
    EXPECT_EQ(ItemType(read, 0x3C07), CMxfVersionItem::kType);
    RObject<CString> platform;
    ASSERT_EQ(read->GetPlatform(platform), 0);
    ASSERT_NE(platform, nullptr);
    EXPECT_TRUE(platform->Equals("Lx"));
    EXPECT_EQ(read->GetCompanyName(company), 1);
    EXPECT_EQ(Value(read), value);
}

TEST(MxfHeaderSets, ContentStorageAndEssenceContainerDataHoldTheirReferences) {
    RObject<CMxfContentStorage> storage(new CMxfContentStorage());
    ASSERT_EQ(storage->Initialize(), 0);
    ASSERT_EQ(storage->AddPackage(Uuid(1)), 0);
    ASSERT_EQ(storage->AddPackage(Uuid(2)), 0);
    ASSERT_EQ(storage->AddEssenceContainerData(Uuid(3)), 0);
    EXPECT_EQ(Tags(storage), (std::vector<uint16_t>{0x3C0A, 0x1901, 0x1902}));
    EXPECT_EQ(ItemValue(storage, 0x1901), Concat({{0, 0, 0, 2, 0, 0, 0, 16}, Bytes(16, 1), Bytes(16, 2)}));

    RObject<CMxfEssenceContainerData> data(new CMxfEssenceContainerData());
    ASSERT_EQ(data->Initialize(), 0);
    EXPECT_EQ(Tags(data), (std::vector<uint16_t>{0x3C0A, 0x2701, 0x3F06, 0x3F07}));
    EXPECT_EQ(ItemValue(data, 0x2701), Zero(32));
    MxfUMID package;
    ASSERT_EQ(data->SetLinkedPackage(package), 0);
    ASSERT_EQ(data->SetBodyStream(1), 0);
    ASSERT_EQ(data->SetIndexStream(2), 0);

    // An unknown tag survives as a dark item and is written back.
    Bytes value = Value(data);
    value = Concat({value, Item(0x3F08, {0xAA, 0xBB})});
    RObject<CMxfEssenceContainerData> read = ReadSet<CMxfEssenceContainerData>(
        SetBytes(MXF_ESSENCE_CONTAINER_DATA_METADATA_SET, value), CMxfEssenceContainerData::kType);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ItemType(read, 0x3F08), CMxfDarkMetadataItem::kType);
    MxfUMID linked;
    ASSERT_EQ(read->GetLinkedPackage(linked), 0);
    EXPECT_EQ(linked, package);
    unsigned int body = 0, index = 0;
    EXPECT_EQ(read->GetBodyStream(body), 0);
    EXPECT_EQ(read->GetIndexStream(index), 0);
    EXPECT_EQ(body, 1u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(Value(read), value);
}

TEST(MxfHeaderSets, TracksWriteTheirDefaultsInOrderAndANameAfterThem) {
    RObject<CMxfTimelineTrack> track(new CMxfTimelineTrack());
    ASSERT_EQ(track->Initialize(), 0);
    const Bytes defaults = Value(track);
    EXPECT_EQ(Bytes(defaults.begin() + 20, defaults.end()),
              Concat({Item(0x4801, Zero(4)), Item(0x4804, Zero(4)), Item(0x4803, Zero(16)),
                      Item(0x4B01, Zero(8)), Item(0x4B02, Zero(8))}));
    ASSERT_EQ(track->SetTrackName("V1"), 0);
    ASSERT_EQ(track->SetEditRate(MxfRational(25, 1)), 0);
    ASSERT_EQ(track->SetTrack(2), 0);
    EXPECT_EQ(Tags(track).back(), 0x4802);

    RObject<CMxfTimelineTrack> read = ReadSet<CMxfTimelineTrack>(Written(track), CMxfTimelineTrack::kType);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsType(CMxfGenericTrack::kFamilyType));
    EXPECT_TRUE(read->IsType(CMxfMetadataSet::kFamilyType));
    MxfRational rate;
    ASSERT_EQ(read->GetEditRate(rate), 0);
    EXPECT_EQ(rate.numerator, 25);
    unsigned int id = 0;
    EXPECT_EQ(read->GetTrack(id), 0);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(ItemType(read, 0x4802), CMxfStringItem::kType);

    RObject<CMxfEventTrack> events(new CMxfEventTrack());
    ASSERT_EQ(events->Initialize(), 0);
    EXPECT_EQ(Tags(events), (std::vector<uint16_t>{0x3C0A, 0x4801, 0x4804, 0x4803, 0x4901, 0x4902}));
    RObject<CMxfStaticTrack> still(new CMxfStaticTrack());
    ASSERT_EQ(still->Initialize(), 0);
    EXPECT_EQ(Tags(still), (std::vector<uint16_t>{0x3C0A, 0x4801, 0x4804, 0x4803}));
}

TEST(MxfHeaderSets, ComponentsHoldTheirDefaultsAndADurationOnlyOnceSet) {
    RObject<CMxfTimeCodeComponent> timecode(new CMxfTimeCodeComponent());
    ASSERT_EQ(timecode->Initialize(), 0);
    EXPECT_EQ(Tags(timecode), (std::vector<uint16_t>{0x3C0A, 0x0201, 0x1501, 0x1502, 0x1503}));
    EXPECT_EQ(ItemValue(timecode, 0x1502), (Bytes{0, 30}));
    EXPECT_EQ(ItemValue(timecode, 0x1503), (Bytes{0}));
    ASSERT_EQ(timecode->SetDuration(50), 0);
    EXPECT_EQ(Tags(timecode).back(), 0x0202);

    RObject<CMxfSourceClip> clip(new CMxfSourceClip());
    ASSERT_EQ(clip->Initialize(), 0);
    EXPECT_EQ(Tags(clip), (std::vector<uint16_t>{0x3C0A, 0x0201, 0x1201, 0x1101, 0x1102}));
    EXPECT_EQ(ItemValue(clip, 0x1101), Zero(32));
    long long duration = 7;
    EXPECT_EQ(clip->GetDuration(duration), 1);
    EXPECT_EQ(duration, -1);
    RObject<CMxfSourceClip> read = ReadSet<CMxfSourceClip>(Written(clip), CMxfSourceClip::kType);
    ASSERT_NE(read, nullptr);
    duration = 7;
    EXPECT_EQ(read->GetDuration(duration), 1);
    EXPECT_EQ(duration, -1);

    RObject<CMxfSequence> sequence(new CMxfSequence());
    ASSERT_EQ(sequence->Initialize(), 0);
    ASSERT_EQ(sequence->AddStructuralComponent(Uuid(4)), 0);
    int count = 0;
    EXPECT_EQ(sequence->GetStructuralComponentCount(count), 0);
    EXPECT_EQ(count, 1);
    MxfUUID component;
    EXPECT_EQ(sequence->GetStructuralComponent(1, component), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(sequence->GetStructuralComponent(0, component), 0);
    EXPECT_EQ(component, Uuid(4));
    RObject<CMxfFiller> filler(new CMxfFiller());
    ASSERT_EQ(filler->Initialize(), 0);
    EXPECT_EQ(Tags(filler), (std::vector<uint16_t>{0x3C0A, 0x0201}));
}

TEST(MxfHeaderSets, PackagesAreFoundByTheirPackageUid) {
    // Without a Package UID every call makes a new UMID.
    const Bytes name = {0, 'M', 0, 'P', 0, 0};
    const Bytes value = Concat({Item(0x3C0A, kUuid1), Item(0x4402, name), Item(0x4406, {1, 2, 3}),
                                Item(0x4403, Concat({{0, 0, 0, 2, 0, 0, 0, 16}, kUuid1, kUuid2}))});
    RObject<CMxfMaterialPackage> material = ReadSet<CMxfMaterialPackage>(
        SetBytes(MXF_MATERIAL_PACKAGE_METADATA_SET, value), CMxfMaterialPackage::kType);
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->GetPackage(), material->GetPackage());
    RObject<CString> text;
    ASSERT_EQ(material->GetStringItemValue(CMxfGenericPackage::kPackageNameTag, text), 0);
    EXPECT_TRUE(text->Equals("MP"));
    EXPECT_EQ(ItemType(material, 0x4406), CMxfDarkMetadataItem::kType);
    MxfUUID track;
    EXPECT_EQ(material->GetTrack(1, track), 0);
    EXPECT_EQ(track, Uuid(0x22));
    EXPECT_EQ(material->GetTrack(2, track), RESULT_ARGUMENT_OUT_OF_RANGE);

    RObject<CMxfSourcePackage> source(new CMxfSourcePackage());
    ASSERT_EQ(source->Initialize(), 0);
    EXPECT_EQ(Tags(source), (std::vector<uint16_t>{0x3C0A, 0x4401, 0x4405, 0x4404, 0x4403, 0x4701}));
    MxfUUID descriptor = Uuid(5);
    EXPECT_EQ(source->GetDescriptor(descriptor), 0);
    EXPECT_EQ(descriptor, MxfUUID());
    int count = 9;
    EXPECT_EQ(source->GetTrackCount(count), 0);
    EXPECT_EQ(count, 0);
    MxfUMID id;
    ASSERT_EQ(source->SetPackage(id), 0);
    ASSERT_EQ(source->SetDescriptor(Uuid(6)), 0);

    // The object list finds the package by type and UMID.
    RObject<CMxfObjectList> list = ReadObjects(Concat({Written(material), Written(source)}));
    RObject<CMxfGenericPackage> found(list->GetPackage(CMxfGenericPackage::kFamilyType, id));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetType(), CMxfSourcePackage::kType);
    ASSERT_EQ(static_cast<CMxfSourcePackage*>(found.ObjectPointer())->GetDescriptor(descriptor), 0);
    EXPECT_EQ(descriptor, Uuid(6));
    EXPECT_EQ(list->GetPackage(CMxfMaterialPackage::kType, id), nullptr);
    EXPECT_EQ(list->GetPackage(CMxfSourcePackage::kType, MxfUMID()), nullptr);
}

TEST(MxfHeaderSets, EveryMetadataSetKeyCreatesItsClass) {
    const struct {
        const MxfUL* key;
        uint32_t type;
    } cases[] = {
        {&MXF_PREFACE_METADATA_SET, CMxfPreface::kType},
        {&MXF_IDENTIFICATION_METADATA_SET, CMxfIdentification::kType},
        {&MXF_CONTENT_STORAGE_METADATA_SET, CMxfContentStorage::kType},
        {&MXF_ESSENCE_CONTAINER_DATA_METADATA_SET, CMxfEssenceContainerData::kType},
        {&MXF_MATERIAL_PACKAGE_METADATA_SET, CMxfMaterialPackage::kType},
        {&MXF_SOURCE_PACKAGE_METADATA_SET, CMxfSourcePackage::kType},
        {&MXF_TIMELINE_TRACK_METADATA_SET, CMxfTimelineTrack::kType},
        {&MXF_EVENT_TRACK_METADATA_SET, CMxfEventTrack::kType},
        {&MXF_STATIC_TRACK_METADATA_SET, CMxfStaticTrack::kType},
        {&MXF_SEQUENCE_METADATA_SET, CMxfSequence::kType},
        {&MXF_SOURCECLIP_METADATA_SET, CMxfSourceClip::kType},
        {&MXF_FILLER_METADATA_SET, CMxfFiller::kType},
        {&MXF_TIMECODE_COMPONENT_METADATA_SET, CMxfTimeCodeComponent::kType},
        {&MXF_CDCI_PICTURE_ESSENCE_DESCRIPTOR, CMxfCdciPictureEssenceDescriptor::kType},
        {&MXF_RGBA_PICTURE_ESSENCE_DESCRIPTOR, CMxfRgbaPictureEssenceDescriptor::kType},
        {&MXF_GC_MPEG_VIDEO_ESSENCE_DESCRIPTOR, CMxfMpegVideoEssenceDescriptor::kType},
        {&MXF_AVC_SUBDESCRIPTOR, CMxfAvcSubDescriptor::kType},
        {&MXF_JPEG2000_PICTURE_SUBDESCRIPTOR, CMxfJpeg2000PictureSubDescriptor::kType},
        {&MXF_GENERIC_SOUND_ESSENCE_DESCRIPTOR, CMxfGenericSoundEssenceDescriptor::kType},
        {&MXF_GC_AES3_AUDIO_ESSENCE_DESCRIPTOR, CMxfAes3AudioEssenceDescriptor::kType},
        {&MXF_GC_WAVE_AUDIO_ESSENCE_DESCRIPTOR, CMxfWaveAudioEssenceDescriptor::kType},
        {&MXF_GC_MPEG_AUDIO_ESSENCE_DESCRIPTOR, CMxfMpegAudioEssenceDescriptor::kType},
        {&MXF_MULTIPLE_DESCRIPTOR, CMxfMultipleDescriptor::kType},
        {&MXF_GENERIC_DATA_ESSENCE_DESCRIPTOR, CMxfGenericDataEssenceDescriptor::kType},
        {&MXF_DM_SEGMENT_METADATA_SET, CMxfDescriptiveMetadataSegment::kType},
        {&MXF_NETWORK_LOCATOR, CMxfNetworkLocator::kType},
        {&MXF_VBI_DATA_ESSENCE_DESCRIPTOR, CMxfVbiDataEssenceDescriptor::kType},
        {&MXF_ANC_DATA_ESSENCE_DESCRIPTOR, CMxfAncDataEssenceDescriptor::kType},
    };
    for (const auto& c : cases) {
        RObject<CMxfObject> object(CMxfObject::Create(*c.key));
        EXPECT_EQ(object->GetType(), c.type) << std::hex << c.type;
        EXPECT_TRUE(object->IsType(CMxfMetadataSet::kFamilyType)) << std::hex << c.type;
        EXPECT_EQ(object->GetKey(), *c.key);
        // A set key of another version byte stays dark.
        MxfUL other = *c.key;
        other.SetByte(8, 0x02);
        RObject<CMxfObject> dark(CMxfObject::Create(other));
        EXPECT_EQ(dark->GetType(), 0u) << std::hex << c.type;
    }
}

TEST(MxfDescriptors, FamiliesAnswerTheirIds) {
    RObject<CMxfObject> sets[] = {
        RObject<CMxfObject>(new CMxfMultipleDescriptor()),
        RObject<CMxfObject>(new CMxfCdciPictureEssenceDescriptor()),
        RObject<CMxfObject>(new CMxfRgbaPictureEssenceDescriptor()),
        RObject<CMxfObject>(new CMxfMpegVideoEssenceDescriptor()),
        RObject<CMxfObject>(new CMxfGenericSoundEssenceDescriptor()),
        RObject<CMxfObject>(new CMxfWaveAudioEssenceDescriptor()),
        RObject<CMxfObject>(new CMxfAes3AudioEssenceDescriptor()),
        RObject<CMxfObject>(new CMxfMpegAudioEssenceDescriptor()),
        RObject<CMxfObject>(new CMxfAvcSubDescriptor()),
        RObject<CMxfObject>(new CMxfJpeg2000PictureSubDescriptor()),
    };
    // Per set: "F.2 ", "B.2 ", "B.3 ", "F.41", "F.42", "F.5 ", "wave".
    const char* expected[] = {"1100000", "1101100", "1101000", "1101000", "1100010",
                              "1100011", "1100011", "1100010", "0010000", "0010000"};
    const uint32_t ids[] = {Code("F.2 "), Code("B.2 "), Code("B.3 "), Code("F.41"),
                            Code("F.42"), Code("F.5 "), Code("wave")};
    for (size_t s = 0; s < 10; ++s) {
        EXPECT_TRUE(sets[s]->IsType(Code("A.1 ")));
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(sets[s]->IsType(ids[i]), expected[s][i] == '1') << s << " " << i;
    }
    EXPECT_TRUE(sets[0]->IsType(Code("F.3 ")));
    EXPECT_TRUE(sets[3]->IsType(Code("mpgv")));
    EXPECT_TRUE(sets[6]->IsType(Code("aes3")));
    EXPECT_FALSE(sets[5]->IsType(Code("aes3")));
}

TEST(MxfDescriptors, AMultipleDescriptorListsItsTracksDescriptors) {
    RObject<CMxfMultipleDescriptor> multiple(new CMxfMultipleDescriptor());
    ASSERT_EQ(multiple->Initialize(), 0);
    EXPECT_EQ(Value(multiple), Concat({Item(0x3C0A, ItemValue(multiple, 0x3C0A)), Item(0x3001, Zero(8)),
                                       Item(0x3004, Zero(16)), Item(0x3F01, {0, 0, 0, 0, 0, 0, 0, 16})}));
    unsigned int linked = 5;
    EXPECT_EQ(multiple->GetLinkedTrack(linked), 1);
    EXPECT_EQ(linked, 5u);
    ASSERT_EQ(multiple->SetLinkedTrack(2), 0);
    EXPECT_EQ(multiple->GetLinkedTrack(linked), 0);
    EXPECT_EQ(linked, 2u);
    EXPECT_EQ(Tags(multiple).back(), 0x3006);
    ASSERT_EQ(multiple->AddSubDescriptor(Uuid(3)), 0);
    MxfUUID sub;
    EXPECT_EQ(multiple->GetSubDescriptor(1, sub), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(multiple->GetSubDescriptor(0, sub), 0);
    EXPECT_EQ(sub, Uuid(3));

    RObject<CMxfMultipleDescriptor> bare = ReadSet<CMxfMultipleDescriptor>(
        SetBytes(MXF_MULTIPLE_DESCRIPTOR, Concat({Item(0x3C0A, kUuid1), Item(0x3005, kUuid2)})),
        CMxfMultipleDescriptor::kType);
    ASSERT_NE(bare, nullptr);
    int count = 0;
    EXPECT_EQ(bare->GetSubDescriptorCount(count), RESULT_NULL_POINTER);
    EXPECT_EQ(ItemType(bare, 0x3005), CMxfULItem::kType);
}

TEST(MxfDescriptors, ADynamicTagIsKnownByThePrimersLabel) {
    // The primer maps 0x8003 to the Sub Descriptors label: a UUID batch.
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    ASSERT_EQ(primer->Add(MXF_SUBDESCRIPTOR_ID, 0x8003), 0);
    const Bytes batch = Concat({{0, 0, 0, 1, 0, 0, 0, 16}, kUuid2});
    const Bytes set =
        SetBytes(MXF_CDCI_PICTURE_ESSENCE_DESCRIPTOR, Concat({Item(0x3C0A, kUuid1), Item(0x8003, batch)}));
    RObject<CMxfCdciPictureEssenceDescriptor> mapped = ReadSet<CMxfCdciPictureEssenceDescriptor>(
        Concat({Written(primer), set}), CMxfCdciPictureEssenceDescriptor::kType);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(ItemType(mapped, 0x8003), CMxfUUIDBatchItem::kType);
    // Adding one more goes to the same item under the primer's tag.
    ASSERT_EQ(mapped->AddSubDescriptor(Uuid(0x33)), 0);
    EXPECT_EQ(ItemValue(mapped, 0x8003), Concat({{0, 0, 0, 2, 0, 0, 0, 16}, kUuid2, Bytes(16, 0x33)}));

    RObject<CMxfCdciPictureEssenceDescriptor> unmapped =
        ReadSet<CMxfCdciPictureEssenceDescriptor>(set, CMxfCdciPictureEssenceDescriptor::kType);
    ASSERT_NE(unmapped, nullptr);
    EXPECT_EQ(ItemType(unmapped, 0x8003), CMxfDarkMetadataItem::kType);
    EXPECT_EQ(Written(unmapped), set);
    // Without a primer, or with one that lacks the label, nothing is added under no tag.
    EXPECT_EQ(unmapped->AddSubDescriptor(Uuid(1)), RESULT_NULL_POINTER);
    RObject<CMxfPrimer> other(new CMxfPrimer());
    RObject<CMxfMpegAudioEssenceDescriptor> audio(new CMxfMpegAudioEssenceDescriptor());
    ASSERT_EQ(audio->GetLocalTags(other), 0);
    EXPECT_EQ(audio->SetBitRate(128000), RESULT_NOT_SUPPORTED);
    unsigned int rate = 3;
    EXPECT_EQ(audio->GetBitRate(rate), 1);
    EXPECT_EQ(audio->GetItem(0), nullptr);
}

TEST(MxfDescriptors, ANewCdciDescriptorWritesItsDefaultsInOrder) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfCdciPictureEssenceDescriptor> cdci(new CMxfCdciPictureEssenceDescriptor());
    ASSERT_EQ(cdci->AddLocalTags(primer), 0);
    ASSERT_EQ(cdci->Initialize(), 0);
    const Bytes value = Value(cdci);
    EXPECT_EQ(Bytes(value.begin() + 20, value.end()),
              Concat({Item(0x3001, Zero(8)), Item(0x3004, Zero(16)), Item(0x320C, {1}), Item(0x3203, Zero(4)),
                      Item(0x3202, Zero(4)), Item(0x320E, Zero(8)), Item(0x320D, {0, 0, 0, 0, 0, 0, 0, 4}),
                      Item(0x3201, Zero(16)), Item(0x3301, Be32(8)), Item(0x3302, Be32(2))}));
    // Two labels registered: Sub Descriptors and the decoder specific information.
    EXPECT_EQ(primer->GetEntryCount(), 2);
    CByteArray* info = reinterpret_cast<CByteArray*>(0x1);
    EXPECT_EQ(cdci->GetDecoderSpecificInfo(info), 0);
    EXPECT_EQ(info, reinterpret_cast<CByteArray*>(0x1));

    ASSERT_EQ(cdci->SetStoredWidth(1920), 0);
    ASSERT_EQ(cdci->SetStoredHeight(540), 0);
    ASSERT_EQ(cdci->AddVideoLine(21), 0);
    ASSERT_EQ(cdci->AddVideoLine(584), 0);
    ASSERT_EQ(cdci->SetDisplayAspectRatio(16, 9), 0);
    ASSERT_EQ(cdci->SetPaddingBits(-1), 0);

    // Read back with the primer written before it; the decoder info comes back as bytes.
    Bytes withInfo = Concat({Value(cdci), Item(0x8001, {0xDE, 0xAD})});
    RObject<CMxfCdciPictureEssenceDescriptor> read = ReadSet<CMxfCdciPictureEssenceDescriptor>(
        Concat({Written(primer), SetBytes(MXF_CDCI_PICTURE_ESSENCE_DESCRIPTOR, withInfo)}),
        CMxfCdciPictureEssenceDescriptor::kType);
    ASSERT_NE(read, nullptr);
    unsigned int width = 0, height = 0;
    EXPECT_EQ(read->GetStoredWidth(width), 0);
    EXPECT_EQ(read->GetStoredHeight(height), 0);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 540u);
    int line = 0;
    EXPECT_EQ(read->GetVideoLine(1, line), 0);
    EXPECT_EQ(line, 584);
    EXPECT_EQ(read->GetVideoLine(2, line), 0);
    EXPECT_EQ(line, 0);
    MxfRational aspect;
    EXPECT_EQ(read->GetDisplayAspectRatio(aspect), 0);
    EXPECT_EQ(aspect.numerator, 16);
    EXPECT_EQ(aspect.denominator, 9);
    EXPECT_EQ(ItemType(read, 0x3307), CMxfInt16Item::kType);
    ASSERT_EQ(read->GetDecoderSpecificInfo(info), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Bytes(info->GetData(), info->GetData() + info->GetLength()), (Bytes{0xDE, 0xAD}));
    info->Release();
    unsigned char layout = 0;
    EXPECT_EQ(read->GetFrameLayout(layout), 0);
    EXPECT_EQ(layout, 1);
    EXPECT_EQ(read->GetUInt32ItemValue(0x320C, width), RESULT_TYPE_MISMATCH);
}

TEST(MxfDescriptors, MpegVideoItemsTravelUnderThePrimersTags) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    ASSERT_EQ(primer->AddStaticTags(), 0);
    RObject<CMxfMpegVideoEssenceDescriptor> mpeg(new CMxfMpegVideoEssenceDescriptor());
    ASSERT_EQ(mpeg->AddLocalTags(primer), 0);
    ASSERT_EQ(mpeg->Initialize(), 0);
    uint16_t tag = 0;
    ASSERT_EQ(primer->Get(MXF_BIT_RATE_ID, tag), 0);
    // Sub descriptors, decoder info, then the ten MPEG labels.
    EXPECT_EQ(tag, 0x800B);
    ASSERT_EQ(mpeg->SetSingleSequence(true), 0);
    ASSERT_EQ(mpeg->SetClosedGOP(true), 0);
    ASSERT_EQ(mpeg->SetMaximumGOP(12), 0);
    ASSERT_EQ(mpeg->SetBPictureCount(2), 0);
    ASSERT_EQ(mpeg->SetProfileAndLevel(0x82), 0);
    ASSERT_EQ(mpeg->SetBitRate(50000000), 0);
    EXPECT_EQ(ItemValue(mpeg, tag), Be32(50000000));

    RObject<CMxfMpegVideoEssenceDescriptor> read = ReadSet<CMxfMpegVideoEssenceDescriptor>(
        Concat({Written(primer), Written(mpeg)}), CMxfMpegVideoEssenceDescriptor::kType);
    ASSERT_NE(read, nullptr);
    bool closed = false, identical = true;
    unsigned short gop = 0;
    unsigned char profile = 0;
    unsigned int rate = 0;
    EXPECT_EQ(read->GetClosedGOP(closed), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(read->GetIdenticalGOP(identical), 1);
    EXPECT_TRUE(identical);
    EXPECT_EQ(read->GetMaximumGOP(gop), 0);
    EXPECT_EQ(gop, 12);
    EXPECT_EQ(read->GetProfileAndLevel(profile), 0);
    EXPECT_EQ(profile, 0x82);
    EXPECT_EQ(read->GetBitRate(rate), 0);
    EXPECT_EQ(rate, 50000000u);
    EXPECT_EQ(Written(read), Written(mpeg));
}

TEST(MxfDescriptors, Jpeg2000SubDescriptorHoldsTheSizeFieldsAndComponents) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfJpeg2000PictureSubDescriptor> j2k(new CMxfJpeg2000PictureSubDescriptor());
    ASSERT_EQ(j2k->AddLocalTags(primer), 0);
    // No Sub Descriptors label: the sub-descriptors start from the set base.
    // Eleven SIZ labels and the coding style's, which is no default item.
    EXPECT_EQ(primer->GetEntryCount(), 12);
    ASSERT_EQ(j2k->Initialize(), 0);
    EXPECT_EQ(Tags(j2k), (std::vector<uint16_t>{0x3C0A, 0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005,
                                                0x8006, 0x8007, 0x8008, 0x8009, 0x800A}));
    EXPECT_EQ(ItemValue(j2k, 0x8000), Zero(2));
    EXPECT_EQ(ItemValue(j2k, 0x8001), Zero(4));
    EXPECT_EQ(ItemValue(j2k, 0x8009), Zero(2));
    EXPECT_EQ(ItemValue(j2k, 0x800A), (Bytes{0, 0, 0, 0, 0, 0, 0, 3}));

    ASSERT_EQ(j2k->AddComponent({0x09, 1, 1}), 0);
    ASSERT_EQ(j2k->AddComponent({0x09, 2, 1}), 0);
    ASSERT_EQ(j2k->SetXsiz(1920), 0);
    ASSERT_EQ(j2k->SetCsiz(2), 0);
    EXPECT_EQ(ItemValue(j2k, 0x800A), (Bytes{0, 0, 0, 2, 0, 0, 0, 3, 9, 1, 1, 9, 2, 1}));
    RObject<CMxfMetadataItem> array(j2k->GetItem(0x800A));
    EXPECT_EQ(static_cast<CMxfMetadataItem*>(array)->GetLength(), 14);
    MxfJpeg2000ComponentSizingEntry entry;
    EXPECT_EQ(j2k->GetComponent(2, entry), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(j2k->GetComponent(-1, entry), RESULT_ARGUMENT_OUT_OF_RANGE);

    RObject<CMxfJpeg2000PictureSubDescriptor> read = ReadSet<CMxfJpeg2000PictureSubDescriptor>(
        Concat({Written(primer), Written(j2k)}), CMxfJpeg2000PictureSubDescriptor::kType);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetComponent(1, entry), 0);
    EXPECT_EQ(entry.Ssiz, 9);
    EXPECT_EQ(entry.XRsiz, 2);
    EXPECT_EQ(entry.YRsiz, 1);
    unsigned int xsiz = 0;
    unsigned short csiz = 0;
    EXPECT_EQ(read->GetXsiz(xsiz), 0);
    EXPECT_EQ(read->GetCsiz(csiz), 0);
    EXPECT_EQ(xsiz, 1920u);
    EXPECT_EQ(csiz, 2);
    EXPECT_EQ(Written(read), Written(j2k));

    // A sub-descriptor without the array gains an empty one on the first look.
    RObject<CMxfJpeg2000PictureSubDescriptor> bare = ReadSet<CMxfJpeg2000PictureSubDescriptor>(
        Concat({Written(primer), SetBytes(MXF_JPEG2000_PICTURE_SUBDESCRIPTOR, Item(0x3C0A, kUuid1))}),
        CMxfJpeg2000PictureSubDescriptor::kType);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetComponent(0, entry), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(ItemType(bare, 0x800A), CMxfJpeg2000ComponentSizingArrayItem::kType);

    // A count beyond the item's length reads only what the item holds and
    // leaves the next item whole.
    const Bytes damaged =
        Concat({Item(0x800A, {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3, 9, 1, 1}), Item(0x8009, {0, 3})});
    RObject<CMxfJpeg2000PictureSubDescriptor> cut = ReadSet<CMxfJpeg2000PictureSubDescriptor>(
        Concat({Written(primer), SetBytes(MXF_JPEG2000_PICTURE_SUBDESCRIPTOR, damaged)}),
        CMxfJpeg2000PictureSubDescriptor::kType);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetComponent(0, entry), 0);
    EXPECT_EQ(cut->GetComponent(1, entry), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(cut->GetCsiz(csiz), 0);
    EXPECT_EQ(csiz, 3);
}

TEST(MxfDescriptors, AnAvcSubDescriptorStartsWithItsDecodingDelay) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfAvcSubDescriptor> avc(new CMxfAvcSubDescriptor());
    EXPECT_EQ(avc->Initialize(), RESULT_NULL_POINTER);
    RObject<CMxfAvcSubDescriptor> fresh(new CMxfAvcSubDescriptor());
    ASSERT_EQ(fresh->AddLocalTags(primer), 0);
    EXPECT_EQ(primer->GetEntryCount(), 15);
    ASSERT_EQ(fresh->Initialize(), 0);
    EXPECT_EQ(Tags(fresh), (std::vector<uint16_t>{0x3C0A, 0x8000}));
    EXPECT_EQ(ItemValue(fresh, 0x8000), (Bytes{0xFF}));
    unsigned char profile = 7;
    EXPECT_EQ(fresh->GetProfile(profile), 1);
    EXPECT_EQ(profile, 7);

    // Items as a file holds them, under tags of its own primer.
    RObject<CMxfPrimer> file(new CMxfPrimer());
    file->Add(MXF_AVC_PROFILE_ID, 0xFF01);
    file->Add(MXF_AVC_LEVEL_ID, 0xFF02);
    file->Add(MXF_AVC_MAXIMUM_BITRATE_ID, 0xFF03);
    file->Add(MXF_AVC_CLOSED_GOP_ID, 0xFF04);
    const Bytes value = Concat({Item(0x3C0A, kUuid1), Item(0xFF01, {100}), Item(0xFF02, {41}),
                                Item(0xFF03, Be32(20000000)), Item(0xFF04, {1}), Item(0xFF05, {5})});
    RObject<CMxfAvcSubDescriptor> read = ReadSet<CMxfAvcSubDescriptor>(
        Concat({Written(file), SetBytes(MXF_AVC_SUBDESCRIPTOR, value)}), CMxfAvcSubDescriptor::kType);
    ASSERT_NE(read, nullptr);
    unsigned char level = 0;
    unsigned int rate = 0;
    bool closed = false;
    EXPECT_EQ(read->GetProfile(profile), 0);
    EXPECT_EQ(read->GetLevel(level), 0);
    EXPECT_EQ(read->GetMaximumBitRate(rate), 0);
    EXPECT_EQ(read->GetClosedGOP(closed), 0);
    EXPECT_EQ(profile, 100);
    EXPECT_EQ(level, 41);
    EXPECT_EQ(rate, 20000000u);
    EXPECT_TRUE(closed);
    EXPECT_EQ(ItemType(read, 0xFF05), CMxfDarkMetadataItem::kType);
    EXPECT_EQ(Value(read), value);
}

TEST(MxfDescriptors, SoundDescriptorsWriteTheirDefaultsAndChannelStatus) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfWaveAudioEssenceDescriptor> wave(new CMxfWaveAudioEssenceDescriptor());
    ASSERT_EQ(wave->AddLocalTags(primer), 0);
    ASSERT_EQ(wave->Initialize(), 0);
    const Bytes value = Value(wave);
    EXPECT_EQ(Bytes(value.begin() + 20, value.end()),
              Concat({Item(0x3001, Zero(8)), Item(0x3004, Zero(16)), Item(0x3D03, Zero(8)), Item(0x3D02, {1}),
                      Item(0x3D07, Be32(2)), Item(0x3D01, Be32(16)), Item(0x3D0A, {0, 2}),
                      Item(0x3D09, Be32(96000))}));
    ASSERT_EQ(wave->SetImageEditRate(MxfRational(25, 1)), 0);
    uint16_t tag = 0;
    ASSERT_EQ(primer->Get(MXF_IMAGE_EDIT_RATE_ID, tag), 0);
    EXPECT_EQ(ItemValue(wave, tag), Concat({Be32(25), Be32(1)}));
    // Read back, the image edit rate is a dark item written back unchanged.
    RObject<CMxfWaveAudioEssenceDescriptor> read = ReadSet<CMxfWaveAudioEssenceDescriptor>(
        Concat({Written(primer), Written(wave)}), CMxfWaveAudioEssenceDescriptor::kType);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ItemType(read, tag), CMxfDarkMetadataItem::kType);
    unsigned short align = 0;
    EXPECT_EQ(read->GetBlockAlign(align), 0);
    EXPECT_EQ(align, 2);
    EXPECT_EQ(Written(read), Written(wave));

    RObject<CMxfAes3AudioEssenceDescriptor> aes(new CMxfAes3AudioEssenceDescriptor());
    ASSERT_EQ(aes->Initialize(), 0);
    EXPECT_EQ(Tags(aes).back(), 0x3D10);
    ASSERT_EQ(aes->AddChannelStatusMode(1), 0);
    ASSERT_EQ(aes->AddChannelStatusMode(1), 0);
    EXPECT_EQ(ItemValue(aes, 0x3D10), (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 1, 1}));
    MxfAes3ChannelStatus block;
    for (int i = 0; i < 24; ++i)
        block.bytes[i] = static_cast<unsigned char>(i + 1);
    ASSERT_EQ(aes->AddChannelStatusData(block), 0);
    Bytes blockBytes(block.bytes, block.bytes + 24);
    EXPECT_EQ(ItemValue(aes, 0x3D11), Concat({{0, 0, 0, 1, 0, 0, 0, 0x18}, blockBytes}));
    RObject<CMxfMetadataItem> status(aes->GetItem(0x3D11));
    EXPECT_EQ(static_cast<CMxfMetadataItem*>(status)->GetLength(), 32);
    // Read from a file, the channel status data is dark; adding to it is refused.
    RObject<CMxfAes3AudioEssenceDescriptor> readAes =
        ReadSet<CMxfAes3AudioEssenceDescriptor>(Written(aes), CMxfAes3AudioEssenceDescriptor::kType);
    ASSERT_NE(readAes, nullptr);
    EXPECT_EQ(ItemType(readAes, 0x3D10), CMxfByteArrayItem::kType);
    EXPECT_EQ(ItemType(readAes, 0x3D11), CMxfDarkMetadataItem::kType);
    EXPECT_EQ(readAes->AddChannelStatusData(block), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(Written(readAes), Written(aes));

    RObject<CMxfAes3ChannelStatusArrayItem> item(new CMxfAes3ChannelStatusArrayItem(0x3D11));
    const Bytes bytes = ItemValue(aes, 0x3D11);
    CMemoryStream in(static_cast<int>(bytes.size()), const_cast<unsigned char*>(bytes.data()));
    CBinaryReader reader(&in, CBinary::BigEndian);
    ASSERT_EQ(item->Read(&reader, static_cast<uint16_t>(bytes.size())), 0);
    ASSERT_EQ(item->GetCount(), 1);
    EXPECT_EQ(item->Get(0).bytes[23], 24);

    RObject<CMxfPrimer> audioPrimer(new CMxfPrimer());
    RObject<CMxfMpegAudioEssenceDescriptor> mpeg(new CMxfMpegAudioEssenceDescriptor());
    ASSERT_EQ(mpeg->AddLocalTags(audioPrimer), 0);
    ASSERT_EQ(mpeg->Initialize(), 0);
    unsigned int rate = 9;
    EXPECT_EQ(mpeg->GetBitRate(rate), 1);
    EXPECT_EQ(rate, 9u);
    ASSERT_EQ(mpeg->SetBitRate(256000), 0);
    RObject<CMxfMpegAudioEssenceDescriptor> readMpeg = ReadSet<CMxfMpegAudioEssenceDescriptor>(
        Concat({Written(audioPrimer), Written(mpeg)}), CMxfMpegAudioEssenceDescriptor::kType);
    ASSERT_NE(readMpeg, nullptr);
    EXPECT_EQ(readMpeg->GetBitRate(rate), 0);
    EXPECT_EQ(rate, 256000u);
}

TEST(MxfDescriptors, DataAndTapeDescriptors) {
    RObject<CMxfVbiDataEssenceDescriptor> vbi(new CMxfVbiDataEssenceDescriptor());
    RObject<CMxfAncDataEssenceDescriptor> anc(new CMxfAncDataEssenceDescriptor());
    RObject<CMxfGenericDataEssenceDescriptor> written(
        new CMxfGenericDataEssenceDescriptor(MXF_ANC_DATA_ESSENCE_DESCRIPTOR));
    EXPECT_TRUE(vbi->IsType(Code("vbi ")));
    EXPECT_FALSE(anc->IsType(Code("vbi ")));
    CMxfGenericDataEssenceDescriptor* data[] = {vbi.ObjectPointer(), anc.ObjectPointer(),
                                                written.ObjectPointer()};
    for (CMxfGenericDataEssenceDescriptor* d : data) {
        EXPECT_TRUE(d->IsType(Code("F.6 ")));
        EXPECT_TRUE(d->IsType(Code("F.2 ")));
        EXPECT_FALSE(d->IsType(Code("F.5 ")));
    }
    EXPECT_FALSE(written->IsType(Code("anc ")));
    EXPECT_FALSE(written->IsType(Code("vbi ")));
    ASSERT_EQ(written->Initialize(), 0);
    EXPECT_EQ(Tags(written), (std::vector<uint16_t>{0x3C0A, 0x3001, 0x3004}));
    MxfUL coding;
    EXPECT_EQ(written->GetDataEssenceCoding(coding), 1);

    // On disk it is the ANC descriptor; its coding item reads back as a label.
    const Bytes value = Concat({Value(written), Item(0x3E01, KeyBytes(MXF_GC_BWF_FRAME_ESSENCE_CONTAINER))});
    RObject<CMxfAncDataEssenceDescriptor> read = ReadSet<CMxfAncDataEssenceDescriptor>(
        SetBytes(MXF_ANC_DATA_ESSENCE_DESCRIPTOR, value), CMxfAncDataEssenceDescriptor::kType);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetDataEssenceCoding(coding), 0);
    EXPECT_EQ(coding, MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);

    RObject<CMxfTapeDescriptor> tape(new CMxfTapeDescriptor());
    ASSERT_EQ(tape->Initialize(), 0);
    EXPECT_TRUE(tape->IsType(Code("phys")));
    EXPECT_FALSE(tape->IsType(Code("F.2 ")));
    EXPECT_EQ(Tags(tape), (std::vector<uint16_t>{0x3C0A, 0x3A02}));
    const Bytes tapeValue = Value(tape);
    EXPECT_EQ(Bytes(tapeValue.begin() + 20, tapeValue.end()), (Bytes{0x3A, 0x02, 0, 1, 1}));
    // No key creates the physical descriptors: a tape descriptor read from a file stays dark.
    RObject<CMxfObject> dark(CMxfObject::Create(MXF_TAPE_DESCRIPTOR));
    EXPECT_EQ(dark->GetType(), 0u);
}

class TestFramework : public CMxfDescriptiveMetadataFramework {
public:
    TestFramework() : CMxfDescriptiveMetadataFramework(0x74657374, DM_AS_12_FRAMEWORK) {}
};

TEST(MxfDescriptiveMetadata, SegmentsAndLocatorsHoldTheirItems) {
    RObject<CMxfDescriptiveMetadataSegment> segment(new CMxfDescriptiveMetadataSegment());
    ASSERT_EQ(segment->Initialize(), 0);
    EXPECT_EQ(Tags(segment), (std::vector<uint16_t>{0x3C0A, 0x0201, 0x6101}));
    ASSERT_EQ(segment->SetDuration(10), 0);
    EXPECT_EQ(Tags(segment).back(), 0x0202);
    EXPECT_TRUE(segment->IsType(Code("B.30")));
    EXPECT_TRUE(segment->IsType(Code("B.8 ")));

    const Bytes value =
        Concat({Item(0x3C0A, kUuid1), Item(0x0601, {0, 0, 0, 0, 0, 0, 0, 9}),
                Item(0x6102, {0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2}), Item(0x6101, kUuid2)});
    RObject<CMxfDescriptiveMetadataSegment> read = ReadSet<CMxfDescriptiveMetadataSegment>(
        SetBytes(MXF_DM_SEGMENT_METADATA_SET, value), CMxfDescriptiveMetadataSegment::kType);
    ASSERT_NE(read, nullptr);
    long long start = 0;
    EXPECT_EQ(read->GetInt64ItemValue(CMxfDescriptiveMetadataEvent::kEventStartPositionTag, start), 0);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(ItemType(read, 0x6102), CMxfUInt32ArrayItem::kType);
    MxfUUID framework;
    EXPECT_EQ(read->GetFramework(framework), 0);
    EXPECT_EQ(framework, Uuid(0x22));
    EXPECT_EQ(Value(read), value);

    RObject<CMxfNetworkLocator> locator(new CMxfNetworkLocator());
    ASSERT_EQ(locator->Initialize(), 0);
    const Bytes empty = Value(locator);
    EXPECT_EQ(Bytes(empty.begin() + 20, empty.end()), (Bytes{0x40, 0x01, 0, 0}));
    RObject<CString> url(new CString("file.mxf"));
    ASSERT_EQ(locator->SetUrl(url), 0);
    RObject<CMxfNetworkLocator> readLocator =
        ReadSet<CMxfNetworkLocator>(Written(locator), CMxfNetworkLocator::kType);
    ASSERT_NE(readLocator, nullptr);
    RObject<CString> text;
    ASSERT_EQ(readLocator->GetUrl(text), 0);
    EXPECT_TRUE(text->Equals("file.mxf"));

    RObject<TestFramework> dm(new TestFramework());
    EXPECT_TRUE(dm->IsType(Code("D.1 ")));
    EXPECT_TRUE(dm->IsType(Code("A.1 ")));
}

TEST(MxfDescriptiveMetadata, TracksAreLaidOutOnTheMaterialPackage) {
    RObject<CMxfObjectList> objects(new CMxfObjectList());
    RObject<CMxfMaterialPackage> package(new CMxfMaterialPackage());
    ASSERT_EQ(package->Initialize(), 0);
    RObject<TestFramework> framework(new TestFramework());
    ASSERT_EQ(framework->Initialize(), 0);
    ASSERT_EQ(CMxfDescriptiveMetadata::AddFramework(objects, package, 3001, "DM", framework), 0);
    ASSERT_EQ(objects->GetCount(), 4);
    const uint32_t types[] = {CMxfStaticTrack::kType, CMxfSequence::kType,
                              CMxfDescriptiveMetadataSegment::kType, 0x74657374};
    for (int i = 0; i < 4; ++i) {
        RObject<CMxfObject> object(objects->Get(i));
        EXPECT_EQ(object->GetType(), types[i]) << i;
    }
    int tracks = 0;
    ASSERT_EQ(package->GetTrackCount(tracks), 0);
    EXPECT_EQ(tracks, 1);
    RObject<CMxfDescriptiveMetadataSegment> segment(
        static_cast<CMxfDescriptiveMetadataSegment*>(objects->Get(2)));
    MxfUUID id;
    ASSERT_EQ(segment->GetFramework(id), 0);
    EXPECT_EQ(id, framework->GetInstance());
    MxfUL kind;
    ASSERT_EQ(segment->GetDataDefinition(kind), 0);
    EXPECT_EQ(kind, DESCRIPTIVE_METADATA_TRACK);
    long long duration = 0;
    EXPECT_EQ(segment->GetDuration(duration), 1);
    RObject<CMxfStaticTrack> track(static_cast<CMxfStaticTrack*>(objects->Get(0)));
    RObject<CMxfSequence> staticSequence(static_cast<CMxfSequence*>(objects->Get(1)));
    ASSERT_EQ(track->GetSequence(id), 0);
    EXPECT_EQ(id, staticSequence->GetInstance());
    unsigned int trackId = 0;
    EXPECT_EQ(track->GetTrack(trackId), 0);
    EXPECT_EQ(trackId, 3001u);

    RObject<CMxfObjectList> timeline(new CMxfObjectList());
    RObject<CMxfSequence> sequence;
    ASSERT_EQ(CMxfDescriptiveMetadata::AddTimelineTrack(timeline, package, 3002, "Segments",
                                                        MxfRational(25, 1), 100, sequence),
              0);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(timeline->GetCount(), 2);
    EXPECT_EQ(sequence->GetDuration(duration), 0);
    EXPECT_EQ(duration, 100);
    // Nothing for zero durations.
    EXPECT_EQ(CMxfDescriptiveMetadata::AddFiller(timeline, sequence, 0), 0);
    EXPECT_EQ(CMxfDescriptiveMetadata::AddFramework(timeline, sequence, 0, framework), 0);
    EXPECT_EQ(timeline->GetCount(), 2);
    int components = 9;
    EXPECT_EQ(sequence->GetStructuralComponentCount(components), 0);
    EXPECT_EQ(components, 0);
    ASSERT_EQ(CMxfDescriptiveMetadata::AddFiller(timeline, sequence, 40), 0);
    ASSERT_EQ(CMxfDescriptiveMetadata::AddFramework(timeline, sequence, 60, framework), 0);
    EXPECT_EQ(timeline->GetCount(), 5);
    ASSERT_EQ(sequence->GetStructuralComponentCount(components), 0);
    ASSERT_EQ(components, 2);
    RObject<CMxfObject> filler(timeline->Get(2));
    EXPECT_EQ(filler->GetType(), CMxfFiller::kType);
    EXPECT_EQ(static_cast<CMxfFiller*>(filler.ObjectPointer())->GetDuration(duration), 0);
    EXPECT_EQ(duration, 40);
    EXPECT_EQ(sequence->GetDuration(duration), 0);
    EXPECT_EQ(duration, 100);
    ASSERT_EQ(package->GetTrackCount(tracks), 0);
    EXPECT_EQ(tracks, 2);
}

// A header of every kind of descriptor, with its primer, as written.
Bytes DescriptorHeader() {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    EXPECT_EQ(primer->AddStaticTags(), 0);
    RObject<CMxfObjectList> sets(new CMxfObjectList());
    RObject<CMxfMetadataSet> all[] = {
        RObject<CMxfMetadataSet>(new CMxfMpegVideoEssenceDescriptor()),
        RObject<CMxfMetadataSet>(new CMxfJpeg2000PictureSubDescriptor()),
        RObject<CMxfMetadataSet>(new CMxfAvcSubDescriptor()),
        RObject<CMxfMetadataSet>(new CMxfAes3AudioEssenceDescriptor()),
        RObject<CMxfMetadataSet>(new CMxfMpegAudioEssenceDescriptor()),
        RObject<CMxfMetadataSet>(new CMxfMultipleDescriptor()),
        RObject<CMxfMetadataSet>(new CMxfSourcePackage()),
        RObject<CMxfMetadataSet>(new CMxfTimeCodeComponent()),
        RObject<CMxfMetadataSet>(new CMxfIdentification()),
    };
    for (RObject<CMxfMetadataSet>& set : all) {
        EXPECT_EQ(set->AddLocalTags(primer), 0);
        EXPECT_EQ(set->Initialize(), 0);
        sets->Add(set);
    }
    static_cast<CMxfJpeg2000PictureSubDescriptor*>(all[1].ObjectPointer())->AddComponent({9, 1, 1});
    static_cast<CMxfAes3AudioEssenceDescriptor*>(all[3].ObjectPointer())->AddChannelStatusData({});
    static_cast<CMxfIdentification*>(all[8].ObjectPointer())->SetCompanyName("Orvelle");
    CMemoryStream out;
    EXPECT_EQ(primer->Write(&out), 0);
    EXPECT_EQ(sets->Write(&out), 0);
    return Bytes(out.GetData(), out.GetData() + out.GetLength());
}

TEST(MxfDescriptors, DamagedHeaderBytesAreReadOrRefusedAndWrittenAgain) {
    const Bytes header = DescriptorHeader();
    ASSERT_GT(header.size(), 1000u);
    // Every byte in turn set to 0xFF, then to 0x00, then every cut: each read
    // ends with a result, and what was read writes out again.
    int read = 0, refused = 0;
    auto attempt = [&](const Bytes& bytes) {
        RObject<CMxfObjectList> list(new CMxfObjectList());
        CByteArray* array = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
        const int result = list->Read(array);
        array->Release();
        (result < 0 ? refused : read)++;
        CMemoryStream out;
        EXPECT_GE(list->Write(&out), 0);
    };
    for (size_t i = 0; i < header.size(); ++i) {
        for (unsigned char value : {0xFF, 0x00}) {
            Bytes damaged = header;
            damaged[i] = value;
            attempt(damaged);
        }
        attempt(Bytes(header.begin(), header.begin() + static_cast<long>(i)));
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
