// OP1b header metadata built with the model: the internal reader ties each
// track to its own container, the external one to its locators.
#include "CString.h"
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"
#include "Media/Mxf/CMxfOp1bReader.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "RObject.h"
#include "MxfTestHeader.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MxfTest::Header;
using MxfTest::NewDescriptor;

namespace {

std::string Text(CString* text) {
    RObject<CString> held(text);
    return held != nullptr ? held->GetChars() : "(none)";
}

} // namespace

// Descriptors of frame-wrapped MPEG-2 pictures and wave sound, which the reader has elements for.
CMxfCdciPictureEssenceDescriptor* NewPicture(Header& header) {
    auto* picture = NewDescriptor<CMxfCdciPictureEssenceDescriptor>(header);
    picture->SetEssenceContainer(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    return picture;
}

CMxfWaveAudioEssenceDescriptor* NewSound(Header& header) {
    auto* sound = NewDescriptor<CMxfWaveAudioEssenceDescriptor>(header);
    sound->SetEssenceContainer(MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
    return sound;
}

TEST(MxfOp1bReader, TheInternalReaderTiesEachTrackToItsOwnContainer) {
    Header header;
    header.AddTimeCode(1, 90000);
    auto* picture = NewPicture(header);
    header.AddContainer(header.AddEssence(2, PICTURE_ESSENCE_TRACK, 100, picture), 1, 2);
    auto* sound = NewSound(header);
    const MxfUMID soundPackage = header.AddEssence(3, SOUND_ESSENCE_TRACK, -5, sound);
    // A file package with no container of its own: the track is left out.
    header.AddEssence(4, SOUND_ESSENCE_TRACK, 100, NewSound(header));
    // A later picture track replaces the first.
    auto* second = NewPicture(header);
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
    // A picture package: the picture element, no other kind.
    EXPECT_NE(dynamic_cast<CMxfOp1bInternalPicture*>(pictureTrack.ObjectPointer()), nullptr);
    RObject<CMxfPictureElement> pictureElement(pictureTrack->GetPictureElement());
    EXPECT_NE(pictureElement, nullptr);
    EXPECT_EQ(RObject<CMxfSoundElement>(pictureTrack->GetSoundElement()), nullptr);

    ASSERT_EQ(reader->GetSoundTrackCount(), 1);
    RObject<CMxfOp1bInternalPackage> soundTrack(reader->GetSoundTrack(0));
    EXPECT_NE(dynamic_cast<CMxfOp1bInternalSound*>(soundTrack.ObjectPointer()), nullptr);
    EXPECT_EQ(RObject<CMxfPictureElement>(soundTrack->GetPictureElement()), nullptr);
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
    // Each package is of its descriptor's kind.
    EXPECT_NE(dynamic_cast<CMxfOp1bExternalPicture*>(pictureTrack.ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMxfOp1bExternalSound*>(soundTrack.ObjectPointer()), nullptr);
    EXPECT_EQ(RObject<CMxfSoundElement>(pictureTrack->GetSoundElement()), nullptr);
    EXPECT_EQ(RObject<CMxfPictureElement>(soundTrack->GetPictureElement()), nullptr);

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

// A writer that could not go back to its open header leaves the finished
// metadata in the footer: the package walks take it from there, the external
// reader keeps to the header's.
TEST(MxfOp1bReader, AnOpenHeadersMetadataGivesWayToTheFooters) {
    struct Written {
        Header header;
        MxfUMID picture;
        explicit Written(long long duration, const char* url) {
            auto* descriptor = NewPicture(header);
            RObject<CMxfNetworkLocator> locator(new CMxfNetworkLocator());
            header.Add(locator);
            RObject<CString> text(new CString(url));
            locator->SetUrl(text);
            descriptor->AddLocator(locator->GetInstance());
            picture = header.AddEssence(2, PICTURE_ESSENCE_TRACK, duration, descriptor);
            header.AddContainer(picture, 1, 2);
        }
    };
    Written open(100, "file:///clips/open.mxf"), closed(250, "file:///clips/closed.mxf");
    for (Header* footer : {&closed.header, static_cast<Header*>(nullptr)}) {
        SCOPED_TRACE(footer != nullptr ? "footer metadata" : "bare footer");
        RObject<CMxfOp1bInternalReader> internal(new CMxfOp1bInternalReader());
        ASSERT_EQ(internal->ReadHeaderMetadata(open.header.StreamWithFooter(footer)), 0);
        RObject<CMxfOp1bInternalPackage> track(internal->GetPictureTrack());
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetDuration(), footer != nullptr ? 250 : 100);
        EXPECT_TRUE(track->GetFilePackageUmid() == (footer != nullptr ? closed.picture : open.picture));

        RObject<CMxfOp1bExternalReader> external(new CMxfOp1bExternalReader());
        ASSERT_EQ(external->ReadHeaderMetadata(open.header.StreamWithFooter(footer)), 0);
        RObject<CMxfOp1bExternalPackage> located(external->GetPictureTrack());
        ASSERT_NE(located, nullptr);
        EXPECT_EQ(Text(located->GetLocation()), "file:///clips/open.mxf");
    }
}

// A track whose essence the library has no element for fails the walk with
// the factory's error rather than leaving a track without its element.
TEST(MxfOp1bReader, ATrackOfAnUnknownKindIsTheFactorysError) {
    Header header;
    auto* picture = NewDescriptor<CMxfCdciPictureEssenceDescriptor>(header);
    picture->SetEssenceContainer(MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER);
    header.AddContainer(header.AddEssence(2, PICTURE_ESSENCE_TRACK, 100, picture), 1, 2);
    RObject<CMxfOp1bInternalReader> reader(new CMxfOp1bInternalReader());
    EXPECT_EQ(reader->ReadHeaderMetadata(header.Stream()), RESULT_NOT_SUPPORTED);
}
