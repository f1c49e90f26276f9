// Essence of MXF files written by ffmpeg read through the essence classes,
// element for element, against what ffprobe finds in the same files.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CValueList.h"
#include "Media/Audio/CAudioReader.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/CMxfWriter.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfOpAtomReader.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "MediaTestFiles.h"
#include "MxfEssenceTestSupport.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;
using MediaTest::TempFolder;
using MxfEssenceTest::Log;

namespace {

RObject<CStream> Open(const std::string& path) {
    CStream* stream = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, stream), 0) << path;
    return RObject<CStream>(stream);
}

std::string Md5(const unsigned char* bytes, int length) {
    uint8_t digest[16];
    av_md5_sum(digest, bytes, length);
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

struct Packet {
    int stream = 0;
    int size = 0;
    std::string md5;
    bool operator==(const Packet& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const Packet& p) {
    return out << p.stream << "," << p.size << "," << p.md5;
}

// What ffprobe finds: every packet's stream, size and MD5, in file order.
std::vector<Packet> Probe(const std::string& path) {
    const std::string text = RunCommand("ffprobe -v error -show_data_hash MD5 -show_entries "
                                        "packet=stream_index,size,data_hash -of csv=p=0 '" +
                                        path + "'");
    std::vector<Packet> packets;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        Packet p;
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');
        p.stream = std::stoi(field);
        std::getline(fields, field, ',');
        p.size = std::stoi(field);
        std::getline(fields, field, ',');
        p.md5 = field.substr(field.find(':') + 1);
        packets.push_back(p);
    }
    return packets;
}

// The next partition pack or the random index pack ends a partition's KLVs
// (the pattern for partitions matches the primer pack too).
bool EndsPartition(const MxfUL& key) {
    if (key == MXF_RANDOM_INDEX) return true;
    const int kind = key.GetByte(14);
    return MXF_ANY_PARTITION.Matches(key) && kind >= 2 && kind <= 4;
}

std::vector<Packet> OfStream(const std::vector<Packet>& packets, int stream) {
    std::vector<Packet> out;
    for (const Packet& p : packets)
        if (p.stream == stream) out.push_back(p);
    return out;
}

// The KLVs of every body partition: system items read whole, essence
// elements read into elements, everything else skipped.
struct Body {
    std::vector<RObject<CMxfElement>> elements;
    std::vector<RObject<CMxfSdtiSystemItem>> systems;
};

Body ReadBody(CStream* stream) {
    Body body;
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    EXPECT_EQ(rip->ReadFromEnd(stream), 0);
    for (int i = 0; i < rip->GetPartitionCount(); ++i) {
        if (rip->GetBodyStream(i) == 0) continue;
        EXPECT_GE(stream->Seek(rip->GetOffset(i), CStream::Begin), 0);
        MxfUL key;
        EXPECT_EQ(key.Read(stream), 16);
        RObject<CMxfPartition> pack(new CMxfPartition(key));
        EXPECT_EQ(pack->Read(stream), 0);
        for (;;) {
            const int64_t at = stream->GetPosition();
            if (key.Read(stream) != 16) break;
            if (EndsPartition(key)) break;
            if (MXF_SDTI_CP_SYSTEM_METADATA_ELEMENT.Matches(key)) {
                stream->Seek(at, CStream::Begin);
                RObject<CMxfSdtiSystemItem> system(new CMxfSdtiSystemItem());
                EXPECT_EQ(system->Read(stream, nullptr), 0) << at;
                body.systems.push_back(system);
            } else if (MXF_GC_ANY_ESSENCE_ELEMENT.Matches(key)) {
                RObject<CMxfElement> element(new CMxfElement(key));
                element->SetPosition(at);
                EXPECT_EQ(element->Read(stream), 0) << at;
                body.elements.push_back(element);
            } else {
                // Fill, header metadata and index segments of the partition.
                int64_t length = 0;
                EXPECT_GE(CMxfObject::ReadLength(stream, length), 0);
                stream->Seek(length, CStream::Current);
            }
        }
    }
    return body;
}

Packet Hash(int stream, CByteArray* bytes, int length) {
    return Packet{stream, length, Md5(bytes->GetData(), length)};
}

// The items of the file's picture and sound tracks, keyed by the tracks' numbers.
struct Items {
    RObject<CMxfPictureItem> picture;
    std::vector<RObject<CMxfSoundItem>> sounds;
};

Items MakeItems(CMxfOp1aMultitrackReader* reader) {
    Items items;
    const MxfEssenceTrack& picture = reader->GetPictureTrack();
    EXPECT_NE(picture.descriptor, nullptr);
    if (picture.descriptor != nullptr) {
        CMxfPictureItem* item = nullptr;
        EXPECT_EQ(
            CMxfPictureItem::Create(
                static_cast<CMxfGenericPictureEssenceDescriptor*>(picture.descriptor.ObjectPointer()), item),
            0);
        items.picture = item;
        if (item != nullptr) item->SetElementTrackNumber(picture.trackNumber);
    }
    for (int i = 0; i < reader->GetSoundTrackCount(); ++i) {
        const MxfEssenceTrack& sound = reader->GetSoundTrack(i);
        CMxfSoundItem* item = nullptr;
        EXPECT_EQ(
            CMxfSoundItem::Create(
                static_cast<CMxfGenericSoundEssenceDescriptor*>(sound.descriptor.ObjectPointer()), item),
            0);
        if (item == nullptr) continue;
        item->SetElementTrackNumber(sound.trackNumber);
        items.sounds.push_back(RObject<CMxfSoundItem>(item));
    }
    return items;
}

// Each element handed to the item whose element track number it carries; the
// picture through a picture sample, the sound as the element's bytes.
void Distribute(const Body& body, Items& items, std::vector<Packet>& pictures, std::vector<Packet>& sounds) {
    for (const RObject<CMxfElement>& element : body.elements) {
        const uint32_t number = element->GetTrackNumber();
        if (items.picture != nullptr && items.picture->GetElementTrackNumber() == number) {
            items.picture->SetElement(element);
            RObject<CMxfPictureElement> picture(items.picture->GetPictureElement());
            RObject<CMxfPictureSample> sample(new CMxfPictureSample());
            const int decoded = picture->GetEssenceSample(sample);
            if (decoded == RESULT_NOT_IMPLEMENTED) { // kinds that keep their elements whole
                RObject<CByteArray> bytes(element->GetBuffer());
                pictures.push_back(Hash(0, bytes, static_cast<int>(element->GetLength())));
                continue;
            }
            EXPECT_EQ(decoded, 0);
            RObject<CByteArray> bytes(sample->GetBuffer());
            pictures.push_back(Hash(0, bytes, sample->GetLength()));
            continue;
        }
        bool matched = false;
        for (RObject<CMxfSoundItem>& sound : items.sounds) {
            if (sound->GetElementTrackNumber() != number) continue;
            sound->SetElement(element);
            RObject<CMxfElement> held(sound->GetElement());
            EXPECT_EQ(held.ObjectPointer(), element.ObjectPointer());
            RObject<CByteArray> bytes(held->GetBuffer());
            sounds.push_back(Hash(1, bytes, static_cast<int>(held->GetLength())));
            matched = true;
        }
        EXPECT_TRUE(matched) << std::hex << number;
    }
}

TEST(MxfEssencePeer, Op1aLongGopPictureAndPcmElementsMatchFfprobePacketForPacket) {
    TempFolder folder("mxfessence");
    const std::string path = folder.Path("op1a.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 2 "
               "-c:v mpeg2video -g 12 -bf 2 -c:a pcm_s16le -timecode 10:20:30:12 -f mxf '" +
               path + "'");
    const std::vector<Packet> probed = Probe(path);
    RObject<CStream> stream = Open(path);
    RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(stream), 0);
    Items items = MakeItems(reader);
    ASSERT_NE(items.picture, nullptr);
    ASSERT_EQ(items.sounds.size(), 1u);
    RObject<CMxfPictureElement> picture(items.picture->GetPictureElement());
    EXPECT_TRUE(items.picture->IsTemporallyReordered()); // MPEG-2 long GOP
    EXPECT_TRUE(picture->IsVariableSize());
    EXPECT_EQ(picture->GetWidth(), 320);
    EXPECT_EQ(picture->GetHeight(), 240);
    EXPECT_EQ(items.picture->GetEditRate().numerator, 25);
    EXPECT_EQ(items.picture->GetDataDefinition(), PICTURE_ESSENCE_TRACK);
    RObject<CMxfSoundElement> sound(items.sounds[0]->GetSoundElement());
    EXPECT_EQ(sound->GetChannelCount(), 1u);
    EXPECT_EQ(sound->GetBitsPerSample(), 16u);
    EXPECT_EQ(sound->GetAudioSampleRate().numerator, 48000);

    Body body = ReadBody(stream);
    std::vector<Packet> pictures, sounds;
    Distribute(body, items, pictures, sounds);
    EXPECT_EQ(pictures, OfStream(probed, 0));
    EXPECT_EQ(sounds, OfStream(probed, 1));
    ASSERT_EQ(pictures.size(), 50u);

    // One system item per content package: rate, continuity and the time
    // code counting up from the start ffmpeg was given.
    ASSERT_EQ(body.systems.size(), 50u);
    for (size_t i = 0; i < body.systems.size(); ++i) {
        CMxfSdtiSystemItem* system = body.systems[i];
        EXPECT_EQ(system->GetPackageRate().numerator, 25);
        EXPECT_EQ(system->GetPackageRate().denominator, 1);
        EXPECT_EQ(system->GetSystemElement()->GetContinuityCount(), i);
        CTimeCode code;
        ASSERT_EQ(system->GetTimeCode(code), 0) << i;
        const int frame = 12 + static_cast<int>(i);
        EXPECT_EQ(code.GetHours(), 10);
        EXPECT_EQ(code.GetMinutes(), 20);
        EXPECT_EQ(code.GetSeconds(), 30 + frame / 25) << i;
        EXPECT_EQ(code.GetFrames(), frame % 25) << i;
    }
}

TEST(MxfEssencePeer, Op1aVc3PicturesHaveTheConstantSizeOfTheirCompressionId) {
    TempFolder folder("mxfessence");
    const std::string path = folder.Path("dnxhd.mxf");
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=r=48000 -t 0.2 "
        "-c:v dnxhd -b:v 36M -pix_fmt yuv422p -c:a pcm_s24le -f mxf '" +
        path + "'");
    const std::vector<Packet> probed = Probe(path);
    RObject<CStream> stream = Open(path);
    RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(stream), 0);
    Items items = MakeItems(reader);
    ASSERT_NE(items.picture, nullptr);
    RObject<CMxfPictureElement> picture(items.picture->GetPictureElement());
    EXPECT_EQ(picture->GetEssenceCompression(), 1253u);
    EXPECT_EQ(picture->GetFrameSize(), 188416);
    EXPECT_FALSE(picture->IsVariableSize());
    EXPECT_FALSE(items.picture->IsTemporallyReordered());
    // A frame-wrapped element of that size padded to the file's grid.
    EXPECT_EQ(items.picture->GetSize(512), 188928);
    RObject<CMxfSoundElement> sound(items.sounds.at(0)->GetSoundElement());
    EXPECT_EQ(sound->GetBitsPerSample(), 24u);

    Body body = ReadBody(stream);
    std::vector<Packet> pictures, sounds;
    Distribute(body, items, pictures, sounds);
    EXPECT_EQ(pictures, OfStream(probed, 0));
    EXPECT_EQ(sounds, OfStream(probed, 1));
    ASSERT_EQ(pictures.size(), 5u);
    for (const Packet& p : pictures)
        EXPECT_EQ(p.size, 188416);
}

TEST(MxfEssencePeer, D10SoundElementsDecodeToFfprobesPcmAndReencodeByteForByte) {
    TempFolder folder("mxfessence");
    const std::string path = folder.Path("d10.mxf");
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=r=48000:f=440 -t 0.4 "
        "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 2000000 "
        "-rc_init_occupancy 2000000 -g 1 -flags +ildct+ilme -top 1 -c:a pcm_s16le -ac 2 -f mxf_d10 '" +
        path + "'");
    const std::vector<Packet> probed = Probe(path);
    RObject<CStream> stream = Open(path);
    RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(stream), 0);
    Items items = MakeItems(reader);
    ASSERT_NE(items.picture, nullptr);
    ASSERT_EQ(items.sounds.size(), 1u);
    RObject<CMxfPictureElement> picture(items.picture->GetPictureElement());
    EXPECT_EQ(picture->GetVideoFormat(), FourCharCode("mx5p"));
    EXPECT_EQ(picture->GetFrameSize(), 250000);
    EXPECT_EQ(picture->GetBitRate(), 50000000);
    EXPECT_EQ(picture->GetHeight(), 608);
    EXPECT_EQ(picture->GetDisplayHeight(), 576);
    EXPECT_EQ(picture->GetVerticalOffset(), 32);

    Body body = ReadBody(stream);
    std::vector<Packet> pictures, sounds;
    Distribute(body, items, pictures, sounds);
    EXPECT_EQ(pictures, OfStream(probed, 0));

    // The eight-channel elements hold ffprobe's two 16-bit channels; encoding
    // that PCM again gives ffmpeg's element exactly.
    const std::vector<Packet> pcm = OfStream(probed, 1);
    ASSERT_EQ(pcm.size(), 10u);
    RObject<CMxfSoundElement> sound(items.sounds[0]->GetSoundElement());
    RObject<CMxfD10Aes3SoundEssence> encoder(new CMxfD10Aes3SoundEssence());
    ASSERT_EQ(encoder->SetChannelCount(2), 0);
    size_t n = 0;
    for (const RObject<CMxfElement>& element : body.elements) {
        if (element->GetTrackNumber() != sound->GetElementTrackNumber()) continue;
        ASSERT_LT(n, pcm.size());
        RObject<CByteArray> bytes(element->GetBuffer());
        RObject<CAudioReader> in(
            CAudioReader::GetReader(FourCharCode("331m"), 8, bytes, static_cast<int>(element->GetLength())));
        ASSERT_NE(in, nullptr);
        const int frames = in->GetSamples();
        RObject<CByteArray> out(new CByteArray(frames * 4));
        unsigned char* o = out->GetData();
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < 8; ++c) {
                int v = 0;
                ASSERT_GE(in->ReadInt32(v), 0);
                if (c >= 2) continue;
                o[f * 4 + c * 2] = static_cast<unsigned char>(v >> 16);
                o[f * 4 + c * 2 + 1] = static_cast<unsigned char>(v >> 24);
            }
        }
        EXPECT_EQ(Hash(1, out, frames * 4), pcm[n]) << n;

        RObject<CMxfSoundSample> sample(
            new CMxfSoundSample(FourCharCode("sowt"), 2, MxfRational(48000, 1), frames * 4, out));
        RObject<CMxfElement> again(new CMxfElement(MXF_GC_8CHANNEL_AES3_SOUND_ELEMENT));
        ASSERT_EQ(encoder->EncodeElement(sample, again), 0);
        RObject<CByteArray> rebuilt(again->GetBuffer());
        ASSERT_EQ(again->GetLength(), element->GetLength());
        EXPECT_TRUE(rebuilt->Equals(bytes)) << n;
        ++n;
    }
    EXPECT_EQ(n, pcm.size());
}

TEST(MxfEssencePeer, TheSingleTrackPictureReaderMakesTheElementOfItsTrack) {
    TempFolder folder("mxfessence");
    const std::string video = folder.Path("v.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 0.4 -c:v mpeg2video -f mxf '" +
               video + "'");

    RObject<CStream> v = Open(video);
    RObject<CMxfOp1aPictureReader> pictureReader(new CMxfOp1aPictureReader());
    ASSERT_EQ(pictureReader->ReadHeaderMetadata(v), 0);
    RObject<CMxfPictureElement> picture(pictureReader->GetPictureElement());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetElementTrackNumber(), 0x15010500u);
    EXPECT_EQ(picture->GetWidth(), 320);
    EXPECT_TRUE(MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(pictureReader->GetEssenceContainer()));
    RObject<CMxfEssenceContainer> frames(pictureReader->NewEssenceContainer());
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->GetType(), CMxfUnitEssenceContainer::kType);
}

// The clip of an OP-Atom file: its key and length, and its bytes.
struct Clip {
    RObject<CMxfClipEssenceContainer> container;
    std::vector<unsigned char> bytes;
};

Clip ReadClip(CStream* stream) {
    Clip clip;
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    EXPECT_EQ(rip->ReadFromEnd(stream), 0);
    for (int i = 0; i < rip->GetPartitionCount() && clip.container == nullptr; ++i) {
        if (rip->GetBodyStream(i) == 0) continue;
        stream->Seek(rip->GetOffset(i), CStream::Begin);
        MxfUL key;
        key.Read(stream);
        RObject<CMxfPartition> pack(new CMxfPartition(key));
        EXPECT_EQ(pack->Read(stream), 0);
        for (;;) {
            const int64_t at = stream->GetPosition();
            if (key.Read(stream) != 16 || EndsPartition(key)) break;
            if (MXF_GC_ANY_ESSENCE_ELEMENT.Matches(key)) {
                stream->Seek(at, CStream::Begin);
                clip.container = new CMxfClipEssenceContainer();
                EXPECT_EQ(clip.container->Read(stream), 0);
                clip.bytes.resize(static_cast<size_t>(clip.container->GetLength()));
                EXPECT_EQ(MxfReadFully(stream, clip.bytes.data(), static_cast<int>(clip.bytes.size())),
                          static_cast<int>(clip.bytes.size()));
                break;
            }
            int64_t length = 0;
            CMxfObject::ReadLength(stream, length);
            stream->Seek(length, CStream::Current);
        }
    }
    return clip;
}

std::vector<Packet> Cut(const std::vector<unsigned char>& bytes, int64_t unit) {
    std::vector<Packet> packets;
    for (size_t at = 0; unit > 0 && at < bytes.size(); at += static_cast<size_t>(unit)) {
        const int size = static_cast<int>(std::min<int64_t>(unit, static_cast<int64_t>(bytes.size() - at)));
        packets.push_back(Packet{0, size, Md5(bytes.data() + at, size)});
    }
    return packets;
}

TEST(MxfEssencePeer, OpAtomClipsCutIntoEditUnitsMatchFfprobe) {
    TempFolder folder("mxfessence");
    const std::string video = folder.Path("v.mxf"), audio = folder.Path("a.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -t 0.2 -c:v dnxhd -b:v 36M "
               "-pix_fmt yuv422p -f mxf_opatom '" +
               video + "'");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 0.4 -c:a pcm_s24le -f mxf_opatom '" + audio +
               "'");

    RObject<CMxfOpAtomReaderPackage> package(new CMxfOpAtomReaderPackage());
    RObject<CStream> v = Open(video), a = Open(audio);
    ASSERT_EQ(package->Read(v), 0);
    ASSERT_EQ(package->Read(a), 0);

    RObject<CMxfOpAtomPictureReader> pictureTrack(package->GetPictureTrack());
    ASSERT_NE(pictureTrack, nullptr);
    RObject<CMxfFileDescriptor> pd(pictureTrack->GetEssenceDescriptor());
    CMxfPictureElement* made = nullptr;
    RObject<CValueList<MxfUL>> containers(pictureTrack->GetEssenceContainers());
    ASSERT_EQ(CMxfPictureElement::Create(
                  static_cast<CMxfGenericPictureEssenceDescriptor*>(pd.ObjectPointer()), containers, made),
              0);
    RObject<CMxfPictureElement> picture(made);
    Clip pictureClip = ReadClip(v);
    ASSERT_NE(pictureClip.container, nullptr);
    EXPECT_EQ(pictureClip.container->GetLengthSize(), 9);
    EXPECT_EQ(pictureClip.container->GetEssencePosition(), pictureClip.container->GetPosition() + 25);
    EXPECT_EQ(Cut(pictureClip.bytes, picture->GetFrameSize()), Probe(video));

    RObject<CMxfOpAtomSoundReader> soundTrack(package->GetSoundTrack(0));
    ASSERT_NE(soundTrack, nullptr);
    RObject<CMxfFileDescriptor> sd(soundTrack->GetEssenceDescriptor());
    CMxfSoundElement* soundMade = nullptr;
    ASSERT_EQ(CMxfSoundElement::Create(static_cast<CMxfGenericSoundEssenceDescriptor*>(sd.ObjectPointer()),
                                       nullptr, soundMade),
              0);
    RObject<CMxfSoundElement> sound(soundMade);
    // ffmpeg hands the clip out in packets of 1/25 s: 1,920 sample frames of
    // every channel.
    EXPECT_EQ(sound->GetAudioSampleRate().numerator, 48000);
    const int64_t unit = 1920 * int64_t{sound->GetChannelCount()} * sound->GetBitsPerSample() / 8;
    EXPECT_EQ(unit, 1920 * 3);
    Clip soundClip = ReadClip(a);
    ASSERT_NE(soundClip.container, nullptr);
    EXPECT_EQ(Cut(soundClip.bytes, unit), Probe(audio));
}

// A file of one essence element: its descriptor from the essence, and
// constant-size edit units indexed by their byte count.
class ElementFile : public CMxfSinglePackageWriter {
public:
    explicit ElementFile(CMxfEssenceElement* essence) : element(AddReference(essence)) {}

    MxfRational GetEditRate() override { return element->GetSampleRate(); }
    int GetEssenceContainers(CValueList<MxfUL>* labels) override {
        labels->Clear();
        return labels->AddValue(element->GetEssenceContainer());
    }
    CMxfEssenceContainer* NewEssenceContainer() override { return element->NewEssenceContainer(); }
    int AddDeltaEntries(CMxfIndexTableSegment* segment) override {
        int result =
            segment->SetEditUnitByteCount(static_cast<unsigned>(element->GetSize(GetKeyAlignmentGrid())));
        if (result >= 0) result = segment->AddDeltaEntry(MxfDeltaEntry());
        return result;
    }

protected:
    // The element's descriptor, linked to the file package's track.
    int AddDescriptor(CMxfObjectList* objects, CMxfPrimer* primer, CMxfSourcePackage* file, uint32_t track) {
        CMxfFileDescriptor* made = nullptr;
        CList<CMxfSubDescriptor>* subs = nullptr;
        int result = element->NewEssenceDescriptor(GetTimestamp(), primer, made, subs);
        RObject<CMxfFileDescriptor> descriptor(made);
        RObject<CList<CMxfSubDescriptor>> held(subs);
        if (result < 0) return result;
        result = descriptor->AddLocalTags(primer);
        if (result >= 0) result = descriptor->SetLinkedTrack(track);
        if (result >= 0) result = descriptor->SetEssenceContainer(element->GetEssenceContainer());
        if (result >= 0) result = descriptor->SetContainerDuration(GetDuration());
        if (result >= 0) result = file->SetDescriptor(descriptor->GetInstance());
        if (result >= 0) objects->Add(descriptor);
        return result;
    }

    RObject<CMxfEssenceElement> element;
};

// A single-track OP1a picture file: a time code track and one frame-wrapped
// picture track.
class PictureFile : public ElementFile {
public:
    explicit PictureFile(CMxfPictureElement* picture) : ElementFile(picture) {}

    MxfUL GetOperationalPattern() override { return MXF_OPERATIONAL_PATTERN_1A_UNITRACK; }
    int AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                  CMxfSourcePackage* file, CMxfSourcePackage*) override {
        int result =
            AddTimeCodeTrack(objects, material, 1, GetEditRate(), GetDuration(), GetStartingTimeCode());
        if (result >= 0)
            result = AddTimeCodeTrack(objects, file, 1, GetEditRate(), GetDuration(), GetStartingTimeCode());
        CMxfSourceClip* played = nullptr;
        if (result >= 0)
            result = AddSourceClipTrack(objects, material, 2, 0, PICTURE_ESSENCE_TRACK, GetEditRate(), 0,
                                        GetDuration(), played);
        RObject<CMxfSourceClip> clip(played);
        if (result >= 0) result = clip->SetSourcePackage(GetFileSource());
        if (result >= 0) result = clip->SetSourceTrack(2);
        CMxfSourceClip* stored = nullptr;
        if (result >= 0)
            result = AddSourceClipTrack(objects, file, 2, element->GetElementTrackNumber(),
                                        PICTURE_ESSENCE_TRACK, GetEditRate(), 0, GetDuration(), stored);
        RObject<CMxfSourceClip> essence(stored);
        if (result >= 0) {
            MxfUMID none;
            none.Set(MxfUL(), MxfUUID());
            result = essence->SetSourcePackage(none);
        }
        if (result < 0) return result;
        return AddDescriptor(objects, primer, file, 2);
    }
};

TEST(MxfEssencePeer, AnOp1aFileWrittenByTheWriterCoreIsReadAndDecodedByFfmpeg) {
    TempFolder folder("mxfessence");
    const std::string source = folder.Path("source.mxf"), path = folder.Path("ours.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=r=48000 -t 0.2 "
               "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 2000000 "
               "-rc_init_occupancy 2000000 -g 1 -flags +ildct+ilme -top 1 -c:a pcm_s16le -ac 2 -f mxf_d10 '" +
               source + "'");
    // The frames: the D-10 picture elements of ffmpeg's file.
    std::vector<RObject<CByteArray>> frames;
    {
        RObject<CStream> in = Open(source);
        Body body = ReadBody(in);
        for (const RObject<CMxfElement>& e : body.elements)
            if (e->GetTrackNumber() == 0x05010100) frames.push_back(RObject<CByteArray>(e->GetBuffer()));
    }
    ASSERT_EQ(frames.size(), 5u);

    RObject<CMxfD10PictureFrame> picture(new CMxfD10PictureFrame());
    ASSERT_EQ(picture->SetVideoFormat(FourCharCode("mx5p")), 0);
    RObject<PictureFile> writer(new PictureFile(picture));
    ASSERT_EQ(writer->SetKeyAlignmentGrid(512), 0);
    writer->SetStartingTimeCode(CTimeCode(25));

    CStream* opened = nullptr;
    ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, opened), 0);
    RObject<CStream> out(opened);
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    ASSERT_EQ(writer->AddHeaderMetadata(header), 0);
    const int64_t headerBytes = header->GetHeaderByteCount();
    RObject<CMxfPartition> body(writer->AddBodyPartition());
    ASSERT_EQ(writer->AddEssenceContainer(body), 0);
    ASSERT_EQ(writer->WritePartition(out, header), 0);
    ASSERT_EQ(writer->WritePartition(out, body), 0);
    for (const RObject<CByteArray>& frame : frames) {
        RObject<CMxfPictureSample> sample(
            new CMxfPictureSample(CTimeCode(), 0, 0, frame->GetLength(), frame));
        ASSERT_EQ(picture->SetEssenceSample(sample), 0);
        ASSERT_EQ(picture->Write(out, body), 0);
    }
    ASSERT_EQ(writer->SetDuration(static_cast<int64_t>(frames.size())), 0);
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    ASSERT_EQ(writer->AddIndexTable(footer), 0);
    ASSERT_EQ(writer->WritePartition(out, footer), 0);
    ASSERT_EQ(writer->WriteRandomIndex(out), 0);
    // The header and body packs again, now that the footer's place is known.
    ASSERT_EQ(writer->AddHeaderMetadata(header), 0);
    EXPECT_EQ(header->GetHeaderByteCount(), headerBytes); // the same room as the first build
    ASSERT_GE(out->Seek(0, CStream::Begin), 0);
    ASSERT_EQ(writer->WritePartition(out, header), 0);
    ASSERT_GE(out->Seek(body->GetThisPartition(), CStream::Begin), 0);
    ASSERT_EQ(writer->WritePartition(out, body), 0);
    out->Close();

    // ffprobe finds the five frames as they were; ffmpeg decodes them without
    // a word; mediainfo sees the wrapping and the pattern.
    const std::vector<Packet> probed = Probe(path);
    ASSERT_EQ(probed.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(probed[i], Hash(0, frames[i], frames[i]->GetLength())) << i;
    }
    const std::string streams = RunCommand("ffprobe -v error -select_streams v -show_entries "
                                           "stream=codec_name,width,height,r_frame_rate -of csv=p=0 '" +
                                           path + "'");
    EXPECT_EQ(streams.rfind("mpeg2video,720,576,25/1", 0), 0u) << streams;
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");
    const std::string info = RunCommand("mediainfo '" + path + "'");
    EXPECT_NE(info.find("MXF"), std::string::npos) << info;
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
    EXPECT_NE(info.find("Frame"), std::string::npos) << info;
    EXPECT_NE(info.find("MPEG Video"), std::string::npos) << info;

    // Our reader finds the track, its number and every frame too.
    RObject<CStream> in = Open(path);
    RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(in), 0);
    EXPECT_EQ(reader->GetPictureTrack().trackNumber, picture->GetElementTrackNumber());
    EXPECT_EQ(reader->GetDuration(), 5);
    Body ours = ReadBody(in);
    ASSERT_EQ(ours.elements.size(), frames.size());
}

TEST(MxfEssenceWriterCore, IndexSegmentsVersionsAndPartitionChain) {
    RObject<CMxfVc3PictureFrame> picture(new CMxfVc3PictureFrame());
    RObject<PictureFile> writer(new PictureFile(picture));
    EXPECT_EQ(writer->GetVersion(), 0x0102);
    writer->SetMinorVersion(3);
    EXPECT_EQ(writer->GetVersion(), 0x0103);
    writer->SetMinorVersion(4);
    EXPECT_EQ(writer->GetVersion(), 0);
    EXPECT_EQ(writer->SetKeyAlignmentGrid(0x100000), 0);
    EXPECT_EQ(writer->SetKeyAlignmentGrid(0x100001), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->GetKeyAlignmentGrid(), 0x100000u);
    EXPECT_EQ(writer->SetHeaderPadding(0x100001), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->SetDuration(-1), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->SetIndexDuration(-1), RESULT_ARGUMENT_OUT_OF_RANGE);

    // The chain: header, two bodies; the footer apart.
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfPartition> previous(writer->GetPreviousPartition(header));
    EXPECT_EQ(previous.ObjectPointer(), header.ObjectPointer());
    RObject<CMxfPartition> first(writer->AddBodyPartition());
    RObject<CMxfPartition> second(writer->AddBodyPartition());
    RObject<CMxfPartition> latest(writer->GetLatestPartition());
    EXPECT_EQ(latest.ObjectPointer(), second.ObjectPointer());
    previous = writer->GetPreviousPartition(second);
    EXPECT_EQ(previous.ObjectPointer(), first.ObjectPointer());
    RObject<CMemoryStream> out(new CMemoryStream());
    ASSERT_EQ(writer->SetKeyAlignmentGrid(0), 0);
    ASSERT_EQ(writer->WriteRandomIndex(out), 0);
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    ASSERT_EQ(rip->ReadFromEnd(out), 0);
    EXPECT_EQ(rip->GetPartitionCount(), 4);

    // Constant-size edit units: one segment without entries however many wait.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(writer->AddIndexEntry(MxfIndexEntry()), 0);
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    ASSERT_EQ(writer->AddIndexTable(footer), 0);
    RObject<CMxfObjectList> index(footer->GetIndexTable());
    RObject<CMxfObjectList> segments(index->GetObjects(CMxfIndexTableSegment::kType));
    ASSERT_EQ(segments->GetCount(), 1);
    EXPECT_EQ(writer->GetPendingIndexEntryCount(), 0);
}

// Variable-size edit units: an index entry per edit unit.
class VariableFile : public PictureFile {
public:
    using PictureFile::PictureFile;
    int AddDeltaEntries(CMxfIndexTableSegment* segment) override {
        return segment->AddDeltaEntry(MxfDeltaEntry());
    }
};

TEST(MxfEssenceWriterCore, PendingEntriesSplitIntoSegmentsWithTemporalOffsets) {
    RObject<CMxfMpeg2PictureFrame> picture(new CMxfMpeg2PictureFrame());
    picture->SetFrameRate(MxfRational(25, 1));
    RObject<VariableFile> writer(new VariableFile(picture));
    for (int i = 0; i < 70000; ++i) {
        MxfIndexEntry entry;
        entry.StreamOffset = i;
        entry.ReorderOffset = 0;
        if (i == 2) entry.ReorderOffset = -1; // shown one place earlier
        ASSERT_EQ(writer->AddIndexEntry(entry), 0);
    }
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    ASSERT_EQ(writer->AddIndexTable(footer), 0);
    RObject<CMxfObjectList> index(footer->GetIndexTable());
    RObject<CMxfObjectList> segments(index->GetObjects(CMxfIndexTableSegment::kType));
    ASSERT_EQ(segments->GetCount(), 12); // 11 of 5957 entries and the rest
    long long start = -1, duration = 0;
    for (int s = 0; s < segments->GetCount(); ++s) {
        RObject<CMxfIndexTableSegment> segment(static_cast<CMxfIndexTableSegment*>(segments->Get(s)));
        ASSERT_EQ(segment->GetStartPosition(start), 0);
        ASSERT_EQ(segment->GetDuration(duration), 0);
        EXPECT_EQ(start, 5957LL * s);
        EXPECT_EQ(duration, s < 11 ? 5957 : 70000 - 11 * 5957);
    }
    RObject<CMxfIndexTableSegment> first(static_cast<CMxfIndexTableSegment*>(segments->Get(0)));
    MxfIndexEntry entry;
    ASSERT_EQ(first->GetIndexEntryValue(1, entry), 0);
    EXPECT_EQ(entry.TemporalOffset, 1);
    ASSERT_EQ(first->GetIndexEntryValue(2, entry), 0);
    EXPECT_EQ(entry.TemporalOffset, 0);

    // A reservation smaller than the segments is refused.
    ASSERT_EQ(writer->SetIndexDuration(10), 0);
    for (int i = 0; i < 6000; ++i)
        writer->AddIndexEntry(MxfIndexEntry());
    Log log;
    EXPECT_EQ(writer->AddIndexTable(footer), RESULT_ERROR);
    EXPECT_TRUE(log.Has("CMxfWriter::AddIndexTable: insufficient space reserved for index table"));

    // A time code track of no duration runs 48 hours.
    RObject<CMxfObjectList> objects(new CMxfObjectList());
    RObject<CMxfMaterialPackage> package(new CMxfMaterialPackage());
    ASSERT_EQ(package->Initialize(), 0);
    ASSERT_EQ(writer->AddTimeCodeTrack(objects, package, 1, MxfRational(30000, 1001), 0, CTimeCode(30)), 0);
    RObject<CMxfObjectList> sequences(objects->GetObjects(CMxfSequence::kType));
    ASSERT_EQ(sequences->GetCount(), 1);
    RObject<CMxfSequence> sequence(static_cast<CMxfSequence*>(sequences->Get(0)));
    long long length = 0;
    ASSERT_EQ(sequence->GetDuration(length), 0);
    EXPECT_EQ(length, 5178821);
}

TEST(MxfEssenceWriterCore, HeaderMetadataIsPaddedToTheGridAndKeepsItsSize) {
    RObject<CMxfD10PictureFrame> picture(new CMxfD10PictureFrame());
    ASSERT_EQ(picture->SetVideoFormat(FourCharCode("mx5p")), 0);
    struct Case {
        uint32_t kag, padding;
    } cases[] = {{0, 0}, {1, 8192}, {512, 0}, {512, 1000}, {4096, 0}};
    for (const Case& c : cases) {
        RObject<PictureFile> writer(new PictureFile(picture));
        ASSERT_EQ(writer->SetKeyAlignmentGrid(c.kag), 0);
        ASSERT_EQ(writer->SetHeaderPadding(c.padding), 0);
        RObject<CMxfPartition> header(writer->GetHeaderPartition());
        ASSERT_EQ(writer->AddHeaderMetadata(header), 0);
        RObject<CMxfObjectList> list(header->GetHeaderMetadata());
        RObject<CMxfObject> first(list->Get(0));
        EXPECT_EQ(first->GetType(), CMxfPrimer::kType);
        RObject<CMxfObject> last(list->Get(list->GetCount() - 1));
        const int64_t total = header->GetHeaderByteCount();
        EXPECT_EQ(total, list->GetSize());
        if (c.kag == 0 && c.padding == 0) {
            EXPECT_NE(last->GetType(), CMxfFill::kType);
        } else {
            ASSERT_EQ(last->GetType(), CMxfFill::kType) << c.kag << " " << c.padding;
            const int64_t sets = total - last->GetSize();
            EXPECT_GE(last->GetSize(), static_cast<int64_t>(c.padding) + 20);
            if (c.kag == 1) {
                EXPECT_EQ(last->GetSize(), 8212);
            }
            if (c.kag > 1) {
                EXPECT_EQ(total % c.kag, 0);
                EXPECT_LT(total, sets + c.padding + 20 + c.kag + 21);
            }
        }
        // A second build of the same sizes takes the same room.
        ASSERT_EQ(writer->SetDuration(1234), 0);
        ASSERT_EQ(writer->AddHeaderMetadata(header), 0);
        EXPECT_EQ(header->GetHeaderByteCount(), total);
    }
}

TEST(MxfEssenceWriterCore, BodyOffsetsFollowTheEssenceAlreadyWritten) {
    RObject<CMxfD10PictureFrame> picture(new CMxfD10PictureFrame());
    ASSERT_EQ(picture->SetVideoFormat(FourCharCode("mx5p")), 0);
    RObject<PictureFile> writer(new PictureFile(picture));
    ASSERT_EQ(writer->SetKeyAlignmentGrid(512), 0);
    RObject<CMemoryStream> out(new CMemoryStream());
    RObject<CMxfPartition> first(writer->AddBodyPartition());
    ASSERT_EQ(writer->AddEssenceContainer(first), 0);
    EXPECT_EQ(first->GetBodyOffset(), 0);
    EXPECT_EQ(first->GetBodyStream(), 2u);
    ASSERT_EQ(writer->WritePartition(out, first), 0);
    EXPECT_EQ(out->GetLength() % 512, 0); // the pack's fill
    RObject<CMxfPictureSample> sample(
        new CMxfPictureSample(CTimeCode(), 0, 0, 1000, RObject<CByteArray>(new CByteArray(1000))));
    ASSERT_EQ(picture->SetEssenceSample(sample), 0);
    ASSERT_EQ(picture->Write(out, first), 0);
    ASSERT_EQ(picture->Write(out, first), 0);
    RObject<CMxfEssenceContainer> container(first->GetEssenceContainer());
    EXPECT_EQ(container->GetSize(), 2 * picture->GetSize(512));
    ASSERT_EQ(writer->WriteFill(out, first), 0); // already on the grid
    EXPECT_EQ(container->GetSize(), 2 * picture->GetSize(512));

    RObject<CMxfPartition> second(writer->AddBodyPartition());
    ASSERT_EQ(writer->AddEssenceContainer(second), 0);
    EXPECT_EQ(second->GetBodyOffset(), container->GetSize());

    // A partition whose offset disagrees with the essence before it is refused.
    first->SetBodyOffset(7);
    RObject<CMxfPartition> third(writer->AddBodyPartition());
    Log log;
    EXPECT_EQ(writer->AddEssenceContainer(third), RESULT_ERROR);
    EXPECT_TRUE(log.Has("CMxfWriter::AddEssenceContainer: body offset should be: 0"));
}

// An OP-Atom sound file: one clip-wrapped sound track, indexed by the
// constant size of a sample frame.
class SoundAtomFile : public ElementFile {
public:
    explicit SoundAtomFile(CMxfSoundElement* sound) : ElementFile(sound) {}

    MxfUL GetOperationalPattern() override { return MXF_OPERATIONAL_PATTERN_ATOM_SINGLE_ESSENCE; }
    int AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                  CMxfSourcePackage* file, CMxfSourcePackage*) override {
        CMxfSourceClip* played = nullptr;
        int result = AddSourceClipTrack(objects, material, 1, 0, SOUND_ESSENCE_TRACK, GetEditRate(), 0,
                                        GetDuration(), played);
        RObject<CMxfSourceClip> clip(played);
        if (result >= 0) result = clip->SetSourcePackage(GetFileSource());
        if (result >= 0) result = clip->SetSourceTrack(1);
        CMxfSourceClip* stored = nullptr;
        if (result >= 0)
            result = AddSourceClipTrack(objects, file, 1, element->GetElementTrackNumber(),
                                        SOUND_ESSENCE_TRACK, GetEditRate(), 0, GetDuration(), stored);
        RObject<CMxfSourceClip> essence(stored);
        if (result < 0) return result;
        return AddDescriptor(objects, primer, file, 1);
    }
};

TEST(MxfEssencePeer, AClipWrappedOpAtomSoundFileIsDecodedByFfmpegSampleForSample) {
    TempFolder folder("mxfessence");
    const std::string path = folder.Path("sound.mxf");
    RObject<CMxfBwfSoundClip> sound(new CMxfBwfSoundClip());
    ASSERT_EQ(sound->SetAudioFormat(FourCharCode("sowt")), 0);
    ASSERT_EQ(sound->SetChannelCount(2), 0);
    ASSERT_EQ(sound->SetSampleRate(MxfRational(48000, 1)), 0);
    RObject<SoundAtomFile> writer(new SoundAtomFile(sound));
    ASSERT_EQ(writer->SetKeyAlignmentGrid(1), 0);

    CStream* opened = nullptr;
    ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, opened), 0);
    RObject<CStream> out(opened);
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    ASSERT_EQ(writer->AddHeaderMetadata(header), 0);
    const int64_t headerBytes = header->GetHeaderByteCount();
    RObject<CMxfPartition> body(writer->AddBodyPartition());
    ASSERT_EQ(writer->AddEssenceContainer(body), 0);
    ASSERT_EQ(writer->WritePartition(out, header), 0);
    ASSERT_EQ(writer->WritePartition(out, body), 0);

    // Ten blocks of 1,920 stereo samples from big-endian input: the file holds
    // them little-endian, as the decoder gives them back.
    std::vector<unsigned char> expected;
    uint32_t noise = 12345;
    for (int block = 0; block < 10; ++block) {
        std::vector<unsigned char> big(1920 * 4);
        for (size_t i = 0; i < big.size(); i += 2) {
            noise = noise * 1103515245u + 12345u;
            big[i] = static_cast<unsigned char>(noise >> 24);
            big[i + 1] = static_cast<unsigned char>(noise >> 16);
            expected.push_back(big[i + 1]);
            expected.push_back(big[i]);
        }
        RObject<CMxfSoundSample> sample(new CMxfSoundSample(
            FourCharCode("twos"), 2, MxfRational(48000, 1), static_cast<int>(big.size()),
            RObject<CByteArray>(new CByteArray(big.data(), static_cast<int>(big.size())))));
        ASSERT_EQ(sound->SetEssenceSample(sample), 0);
        ASSERT_EQ(sound->Write(out, body), 0);
    }
    RObject<CMxfEssenceContainer> clip(body->GetEssenceContainer());
    ASSERT_EQ(clip->GetType(), CMxfClipEssenceContainer::kType);
    EXPECT_EQ(static_cast<CMxfClipEssenceContainer*>(clip.ObjectPointer())->GetLength(), 10 * 1920 * 4);
    ASSERT_EQ(writer->SetDuration(10 * 1920), 0);
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    ASSERT_EQ(writer->AddIndexTable(footer), 0);
    ASSERT_EQ(writer->WritePartition(out, footer), 0);
    ASSERT_EQ(writer->WriteRandomIndex(out), 0);
    // The header metadata and both packs again; the clip's header now carries its length.
    ASSERT_EQ(writer->AddHeaderMetadata(header), 0);
    EXPECT_EQ(header->GetHeaderByteCount(), headerBytes);
    ASSERT_GE(out->Seek(0, CStream::Begin), 0);
    ASSERT_EQ(writer->WritePartition(out, header), 0);
    ASSERT_GE(out->Seek(body->GetThisPartition(), CStream::Begin), 0);
    ASSERT_EQ(writer->WritePartition(out, body), 0);
    out->Close();

    EXPECT_EQ(
        RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                   path + "'"),
        "pcm_s16le,48000,2\n");
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f md5 -"),
              "MD5=" + Md5(expected.data(), static_cast<int>(expected.size())) + "\n");
    const std::string info = RunCommand("mediainfo '" + path + "'");
    EXPECT_NE(info.find("OP-Atom"), std::string::npos) << info;
    EXPECT_NE(info.find("Clip"), std::string::npos) << info;
}

} // namespace
