// The OP1a package readers over files written by ffmpeg, and over damaged
// copies of them.
#include "CFileDescriptorStream.h"
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/MxfLabels.h"
#include "MediaTestFiles.h"
#include "MxfTestHeader.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

namespace {

RObject<CStream> Open(const std::string& path) {
    CStream* stream = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, stream), 0) << path;
    return RObject<CStream>(stream);
}

// Packets ffprobe reads from one kind of stream ("v" or "a") of the file.
int ProbePackets(const std::string& path, const std::string& kind, int index = 0) {
    const std::string out =
        RunCommand("ffprobe -v error -select_streams " + kind + ":" + std::to_string(index) +
                   " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + path + "'");
    return std::atoi(out.c_str());
}

std::string TimeCodeText(const CMxfReader& reader) {
    CTimeCode code = reader.GetStartingTimeCode();
    char text[CTimeCode::TextLength];
    return code.ToString(text, ';');
}

const char kVideo[] = "-f lavfi -i testsrc=size=320x240:rate=25 ";
const char kSound[] = "-f lavfi -i sine=r=48000 ";

struct Files {
    TempFolder folder{"mxfop1a"};
    std::string picture, sound, both;
    Files() {
        picture = folder.Path("picture.mxf");
        sound = folder.Path("sound.mxf");
        both = folder.Path("both.mxf");
        RunCommand(std::string("ffmpeg -v error -y ") + kVideo +
                   "-t 2 -c:v mpeg2video -g 12 -bf 2 -timecode 10:00:00:12 -f mxf '" + picture + "'");
        // The OP1a writer insists on a picture track; the atom writer gives
        // a file of one sound track with the same package structure.
        RunCommand(std::string("ffmpeg -v error -y ") + kSound + "-t 2 -c:a pcm_s24le -f mxf_opatom '" +
                   sound + "'");
        RunCommand(std::string("ffmpeg -v error -y ") + kVideo + kSound + kSound +
                   "-t 2 -map 0:v -map 1:a -map 2:a -c:v dnxhd -b:v 36M -vf scale=1920x1080,format=yuv422p "
                   "-r 25 -c:a pcm_s16le -timecode 01:02:03:04 -f mxf '" +
                   both + "'");
    }
};

Files& Shared() {
    static Files* files = new Files();
    return *files;
}

} // namespace

TEST(MxfOp1aReader, APictureOnlyFileGivesItsTrackDescriptorAndTimeCode) {
    const std::string& path = Shared().picture;
    RObject<CStream> stream = Open(path);
    RObject<CMxfOp1aPictureReader> reader(new CMxfOp1aPictureReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(stream), 0);
    EXPECT_EQ(reader->GetEditRate().numerator, 25);
    EXPECT_EQ(reader->GetEditRate().denominator, 1);
    EXPECT_EQ(reader->GetDuration(), ProbePackets(path, "v"));
    EXPECT_EQ(TimeCodeText(*reader), "10:00:00:12");
    RObject<CMxfGenericPictureEssenceDescriptor> descriptor(reader->GetPictureDescriptor());
    ASSERT_NE(descriptor, nullptr);
    unsigned int width = 0, height = 0;
    EXPECT_EQ(descriptor->GetStoredWidth(width), 0);
    EXPECT_EQ(descriptor->GetStoredHeight(height), 0);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    // The stream ids are those the essence's partitions carry.
    RObject<CMxfPartition> footer(reader->GetFooterPartition());
    ASSERT_NE(footer, nullptr);
    EXPECT_NE(reader->GetBodyStream(), 0u);
    EXPECT_NE(reader->GetIndexStream(), 0u);
    EXPECT_EQ(footer->GetIndexStream(), reader->GetIndexStream());
    MxfUL container;
    EXPECT_EQ(descriptor->GetEssenceContainer(container), 0);
    EXPECT_TRUE(reader->GetEssenceContainer() == container);
    EXPECT_FALSE(container == MxfUL());
    EXPECT_TRUE(MXF_OPERATIONAL_PATTERN_1A_UNITRACK == reader->GetOperationalPattern());

    // The same file has no sound or data track for the other kinds.
    RObject<CStream> again = Open(path);
    RObject<CMxfOp1aSoundReader> sound(new CMxfOp1aSoundReader());
    EXPECT_EQ(sound->ReadHeaderMetadata(again), RESULT_TYPE_MISMATCH);
    RObject<CMxfOp1aDataReader> data(new CMxfOp1aDataReader());
    EXPECT_EQ(data->ReadHeaderMetadata(again), RESULT_TYPE_MISMATCH);
}

TEST(MxfOp1aReader, ASoundOnlyFileGivesItsSoundDescriptor) {
    const std::string& path = Shared().sound;
    RObject<CStream> stream = Open(path);
    RObject<CMxfOp1aSoundReader> reader(new CMxfOp1aSoundReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(stream), 0);
    // A sound track of the atom writer counts samples.
    EXPECT_EQ(reader->GetEditRate().numerator, 48000);
    const std::string probed =
        RunCommand("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + path + "'");
    EXPECT_EQ(reader->GetDuration(), std::atoll(probed.c_str()));
    EXPECT_EQ(reader->GetDuration(), 96000);
    RObject<CMxfGenericSoundEssenceDescriptor> descriptor(reader->GetSoundDescriptor());
    ASSERT_NE(descriptor, nullptr);
    unsigned int bits = 0, channels = 0;
    MxfRational rate;
    EXPECT_EQ(descriptor->GetQuantizationBits(bits), 0);
    EXPECT_EQ(descriptor->GetChannelCount(channels), 0);
    EXPECT_EQ(descriptor->GetAudioSampleRate(rate), 0);
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(rate.numerator, 48000);
    RObject<CMxfOp1aPictureReader> picture(new CMxfOp1aPictureReader());
    EXPECT_EQ(picture->ReadHeaderMetadata(stream), RESULT_TYPE_MISMATCH);
}

TEST(MxfOp1aReader, AMultitrackFileIsReadTrackByTrackAndRefusedBySingleTrackReaders) {
    const std::string& path = Shared().both;
    RObject<CStream> stream = Open(path);
    RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(stream), 0);
    EXPECT_TRUE(MXF_OPERATIONAL_PATTERN_1A_MULTITRACK == reader->GetOperationalPattern());
    EXPECT_EQ(TimeCodeText(*reader), "01:02:03:04");
    EXPECT_EQ(reader->GetEditRate().numerator, 25);
    EXPECT_EQ(reader->GetDuration(), ProbePackets(path, "v"));
    ASSERT_NE(reader->GetPictureTrack().descriptor, nullptr);
    EXPECT_TRUE(
        reader->GetPictureTrack().descriptor->IsType(CMxfGenericPictureEssenceDescriptor::kFamilyType));
    EXPECT_EQ(reader->GetDataTrack().descriptor, nullptr);
    ASSERT_EQ(reader->GetSoundTrackCount(), 2);
    std::vector<uint32_t> numbers = {reader->GetPictureTrack().trackNumber};
    for (int i = 0; i < 2; ++i) {
        const MxfEssenceTrack& track = reader->GetSoundTrack(i);
        ASSERT_NE(track.descriptor, nullptr);
        EXPECT_TRUE(track.descriptor->IsType(CMxfGenericSoundEssenceDescriptor::kFamilyType));
        numbers.push_back(track.trackNumber);
    }
    // Every track's element number differs: the essence is told apart by them.
    EXPECT_NE(numbers[0], numbers[1]);
    EXPECT_NE(numbers[1], numbers[2]);
    EXPECT_NE(numbers[0], numbers[2]);
    EXPECT_GT(reader->GetSoundTrack(1).trackId, reader->GetSoundTrack(0).trackId);

    // One file package with a multiple descriptor: no single-track reader takes it.
    RObject<CMxfOp1aPictureReader> picture(new CMxfOp1aPictureReader());
    EXPECT_EQ(picture->ReadHeaderMetadata(stream), RESULT_TYPE_MISMATCH);
}

TEST(MxfOp1aReader, DamagedFilesGiveErrorsNotCrashes) {
    std::ifstream in(Shared().both, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 20000u);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"not mxf", std::vector<unsigned char>(4096, 0x47)});
    cases.push_back({"pack cut short", std::vector<unsigned char>(file.begin(), file.begin() + 60)});
    cases.push_back({"metadata cut short", std::vector<unsigned char>(file.begin(), file.begin() + 2000)});
    // Header byte count far beyond the file.
    std::vector<unsigned char> huge(file.begin(), file.begin() + 20000);
    for (int i = 0; i < 8; ++i)
        huge[16 + 4 + 2 + 2 + 4 + 24 + i] = 0x7f;
    cases.push_back({"header byte count too large", huge});
    // Every metadata byte scrambled after the primer: sets are missing or unreadable.
    std::vector<unsigned char> scrambled(file);
    for (size_t i = 1500; i < 6000; i += 7)
        scrambled[i] ^= 0x5a;
    cases.push_back({"scrambled metadata", scrambled});
    for (const Case& c : cases) {
        for (int kind = 0; kind < 2; ++kind) {
            RObject<CMemoryStream> memory(new CMemoryStream());
            if (!c.bytes.empty()) memory->Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
            memory->Seek(0, CStream::Begin);
            RObject<CMxfReader> reader(kind == 0 ? static_cast<CMxfReader*>(new CMxfOp1aMultitrackReader())
                                                 : static_cast<CMxfReader*>(new CMxfOp1aPictureReader()));
            const int result = reader->ReadHeaderMetadata(memory);
            // The cut files lose their footer too; the scrambled one may keep
            // a readable footer copy, which the reader then rightly uses.
            if (std::string(c.name) != "scrambled metadata") {
                EXPECT_LT(result, 0) << c.name;
            }
        }
    }
    RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
    EXPECT_EQ(reader->ReadHeaderMetadata(nullptr), RESULT_ARGUMENT_NULL);
}

namespace {

// A picture track of the material package and the file package's own track,
// both of duration edit units, on a descriptor of the container and coding.
struct OnePicture {
    MxfTest::Header header;
    explicit OnePicture(long long duration,
                        const MxfUL& container = MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER,
                        const MxfUL& coding = MxfUL()) {
        auto* descriptor = MxfTest::NewDescriptor<CMxfCdciPictureEssenceDescriptor>(header);
        descriptor->SetEssenceContainer(container);
        if (coding != MxfUL()) descriptor->SetPictureEssenceCoding(coding);
        const MxfUMID umid = header.AddEssence(2, PICTURE_ESSENCE_TRACK, duration, descriptor);
        RObject<CMxfSourcePackage> source(
            static_cast<CMxfSourcePackage*>(header.sets->GetPackage(CMxfSourcePackage::kType, umid)));
        header.AddFileTrack(source, 2, 0x15010501, PICTURE_ESSENCE_TRACK, duration);
        header.AddContainer(umid, 1, 2);
    }
};

} // namespace

// An open header's metadata gives way to the footer's that a writer finished.
TEST(MxfOp1aReader, TheFootersMetadataIsTheOneWalked) {
    OnePicture open(100), closed(250);
    for (MxfTest::Header* footer : {&closed.header, static_cast<MxfTest::Header*>(nullptr)}) {
        SCOPED_TRACE(footer != nullptr ? "footer metadata" : "bare footer");
        const long long expected = footer != nullptr ? 250 : 100;
        RObject<CMxfOp1aPictureReader> single(new CMxfOp1aPictureReader());
        ASSERT_EQ(single->ReadHeaderMetadata(open.header.StreamWithFooter(footer)), 0);
        EXPECT_EQ(single->GetDuration(), expected);
        RObject<CMxfPictureElement> element(single->GetPictureElement());
        EXPECT_NE(element, nullptr);
        RObject<CMxfOp1aMultitrackReader> multiple(new CMxfOp1aMultitrackReader());
        ASSERT_EQ(multiple->ReadHeaderMetadata(open.header.StreamWithFooter(footer)), 0);
        EXPECT_EQ(multiple->GetDuration(), expected);
        RObject<CMxfPictureItem> item(multiple->GetPictureItem());
        EXPECT_NE(item, nullptr);
    }
}

// A picture the library has no element for is the factory's error, not a
// file that opens without its picture.
// A NAL-unit stream has to say which AVC it carries; a byte stream that does not
// is read as long-GOP AVC.
TEST(MxfOp1aReader, AnUnknownPictureCodingIsRefusedUnlessTheStreamIsAnAvcByteStream) {
    OnePicture nal(100, MXF_GC_AVC_NAL_UNIT_STREAM_0_FRAME_ESSENCE_CONTAINER,
                   MPEG2_MP_ML_LONG_GOP_PICTURE_CODING);
    RObject<CMxfOp1aPictureReader> single(new CMxfOp1aPictureReader());
    EXPECT_EQ(single->ReadHeaderMetadata(nal.header.Stream()), RESULT_NOT_SUPPORTED);
    RObject<CMxfPictureElement> none(single->GetPictureElement());
    EXPECT_EQ(none, nullptr);
    RObject<CMxfOp1aMultitrackReader> multiple(new CMxfOp1aMultitrackReader());
    EXPECT_EQ(multiple->ReadHeaderMetadata(nal.header.Stream()), RESULT_NOT_SUPPORTED);

    for (const MxfUL& coding : {MPEG2_MP_ML_LONG_GOP_PICTURE_CODING, MxfUL()}) {
        OnePicture avc(100, MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER, coding);
        RObject<CMxfOp1aPictureReader> reader(new CMxfOp1aPictureReader());
        ASSERT_EQ(reader->ReadHeaderMetadata(avc.header.Stream()), 0);
        RObject<CMxfPictureElement> element(reader->GetPictureElement());
        ASSERT_NE(element, nullptr);
        EXPECT_NE(dynamic_cast<CMxfAvcPictureFrame*>(element.ObjectPointer()), nullptr);
        EXPECT_EQ(reader->GetDuration(), 100);
    }
}
