// Proxy files built with the model: eight bytes before the header, one file
// package whose tracks find their sub-descriptors by Linked Track ID.
#include "Media/Mxf/CMxfOpProxyReader.h"
#include "MxfTestHeader.h"
#include "Result.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using MxfTest::Header;
using MxfTest::NewDescriptor;

namespace {

// A proxy header: time code tracks on the material package, and a file
// package with picture tracks 2 and 5 and sound tracks 3 and 4, whose
// multiple descriptor links no sub-descriptor to track 4.
void BuildProxy(Header& header) {
    RObject<CMxfFiller> filler(new CMxfFiller());
    header.Add(filler);
    header.AddTrack(1, TIMECODE_12M_TRACK, 100, filler);
    header.AddTimeCode(2, 90000);
    header.AddTimeCode(3, 180000);

    auto* multiple = NewDescriptor<CMxfMultipleDescriptor>(header);
    RObject<CMxfSourcePackage> source(new CMxfSourcePackage());
    header.Add(source);
    MxfUMID umid;
    source->SetPackage(umid);
    source->SetDescriptor(multiple->GetInstance());
    struct Track {
        unsigned int id, linked;
        const MxfUL& definition;
        long long duration;
    };
    const Track tracks[] = {{2, 2, PICTURE_ESSENCE_TRACK, 100},
                            {3, 3, SOUND_ESSENCE_TRACK, 100},
                            {4, 9, SOUND_ESSENCE_TRACK, 100},
                            {5, 5, PICTURE_ESSENCE_TRACK, -3}};
    for (const Track& t : tracks) {
        CMxfFileDescriptor* sub =
            &t.definition == &PICTURE_ESSENCE_TRACK
                ? static_cast<CMxfFileDescriptor*>(NewDescriptor<CMxfCdciPictureEssenceDescriptor>(header))
                : static_cast<CMxfFileDescriptor*>(NewDescriptor<CMxfGenericSoundEssenceDescriptor>(header));
        sub->SetLinkedTrack(t.linked);
        multiple->AddSubDescriptor(sub->GetInstance());
        header.AddFileTrack(source, t.id, 0x15000000 + t.id, t.definition, t.duration);
    }
    header.AddContainer(umid, 1, 2);
}

} // namespace

TEST(MxfOpProxyReader, ReadsTheHeaderAfterTheRunInAndMatchesTracksToSubDescriptors) {
    Header header;
    BuildProxy(header);
    RObject<CMxfOpProxyReader> reader(new CMxfOpProxyReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(header.Stream(8)), 0);
    EXPECT_TRUE(MXF_OPERATIONAL_PATTERN_PD_PROXY == reader->GetOperationalPattern());
    // The filler-only track gives nothing; the first readable one wins.
    CTimeCode code = reader->GetStartingTimeCode();
    char text[CTimeCode::TextLength];
    EXPECT_STREQ(code.ToString(text, ';'), "01:00:00:00");
    EXPECT_EQ(reader->GetIndexStream(), 1u);
    EXPECT_EQ(reader->GetBodyStream(), 2u);

    // The later picture track replaces the first, with its rate and duration.
    const MxfEssenceTrack& picture = reader->GetPictureTrack();
    ASSERT_NE(picture.descriptor, nullptr);
    EXPECT_EQ(picture.trackId, 5u);
    EXPECT_EQ(picture.trackNumber, 0x15000005u);
    EXPECT_EQ(reader->GetDuration(), 0);
    EXPECT_EQ(reader->GetEditRate().numerator, 25);
    ASSERT_EQ(reader->GetSoundTrackCount(), 1);
    EXPECT_EQ(reader->GetSoundTrack(0).trackId, 3u);
    unsigned int linked = 0;
    EXPECT_EQ(reader->GetSoundTrack(0).descriptor->GetLinkedTrack(linked), 0);
    EXPECT_EQ(linked, 3u);

    // Without the run-in the header is not where the reader looks.
    RObject<CMxfOpProxyReader> misplaced(new CMxfOpProxyReader());
    EXPECT_LT(misplaced->ReadHeaderMetadata(header.Stream(0)), 0);
}

TEST(MxfOpProxyReader, SoundEditUnitsHoldTwoBytesASampleOverWholeFrameSeconds) {
    struct Case {
        MxfRational edit, audio;
        uint32_t channels, grid;
        int64_t size;
    } cases[] = {
        {{30000, 1001}, {48000, 1}, 2, 0, 96096 * 2 + 20},
        {{25, 1}, {48000, 1}, 2, 0, 96000 * 2 + 20},
        {{25, 1}, {48000, 1}, 1, 0, 96020},
        // Padded to the next multiple of the grid, leaving room for a fill.
        {{25, 1}, {48000, 1}, 2, 512, 192512},
        {{25, 1}, {48000, 1}, 2, 4, 192020},
        {{0, 0}, {48000, 1}, 2, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MxfProxySoundUnitSize(c.edit, c.audio, c.channels, c.grid), c.size)
            << c.edit.numerator << "/" << c.edit.denominator << " grid " << c.grid;
}
