// The tracks an OP-Atom recording's files describe, and the index entries of
// its picture file.
#include "CString.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOpAtomWriter.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

struct TrackSeen {
    unsigned int id = 0;
    bool timeCode = false;
    MxfUMID source;
    unsigned int sourceTrack = 0;
};

// The tracks of a package as the objects list them.
std::vector<TrackSeen> Tracks(CMxfObjectList* objects, CMxfGenericPackage* package) {
    std::vector<TrackSeen> seen;
    int count = 0;
    EXPECT_EQ(package->GetTrackCount(count), 0);
    for (int i = 0; i < count; ++i) {
        MxfUUID uid, sequenceUid, componentUid;
        EXPECT_EQ(package->GetTrack(i, uid), 0);
        RObject<CMxfTimelineTrack> track(
            static_cast<CMxfTimelineTrack*>(objects->GetMetadataSet(CMxfTimelineTrack::kType, uid)));
        if (track == nullptr) {
            ADD_FAILURE() << "track set missing";
            continue;
        }
        TrackSeen t;
        EXPECT_EQ(track->GetTrack(t.id), 0);
        EXPECT_EQ(track->GetSequence(sequenceUid), 0);
        RObject<CMxfSequence> sequence(
            static_cast<CMxfSequence*>(objects->GetMetadataSet(CMxfSequence::kType, sequenceUid)));
        if (sequence == nullptr) {
            ADD_FAILURE() << "sequence missing";
            continue;
        }
        EXPECT_EQ(sequence->GetStructuralComponent(0, componentUid), 0);
        RObject<CMxfSourceClip> clip(
            static_cast<CMxfSourceClip*>(objects->GetMetadataSet(CMxfSourceClip::kType, componentUid)));
        t.timeCode = clip == nullptr;
        if (clip != nullptr) {
            EXPECT_EQ(clip->GetSourcePackage(t.source), 0);
            unsigned int sourceTrack = 0;
            clip->GetUInt32ItemValue(CMxfSourceClip::kSourceTrackTag, sourceTrack);
            t.sourceTrack = sourceTrack;
        }
        seen.push_back(t);
    }
    return seen;
}

} // namespace

TEST(MxfOpAtomWriter, EveryFileDescribesTheWholeRecordingAndItsOwnTrack) {
    RObject<CMxfOpAtomWriterPackage> package(new CMxfOpAtomWriterPackage());
    RObject<CString> name(new CString("clip"));
    package->SetMaterialName(name);
    RObject<CMxfDvPictureClip> dv(new CMxfDvPictureClip());
    ASSERT_EQ(dv->SetVideoFormat(FourCharCode("dvcp")), 0);
    ASSERT_EQ(dv->SetSampleRate(MxfRational(25, 1)), 0);
    RObject<CMxfOpAtomPictureWriter> picture(new CMxfOpAtomPictureWriter(package, dv));
    RObject<CMxfAes3SoundClip> pcm[] = {RObject<CMxfAes3SoundClip>(new CMxfAes3SoundClip()),
                                        RObject<CMxfAes3SoundClip>(new CMxfAes3SoundClip())};
    RObject<CMxfOpAtomSoundWriter> sounds[] = {
        RObject<CMxfOpAtomSoundWriter>(new CMxfOpAtomSoundWriter(package, pcm[0])),
        RObject<CMxfOpAtomSoundWriter>(new CMxfOpAtomSoundWriter(package, pcm[1]))};
    ASSERT_EQ(package->SetPictureTrack(picture), 0);
    for (auto& sound : sounds)
        ASSERT_EQ(package->AddSoundTrack(sound), 0);
    ASSERT_EQ(picture->SetDuration(50), 0);

    std::vector<CMxfOpAtomWriter*> writers = {picture.ObjectPointer(), sounds[0].ObjectPointer(),
                                              sounds[1].ObjectPointer()};
    const unsigned int ownIds[] = {1, 2, 3};
    for (size_t w = 0; w < writers.size(); ++w) {
        RObject<CMxfObjectList> objects(new CMxfObjectList());
        RObject<CMxfMaterialPackage> material(new CMxfMaterialPackage());
        RObject<CMxfSourcePackage> file(new CMxfSourcePackage());
        ASSERT_EQ(material->Initialize(), 0);
        ASSERT_EQ(file->Initialize(), 0);
        ASSERT_EQ(writers[w]->AddTracks(objects, nullptr, material, file, nullptr), 0);
        EXPECT_TRUE(writers[w]->GetMaterial() == package->GetMaterial());
        RObject<CString> named(writers[w]->GetMaterialName());
        EXPECT_STREQ(named->GetChars(), "clip");

        const std::vector<TrackSeen> tracks = Tracks(objects, material);
        ASSERT_EQ(tracks.size(), 4u);
        EXPECT_TRUE(tracks[0].timeCode);
        for (unsigned int i = 0; i < 4; ++i)
            EXPECT_EQ(tracks[i].id, i);
        for (size_t i = 1; i < 4; ++i) {
            EXPECT_TRUE(tracks[i].source == writers[i - 1]->GetFileSource()) << i;
            EXPECT_EQ(tracks[i].sourceTrack, ownIds[i - 1]);
        }
        const std::vector<TrackSeen> own = Tracks(objects, file);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].id, ownIds[w]);
        EXPECT_EQ(writers[w]->GetTrackId(), ownIds[w]);
    }
    EXPECT_FALSE(sounds[0]->GetFileSource() == sounds[1]->GetFileSource());
}

TEST(MxfOpAtomWriter, SoundOnlyRecordingsNumberTracksFromZeroWithoutTimeCode) {
    RObject<CMxfOpAtomWriterPackage> package(new CMxfOpAtomWriterPackage());
    RObject<CMxfAes3SoundClip> a(new CMxfAes3SoundClip()), b(new CMxfAes3SoundClip());
    RObject<CMxfOpAtomSoundWriter> first(new CMxfOpAtomSoundWriter(package, a));
    RObject<CMxfOpAtomSoundWriter> second(new CMxfOpAtomSoundWriter(package, b));
    package->AddSoundTrack(first);
    package->AddSoundTrack(second);
    RObject<CMxfObjectList> objects(new CMxfObjectList());
    RObject<CMxfMaterialPackage> material(new CMxfMaterialPackage());
    RObject<CMxfSourcePackage> file(new CMxfSourcePackage());
    ASSERT_EQ(material->Initialize(), 0);
    ASSERT_EQ(file->Initialize(), 0);
    ASSERT_EQ(second->AddTracks(objects, nullptr, material, file, nullptr), 0);
    const std::vector<TrackSeen> tracks = Tracks(objects, material);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_FALSE(tracks[0].timeCode);
    EXPECT_EQ(tracks[0].id, 0u);
    EXPECT_EQ(tracks[1].id, 1u);
    EXPECT_EQ(second->GetTrackId(), 1u);
    EXPECT_EQ(second->AddTracks(nullptr, nullptr, material, file, nullptr), RESULT_ARGUMENT_NULL);
}

TEST(MxfOpAtomWriter, PictureEntriesCountPicturesSinceTheLastIntraPicture) {
    RObject<CMxfOpAtomWriterPackage> package(new CMxfOpAtomWriterPackage());
    RObject<CMxfMpeg2PictureClip> clip(new CMxfMpeg2PictureClip());
    ASSERT_EQ(clip->SetSampleRate(MxfRational(25, 1)), 0);
    RObject<CMxfOpAtomPictureWriter> picture(new CMxfOpAtomPictureWriter(package, clip));
    const int types[] = {0, 2, 2, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(picture->AddIndexEntry(types[i], 0, 1000 * i), 0);
    // The entries as the footer's index table stores them.
    RObject<CMxfPartition> footer(picture->GetFooterPartition());
    ASSERT_EQ(picture->AddIndexTable(footer), 0);
    RObject<CMxfObjectList> index(footer->GetIndexTable());
    RObject<CMxfObjectList> segments(index->GetObjects(CMxfIndexTableSegment::kType));
    ASSERT_EQ(segments->GetCount(), 1);
    RObject<CMxfIndexTableSegment> segment(static_cast<CMxfIndexTableSegment*>(segments->Get(0)));
    int count = 0;
    ASSERT_EQ(segment->GetIndexEntryCount(count), 0);
    ASSERT_EQ(count, 6);
    const int keyFrame[] = {0, 1, 2, 3, 0, 1};
    const int flags[] = {0x00, 0x30, 0x30, 0x20, 0x00, 0x20};
    for (int i = 0; i < 6; ++i) {
        MxfIndexEntry entry;
        ASSERT_EQ(segment->GetIndexEntryValue(i, entry), 0);
        EXPECT_EQ(entry.KeyFrameOffset, keyFrame[i]) << i;
        EXPECT_EQ(entry.Flags, flags[i]) << i;
        EXPECT_EQ(entry.StreamOffset, 1000 * i);
        EXPECT_EQ(entry.TemporalOffset, 0);
    }
}
