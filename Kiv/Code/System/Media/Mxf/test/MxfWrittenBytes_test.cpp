// The bytes the OP1a writers put in a file, pinned: the same input, random
// generator seed and clock give the same file. Single-track files with and
// without a tape package, multitrack files written directly, and files written
// from queued samples through the container writer (one and two sound tracks).
// Only the writers' time stamps (the second the writer was made) are blanked
// before hashing; every other byte counts. A changed hash means the writers no
// longer write what files of this version hold.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfOp1aContainerWriter.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfOp1aWriter.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "Media/Mxf/MxfTypes.h"
#include "MxfWriterTestSupport.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;
using namespace MxfWriterTest;
using MediaTest::TempFolder;

namespace MxfWrittenBytesTest {

constexpr unsigned kSeed = 20251231;

// Coded pictures with just the headers the writers look at: a sequence and
// GOP header before each I picture, a picture header with its temporal
// reference and coding type, then payload bytes that never form a start code.
std::vector<Mpeg2Picture> SyntheticLongGop(int frames, int gop) {
    std::vector<Mpeg2Picture> pictures;
    uint32_t noise = 7;
    for (int i = 0; i < frames; ++i) {
        Mpeg2Picture p;
        p.type = i % gop == 0 ? 0 : 1;
        p.temporalReference = i % gop;
        std::vector<unsigned char>& b = p.bytes;
        if (p.type == 0) {
            b.insert(b.end(), {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x24, 0x9F, 0x23, 0x81});
            b.insert(b.end(), {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40});
        }
        const int coding = p.type == 0 ? 1 : 2;
        b.insert(b.end(),
                 {0x00, 0x00, 0x01, 0x00, static_cast<unsigned char>(p.temporalReference >> 2),
                  static_cast<unsigned char>(((p.temporalReference & 3) << 6) | (coding << 3)), 0xFF, 0xF8});
        const int payload = (p.type == 0 ? 9000 : 2500) + 37 * i;
        for (int n = 0; n < payload; ++n) {
            noise = noise * 1103515245u + 12345u;
            b.push_back(static_cast<unsigned char>(0x10 | (noise >> 24)));
        }
        pictures.push_back(p);
    }
    return pictures;
}

// The 8 bytes a time stamp takes in a file.
std::vector<unsigned char> StampBytes(const MxfTimestamp& t) {
    return {static_cast<unsigned char>(static_cast<uint16_t>(t.year) >> 8),
            static_cast<unsigned char>(t.year),
            t.month,
            t.day,
            t.hour,
            t.minute,
            t.second,
            t.quarterMilliseconds};
}

bool SameStamp(const MxfTimestamp& a, const MxfTimestamp& b) {
    return StampBytes(a) == StampBytes(b);
}

// FNV-1a over the file with every copy of the stamp blanked.
std::string HashWithoutStamp(const std::string& path, const MxfTimestamp& stamp) {
    std::vector<unsigned char> bytes = MediaTest::ReadFile(path);
    const std::vector<unsigned char> pattern = StampBytes(stamp);
    int blanked = 0;
    for (size_t i = 0; i + pattern.size() <= bytes.size(); ++i) {
        if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<long>(i))) {
            std::fill(bytes.begin() + static_cast<long>(i),
                      bytes.begin() + static_cast<long>(i + pattern.size()), 0);
            ++blanked;
        }
    }
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%zu:%d:%016llx", bytes.size(), blanked,
                  static_cast<unsigned long long>(h));
    return text;
}

// Writes the file with the generator seeded, again when the clock's second
// turned while it was written, and answers its hash.
std::string PinnedHash(const std::string& path, const std::function<void()>& write) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const MxfTimestamp before = MxfTimestamp::Now();
        srand(kSeed);
        write();
        if (::testing::Test::HasFatalFailure()) return "";
        if (SameStamp(before, MxfTimestamp::Now())) return HashWithoutStamp(path, before);
    }
    ADD_FAILURE() << "the clock kept turning";
    return "";
}

RObject<CByteArray> Bytes(const std::vector<unsigned char>& v) {
    return RObject<CByteArray>(new CByteArray(v.data(), static_cast<int>(v.size())));
}

RObject<CMxfMpeg2PictureFrame> LongGopPicture() {
    RObject<CMxfMpeg2PictureFrame> picture(new CMxfMpeg2PictureFrame());
    EXPECT_EQ(picture->SetWidth(720), 0);
    EXPECT_EQ(picture->SetHeight(576), 0);
    EXPECT_EQ(picture->SetFrameRate(MxfRational(25, 1)), 0);
    return picture;
}

void WriteSingleTrack(const std::string& path, const std::vector<Mpeg2Picture>& pictures, const char* tape) {
    RObject<CMxfMpeg2PictureFrame> picture(LongGopPicture());
    RObject<CMxfOp1aPictureWriter> writer(new CMxfOp1aPictureWriter(picture));
    ASSERT_EQ(writer->SetKeyAlignmentGrid(512), 0);
    writer->SetStartingTimeCode(CTimeCode(25));
    if (tape != nullptr) writer->SetTapeSourceName(tape);
    ASSERT_EQ(
        WritePlainFile(writer, path,
                       [&](CStream* out, CMxfPartition* body) {
                           for (const Mpeg2Picture& p : pictures) {
                               RObject<CMxfPictureSample> sample(new CMxfPictureSample(
                                   CTimeCode(), p.type, 0, static_cast<int>(p.bytes.size()), Bytes(p.bytes)));
                               const int result = writer->WriteSample(out, body, sample);
                               if (result < 0) return result;
                           }
                           return static_cast<int>(pictures.size());
                       }),
        0);
}

void WriteMultitrack(const std::string& path, const std::vector<Mpeg2Picture>& pictures, const char* tape) {
    RObject<CMxfMpeg2PictureFrame> picture(LongGopPicture());
    RObject<CMxfAes3SoundFrame> sound(new CMxfAes3SoundFrame());
    ASSERT_EQ(sound->SetAudioFormat(FourCharCode("sowt")), 0);
    ASSERT_EQ(sound->SetChannelCount(2), 0);
    ASSERT_EQ(sound->SetAudioSampleRate(48000), 0);
    ASSERT_EQ(sound->SetSampleRate(MxfRational(25, 1)), 0);
    RObject<CMxfOp1aMultitrackWriter> writer(new CMxfOp1aMultitrackWriter());
    ASSERT_EQ(writer->SetKeyAlignmentGrid(512), 0);
    writer->SetStartingTimeCode(CTimeCode(25));
    if (tape != nullptr) writer->SetTapeSourceName(tape);
    ASSERT_EQ(writer->SetPictureItem(picture), 0);
    ASSERT_EQ(writer->AddSoundItem(sound), 0);
    ASSERT_EQ(
        WritePlainFile(writer, path,
                       [&](CStream* out, CMxfPartition* body) {
                           int frame = 0;
                           for (const Mpeg2Picture& p : pictures) {
                               RObject<CMxfPictureSample> sample(new CMxfPictureSample(
                                   CTimeCode(), p.type, 0, static_cast<int>(p.bytes.size()), Bytes(p.bytes)));
                               int result = writer->SetPictureSample(sample);
                               const std::vector<unsigned char> pcm = Tone(1920, 2, 1920 * frame++);
                               RObject<CMxfSoundSample> block(new CMxfSoundSample(
                                   FourCharCode("sowt"), 2, MxfRational(1, 25), 1920, Bytes(pcm)));
                               if (result >= 0) result = writer->SetSoundSample(0, block);
                               if (result >= 0) result = writer->WriteContentPackage(out, body);
                               if (result < 0) return result;
                           }
                           return static_cast<int>(pictures.size());
                       }),
        0);
}

void WriteQueued(const TempFolder& folder, const char* name, const std::vector<Mpeg2Picture>& pictures,
                 int soundTracks) {
    RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    ASSERT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString(name));
    writer->SetName(base);
    ASSERT_EQ(writer->AddVideoMedia(Video("mp2v", 720, 576, 25, 1, 1)), 0);
    for (int i = 0; i < soundTracks; ++i)
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    Feed(writer, pictures, soundTracks, 1920, nullptr);
    // The write thread seeds the generator from the clock when it starts:
    // once it has written essence it has started, and the metadata built at
    // the end comes from the test's seed again.
    const std::string path = folder.Path(std::string(name) + ".mxf");
    for (;;) {
        struct stat s {};
        if (stat(path.c_str(), &s) == 0 && s.st_size > 65536) break;
        std::this_thread::yield();
    }
    srand(kSeed);
    ASSERT_EQ(writer->EndIndex(), 0);
}

} // namespace MxfWrittenBytesTest

using namespace MxfWrittenBytesTest;

TEST(MxfWrittenBytes, EachWriterWritesTheFileItWroteBefore) {
    TempFolder folder("mxfbytes");
    const std::vector<Mpeg2Picture> pictures = SyntheticLongGop(30, 12);
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const std::string&)> write;
        const char* hash;
    } cases[] = {
        {"single track", "single", [&](const std::string& p) { WriteSingleTrack(p, pictures, nullptr); },
         "127548:6:65f105cd6f6a8868"},
        {"single track with a tape package", "singletape",
         [&](const std::string& p) { WriteSingleTrack(p, pictures, "TAPE 7"); }, "128060:8:899624167b5a864a"},
        {"multitrack", "multi", [&](const std::string& p) { WriteMultitrack(p, pictures, nullptr); },
         "374844:6:5d644cd89b88e1f5"},
        {"multitrack with a tape package", "multitape",
         [&](const std::string& p) { WriteMultitrack(p, pictures, "TAPE 7"); }, "375868:8:979d10d4993693d6"},
        {"queued, one sound track", "queued1",
         [&](const std::string&) { WriteQueued(folder, "queued1", pictures, 1); },
         "390204:6:1d85c0b457c41eea"},
        {"queued, two sound tracks", "queued2",
         [&](const std::string&) { WriteQueued(folder, "queued2", pictures, 2); },
         "636988:6:52a09e4d0a3a261e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(std::string(c.file) + ".mxf");
        EXPECT_EQ(PinnedHash(path, [&] { c.write(path); }), c.hash);
    }
}

TEST(MxfWrittenBytes, TheStoredPositionIsCountedInTheVideoPropertiesAcrossFiles) {
    // Thirty pictures in GOPs of twelve end six pictures after the last GOP
    // header; a file that then opens without one counts on from there.
    TempFolder folder("mxforder");
    const std::vector<Mpeg2Picture> pictures = SyntheticLongGop(30, 12);
    RObject<CVideoProperties> video(Video("mp2v", 720, 576, 25, 1, 1));
    auto write = [&](const char* name, const std::vector<Mpeg2Picture>& some) {
        RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
        RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
        ASSERT_EQ(writer->SetContext(context), 0);
        RObject<CString> base(new CString(name));
        writer->SetName(base);
        ASSERT_EQ(writer->AddVideoMedia(video), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        Feed(writer, some, 0, 1920, nullptr);
        ASSERT_EQ(writer->EndIndex(), 0);
    };
    write("first", pictures);
    int32_t order = -1;
    ASSERT_GE(video->GetProperty("mxf.storage_order", order), 0);
    EXPECT_EQ(order, 6);
    // P pictures 6 to 9 of a GOP, with no GOP header before them.
    const std::vector<Mpeg2Picture> tail(pictures.begin() + 6, pictures.begin() + 10);
    write("second", tail);
    ASSERT_GE(video->GetProperty("mxf.storage_order", order), 0);
    EXPECT_EQ(order, 10);
}
