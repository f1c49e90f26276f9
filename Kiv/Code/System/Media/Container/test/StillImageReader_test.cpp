// The still-image reader over pictures ffmpeg (DPX, Targa) and ImageMagick
// (Photoshop) write.
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CContainerDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CImageContainerReader.h"
#include "MediaTestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

CImageContainerReader* OpenStill(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    auto* reader = new CImageContainerReader();
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

int ProbeStill(const std::vector<unsigned char>& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    CImageContainerReader reader;
    return reader.Validate(stream);
}

// An uncompressed true-colour Targa header for width x height, then pixels bytes.
std::vector<unsigned char> TargaOf(int width, int height, int pixels) {
    std::vector<unsigned char> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.push_back(static_cast<unsigned char>(width));
    out.push_back(static_cast<unsigned char>(width >> 8));
    out.push_back(static_cast<unsigned char>(height));
    out.push_back(static_cast<unsigned char>(height >> 8));
    out.push_back(32);
    out.push_back(8);
    out.resize(out.size() + static_cast<size_t>(pixels), 0x80);
    return out;
}

} // namespace

TEST(StillImageReader, OpensWhatFfmpegAndImageMagickWrite) {
    MediaTest::TempFolder folder("stillimage");
    struct Case {
        const char* name;
        std::string command;
        int score;
        uint32_t format;
        int width, height;
    };
    std::vector<Case> cases = {
        {"still.dpx", "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames 1 ", 128,
         FourCharCode("DPX "), 64, 48},
        {"still.tga", "ffmpeg -v error -y -f lavfi -i testsrc=size=640x480 -frames 1 ", 1,
         FourCharCode(".tga"), 640, 480},
    };
    if (system("convert -version >/dev/null 2>&1") == 0)
        cases.push_back({"still.psd", "convert -size 40x30 xc:red ", 128, FourCharCode(".psd"), 40, 30});
    for (const Case& c : cases) {
        const std::string path = folder.Path(c.name);
        MediaTest::RunCommand(c.command + path);
        EXPECT_EQ(ProbeStill(MediaTest::ReadFile(path)), c.score) << c.name;

        RObject<CImageContainerReader> reader(OpenStill(path));
        ASSERT_EQ(reader->BeginIndex(), 0) << c.name;
        EXPECT_EQ(reader->GetVideoMediaCount(), 1);
        RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(properties->GetFormat(), c.format) << c.name;
        EXPECT_EQ(properties->GetWidth(), c.width) << c.name;
        EXPECT_EQ(properties->GetHeight(), c.height) << c.name;
        EXPECT_EQ(properties->GetTimeScale(), 30000);
        EXPECT_EQ(properties->GetFrameDuration(), 1001);
        EXPECT_EQ(properties->GetDuration(), 1001);
        EXPECT_EQ(reader->GetVideoProperties(1), nullptr);

        CVideoSample* first = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, first), 0);
        RObject<CVideoSample> sample(first);
        ASSERT_NE(sample, nullptr) << c.name;
        EXPECT_EQ(sample->GetDuration(), 1001);
        RObject<CContainerDataReference> reference(
            static_cast<CContainerDataReference*>(sample->GetDataReference()));
        EXPECT_EQ(reference->GetPosition(), 0);
        EXPECT_EQ(static_cast<size_t>(reference->GetLength()), MediaTest::ReadFile(path).size());
        // Then the end marker, then nothing more.
        CVideoSample* next = first;
        EXPECT_EQ(reader->ReadVideoSample(0, next), 0);
        EXPECT_EQ(next, nullptr);
        next = first;
        EXPECT_EQ(reader->ReadVideoSample(0, next), 0);
        EXPECT_EQ(next, nullptr);
        EXPECT_FALSE(reader->IsVideoReady(0));
        EXPECT_EQ(reader->ReadVideoSample(1, next), RESULT_INDEX_OUT_OF_RANGE);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST(StillImageReader, Probes) {
    const std::vector<unsigned char> littleDpx = {'X', 'P', 'D', 'S', 0, 0, 0, 0};
    const std::vector<unsigned char> bigDpx = {'S', 'D', 'P', 'X', 0, 0, 0, 0};
    const std::vector<unsigned char> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0};
    EXPECT_EQ(ProbeStill(littleDpx), 128);
    EXPECT_EQ(ProbeStill(bigDpx), 128);
    EXPECT_EQ(ProbeStill(psd), 128);
    // 640 x 480: a weak match below 640 * 480 * 4 + 1 MiB bytes, none at it.
    EXPECT_EQ(ProbeStill(TargaOf(640, 480, 100)), 1);
    EXPECT_EQ(ProbeStill(TargaOf(640, 480, 2277376 - 18)), 0);
    EXPECT_EQ(ProbeStill(TargaOf(8192, 4, 100)), 0);
    EXPECT_EQ(ProbeStill(TargaOf(4, 8192, 100)), 0);
    EXPECT_EQ(ProbeStill({'a', 'b'}), RESULT_END_OF_STREAM);
}

// Bytes that only look like a Targa header to ReadHeader (its image type is known) are no
// picture: a colour map of entries no Targa file has, a mapped picture without its map, a pixel
// depth no picture has, an empty picture. Counting bytes (any file of 0x00 0x01 0x02 ...) reads
// as a mapped true-colour picture whose map entries are 7 bits.
TEST(StillImageReader, RefusesHeadersNoTargaFileHas) {
    std::vector<unsigned char> counting(1024);
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(ProbeStill(counting), 0);
    struct Case {
        const char* name;
        unsigned char mapType, imageType, entryBits, depth;
        int width, height;
        int score;
    } cases[] = {
        {"true colour", 0, 2, 0, 24, 64, 48, 1},
        {"true colour, run-length", 0, 10, 0, 16, 64, 48, 1},
        {"mapped", 1, 1, 24, 8, 64, 48, 1},
        {"mapped, run-length", 1, 9, 32, 8, 64, 48, 1},
        {"map entries of 7 bits", 1, 2, 7, 16, 64, 48, 0},
        {"map type 2", 2, 2, 24, 24, 64, 48, 0},
        {"mapped without a map", 0, 1, 0, 8, 64, 48, 0},
        {"mapped at 24 bits", 1, 1, 24, 24, 64, 48, 0},
        {"true colour at 8 bits", 0, 2, 0, 8, 64, 48, 0},
        {"no width", 0, 2, 0, 24, 0, 48, 0},
        {"no height", 0, 2, 0, 24, 64, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = TargaOf(c.width, c.height, 100);
        bytes[1] = c.mapType;
        bytes[2] = c.imageType;
        bytes[7] = c.entryBits;
        bytes[16] = c.depth;
        EXPECT_EQ(ProbeStill(bytes), c.score) << c.name;
    }
}

TEST(StillImageReader, UnknownFileOpensUndescribed) {
    MediaTest::TempFolder folder("stillimage");
    const std::string path = folder.Path("noise.bin");
    MediaTest::WriteFile(path, std::vector<unsigned char>(64, 0xEE));
    RObject<CImageContainerReader> reader(OpenStill(path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    EXPECT_EQ(properties->GetFormat(), 0u);
    EXPECT_EQ(properties->GetWidth(), 0);
    CVideoSample* first = nullptr;
    ASSERT_EQ(reader->ReadVideoSample(0, first), 0);
    RObject<CVideoSample> sample(first);
    EXPECT_NE(sample, nullptr);
    EXPECT_EQ(reader->EndIndex(), 0);
}
