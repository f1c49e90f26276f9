// OP-Atom file sets written by ffmpeg gathered into one package, each track
// with the essence element of its kind.
#include "CFileDescriptorStream.h"
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfOpAtomReader.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "MediaTestFiles.h"
#include "MxfEssenceTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

std::vector<unsigned char> Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Save(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives every Track ID item of value from, in the first bytes of the file
// (the header metadata), the value to.
void RenumberTrack(std::vector<unsigned char>& bytes, unsigned char from, unsigned char to) {
    const unsigned char item[] = {0x48, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, from};
    int changed = 0;
    for (size_t i = 0; i + sizeof item <= bytes.size() && i < 16384; ++i) {
        if (std::memcmp(&bytes[i], item, sizeof item) == 0) {
            bytes[i + 7] = to;
            ++changed;
        }
    }
    ASSERT_GT(changed, 0);
}

std::string TimeCodeText(const CMxfReader& reader) {
    CTimeCode code = reader.GetStartingTimeCode();
    char text[CTimeCode::TextLength];
    return code.ToString(text, ';');
}

} // namespace

TEST(MxfOpAtomReader, AFileSetBecomesOnePackageWithSoundsInTrackOrder) {
    TempFolder folder("mxfatom");
    const std::string picturePath = folder.Path("v.mxf"), plain = folder.Path("a.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -t 1 -c:v dnxhd -b:v 36M "
               "-pix_fmt yuv422p -timecode 09:59:50:00 -f mxf_opatom '" +
               picturePath + "'");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 1 -c:a pcm_s24le -f mxf_opatom '" + plain +
               "'");
    // ffmpeg numbers the essence track of every atom file 2: the second
    // sound file becomes the track 3 of the clip.
    const std::string sound2 = plain, sound3 = folder.Path("a3.mxf");
    std::vector<unsigned char> bytes = Load(plain);
    RenumberTrack(bytes, 2, 3);
    Save(sound3, bytes);

    RObject<CMxfOpAtomReaderPackage> package(new CMxfOpAtomReaderPackage());
    RObject<CStream> streams[] = {Open(sound3), Open(picturePath), Open(sound2)};
    for (auto& stream : streams)
        ASSERT_EQ(package->Read(stream), 0);

    RObject<CMxfOpAtomPictureReader> picture(package->GetPictureTrack());
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(MXF_OPERATIONAL_PATTERN_ATOM_MULTIPLE_ESSENCE == picture->GetOperationalPattern());
    EXPECT_EQ(picture->GetEditRate().numerator, 25);
    EXPECT_EQ(picture->GetEditRate().denominator, 1);
    const int packets = std::atoi(RunCommand("ffprobe -v error -count_packets -show_entries "
                                             "stream=nb_read_packets -of csv=p=0 '" +
                                             picturePath + "'")
                                      .c_str());
    EXPECT_EQ(picture->GetDuration(), packets);
    EXPECT_EQ(TimeCodeText(*picture), "09:59:50:00");
    RObject<CMxfFileDescriptor> descriptor(picture->GetEssenceDescriptor());
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(descriptor->IsType(CMxfGenericPictureEssenceDescriptor::kFamilyType));
    EXPECT_FALSE(picture->GetEssenceContainer() == MxfUL());
    RObject<CStream> pictureStream(picture->GetStream());
    EXPECT_EQ(pictureStream.ObjectPointer(), streams[1].ObjectPointer());
    EXPECT_EQ(package->GetDataTrack(), nullptr);
    RObject<CMxfPictureElement> pictureElement(picture->GetPictureElement());
    ASSERT_NE(pictureElement, nullptr);
    EXPECT_EQ(pictureElement->GetWidth(), 1920u);
    EXPECT_EQ(pictureElement->GetHeight(), 1080u);

    ASSERT_EQ(package->GetSoundTrackCount(), 2);
    EXPECT_EQ(package->GetSoundTrack(2), nullptr);
    EXPECT_EQ(package->GetSoundTrack(-1), nullptr);
    const int64_t samples = std::atoll(
        RunCommand("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + sound2 + "'").c_str());
    for (int i = 0; i < 2; ++i) {
        RObject<CMxfOpAtomSoundReader> sound(package->GetSoundTrack(i));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetTrackId(), static_cast<uint32_t>(2 + i));
        RObject<CStream> stream(sound->GetStream());
        EXPECT_EQ(stream.ObjectPointer(), streams[i == 0 ? 2 : 0].ObjectPointer());
        EXPECT_EQ(sound->GetEditRate().numerator, 48000);
        EXPECT_EQ(sound->GetDuration(), samples);
        RObject<CMxfFileDescriptor> essence(sound->GetEssenceDescriptor());
        ASSERT_NE(essence, nullptr);
        EXPECT_TRUE(essence->IsType(CMxfGenericSoundEssenceDescriptor::kFamilyType));
        RObject<CMxfSoundElement> element(sound->GetSoundElement());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetBitsPerSample(), 24u);
        EXPECT_EQ(element->GetAudioSampleRate().numerator, 48000);
        EXPECT_EQ(element->GetChannelCount(), 1u);
    }
}

// A sound file whose essence container no sound kind knows is refused with
// the factory's line, and adds no track.
TEST(MxfOpAtomReader, AnEssenceNoKindSupportsIsRefused) {
    TempFolder folder("mxfatomkind");
    const std::string path = folder.Path("a.mxf"), odd = folder.Path("odd.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 0.2 -c:a pcm_s16le -f mxf_opatom '" + path +
               "'");
    std::vector<unsigned char> bytes = Load(path);
    // Every broadcast wave label of the header becomes the A-law one.
    int changed = 0;
    for (size_t i = 0; i + 16 <= bytes.size() && i < 65536; ++i) {
        bool wave = true;
        for (int b = 0; b < 16 && wave; ++b)
            wave = b == 7 ||
                   bytes[i + static_cast<size_t>(b)] == MXF_GC_BWF_FRAME_ESSENCE_CONTAINER.GetByte(b + 1);
        if (!wave) continue;
        for (int b = 0; b < 16; ++b)
            bytes[i + static_cast<size_t>(b)] = MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER.GetByte(b + 1);
        ++changed;
    }
    ASSERT_GT(changed, 0);
    Save(odd, bytes);

    RObject<CMxfOpAtomReaderPackage> package(new CMxfOpAtomReaderPackage());
    RObject<CStream> good = Open(path), refused = Open(odd);
    ASSERT_EQ(package->Read(good), 0);
    MxfEssenceTest::Log log;
    EXPECT_EQ(package->Read(refused), RESULT_NOT_SUPPORTED);
    EXPECT_TRUE(log.Has("CMxfSoundElement::Create: unsupported essence container")) << log.Text();
    EXPECT_EQ(package->GetSoundTrackCount(), 1);
}

TEST(MxfOpAtomReader, ADamagedFileFailsAndLeavesTheTracksReadBefore) {
    TempFolder folder("mxfatombad");
    const std::string path = folder.Path("a.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 1 -c:a pcm_s16le -f mxf_opatom '" + path +
               "'");
    const std::vector<unsigned char> file = Load(path);
    ASSERT_GT(file.size(), 4000u);
    RObject<CMxfOpAtomReaderPackage> package(new CMxfOpAtomReaderPackage());
    RObject<CStream> good = Open(path);
    ASSERT_EQ(package->Read(good), 0);
    const std::vector<std::vector<unsigned char>> damaged = {
        {},
        std::vector<unsigned char>(file.begin(), file.begin() + 40),
        std::vector<unsigned char>(file.begin(), file.begin() + 3000),
        std::vector<unsigned char>(8192, 0),
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        RObject<CMemoryStream> memory(new CMemoryStream());
        if (!damaged[i].empty()) memory->Write(damaged[i].data(), static_cast<int>(damaged[i].size()));
        memory->Seek(0, CStream::Begin);
        EXPECT_LT(package->Read(memory), 0) << i;
    }
    EXPECT_EQ(package->Read(nullptr), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(package->GetSoundTrackCount(), 1);
}

// A clip-wrapped sound file's index counts constant-size edit units instead
// of listing them: the edit units that start at or past the end of the clip
// are not in the file, however long its header says the track is.
TEST(MxfOpAtomReader, EditUnitsPastTheClipAreNotInTheFile) {
    TempFolder folder("mxfatomlong");
    const std::string plain = folder.Path("a.mxf"), longer = folder.Path("longer.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 1 -c:a pcm_s16le -ac 1 -f mxf_opatom '" + plain +
               "'");
    // Every Duration and Container Duration of the header metadata a thousand times longer.
    std::vector<unsigned char> bytes = Load(plain);
    int changed = 0;
    for (const unsigned char tag : {0x02, 0x30}) {
        const unsigned char item[] = {tag, 0x02, 0x00, 0x08};
        for (size_t i = 0; i + 12 <= bytes.size() && i < 16384; ++i) {
            if (std::memcmp(&bytes[i], item, sizeof item) != 0) continue;
            uint64_t value = 0;
            for (int k = 0; k < 8; ++k)
                value = value << 8 | bytes[i + 4 + k];
            value *= 1000;
            for (int k = 7; k >= 0; --k, value >>= 8)
                bytes[i + 4 + k] = static_cast<unsigned char>(value);
            ++changed;
        }
    }
    ASSERT_GT(changed, 0);
    Save(longer, bytes);

    for (const std::string& path : {plain, longer}) {
        SCOPED_TRACE(path);
        RObject<CMxfOpAtomReaderPackage> package(new CMxfOpAtomReaderPackage());
        RObject<CStream> stream(Open(path));
        ASSERT_EQ(package->Read(stream), 0);
        RObject<CMxfOpAtomSoundReader> sound(package->GetSoundTrack(0));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetDuration(), path == plain ? 48000 : 48000000);
        MxfIndexEntry entry;
        int64_t position = 0, size = 0;
        // The last sample frame in the clip, then the first after it.
        ASSERT_EQ(sound->ReadIndexEntry(stream, 47999, entry, position, size), 0);
        EXPECT_EQ(size, 2);
        EXPECT_LE(position + size, static_cast<int64_t>(bytes.size()));
        MxfEssenceTest::Log log;
        EXPECT_EQ(sound->ReadIndexEntry(stream, 48000, entry, position, size), RESULT_END_OF_STREAM);
        EXPECT_EQ(sound->ReadIndexEntry(stream, 4000000, entry, position, size), RESULT_END_OF_STREAM);
        EXPECT_TRUE(log.Has("CMxfReader::ReadIndexEntry: edit unit 48000 lies past the end of its clip\n"));
    }
}
