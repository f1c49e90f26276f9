// The tracks an OP-Atom recording's files describe, the index entries of
// its picture file, and sound files as ffmpeg and the index find them.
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
#include "MxfWriterTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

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

// The one index table segment of a written file's footer.
RObject<CMxfIndexTableSegment> FooterSegment(CMxfWriter* writer) {
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    RObject<CMxfObjectList> index(footer->GetIndexTable());
    if (index == nullptr) return RObject<CMxfIndexTableSegment>();
    RObject<CMxfObjectList> segments(index->GetObjects(CMxfIndexTableSegment::kType));
    if (segments == nullptr || segments->GetCount() != 1) return RObject<CMxfIndexTableSegment>();
    return RObject<CMxfIndexTableSegment>(static_cast<CMxfIndexTableSegment*>(segments->Get(0)));
}

// Where the elements whose key matches the label (track number aside) begin.
std::vector<int64_t> ElementPositions(const std::vector<unsigned char>& bytes, const MxfUL& key) {
    std::vector<int64_t> at;
    for (size_t i = 0; i + 20 <= bytes.size(); ++i) {
        int same = 0;
        while (same < 13 && bytes[i + static_cast<size_t>(same)] == key.GetByte(same + 1))
            ++same;
        if (same == 13) at.push_back(static_cast<int64_t>(i));
    }
    return at;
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

// At 30000/1001 the sound edit units hold 1602 and 1601 samples in turn: the
// index's one edit unit byte count, given before any sample is written, must
// hold for every one of them.
TEST(MxfOpAtomWriter, FrameWrappedSoundAtNtscRateKeepsOneEditUnitSize) {
    TempFolder folder("mxfatomntsc");
    const std::string path = folder.Path("sound.mxf");
    RObject<CMxfOpAtomWriterPackage> package(new CMxfOpAtomWriterPackage());
    RObject<CMxfBwfSoundFrame> bwf(new CMxfBwfSoundFrame());
    ASSERT_EQ(bwf->SetAudioFormat(FourCharCode("sowt")), 0);
    ASSERT_EQ(bwf->SetChannelCount(2), 0);
    ASSERT_EQ(bwf->SetAudioSampleRate(48000), 0);
    ASSERT_EQ(bwf->SetSampleRate(MxfRational(30000, 1001)), 0);
    RObject<CMxfOpAtomSoundWriter> writer(new CMxfOpAtomSoundWriter(package, bwf));
    ASSERT_EQ(package->AddSoundTrack(writer), 0);
    const int counts[] = {1602, 1601, 1602, 1601, 1602};
    std::vector<unsigned char> all;
    ASSERT_EQ(MxfWriterTest::WritePlainFile(
                  writer, path,
                  [&](CStream* out, CMxfPartition* body) {
                      int start = 0;
                      for (int n : counts) {
                          const std::vector<unsigned char> pcm = MxfWriterTest::Tone(n, 2, start);
                          start += n;
                          all.insert(all.end(), pcm.begin(), pcm.end());
                          RObject<CMxfSoundSample> sample(new CMxfSoundSample(
                              FourCharCode("sowt"), 2, MxfRational(48000, 1), static_cast<int>(pcm.size()),
                              RObject<CByteArray>(new CByteArray(pcm.data(), static_cast<int>(pcm.size())))));
                          const int result = writer->WriteSample(out, body, sample);
                          if (result < 0) return result;
                      }
                      return 5;
                  }),
              0);
    RObject<CMxfIndexTableSegment> segment = FooterSegment(writer);
    ASSERT_NE(segment, nullptr);
    unsigned int unit = 0;
    ASSERT_EQ(segment->GetEditUnitByteCount(unit), 0);
    EXPECT_EQ(unit, 1602u * 4 + 20 + 20);
    int entries = -1;
    ASSERT_EQ(segment->GetIndexEntryCount(entries), 0);
    EXPECT_EQ(entries, 0);

    // ffmpeg reads every OP-Atom file as clip wrapped: the sound elements
    // are found in the file itself, each with its samples.
    const std::vector<int64_t> at =
        ElementPositions(MediaTest::ReadFile(path), MXF_GC_BWF_FRAME_SOUND_ELEMENT);
    ASSERT_EQ(at.size(), 5u);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_EQ(at[i] - at[i - 1], static_cast<int64_t>(unit)) << i;
    const std::vector<unsigned char> bytes = MediaTest::ReadFile(path);
    std::vector<unsigned char> read;
    for (int64_t p : at) {
        const size_t value = static_cast<size_t>(p) + 20;
        const size_t length =
            (size_t{bytes[value - 3]} << 16) | (size_t{bytes[value - 2]} << 8) | bytes[value - 1];
        read.insert(read.end(), bytes.begin() + static_cast<long>(value),
                    bytes.begin() + static_cast<long>(value + length));
    }
    EXPECT_TRUE(read == all);
}

// AAC frames differ in size: the sound file indexes every edit unit where
// it begins, with no constant edit unit byte count.
TEST(MxfOpAtomWriter, AacSoundIsIndexedEditUnitByEditUnit) {
    TempFolder folder("mxfatomaac");
    const std::string adts = folder.Path("a.aac"), path = folder.Path("aac.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 0.25 -ac 2 -c:a aac -f adts '" + adts + "'");
    const std::vector<unsigned char> stream = MediaTest::ReadFile(adts);
    std::vector<std::vector<unsigned char>> frames;
    for (size_t at = 0; at + 7 <= stream.size();) {
        const size_t length = ((stream[at + 3] & 3u) << 11) | (stream[at + 4] << 3) | (stream[at + 5] >> 5);
        if (stream[at] != 0xFF || length < 7 || at + length > stream.size()) break;
        frames.emplace_back(stream.begin() + static_cast<long>(at),
                            stream.begin() + static_cast<long>(at + length));
        at += length;
    }
    ASSERT_GE(frames.size(), 8u);
    frames.resize(8);

    RObject<CMxfOpAtomWriterPackage> package(new CMxfOpAtomWriterPackage());
    RObject<CMxfAacSoundFrame> aac(new CMxfAacSoundFrame());
    ASSERT_EQ(aac->SetChannelCount(2), 0);
    ASSERT_EQ(aac->SetAudioSampleRate(48000), 0);
    ASSERT_EQ(aac->SetSampleRate(MxfRational(48000, 1024)), 0);
    RObject<CMxfOpAtomSoundWriter> writer(new CMxfOpAtomSoundWriter(package, aac));
    ASSERT_EQ(package->AddSoundTrack(writer), 0);
    ASSERT_EQ(MxfWriterTest::WritePlainFile(
                  writer, path,
                  [&](CStream* out, CMxfPartition* body) {
                      for (const std::vector<unsigned char>& f : frames) {
                          RObject<CMxfSoundSample> sample(new CMxfSoundSample(
                              FourCharCode("ADTS"), 2, MxfRational(48000, 1), static_cast<int>(f.size()),
                              RObject<CByteArray>(new CByteArray(f.data(), static_cast<int>(f.size())))));
                          const int result = writer->WriteSample(out, body, sample);
                          if (result < 0) return result;
                      }
                      return static_cast<int>(frames.size());
                  }),
              0);
    RObject<CMxfIndexTableSegment> segment = FooterSegment(writer);
    ASSERT_NE(segment, nullptr);
    unsigned int unit = 1;
    ASSERT_EQ(segment->GetEditUnitByteCount(unit), 0);
    EXPECT_EQ(unit, 0u);
    int entries = 0;
    ASSERT_EQ(segment->GetIndexEntryCount(entries), 0);
    ASSERT_EQ(entries, 8);
    // Each element is its 16-byte key, a 4-byte length and the frame.
    int64_t offset = 0;
    for (int i = 0; i < entries; ++i) {
        MxfIndexEntry entry;
        ASSERT_EQ(segment->GetIndexEntryValue(i, entry), 0);
        EXPECT_EQ(entry.StreamOffset, offset) << i;
        offset += 20 + static_cast<int64_t>(frames[static_cast<size_t>(i)].size());
    }
    const std::vector<int64_t> at =
        ElementPositions(MediaTest::ReadFile(path), MXF_GC_MPEG_FRAME_SOUND_ELEMENT);
    ASSERT_EQ(at.size(), 8u);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_EQ(at[i] - at[i - 1], 20 + static_cast<int64_t>(frames[i - 1].size())) << i;
}
