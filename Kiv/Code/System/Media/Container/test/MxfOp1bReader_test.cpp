// OP1b header metadata built with the model: the internal reader ties each
// track to its own container, the external one to its locators.
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOp1bReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// Header metadata of one material package, built set by set.
class Header {
public:
    Header() : sets(new CMxfObjectList()), material(new CMxfMaterialPackage()) {
        Add(RObject<CMxfPreface>(new CMxfPreface()));
        Add(material);
    }

    template <typename T> T* Add(const RObject<T>& set) {
        EXPECT_EQ(set->Initialize(), 0);
        sets->Add(set.ObjectPointer());
        return set.ObjectPointer();
    }

    // A material track playing sequence with the component.
    void AddTrack(unsigned int id, const MxfUL& definition, long long duration, CMxfStructuralComponent* component) {
        RObject<CMxfSequence> sequence(new CMxfSequence());
        Add(sequence);
        sequence->SetDataDefinition(definition);
        sequence->SetDuration(duration);
        sequence->AddStructuralComponent(component->GetInstance());
        RObject<CMxfTimelineTrack> track(new CMxfTimelineTrack());
        Add(track);
        track->SetTrack(id);
        track->SetTrackNumber(0x15010500 + id);
        track->SetEditRate(MxfRational(25, 1));
        track->SetSequence(sequence->GetInstance());
        material->AddTrack(track->GetInstance());
    }

    void AddTimeCode(unsigned int id, long long start) {
        RObject<CMxfTimeCodeComponent> component(new CMxfTimeCodeComponent());
        Add(component);
        component->SetTimeCodeBase(25);
        component->SetStartingTimeCode(start);
        component->SetDropFrame(false);
        AddTrack(id, TIMECODE_12M_TRACK, 100, component);
    }

    // An essence track whose clip plays a new file package with the descriptor.
    MxfUMID AddEssence(unsigned int id, const MxfUL& definition, long long duration, CMxfFileDescriptor* descriptor) {
        MxfUMID umid;
        RObject<CMxfSourcePackage> source(new CMxfSourcePackage());
        Add(source);
        source->SetPackage(umid);
        source->SetDescriptor(descriptor->GetInstance());
        RObject<CMxfSourceClip> clip(new CMxfSourceClip());
        Add(clip);
        clip->SetSourcePackage(umid);
        AddTrack(id, definition, duration, clip);
        return umid;
    }

    void AddContainer(const MxfUMID& package, unsigned int index, unsigned int body) {
        RObject<CMxfEssenceContainerData> data(new CMxfEssenceContainerData());
        Add(data);
        data->SetLinkedPackage(package);
        data->SetIndexStream(index);
        data->SetBodyStream(body);
    }

    // A header partition holding the metadata, alone in a stream.
    RObject<CStream> Stream() {
        RObject<CMemoryStream> stream(new CMemoryStream());
        RObject<CMxfPartition> pack(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
        pack->SetHeaderByteCount(sets->GetSize());
        EXPECT_GE(pack->Write(stream), 0);
        EXPECT_GE(sets->Write(stream), 0);
        stream->Seek(0, CStream::Begin);
        return RObject<CStream>(AddReference(static_cast<CStream*>(stream.ObjectPointer())));
    }

    RObject<CMxfObjectList> sets;
    RObject<CMxfMaterialPackage> material;
};

template <typename T> T* NewDescriptor(Header& header) {
    return header.Add(RObject<T>(new T()));
}

std::string Text(CString* text) {
    RObject<CString> held(text);
    return held != nullptr ? held->GetChars() : "(none)";
}

} // namespace

TEST(MxfOp1bReader, TheInternalReaderTiesEachTrackToItsOwnContainer) {
    Header header;
    header.AddTimeCode(1, 90000);
    auto* picture = NewDescriptor<CMxfCdciPictureEssenceDescriptor>(header);
    header.AddContainer(header.AddEssence(2, PICTURE_ESSENCE_TRACK, 100, picture), 1, 2);
    auto* sound = NewDescriptor<CMxfWaveAudioEssenceDescriptor>(header);
    const MxfUMID soundPackage = header.AddEssence(3, SOUND_ESSENCE_TRACK, -5, sound);
    // A file package with no container of its own: the track is left out.
    header.AddEssence(4, SOUND_ESSENCE_TRACK, 100, NewDescriptor<CMxfWaveAudioEssenceDescriptor>(header));
    // A later picture track replaces the first.
    auto* second = NewDescriptor<CMxfCdciPictureEssenceDescriptor>(header);
    header.AddContainer(header.AddEssence(5, PICTURE_ESSENCE_TRACK, 80, second), 7, 8);
    header.AddContainer(soundPackage, 3, 4);

    RObject<CMxfOp1bInternalReader> reader(new CMxfOp1bInternalReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(header.Stream()), 0);
    EXPECT_TRUE(MXF_OPERATIONAL_PATTERN_1B_MULTITRACK_STREAM_INTERNAL == reader->GetOperationalPattern());
    CTimeCode code = reader->GetStartingTimeCode();
    char text[CTimeCode::TextLength];
    EXPECT_STREQ(code.ToString(text, ';'), "01:00:00:00");

    RObject<CMxfOp1bInternalPackage> pictureTrack(reader->GetPictureTrack());
    ASSERT_NE(pictureTrack, nullptr);
    EXPECT_EQ(pictureTrack->GetIndexStream(), 7u);
    EXPECT_EQ(pictureTrack->GetBodyStream(), 8u);
    EXPECT_EQ(pictureTrack->GetDuration(), 80);
    EXPECT_EQ(pictureTrack->GetEditRate().numerator, 25);
    RObject<CMxfFileDescriptor> found(pictureTrack->GetEssenceDescriptor());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->GetInstance() == second->GetInstance());

    ASSERT_EQ(reader->GetSoundTrackCount(), 1);
    RObject<CMxfOp1bInternalPackage> soundTrack(reader->GetSoundTrack(0));
    EXPECT_EQ(soundTrack->GetIndexStream(), 3u);
    EXPECT_EQ(soundTrack->GetBodyStream(), 4u);
    EXPECT_EQ(soundTrack->GetDuration(), 0);
    EXPECT_TRUE(soundTrack->GetFilePackageUmid() == soundPackage);
    EXPECT_EQ(reader->GetSoundTrack(1), nullptr);
    EXPECT_EQ(reader->GetDataTrack(), nullptr);
}

TEST(MxfOp1bReader, TheExternalReaderTakesTheLastLocatorOfEachDescriptor) {
    Header header;
    auto* picture = NewDescriptor<CMxfCdciPictureEssenceDescriptor>(header);
    for (const char* url : {"file:///clips/first.mxf", "file:///clips/v.mxf"}) {
        RObject<CMxfNetworkLocator> locator(new CMxfNetworkLocator());
        header.Add(locator);
        RObject<CString> text(new CString(url));
        locator->SetUrl(text);
        picture->AddLocator(locator->GetInstance());
    }
    header.AddEssence(2, PICTURE_ESSENCE_TRACK, 100, picture);
    header.AddEssence(3, SOUND_ESSENCE_TRACK, 100, NewDescriptor<CMxfWaveAudioEssenceDescriptor>(header));

    RObject<CMxfOp1bExternalReader> reader(new CMxfOp1bExternalReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(header.Stream()), 0);
    RObject<CMxfOp1bExternalPackage> pictureTrack(reader->GetPictureTrack());
    ASSERT_NE(pictureTrack, nullptr);
    EXPECT_EQ(Text(pictureTrack->GetLocation()), "file:///clips/v.mxf");
    ASSERT_EQ(reader->GetSoundTrackCount(), 1);
    RObject<CMxfOp1bExternalPackage> soundTrack(reader->GetSoundTrack(0));
    EXPECT_EQ(Text(soundTrack->GetLocation()), "(none)");

    // A locator that names no set is fatal.
    Header broken;
    auto* lost = NewDescriptor<CMxfCdciPictureEssenceDescriptor>(broken);
    MxfUUID nowhere;
    nowhere.Generate();
    lost->AddLocator(nowhere);
    broken.AddEssence(2, PICTURE_ESSENCE_TRACK, 100, lost);
    RObject<CMxfOp1bExternalReader> failing(new CMxfOp1bExternalReader());
    EXPECT_EQ(failing->ReadHeaderMetadata(broken.Stream()), RESULT_ERROR);
}

TEST(MxfOp1bReader, MetadataWithoutAMaterialPackageIsRefused) {
    Header header;
    header.sets->Remove(1); // the material package, after the Preface
    for (int kind = 0; kind < 2; ++kind) {
        RObject<CMxfReader> reader(kind == 0 ? static_cast<CMxfReader*>(new CMxfOp1bInternalReader())
                                             : static_cast<CMxfReader*>(new CMxfOp1bExternalReader()));
        EXPECT_EQ(reader->ReadHeaderMetadata(header.Stream()), RESULT_ERROR) << kind;
    }
}
