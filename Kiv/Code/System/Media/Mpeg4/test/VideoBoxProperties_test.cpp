// The video properties an MP4/QuickTime track takes from its header's
// matrix and from its 'pasp' and 'clap' boxes.
#include "Console.h"
#include "Media/CVideoProperties.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Mpeg4TestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

// The system log written to a file of its own while the object lives.
class VideoBoxLog {
public:
    VideoBoxLog() {
        char pattern[] = "/tmp/kivmpeg4_videoboxXXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/log.txt";
        file = fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", 2, file);
        Console::system = console;
    }
    ~VideoBoxLog() {
        Console::system = saved;
        delete console;
        fclose(file);
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string Text() const {
        fflush(file);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string folder, path;
    FILE* file = nullptr;
    Console* saved = nullptr;
    Console* console = nullptr;
};

constexpr int32_t One = 0x10000;

CMpeg4ApplePixelAspectRatio* SpacingOf(int32_t h, int32_t v) {
    auto* pasp = new CMpeg4ApplePixelAspectRatio();
    const uint32_t uh = static_cast<uint32_t>(h), uv = static_cast<uint32_t>(v);
    const Bytes payload = {static_cast<unsigned char>(uh >> 24), static_cast<unsigned char>(uh >> 16),
                           static_cast<unsigned char>(uh >> 8),  static_cast<unsigned char>(uh),
                           static_cast<unsigned char>(uv >> 24), static_cast<unsigned char>(uv >> 16),
                           static_cast<unsigned char>(uv >> 8),  static_cast<unsigned char>(uv)};
    EXPECT_GE(ReadBack(Box("pasp", payload), pasp), 0);
    return pasp;
}

CMpeg4AppleCleanAperture* ApertureOf(Rational<int32_t> width, Rational<int32_t> height,
                                     Rational<int32_t> x = {0, 1}, Rational<int32_t> y = {0, 1}) {
    auto* clap = new CMpeg4AppleCleanAperture();
    EXPECT_EQ(clap->SetWidth(width), 0);
    EXPECT_EQ(clap->SetHeight(height), 0);
    EXPECT_EQ(clap->SetHorizontalOffset(x), 0);
    EXPECT_EQ(clap->SetVerticalOffset(y), 0);
    return clap;
}

} // namespace

TEST(Mpeg4VideoBoxes, OrientationFromTheTrackMatrix) {
    struct Case {
        const char* name;
        int32_t a, b, c, d;
        int orientation;
    };
    const Case cases[] = {
        {"identity", One, 0, 0, One, 0},
        {"quarter turn", 0, One, -One, 0, 5},
        {"half turn", -One, 0, 0, -One, 2},
        {"horizontal mirror", -One, 0, 0, One, 2},
        {"transpose", 0, One, One, 0, 6},
        {"vertical mirror", One, 0, 0, -One, 6},
        {"three-quarter turn", 0, -One, One, 0, 1},
        // Integer parts only: 1.5 counts as 1, -0.5 as -1.
        {"fractional quarter turn", 0, One + One / 2, -One / 2, 0, 5},
        {"scaled by two", 2 * One, 0, 0, 2 * One, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg4Track> track(new CMpeg4Track(nullptr, 1));
        int32_t* matrix = track->GetMatrix();
        ASSERT_NE(matrix, nullptr);
        matrix[0] = c.a;
        matrix[1] = c.b;
        matrix[3] = c.c;
        matrix[4] = c.d;
        RObject<CVideoProperties> properties(new CVideoProperties());
        ASSERT_EQ(properties->SetOrientation(3), 0);
        EXPECT_EQ(CMpegContainerReader::SetProperties(properties, track.ObjectPointer()), 0);
        EXPECT_EQ(properties->GetOrientation(), c.orientation);
    }

    // Without a track the orientation stays as it was.
    RObject<CVideoProperties> untouched(new CVideoProperties());
    ASSERT_EQ(untouched->SetOrientation(3), 0);
    EXPECT_EQ(CMpegContainerReader::SetProperties(untouched, static_cast<CMpeg4Track*>(nullptr)), 0);
    EXPECT_EQ(untouched->GetOrientation(), 3);
}

TEST(Mpeg4VideoBoxes, SizeApertureAndPixelAspect) {
    struct Case {
        const char* name;
        uint32_t format;
        int width, height;
        CMpeg4ApplePixelAspectRatio* pasp;
        CMpeg4AppleCleanAperture* clap;
        int expectWidth, expectHeight;
        Rectangle<int> insets;
        Rational<int> aspect;
        const char* logged;
    };
    const Case cases[] = {
        {"D-10 525 tall frame",
         Code("mx5n"),
         720,
         486,
         nullptr,
         ApertureOf({720, 1}, {486, 1}),
         720,
         512,
         {26, 0, 0, 0},
         {1, 1},
         nullptr},
        {"D-10 625 tall frame",
         Code("mx3p"),
         720,
         576,
         nullptr,
         ApertureOf({720, 1}, {576, 1}),
         720,
         608,
         {32, 0, 0, 0},
         {1, 1},
         nullptr},
        {"square pixels, centred aperture",
         Code("avc1"),
         1920,
         1080,
         SpacingOf(1, 1),
         ApertureOf({1888, 1}, {1062, 1}),
         1920,
         1080,
         {9, 9, 16, 16},
         {1, 1},
         nullptr},
        // Half a pixel off centre: widened outwards, and the ratio follows the widened aperture.
        {"offset aperture widened",
         Code("avc1"),
         1920,
         1080,
         SpacingOf(1, 1),
         ApertureOf({1000, 1}, {500, 1}, {-1, 2}, {0, 1}),
         1920,
         1080,
         {290, 290, 459, 460},
         {1000, 1001},
         nullptr},
        {"spacing without aperture",
         Code("avc1"),
         720,
         576,
         SpacingOf(16, 15),
         nullptr,
         720,
         576,
         {0, 0, 0, 0},
         {16, 15},
         nullptr},
        {"zero spacing ignored",
         Code("avc1"),
         1920,
         1080,
         SpacingOf(0, 1),
         nullptr,
         1920,
         1080,
         {0, 0, 0, 0},
         {1, 1},
         "CMpegContainerReader::SetProperties('pasp'): out of range value 0:1 ignored\n"},
        {"huge spacing ignored",
         Code("avc1"),
         1920,
         1080,
         SpacingOf(0x100001, 1),
         nullptr,
         1920,
         1080,
         {0, 0, 0, 0},
         {1, 1},
         "out of range value 1048577:1 ignored"},
        {"aperture wider than the picture",
         Code("avc1"),
         1920,
         1080,
         nullptr,
         ApertureOf({2000, 1}, {1080, 1}),
         1920,
         1080,
         {0, 0, 0, 0},
         {1, 1},
         "CMpegContainerReader::SetProperties('clap'): Invalid aperture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoBoxLog log;
        RObject<CVideoProperties> properties(new CVideoProperties());
        ASSERT_EQ(properties->SetFormat(c.format), 0);
        EXPECT_EQ(CMpegContainerReader::SetProperties(properties, c.width, c.height, c.pasp, c.clap), 0);
        EXPECT_EQ(properties->GetWidth(), c.expectWidth);
        EXPECT_EQ(properties->GetHeight(), c.expectHeight);
        EXPECT_EQ(properties->GetCleanAperture(), c.insets);
        EXPECT_EQ(properties->GetPixelAspectRatio().numerator, c.aspect.numerator);
        EXPECT_EQ(properties->GetPixelAspectRatio().denominator, c.aspect.denominator);
        const std::string text = log.Text();
        if (c.logged != nullptr) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("CMpegContainerReader::SetProperties"), std::string::npos) << text;
        }
        if (c.pasp != nullptr) c.pasp->Release();
        if (c.clap != nullptr) c.clap->Release();
    }
}

TEST(Mpeg4VideoBoxes, ZeroSizeTakesThePropertiesValuesAndSetterFailuresAreReturned) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    ASSERT_EQ(properties->SetWidth(64), 0);
    ASSERT_EQ(properties->SetHeight(48), 0);
    RObject<CMpeg4AppleCleanAperture> clap(ApertureOf({60, 1}, {44, 1}));
    EXPECT_EQ(CMpegContainerReader::SetProperties(properties, 0, 0, nullptr, clap), 0);
    EXPECT_EQ(properties->GetWidth(), 64);
    EXPECT_EQ(properties->GetHeight(), 48);
    EXPECT_EQ(properties->GetCleanAperture(), Rectangle<int>(2, 2, 2, 2));

    // A height the properties refuse fails the call.
    RObject<CVideoProperties> tall(new CVideoProperties());
    EXPECT_EQ(CMpegContainerReader::SetProperties(tall, 1920, CVideoProperties::MaximumHeight + 1, nullptr,
                                                  nullptr),
              RESULT_ARGUMENT_OUT_OF_RANGE);
}
