// Proxy files built with the model: eight bytes before the header, one file
// package whose tracks find their sub-descriptors by Linked Track ID.
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfOpProxyReader.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "MxfTestHeader.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>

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
        if (&t.definition == &SOUND_ESSENCE_TRACK) {
            // Stereo A-law at 48 kHz on a 29.97 picture.
            auto* sound = static_cast<CMxfGenericSoundEssenceDescriptor*>(sub);
            sound->SetSampleRate(MxfRational(30000, 1001));
            sound->SetAudioSampleRate(MxfRational(48000, 1));
            sound->SetChannelCount(2);
            sound->SetQuantizationBits(8);
        }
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

    // The items of the proxy kinds, keyed by their tracks' numbers.
    RObject<CMxfPictureItem> pictureItem(reader->GetPictureItem());
    ASSERT_NE(pictureItem, nullptr);
    EXPECT_EQ(pictureItem->GetElementTrackNumber(), 0x15000005u);
    RObject<CMxfPictureElement> pictureElement(pictureItem->GetPictureElement());
    ASSERT_NE(pictureElement, nullptr);
    EXPECT_EQ(pictureElement->GetVideoFormat(), FourCharCode("mp4v"));
    EXPECT_EQ(pictureElement->GetFrameSize(), 384000);
    EXPECT_EQ(pictureElement->GetBitRate(), 1536000);
    // A closed-GOP MPEG element whose last four key bytes are the track's number.
    RObject<CMxfElement> pictureKlv(pictureElement->GetElement());
    ASSERT_NE(pictureKlv, nullptr);
    EXPECT_EQ(
        std::memcmp(pictureKlv->GetKey().GetBytes(), MXF_GC_MPEG_CLOSED_GOP_PICTURE_ELEMENT.GetBytes(), 12),
        0);
    EXPECT_EQ(pictureKlv->GetTrackNumber(), 0x15000005u);
    ASSERT_EQ(reader->GetSoundItemCount(), 1);
    EXPECT_EQ(reader->GetSoundItem(1), nullptr);
    RObject<CMxfSoundItem> soundItem(reader->GetSoundItem(0));
    ASSERT_NE(soundItem, nullptr);
    EXPECT_EQ(soundItem->GetElementTrackNumber(), 0x15000003u);
    RObject<CMxfSoundElement> soundElement(soundItem->GetSoundElement());
    ASSERT_NE(soundElement, nullptr);
    EXPECT_EQ(soundElement->GetAudioFormat(), FourCharCode("alaw"));
    // Before a track number is given, the key counts one sound element, the first.
    RObject<CMxfOpProxySoundUnit> fresh(new CMxfOpProxySoundUnit());
    RObject<CMxfElement> soundKlv(fresh->GetElement());
    ASSERT_NE(soundKlv, nullptr);
    EXPECT_EQ(soundKlv->GetKey().GetByte(14), 0x01);
    EXPECT_EQ(soundKlv->GetKey().GetByte(15), MXF_GC_ALAW_CUSTOM_SOUND_ELEMENT.GetByte(15));
    EXPECT_EQ(soundKlv->GetKey().GetByte(16), 0x00);
    EXPECT_TRUE(soundElement->GetEssenceContainer() == MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER);
    EXPECT_EQ(soundElement->GetSize(0), 96096 * 2 + 20);
    RObject<CMxfEssenceContainer> container(reader->NewEssenceContainer());
    EXPECT_NE(container, nullptr);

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
